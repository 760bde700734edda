/*
 * The tests fix how a typed wallet name becomes a file name, how a path gives its wallet name, and
 * when a wallet file yields its private key image. The name tests are tables of input and expected
 * result or message and touch no files. The image test writes small files into a folder of its own
 * and removes it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "wallets/wallet_names.hpp"

namespace {

TEST(WalletFileName, NormalisesTypedNames) {
  struct Case {
    const char* typed;
    const char* file_name;
  };
  // Blanks at both ends go, then one ".wallet" suffix is taken off if present and put back, so
  // "Savings.wallet.wallet" keeps both of its suffixes. The suffix match is case-sensitive, which
  // is why "Savings.WALLET" gains a second one. The name ".." is two dots plus ".wallet", giving
  // "...wallet".
  const Case accepted[] = {
      {"  Savings \n", "Savings.wallet"},
      {"My Wallet 2", "My Wallet 2.wallet"},
      {"Savings.wallet", "Savings.wallet"},
      {"Savings.wallet.wallet", "Savings.wallet.wallet"},
      {"Savings.WALLET", "Savings.WALLET.wallet"},
      {"Savings .wallet", "Savings.wallet"},
      {"..", "...wallet"},
      {"a-b_c.d", "a-b_c.d.wallet"},
      {"\xC2\xA0nbsp\xE3\x80\x80", "nbsp.wallet"},  // no-break and ideographic spaces trim
  };
  // A file name has at most 255 bytes: 248 before the suffix.
  const std::string longest(248, 'w');
  EXPECT_EQ(qv::normalize_wallet_filename(longest).value(), longest + ".wallet");
  // The suffix does not count towards the 248: 255 typed bytes pass when the last seven are
  // ".wallet".
  EXPECT_EQ(qv::normalize_wallet_filename(longest + ".wallet").value(), longest + ".wallet");
  EXPECT_EQ(qv::normalize_wallet_filename(longest + "w").error(), "Wallet name is too long (at most 248 characters).");
  for (const auto& c : accepted) {
    const auto name = qv::normalize_wallet_filename(c.typed);
    ASSERT_TRUE(name) << c.typed << ": " << name.error();
    EXPECT_EQ(*name, c.file_name);
  }
  const std::string empty = "Wallet name cannot be empty.";
  const std::string separators = "Wallet name cannot contain folders or path separators.";
  const std::string characters = "Wallet name can only use letters, numbers, spaces, dots, dashes, and underscores.";
  // "#\\é" holds both a separator and refused characters and must give the separator message, so
  // separators are judged first. A tab at an end is trimmed away, but one between letters is
  // refused.
  const std::pair<const char*, const std::string*> refused[] = {
      {"", &empty},         {" \t ", &empty},          {".wallet", &empty},       {"  .wallet", &empty},
      {"a/b", &separators}, {"#\\é", &separators},     {"../x", &separators},     {"Café", &characters},
      {"a\tb", &characters}, {"no#hash", &characters},
  };
  for (const auto& [typed, message] : refused) {
    const auto name = qv::normalize_wallet_filename(typed);
    ASSERT_FALSE(name) << typed;
    EXPECT_EQ(name.error(), *message) << typed;
  }
}

TEST(WalletFileName, FromPathTakesTheLastRealComponent) {
  // A trailing slash or "/." is passed over and the folder's own name is returned.
  const std::pair<const char*, const char*> named[] = {
      {"/home/u/gui-wallets/testnet/Savings.wallet", "Savings.wallet"},
      {"/home/u/folder/", "folder"},
      {"/home/u/folder/.", "folder"},
      {"relative.wallet", "relative.wallet"},
  };
  // The "?" turns a refusal into an ordinary mismatch that prints the path.
  for (const auto& [path, name] : named) EXPECT_EQ(qv::wallet_name_from_path(path).value_or("?"), name) << path;
  for (const char* path : {"/home/u/..", "/", "", ".", "/home/u/\xFF.wallet"}) {
    EXPECT_EQ(qv::wallet_name_from_path(path).error(), "Wallet path does not contain a valid filename.") << path;
  }
}

TEST(SavedKeyImage, IsTheStoredMemberUnlessBlankOrUnreadable) {
  const auto folder = std::filesystem::temp_directory_path() / ("qv-key-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto write = [&](const char* name, const std::string& private_key) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(folder / name) << R"({"short_address":"s","public_key":"p","private_key":")" << private_key << "\"}";
    return folder / name;
  };
  EXPECT_EQ(qv::saved_private_key_image(write("a", "iVBOR==")), "iVBOR==");
  // The image comes back with its blanks untrimmed, although a member of nothing but blanks counts
  // as no image.
  EXPECT_EQ(qv::saved_private_key_image(write("b", "  iVBOR==  ")), "  iVBOR==  ");
  EXPECT_EQ(qv::saved_private_key_image(write("c", "   ")), std::nullopt);
  EXPECT_EQ(qv::saved_private_key_image(folder / "missing"), std::nullopt);
  std::ofstream(folder / "d") << "not json";
  EXPECT_EQ(qv::saved_private_key_image(folder / "d"), std::nullopt);
  // A failed EXPECT does not leave the test, so the folder is removed then too.
  std::filesystem::remove_all(folder);
}

}  // namespace
