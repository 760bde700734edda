/*
 * Checks where the wallet application puts its files and which file names it accepts. One group
 * covers the wallet root, history record names and index segment names; the other covers the files
 * that belong to the active wallet. The root depends on environment variables, so those cases
 * change them through a guard object that puts the old values back. Failures are compared by their
 * exact message, which makes the wording part of what is tested.
 */
#include "wallet_app/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv {
namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because the pointer from getenv may no longer be
    // valid after setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, while "" leaves it set but empty; the tests below need
    // both cases.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly while the first guard is still in
  // use.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Not copied, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Absent means the variable was not set before, which the destructor must tell apart from an
  // empty value.
  std::optional<std::string> old_;
};

// Each block has its own guards, so its settings end before the next block begins.
TEST(AppPathsTest, WalletRootFollowsHomeThenUserProfile) {
  {
    ScopedEnvironment home("HOME", "/home/ann");
    ScopedEnvironment profile("USERPROFILE", "/profile");
    // Both variables are set here, which shows that HOME wins.
    EXPECT_EQ(gui_wallet_root().value(), "/home/ann/gui-wallets");
    EXPECT_EQ(app_wallet_dir(GuiNetwork::testnet).value(), "/home/ann/gui-wallets/testnet");
    EXPECT_EQ(app_wallet_dir(GuiNetwork::mainnet).value(), "/home/ann/gui-wallets/mainnet");
  }
  {
    ScopedEnvironment home("HOME", nullptr);
    ScopedEnvironment profile("USERPROFILE", "/profile");
    EXPECT_EQ(gui_wallet_root().value(), "/profile/gui-wallets");
  }
  {
    // An empty HOME still counts as set: the root becomes a relative path and USERPROFILE is not
    // used in its place.
    ScopedEnvironment home("HOME", "");
    EXPECT_EQ(gui_wallet_root().value(), "gui-wallets");
  }
  ScopedEnvironment home("HOME", nullptr);
  ScopedEnvironment profile("USERPROFILE", nullptr);
  EXPECT_EQ(gui_wallet_root().error(), "Unable to resolve user home directory.");
  EXPECT_EQ(app_wallet_dir(GuiNetwork::testnet).error(), "Unable to resolve user home directory.");
}

TEST(AppPathsTest, HistoryRecordNamesAreEightDigitsAndJson) {
  EXPECT_EQ(validate_transaction_record_file("00000001.json").value(), "00000001.json");
  // Blanks and tabs around the name are dropped from the answer, not refused.
  EXPECT_EQ(validate_transaction_record_file("  00000042.json \t").value(), "00000042.json");
  // The index's files are never records.
  for (const char* name : {"1.json", "00000001.JSON", "../../0001.json", "00000001.jsonx", "", "index.json",
                           "index-000001.json"}) {
    // These fail on length or on the ending, which is case-sensitive: "00000001.JSON" has the
    // right length and is still refused.
    EXPECT_EQ(validate_transaction_record_file(name).error(),
              "Transaction record filename must look like 00000001.json.")
        << name;
  }
  // These have the full 13 characters and end in ".json", so the digit check has to catch them. It
  // also stops names with path separators, such as "../00001.json".
  for (const char* name : {"0000000a.json", "../00001.json", "0000/001.json"}) {
    EXPECT_EQ(validate_transaction_record_file(name).error(), "Transaction record filename must start with 8 digits.")
        << name;
  }
}

TEST(AppPathsTest, IndexSegmentFilesCarrySixDigits) {
  EXPECT_EQ(transaction_index_segment_file(1).value(), "index-000001.json");
  EXPECT_EQ(transaction_index_segment_file(5000).value(), "index-005000.json");
  EXPECT_EQ(transaction_index_segment_file(999999).value(), "index-999999.json");
  // Just below the range, just above it, and the largest 32-bit value.
  for (const std::uint32_t segment : {0u, 1000000u, 4294967295u}) {
    EXPECT_EQ(transaction_index_segment_file(segment).error(),
              "Transaction index segment must be a whole number from 1 to 999999.")
        << segment;
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

ActiveWallet wallet_at(std::string path, std::string short_address) {
  ActiveWallet active;
  // The name is taken from the path before the next line moves the path away.
  active.wallet_name = std::filesystem::path(path).filename().string();
  active.wallet_path = std::move(path);
  active.wallet.short_address = std::move(short_address);
  return active;
}

TEST(ActiveWalletPathsTest, SideFilesLieBesideTheWalletFileNamedByTheAddressBytes) {
  WalletState state;
  const std::string zeros(40, '0');
  ASSERT_TRUE(state.set_active(wallet_at("/home/ann/gui-wallets/testnet/alice.wallet", zeros + ".vqzt")));
  // The address ending goes into the file name as two bytes in hex: "2e02" for ".vqzt" here and
  // "2e01" for ".VQZ" below.
  const std::string hex = zeros + "2e02";
  const std::string folder = "/home/ann/gui-wallets/testnet/";
  EXPECT_EQ(active_wallet_cache_path(state).value(), folder + hex + ".address_transactions.json");
  EXPECT_EQ(active_wallet_history_dir(state).value(), folder + hex + ".address_transactions");
  EXPECT_EQ(active_wallet_nft_dir(state).value(), folder + hex + "_nfts");
  EXPECT_EQ(active_wallet_storage_labels_path(state).value(), folder + hex + ".storage_labels.json");
  EXPECT_EQ(active_wallet_address_book_path(state).value(), folder + "address_book.json");

  // A second wallet in the same folder shares only the address book.
  const std::string other = "ABCDEF" + std::string(34, '1');
  ASSERT_TRUE(state.set_active(wallet_at("/home/ann/gui-wallets/testnet/bob.wallet", other + ".VQZ")));
  // Upper-case address digits come out in lower case, so one address leads to one file name.
  EXPECT_EQ(active_wallet_cache_path(state).value(), folder + "abcdef" + std::string(34, '1') + "2e01.address_transactions.json");
  EXPECT_EQ(active_wallet_address_book_path(state).value(), folder + "address_book.json");
}

TEST(ActiveWalletPathsTest, RefusesWithoutAWalletOrWithAnUnreadableAddress) {
  WalletState state;
  // The functions share one signature, which lets a plain list of them drive the loop.
  for (auto path_of : {active_wallet_cache_path, active_wallet_history_dir, active_wallet_nft_dir,
                       active_wallet_storage_labels_path, active_wallet_address_book_path}) {
    EXPECT_EQ(path_of(state).error(), "No wallet is loaded.");
  }
  // Setting the wallet succeeds even with this address; the error appears only when a path is
  // built from it.
  ASSERT_TRUE(state.set_active(wallet_at("/w/x.wallet", "not-an-address")));
  for (auto path_of : {active_wallet_cache_path, active_wallet_history_dir, active_wallet_nft_dir,
                       active_wallet_storage_labels_path}) {
    EXPECT_EQ(path_of(state).error(), "Active wallet short address is invalid.");
  }
  // The address book is named by its folder alone, so an unreadable address does not stop it.
  EXPECT_EQ(active_wallet_address_book_path(state).value(), "/w/address_book.json");
}

}  // namespace
}  // namespace qv
