/*
 * Clears each kind of wallet cache in a real folder on disk and checks both what disappears and
 * what stays. The fixture first fills the history, address book, label and NFT stores through the
 * wallet's own write functions, so a removal that reaches too far shows up as a missing neighbour.
 * The tests then look at the files directly and also through the read functions, which must treat
 * a cleared store as empty and not as broken. Links to a folder outside the caches show whether a
 * removal follows them.
 */
#include "wallet_app/commands_network_cache/cache_clearing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/stores/store_fixture.hpp"
#include "common/json.hpp"
#include "support/file_text.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;
using testing::WalletFolder;
using testing::write_file_text;

class CacheClearingTest : public ::testing::Test {
 protected:
  // Failures are reported with EXPECT because GoogleTest's ASSERT macros return from the function,
  // which a constructor does not allow.
  CacheClearingTest() {
    WalletState& state = wallet_.state();
    EXPECT_TRUE(write_local_transaction_cache(state, "{}"));
    EXPECT_TRUE(write_local_transaction_index(state, "[1]"));
    EXPECT_TRUE(write_local_transaction_index(state, "[2]", TransactionIndexSegment{1}));
    EXPECT_TRUE(write_local_transaction_record(state, "00000001.json", "{}"));
    EXPECT_TRUE(write_address_book(state, R"({"entries":{}})"));
    EXPECT_TRUE(write_storage_labels(state, R"({"labels":{}})"));
    for (const char* name : {"dragon", "cat"}) {
      EXPECT_TRUE(
          write_nft_cache_with(state, name, 1, "{}", "{}", "data:image/png;base64,iVBORw0KGgo=", NftPictureFetch{}));
    }
    // A plain file beside the entry folders: a clearing that walks this folder has to pass over
    // it.
    write_file_text(nft_folder() / "notes.txt", "plain");
  }

  fs::path nft_folder() const { return wallet_.alice_side_file("_nfts"); }
  fs::path history_folder() const { return wallet_.alice_side_file(".address_transactions"); }
  fs::path cache_file() const { return wallet_.alice_side_file(".address_transactions.json"); }
  fs::path labels_file() const { return wallet_.alice_side_file(".storage_labels.json"); }
  // Unlike the other paths here, this one is not derived from alice's own file.
  fs::path book_file() const { return wallet_.wallets() / "address_book.json"; }

  WalletFolder wallet_;
};

TEST_F(CacheClearingTest, HistoryGoesWithItsFolderAndNothingElse) {
  const fs::path outside = wallet_.wallets() / "outside";
  fs::create_directories(outside);
  write_file_text(outside / "keep.txt", "mine");
  fs::create_directory_symlink(outside, history_folder() / "link");

  // The blanks and the capital letter are deliberate: " History " has to select the same kind as
  // "history".
  ASSERT_TRUE(clear_wallet_cache(wallet_.state(), " History "));
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_FALSE(fs::exists(history_folder()));
  EXPECT_EQ(read_file_text(outside / "keep.txt"), "mine");  // the link went, not what it named
  EXPECT_TRUE(fs::exists(labels_file()));
  EXPECT_TRUE(fs::exists(book_file()));
  EXPECT_TRUE(fs::exists(nft_folder() / "dragon_1" / "image.bin"));
  // Reading a cleared index is no error: both the main one and segment 1 answer "{}" in place of
  // the "[1]" and "[2]" stored by the constructor.
  EXPECT_EQ(read_local_transaction_index(wallet_.state()).value().text, "{}");
  EXPECT_EQ(read_local_transaction_index(wallet_.state(), TransactionIndexSegment{1}).value().text, "{}");

  // Clearing what is not there succeeds; a later write makes the folder again.
  ASSERT_TRUE(clear_wallet_cache(wallet_.state(), "history"));
  ASSERT_TRUE(write_local_transaction_index(wallet_.state(), "{}"));
  EXPECT_TRUE(fs::is_directory(history_folder()));
}

