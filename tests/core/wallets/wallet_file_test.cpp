/*
 * The tests make one real wallet, write it and changed copies of it to disk, and check what
 * unlocking reads back or which exact error text it returns. The shared wallet exists from before
 * the first test until after the last and is reached through saved(), so a test that needs a
 * variant edits its own copy. Each test also gets its own folder, emptied before it starts and
 * removed after it. Most checks go through Wallet::private_key_from_wallet, which takes the key
 * and the file's path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text.hpp"
#include "encryption/images.hpp"
#include "encryption/text.hpp"
#include "wallets/wallet_file.hpp"
#include "support/file_text.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;
using testing::write_file_text;

// A character array, so that kKey + 1 further down is the same text without its first character.
constexpr char kKey[] = "creation key";

// One wallet made for the whole suite: key generation is the slow part.
class WalletFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Wallet template_wallet;
    template_wallet.encryption_key = SecretString(std::string_view(kKey));
    auto created = Wallet::create_wallet(template_wallet);
    ASSERT_TRUE(created) << created.error();
    // The suite owns this heap object through the static pointer until TearDownTestSuite deletes
    // it; tests must not change it, because later tests read the same wallet.
    created_ = new CreatedWallet(std::move(*created));
  }
  static void TearDownTestSuite() {
    delete created_;
    created_ = nullptr;
  }
  void SetUp() override {
    // The process id keeps test processes running at once apart, and the test name keeps the tests
    // of one process apart.
    folder_ = fs::temp_directory_path() / ("qv-wallet-file-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder from an earlier run may still be there. A leftover
    // Savings.wallet would turn the expected `created` into `already_exists`.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  const SavedWallet& saved() const { return created_->saved; }

  // Writes the text directly instead of through create_wallet_file, so an edited wallet lands on
  // disk exactly as the test changed it.
  fs::path write_wallet(const std::string& name, const SavedWallet& wallet) const {
    const fs::path path = folder_ / name;
    write_file_text(path, wallet.to_wallet_file_text());
    return path;
  }

  static CreatedWallet* created_;
  fs::path folder_;
};

CreatedWallet* WalletFile::created_ = nullptr;

TEST_F(WalletFile, NewWalletIsWrittenOnceWithOwnerOnlyModeAndUnlocks) {
  EXPECT_EQ(created_->encryption_key.view(), kKey);
  const fs::path path = folder_ / "Savings.wallet";
  ASSERT_EQ(SavedWallet::create_wallet_file(saved(), path).value(), CreateOutcome::created);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits; 0600 is read
  // and write for the owner and nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const std::string text = read_file_text(path);
  // rfind with position 0 can match at the very start alone, which makes this a prefix test.
  EXPECT_EQ(text.rfind("{\n  \"short_address\": \"", 0), 0u);
  // Pins both the member order and that a missing vanity address is written as null instead of
  // being left out.
  EXPECT_NE(text.find("\n  \"vanity_address\": null,\n  \"public_key\": \""), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  // The key is hexadecimal text with two digits per byte, so 1794 characters stand for 897 bytes.
  EXPECT_EQ(saved().public_key.size(), 1794u);
  // Equality with its own lower-cased copy fails on a single upper-case letter. The case matters,
  // since unlocking refuses an upper-case public key.
  EXPECT_EQ(saved().public_key, ascii_lowercase(saved().public_key));
  EXPECT_TRUE(saved().short_address.ends_with(".vqzt"));

  const auto wallet = Wallet::private_key_from_wallet(kKey, path);
  ASSERT_TRUE(wallet) << wallet.error();
  EXPECT_EQ(wallet->short_address, saved().short_address);
  EXPECT_EQ(wallet->public_key, saved().public_key);
  EXPECT_EQ(wallet->vanity_address, std::nullopt);
  EXPECT_EQ(wallet->private_key.size(), 2562u);
  EXPECT_EQ(std::string(wallet->private_key.view()), ascii_lowercase(wallet->private_key.view()));
  EXPECT_EQ(wallet->encryption_key.view(), kKey);

  // A second create never replaces the first file.
  SavedWallet other = saved();
  // The changed address makes the second wallet's text differ, so an overwrite would show in the
  // comparison with the first text.
  other.short_address = "other";
  EXPECT_EQ(SavedWallet::create_wallet_file(other, path).value(), CreateOutcome::already_exists);
  EXPECT_EQ(read_file_text(path), text);
}

TEST_F(WalletFile, SavingReplacesTheWholeFile) {
  const fs::path path = folder_ / "w.wallet";
  // The old content is a run of one letter. If the new text is shorter than these 100000 bytes, a
  // write that did not truncate would leave letters behind and break the equality below.
  write_file_text(path, std::string(100000, 'x'));
  SavedWallet with_vanity = saved();
  with_vanity.vanity_address = "myname.vqzt";
  ASSERT_TRUE(SavedWallet::save_the_wallet(with_vanity, path));
  EXPECT_EQ(read_file_text(path), with_vanity.to_wallet_file_text());
  const auto wallet = Wallet::private_key_from_wallet(kKey, path);
  ASSERT_TRUE(wallet) << wallet.error();
  EXPECT_EQ(wallet->vanity_address, "myname.vqzt");
}

TEST_F(WalletFile, OtherAcceptedFormsUnlockAlike) {
  const std::string object = saved().to_wallet_file_text();
  // Leaves out the vanity_address member altogether, where the object above has it as null.
  const std::string without_vanity = R"({"short_address":")" + saved().short_address + R"(","public_key":")" +
                                     saved().public_key + R"(","private_key":")" + saved().private_key + R"("})";
  // Unknown members stand before and after the known ones, one with a nested value, and must be
  // skipped.
  const std::string extra = R"({"notes":[1,{"x":null}],"short_address":")" + saved().short_address +
                            R"(","vanity_address":null,"public_key":")" + saved().public_key + R"(","private_key":")" +
                            saved().private_key + R"(","z":true})";
  // The array form has no names, so position decides: short address, vanity address, public key,
  // private key.
  const std::string array = R"([")" + saved().short_address + R"(",null,")" + saved().public_key + R"(",")" +
                            saved().private_key + R"("])";
  for (const auto& text : {object, without_vanity, extra, array}) {
    write_file_text(folder_ / "w", text);
    const auto wallet = Wallet::private_key_from_wallet(kKey, folder_ / "w");
    ASSERT_TRUE(wallet) << wallet.error();
    EXPECT_EQ(wallet->short_address, saved().short_address);
    EXPECT_FALSE(wallet->vanity_address);
  }
}

TEST_F(WalletFile, UnlockRefusesWithTheMessageOfTheFirstFailingStep) {
  // Applies one change to a fresh copy of the shared wallet, so the cases cannot affect each
  // other.
  auto edited = [&](auto change) {
    SavedWallet wallet = saved();
    change(wallet);
    return wallet;
  };
  // The text is encrypted under the right key and put into a real image, so image reading and
  // decryption both succeed and the hexadecimal check is the first step to fail.
  std::string not_a_key_image = *encryption::images::create_img(*encryption::text::encrypts("zz not hex", kKey), "h", "empty");
  struct Case {
    std::string name;
    std::optional<SavedWallet> wallet;  // absent: the file text below
    std::string text;
    std::string key;
    std::string message;
  };
  const Case cases[] = {
      {"empty file", std::nullopt, "", kKey, "Deserialization of wallet failed: EOF while parsing a value at line 1 column 0"},
      {"no private key", std::nullopt, "{\n  \"short_address\": \"a\",\n  \"public_key\": \"b\"\n}", kKey,
       "Deserialization of wallet failed: missing field `private_key` at line 4 column 1"},
      {"changed first character", saved(), "", std::string("D") + (kKey + 1), "Decryption of private key failed."},
      {"untrimmed key", saved(), "", std::string(" ") + kKey, "Decryption of private key failed."},
      {"image not base64", edited([](SavedWallet& w) { w.private_key = "not an image!"; }), "", kKey,
       "Decryption of image failed."},
      {"image of no picture", edited([](SavedWallet& w) { w.private_key = "aGDyfC4hg91ruPR="; }), "", kKey,
       "Decryption of image failed."},
      {"image of a text that is no key", edited([&](SavedWallet& w) { w.private_key = not_a_key_image; }), "", kKey,
       "Invalid hex string for private key"},
      {"upper-case public key", edited([](SavedWallet& w) { w.public_key = ascii_uppercase(w.public_key); }), "", kKey,
       "Wallet public key does not match the decrypted private key."},
      {"edited short address", edited([](SavedWallet& w) { w.short_address[0] = w.short_address[0] == 'a' ? 'b' : 'a'; }),
       "", kKey, "Wallet short address does not match the decrypted private key."},
  };
  for (const auto& c : cases) {
    const fs::path path = folder_ / "case.wallet";
    // The cases share one path, and each write replaces the file of the case before.
    write_file_text(path, c.wallet ? c.wallet->to_wallet_file_text() : c.text);
    ::testing::internal::CaptureStdout();
    const auto wallet = Wallet::private_key_from_wallet(c.key, path);
    ::testing::internal::GetCapturedStdout();
    // Leaves the test on an unexpected success, before error() is asked of a result that holds a
    // wallet.
    ASSERT_FALSE(wallet) << c.name;
    EXPECT_EQ(wallet.error(), c.message) << c.name;
  }
  // An edited vanity address is not checked.
  const auto vanity = Wallet::private_key_from_wallet(
      kKey, write_wallet("v.wallet", edited([](SavedWallet& w) { w.vanity_address = "edited.vqzt"; })));
  ASSERT_TRUE(vanity) << vanity.error();
  EXPECT_EQ(vanity->vanity_address, "edited.vqzt");
}

TEST_F(WalletFile, UnreadablePathsAreAllOneMessage) {
  const fs::path huge = folder_ / "huge.wallet";
  // The file is a real wallet grown to 16777217 bytes, one over 16 MiB. The path message is
  // expected here, not a deserialization one.
  fs::resize_file(write_wallet("huge.wallet", saved()), 16 * 1024 * 1024 + 1);
  fs::create_directories(folder_ / "folder.wallet");
  for (const fs::path& path : {folder_ / "missing.wallet", folder_ / "folder.wallet", huge}) {
    EXPECT_EQ(Wallet::private_key_from_wallet(kKey, path).error(), "Wallet path did not exist") << path;
  }
}

}  // namespace
}  // namespace qv
