// The side stores beside a wallet are its owner's only, like the wallet file: folders 0700,
// files 0600, whatever the umask lets through, also when an earlier version left them open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/stores/store_fixture.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::WalletFolder;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 07777;
}

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

void write_every_store(WalletState& state) {
  ASSERT_TRUE(write_local_transaction_cache(state, "{}"));
  ASSERT_TRUE(write_local_transaction_index(state, "{}"));
  ASSERT_TRUE(write_local_transaction_record(state, "00000001.json", "{}"));
  ASSERT_TRUE(write_address_book(state, "{}"));
  ASSERT_TRUE(write_storage_labels(state, "{}"));
  const auto nft = write_nft_cache(state, "Dragon", 1, "{}", "{}", "data:image/png;base64,iVBORw0KGgo=");
  ASSERT_TRUE(nft) << nft.error();
}

TEST(SideStoreModes, FoldersAreMadeForTheOwnerOnlyAndEveryFileIsWrittenSo) {
  const ScopedUmask open_umask(0);  // the widest: only the wallet's own modes narrow
  WalletFolder wallet;
  const fs::path wallets = wallet.wallets();
  const std::string hex = WalletFolder::hex_of(std::string(40, 'a'));
  // Left open by an earlier version: a history folder and an address book that others may read.
  fs::create_directories(wallets / (hex + ".address_transactions"));
  ::chmod((wallets / (hex + ".address_transactions")).c_str(), 0755);
  { std::ofstream(wallets / "address_book.json") << "{}"; }
  ::chmod((wallets / "address_book.json").c_str(), 0644);

  write_every_store(wallet.state());
  struct Case {
    std::string name;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {hex + ".address_transactions.json", 0600},
      {hex + ".address_transactions", 0700},
      {hex + ".address_transactions/index.json", 0600},
      {hex + ".address_transactions/00000001.json", 0600},
      {"address_book.json", 0600},
      {hex + ".storage_labels.json", 0600},
      {hex + "_nfts", 0700},
      {hex + "_nfts/dragon_1", 0700},
      {hex + "_nfts/dragon_1/record.json", 0600},
      {hex + "_nfts/dragon_1/image.bin", 0600},
  };
  for (const Case& test : cases) EXPECT_EQ(mode_of(wallets / test.name), test.mode) << test.name;
}

}  // namespace
}  // namespace qv