TEST_F(CacheClearingTest, NftKindsRemoveOneFileOfEveryEntry) {
  const fs::path outside = wallet_.wallets() / "outside";
  fs::create_directories(outside);
  write_file_text(outside / "image.bin", "not the cache's");
  // The link is named like an entry and holds an image.bin, as dragon_1 does, so a clearing that
  // followed links would delete a file outside the cache.
  fs::create_directory_symlink(outside, nft_folder() / "linked_1");

  // A rewritten entry's picture has a name of its own; it goes too.
  ASSERT_TRUE(write_nft_cache_with(wallet_.state(), "cat", 1, "{}", "{}", "data:image/gif;base64,R0lGODlh",
                                   NftPictureFetch{}));
  ASSERT_TRUE(clear_wallet_cache(wallet_.state(), "NFT_IMAGES"));
  for (const char* entry : {"dragon_1", "cat_1"}) {
    // Comparing the whole listing catches a leftover picture under whatever name, which matters
    // for cat_1, written twice with different pictures.
    std::vector<std::string> left;
    for (const auto& file : fs::directory_iterator(nft_folder() / entry)) left.push_back(file.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"record.json"}) << entry;
  }
  EXPECT_EQ(read_file_text(outside / "image.bin"), "not the cache's");
  EXPECT_EQ(read_file_text(nft_folder() / "notes.txt"), "plain");
  // The first value() opens the result and the second the entry: the entry is still found, and
  // only its picture is absent.
  EXPECT_FALSE(read_nft_cache(wallet_.state(), "dragon", 1).value().value().image_data_url);

  ASSERT_TRUE(write_nft_cache_with(wallet_.state(), "dragon", 1, "{}", "{}", "data:image/png;base64,iVBORw0KGgo=",
                              NftPictureFetch{}));
  // The picture's name has to be read before the next clearing, which deletes the record.json that
  // holds it.
  const std::string picture =
      Json::parse(read_file_text(nft_folder() / "dragon_1" / "record.json"))["image_file"].get<std::string>();
  ASSERT_TRUE(clear_wallet_cache(wallet_.state(), "nft_details"));
  EXPECT_TRUE(fs::exists(nft_folder() / "dragon_1" / picture));
  // Without its record an entry reads as absent, not as an error, even though dragon's picture is
  // still on disk.
  EXPECT_FALSE(read_nft_cache(wallet_.state(), "dragon", 1).value());
  EXPECT_FALSE(read_nft_cache(wallet_.state(), "cat", 1).value());

  for (const char* kind : {"nft", "nft_media"}) EXPECT_TRUE(clear_wallet_cache(wallet_.state(), kind)) << kind;
  // Even with the whole NFT folder gone, clearing succeeds.
  fs::remove_all(nft_folder());
  EXPECT_TRUE(clear_wallet_cache(wallet_.state(), "nft"));
}

TEST_F(CacheClearingTest, TheAddressBookIsTheFoldersOne) {
  ASSERT_TRUE(clear_wallet_cache(wallet_.state(), "address_book"));
  EXPECT_FALSE(fs::exists(book_file()));
  EXPECT_TRUE(fs::exists(cache_file()));
}

TEST_F(CacheClearingTest, TheKindIsCheckedFirstThenThePathsThenEachRemovalInOrder) {
  // Labels cannot be cleared by this call under either name, and "nft_metadata" is refused
  // although "nft_details" and "nft_media" are accepted.
  for (const char* kind : {"nft_metadata", "", "labels", "storage_labels"}) {
    EXPECT_EQ(clear_wallet_cache(wallet_.state(), kind).error(), "Unknown cache type.") << kind;
  }
  EXPECT_TRUE(fs::exists(labels_file()));

  // A cache "file" that cannot be removed stops the history before its folder.
  fs::remove(cache_file());
  // A folder with content takes the place of the cache file, so removing it as a file fails with
  // Linux error 21. That index.json survives shows the history folder's turn never came.
  fs::create_directories(cache_file() / "inner");
  EXPECT_EQ(clear_wallet_cache(wallet_.state(), "history").error(),
            "Unable to remove " + cache_file().string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(history_folder() / "index.json"));

  // With the wallet locked, known kinds fail for want of a wallet while "bogus" still gets the
  // kind error, which proves the kind is checked first.
  ASSERT_TRUE(lock_wallet(wallet_.state()));
  EXPECT_EQ(clear_wallet_cache(wallet_.state(), "history").error(), "No wallet is loaded.");
  EXPECT_EQ(clear_wallet_cache(wallet_.state(), "address_book").error(), "No wallet is loaded.");
  EXPECT_EQ(clear_wallet_cache(wallet_.state(), "bogus").error(), "Unknown cache type.");
}

}  // namespace
}  // namespace qv
