/*
 * Checks the wallet's local JSON stores: transaction cache, index and its segments, records,
 * address book and storage labels. A table describes each store by its reader, writer, file and
 * messages, so the shared rules run over the whole table, while rules of a single store have tests
 * of their own. Some tests call the store functions directly; others go through the dispatcher,
 * where arguments and answers are JSON. Expected files are read straight from the wallet folder,
 * so a writer and a reader that are wrong in the same way do not hide each other.
 */
#include "wallet_app/commands_network_cache/local_store_commands.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "platform/worker_pool.hpp"
#include "wallet_app/dispatcher.hpp"
#include "app/stores/store_fixture.hpp"
#include "support/file_text.hpp"

namespace qv {
namespace {

using testing::read_file_text;
using testing::WalletFolder;
using testing::write_file_text;

// One store as the page sees it: its reader, its writer, and the file both use.
struct StoreCase {
  const char* name;
  std::function<Result<JsonText>(WalletState&)> read;
  std::function<Status(WalletState&, std::string_view)> write;
  std::string suffix;  // the file, relative to the wallet folder ("<hex>" filled in)
  // What the reader returns while the file does not exist; it is a result, not an error.
  std::string absent_text;
  // Only the start of the message: the parser's description follows it.
  std::string json_message;
  // The whole message, unlike the two prefixes around it.
  std::string utf8_message;
  // Only the start of the message: the reason the file could not be read follows it.
  std::string read_message;
};

// The index functions are wrapped in lambdas because they take an optional segment, and a default
// argument is lost when a function is stored in std::function. The record is read by a name with
// spaces around it and written without them, so the reader has to trim.
std::vector<StoreCase> store_cases() {
  return {
      {"cache", read_local_transaction_cache, write_local_transaction_cache, "<hex>.address_transactions.json", "{}",
       "Transaction cache must be valid JSON: ", "Local transaction cache is not valid UTF-8.",
       "Unable to read local transaction cache: "},
      {"index", [](WalletState& s) { return read_local_transaction_index(s); },
       [](WalletState& s, std::string_view text) { return write_local_transaction_index(s, text); },
       "<hex>.address_transactions/index.json", "{}", "Transaction index must be valid JSON: ",
       "Local transaction index is not valid UTF-8.", "Unable to read local transaction index: "},
      {"index segment", [](WalletState& s) { return read_local_transaction_index(s, TransactionIndexSegment{12}); },
       [](WalletState& s, std::string_view text) {
         // Segment 12 is padded to six digits in its file name, index-000012.json.
         return write_local_transaction_index(s, text, TransactionIndexSegment{12});
       },
       "<hex>.address_transactions/index-000012.json", "{}", "Transaction index must be valid JSON: ",
       "Local transaction index is not valid UTF-8.", "Unable to read local transaction index: "},
      {"record", [](WalletState& s) { return read_local_transaction_record(s, " 00000002.json "); },
       [](WalletState& s, std::string_view text) { return write_local_transaction_record(s, "00000002.json", text); },
       "<hex>.address_transactions/00000002.json", "{}", "Transaction record must be valid JSON: ",
       "Local transaction record is not valid UTF-8.", "Unable to read local transaction record: "},
      {"address book", read_address_book, write_address_book, "address_book.json", R"({"entries":{}})",
       "Address book must be valid JSON: ", "Address book is not valid UTF-8.", "Unable to read address book: "},
      {"labels", read_storage_labels, write_storage_labels, "<hex>.storage_labels.json", R"({"labels":{}})",
       "Storage labels must be valid JSON: ", "Storage labels file is not valid UTF-8.",
       "Unable to read storage labels: "},
  };
}

std::filesystem::path file_of(const WalletFolder& wallet, const StoreCase& store) {
  std::string relative = store.suffix;
  // The address book has no "<hex>" in its name, as the wallets of a folder share it, so its path
  // is left as it stands.
  if (const auto at = relative.find("<hex>"); at != std::string::npos) {
    // Forty times 'a' is the address of the wallet that the fixture starts with; 5 is the length
    // of "<hex>".
    relative.replace(at, 5, WalletFolder::hex_of(std::string(40, 'a')));
  }
  return wallet.wallets() / relative;
}

class LocalStoresTest : public ::testing::Test {
 protected:
  // Made anew for each test, with a wallet already loaded, so no files carry over from one test to
  // the next.
  WalletFolder wallet_;
};

TEST_F(LocalStoresTest, AbsentStoresReadAsTheirDefaultsAndWritesAreStoredPretty) {
  for (const StoreCase& store : store_cases()) {
    SCOPED_TRACE(store.name);
    // Has to come before the first write of this store, while its file is still missing.
    EXPECT_EQ(store.read(wallet_.state()).value().text, store.absent_text);

    // The value is stored, not the text: members keep their order, white space is the writer's.
    ASSERT_TRUE(store.write(wallet_.state(), " {\"b\":1,\n\"a\":[2, {}], \"c\":\"\\u00e9\"} "));
    const std::string pretty = "{\n  \"b\": 1,\n  \"a\": [\n    2,\n    {}\n  ],\n  \"c\": \"\xC3\xA9\"\n}";
    EXPECT_EQ(read_file_text(file_of(wallet_, store)), pretty);
    EXPECT_EQ(store.read(wallet_.state()).value().text, pretty);

    // Any JSON value is a store's content.
    ASSERT_TRUE(store.write(wallet_.state(), "[1,2]"));
    EXPECT_EQ(store.read(wallet_.state()).value().text, "[\n  1,\n  2\n]");
    ASSERT_TRUE(store.write(wallet_.state(), "\"text\""));
    EXPECT_EQ(store.read(wallet_.state()).value().text, "\"text\"");
  }
  // No temporary file of the atomic writes stays behind.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wallet_.wallets())) {
    // The walk goes into subfolders because the index, its segments and the records lie in the
    // history folder.
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(LocalStoresTest, TextThatIsNotOneJsonValueIsRefusedAndNothingIsWritten) {
  for (const StoreCase& store : store_cases()) {
    SCOPED_TRACE(store.name);
    // Gives the store a content that a refused write could damage; it is compared again after the
    // loop.
    ASSERT_TRUE(store.write(wallet_.state(), R"({"kept":true})"));
    // In turn: no value, a value cut short, two values, a trailing comma, a broken literal, and
    // brackets that do match but are nested 600 deep, which is more than the parser allows.
    const std::vector<std::string> refused_texts = {"", "{", "{} {}", "[1,]", "nul",
                                                   std::string(600, '[') + std::string(600, ']')};
    for (const std::string& text : refused_texts) {
      const auto refused = store.write(wallet_.state(), text);
      ASSERT_FALSE(refused) << text;
      EXPECT_TRUE(refused.error().starts_with(store.json_message)) << refused.error();
    }
    EXPECT_EQ(store.read(wallet_.state()).value().text, "{\n  \"kept\": true\n}");
  }
  // The reader's description carries line and column.
  EXPECT_EQ(write_address_book(wallet_.state(), "{\n  \"a\": }").error(),
            "Address book must be valid JSON: parse error at line 2, column 8: syntax error while parsing value - "
            "unexpected '}'; expected '[', '{', or a literal");
}

TEST_F(LocalStoresTest, FilesAreReturnedAsTheyAreOnceTheyAreUtf8) {
  for (const StoreCase& store : store_cases()) {
    SCOPED_TRACE(store.name);
    const auto file = file_of(wallet_, store);
    // Nothing has been written through the store yet, so the history folder may not be there.
    std::filesystem::create_directories(file.parent_path());
    write_file_text(file, "");
    // An empty file counts as present: it gives empty text and not the store's default.
    EXPECT_EQ(store.read(wallet_.state()).value().text, "");
    write_file_text(file, "not json {");
    // Readers do not parse. JSON is checked on writing only, so a caller has to be ready for text
    // that does not parse.
    EXPECT_EQ(store.read(wallet_.state()).value().text, "not json {");
    // The byte FF cannot occur in UTF-8, so this file is refused although its structure is that of
    // JSON.
    write_file_text(file, "{\"a\":\"\xFF\"}");
    EXPECT_EQ(store.read(wallet_.state()).error(), store.utf8_message);
  }
}

TEST_F(LocalStoresTest, FilesThatAreNoStoreFilesFailWithTheReadMessageAndNeverBlock) {
  for (const StoreCase& store : store_cases()) {
    SCOPED_TRACE(store.name);
    const auto file = file_of(wallet_, store);
    std::filesystem::create_directories(file.parent_path());

    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // no writer: a plain open would hang
    // A pipe and a folder give the same reason, since the check is for a regular file and not for
    // particular other kinds.
    EXPECT_EQ(store.read(wallet_.state()).error(), store.read_message + "Not a regular file.");
    std::filesystem::remove(file);

    std::filesystem::create_directory(file);
    EXPECT_EQ(store.read(wallet_.state()).error(), store.read_message + "Not a regular file.");
    std::filesystem::remove(file);

    // A sparse gigabyte: refused before it is read.
    { std::ofstream(file).flush(); }
    // Growing the file leaves a hole, so the test needs hardly any disk space. The size is 16
    // times the limit of 67108864 bytes.
    std::filesystem::resize_file(file, 1024u * 1024u * 1024u);
    EXPECT_EQ(store.read(wallet_.state()).error(), store.read_message + "File is larger than 67108864 bytes.");
    std::filesystem::remove(file);

    // A link to a regular file is read through.
    const auto target = wallet_.wallets() / "elsewhere.json";
    write_file_text(target, "[7]");
    std::filesystem::create_symlink(target, file);
    EXPECT_EQ(store.read(wallet_.state()).value().text, "[7]");
    // Removes the link and not its target, which is simply written again on the next turn.
    std::filesystem::remove(file);
  }
}

TEST_F(LocalStoresTest, RecordNamesAreCheckedAfterThePathAndTheFolderIsCreatedFirst) {
  const auto folder = wallet_.alice_side_file(".address_transactions");
  // Names of the wrong length fail on their shape, whether too short as here or with nine digits
  // as in the next case.
  EXPECT_EQ(read_local_transaction_record(wallet_.state(), "1.json").error(),
            "Transaction record filename must look like 00000001.json.");
  EXPECT_EQ(read_local_transaction_record(wallet_.state(), "000000001.json").error(),
            "Transaction record filename must look like 00000001.json.");
  // The length and ending are right, so this name gets as far as the digit check and its different
  // message.
  EXPECT_EQ(read_local_transaction_record(wallet_.state(), "0000000a.json").error(),
            "Transaction record filename must start with 8 digits.");
  EXPECT_FALSE(std::filesystem::exists(folder));  // readers create nothing

  // This name has 13 characters and ends in .json, just as a proper one does, so the digit check
  // is what keeps it from leaving the folder.
  EXPECT_EQ(write_local_transaction_record(wallet_.state(), "../00001.json", "{}").error(),
            "Transaction record filename must start with 8 digits.");
  // The writer makes the folder before it looks at the name, so the folder exists although the
  // write was refused.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // Works because the folder is still empty; a folder with files in it would not be removed by
  // this call.
  std::filesystem::remove(folder);
  // The index writer keeps the same order: folder first, then the text.
  EXPECT_TRUE(write_local_transaction_index(wallet_.state(), "{").error().starts_with(
      "Transaction index must be valid JSON: "));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder / "index.json"));

  // The history folder cannot be made: a plain file stands in its place.
  std::filesystem::remove(folder);
  // With a file in its place the folder can neither be created nor used, and the system's own
  // error text is passed on.
  write_file_text(folder, "");
  EXPECT_EQ(write_local_transaction_index(wallet_.state(), "{}").error(),
            "Unable to create transaction history directory: Not a directory (os error 20)");
}

// Calls through the command table, as the page makes them.
class LocalStoreCallsTest : public LocalStoresTest {
 protected:
  // Sends one command and blocks until its answer has come. A command that never calls back would
  // hang the test here instead of failing it.
  CommandAnswer call(std::string_view name, const Json& payload) {
    // Shared because the callback must be copyable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(dispatcher_.dispatch_command(name, payload, [promise](CommandAnswer a) { promise->set_value(a); }));
    return answer.get();
  }
  std::filesystem::path history_file(const std::string& name) const {
    return wallet_.alice_side_file(".address_transactions/" + name);
  }

  ShellServices shell_{[] {}};
  WorkerPool pool_{2};
  // Declared last, so that the shell and the pool exist before it is built and are still there
  // while it is destroyed.
  Dispatcher dispatcher_{wallet_.state(), shell_, pool_};
};

TEST_F(LocalStoreCallsTest, IndexSegmentsAreFilesOfTheirOwnBesideTheHead) {
  // The answer is a JSON text whose value is the file's text, hence the quotes around the braces.
  EXPECT_EQ(call("read_local_transaction_index", {{"segment", 1}}).value(), R"("{}")");
  EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", R"({"head":true,"segments":2})"}}).value(), "null");
  EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", R"({"ids":["a","b"]})"}, {"segment", 1}}).value(),
            "null");
  // The highest number fills all six digits of the file name, so no padding is added.
  EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", "[999999]"}, {"segment", 999999}}).value(), "null");

  const std::string head = "{\n  \"head\": true,\n  \"segments\": 2\n}";
  const std::string first = "{\n  \"ids\": [\n    \"a\",\n    \"b\"\n  ]\n}";
  EXPECT_EQ(read_file_text(history_file("index.json")), head);
  EXPECT_EQ(read_file_text(history_file("index-000001.json")), first);
  EXPECT_EQ(read_file_text(history_file("index-999999.json")), "[\n  999999\n]");
  // The file's text is wrapped once more as a JSON string, with its line breaks and quotes
  // escaped.
  EXPECT_EQ(call("read_local_transaction_index", {{"segment", 1}}).value(), Json(first).dump());
  EXPECT_EQ(call("read_local_transaction_index", {{"segment", 999999}}).value(), R"("[\n  999999\n]")");
  // The head claims two segments but the second was never written: the reader goes by the file
  // alone and does not consult the head.
  EXPECT_EQ(call("read_local_transaction_index", {{"segment", 2}}).value(), R"("{}")");
  // Null is no segment: the head.
  EXPECT_EQ(call("read_local_transaction_index", {{"segment", nullptr}}).value(), Json(head).dump());
  EXPECT_EQ(call("read_local_transaction_index", Json::object()).value(), Json(head).dump());

  // Rewriting the head leaves the segments as they are, and the other way round.
  EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", "{}"}, {"segment", nullptr}}).value(), "null");
  EXPECT_EQ(read_file_text(history_file("index.json")), "{}");
  EXPECT_EQ(read_file_text(history_file("index-000001.json")), first);
  EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", "[1]"}, {"segment", 1}}).value(), "null");
  EXPECT_EQ(read_file_text(history_file("index.json")), "{}");
  // Neither the new head nor the rewritten first segment has touched the last one.
  EXPECT_EQ(read_file_text(history_file("index-999999.json")), "[\n  999999\n]");

  // The record commands never reach the index files.
  for (const char* name : {"index.json", "index-000001.json"}) {
    // The names belong to real files in the same folder, so only the check of the name's shape
    // keeps the record commands away from them.
    EXPECT_EQ(call("read_local_transaction_record", {{"fileName", name}}).error(),
              "Transaction record filename must look like 00000001.json.");
    EXPECT_EQ(call("write_local_transaction_record", {{"fileName", name}, {"recordJson", "{}"}}).error(),
              "Transaction record filename must look like 00000001.json.");
  }
  // Still the text of the last segment write, not the "{}" that the refused record write carried.
  EXPECT_EQ(read_file_text(history_file("index-000001.json")), "[\n  1\n]");
}

// The type counts as well as the value: 2.0 is refused although it is whole, and so are the text
// "1" and true, as nothing is converted. 1000000 is the first number too long for the six digits
// of the file name.
TEST_F(LocalStoreCallsTest, ASegmentThatIsNoWholeNumberFromOneTo999999IsRefusedAndNothingIsTouched) {
  const std::string refusal = "Transaction index segment must be a whole number from 1 to 999999.";
  const std::vector<Json> refused = {0,
                                     -1,
                                     1000000,
                                     4294967296,
                                     Json(std::numeric_limits<std::uint64_t>::max()),
                                     Json(std::numeric_limits<std::int64_t>::min()),
                                     1.5,
                                     2.0,
                                     1e300,
                                     "1",
                                     "000001",
                                     "../index",
                                     true,
                                     Json::array({1}),
                                     Json{{"segment", 1}}};
  for (const Json& segment : refused) {
    SCOPED_TRACE(segment.dump());
    // A read is refused as well, and does not fall back to the head or to the default text.
    EXPECT_EQ(call("read_local_transaction_index", {{"segment", segment}}).error(), refusal);
    EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", "{}"}, {"segment", segment}}).error(), refusal);
    // Before the text is looked at.
    EXPECT_EQ(call("write_local_transaction_index", {{"indexJson", "{"}, {"segment", segment}}).error(), refusal);
  }
  // Nothing was made, not even the history folder.
  EXPECT_FALSE(std::filesystem::exists(wallet_.alice_side_file(".address_transactions")));

  // Puts a head in place, so that a refused number that was taken for the head would show as a
  // changed file.
  ASSERT_TRUE(write_local_transaction_index(wallet_.state(), "[0]"));
  // The store functions check the range themselves, so callers that do not come through the
  // dispatcher are held to it too. The two numbers lie just outside either end.
  for (const std::uint32_t number : {0u, 1000000u}) {
    EXPECT_EQ(read_local_transaction_index(wallet_.state(), TransactionIndexSegment{number}).error(), refusal);
    EXPECT_EQ(write_local_transaction_index(wallet_.state(), "[1]", TransactionIndexSegment{number}).error(), refusal);
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(wallet_.alice_side_file(".address_transactions"))) {
    files.push_back(entry.path().filename());
  }
  // A single file proves that no index-000000.json or index-1000000.json was made.
  EXPECT_EQ(files, std::vector<std::string>{"index.json"});
  EXPECT_EQ(read_file_text(history_file("index.json")), "[\n  0\n]");
}

TEST_F(LocalStoresTest, WithoutAWalletThePathFailsFirst) {
  ASSERT_TRUE(lock_wallet(wallet_.state()));
  // The name and the text are both bad as well, but the missing wallet is reported, because the
  // path is worked out first.
  EXPECT_EQ(write_local_transaction_record(wallet_.state(), "bad", "{").error(), "No wallet is loaded.");
  for (const StoreCase& store : store_cases()) {
    EXPECT_EQ(store.read(wallet_.state()).error(), "No wallet is loaded.") << store.name;
    EXPECT_EQ(store.write(wallet_.state(), "{").error(), "No wallet is loaded.") << store.name;
  }
}

TEST_F(LocalStoresTest, WalletsOfOneFolderShareOnlyTheAddressBook) {
  ASSERT_TRUE(write_address_book(wallet_.state(), R"({"entries":{"x":1}})"));
  ASSERT_TRUE(write_storage_labels(wallet_.state(), R"({"labels":{"k":"alice"}})"));
  ASSERT_TRUE(write_local_transaction_index(wallet_.state(), "[1]"));
  // The second wallet works in the same folder, but its own files start with a different hex name.
  wallet_.activate("bob", std::string(40, 'b'));
  EXPECT_EQ(read_address_book(wallet_.state()).value().text, "{\n  \"entries\": {\n    \"x\": 1\n  }\n}");
  // The default text, not the labels of the first wallet: these files are kept per wallet.
  EXPECT_EQ(read_storage_labels(wallet_.state()).value().text, R"({"labels":{}})");
  EXPECT_EQ(read_local_transaction_index(wallet_.state()).value().text, "{}");
}

TEST_F(LocalStoresTest, ConcurrentWritersLoseNoRecordAndReadersNeverSeeATornFile) {
  constexpr int kWriters = 4;
  constexpr int kRecordsEach = 10;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  // Index and labels texts big enough that a non-atomic write would be seen half done.
  const auto big_text = [](int n) {
    Json list = Json::array();
    for (int i = 0; i < 800; ++i) list.push_back(n);
    return list.dump();
  };
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRecordsEach; ++i) {
        char name[16];
        // Each writer has a range of names to itself: writer 2 with i = 5 writes 00000205.json.
        // With ten records each, the ranges never meet, so a missing record means a lost write.
        std::snprintf(name, sizeof name, "%08d.json", w * 100 + i);
        // Inside a thread a failed ASSERT only leaves this lambda; the other threads run on and
        // are still joined.
        ASSERT_TRUE(write_local_transaction_record(wallet_.state(), name, "{\"n\":" + std::to_string(i) + "}"));
        // Unlike the records, the index and the labels are single files that the writers replace
        // under one another.
        ASSERT_TRUE(write_local_transaction_index(wallet_.state(), big_text(i)));
        ASSERT_TRUE(write_storage_labels(wallet_.state(), big_text(w)));
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      for (const auto& text : {read_local_transaction_index(wallet_.state()), read_storage_labels(wallet_.state())}) {
        // A failed read counts as torn too. Before the first write the reader gets the default
        // text, which is valid JSON and so is not counted.
        if (!text || !Json::accept(text->text)) ++torn;
      }
    }
  });
  // The reader is the last thread in the list and is left out here: it has to keep reading until
  // the writers are done.
  for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
  // Must come before the last join, as the reader's loop ends only on this flag.
  stop = true;
  threads.back().join();
  EXPECT_EQ(torn.load(), 0);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kRecordsEach; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08d.json", w * 100 + i);
      // The value shows that the file holds its own writer's text and not merely that it exists.
      EXPECT_EQ(read_local_transaction_record(wallet_.state(), name).value().text,
                "{\n  \"n\": " + std::to_string(i) + "\n}");
    }
  }
}

TEST_F(LocalStoresTest, AKilledIndexWriteLeavesTheOldOrTheNewIndex) {
  const std::string old_index = "{\n  \"version\": \"old\"\n}";
  // Writes the old index before the first fork, so that even a child killed at once leaves a
  // complete file to compare.
  ASSERT_TRUE(write_local_transaction_index(wallet_.state(), R"({"version":"old"})"));
  Json big = Json::object();
  big["version"] = "new";
  big["ids"] = Json::array();
  // The large list makes a write take long enough for a kill to land in the middle of it.
  for (int i = 0; i < 200000; ++i) big["ids"].push_back(std::to_string(i));
  const std::string new_text = big.dump();
  // The file holds the pretty form and not the text that was handed in, so this is what a finished
  // write leaves.
  const std::string new_index = to_pretty_json(big);
  const auto index = wallet_.alice_side_file(".address_transactions/index.json");

  // Different delays let the kill fall at different points, from before the first write to
  // somewhere among repeated ones. The index is not reset between rounds, so a later round may
  // begin with the new text.
  for (int delay_us : {0, 2000, 10000, 40000}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the parent's checks; only the
      // kill ends it.
      for (;;) (void)write_local_transaction_index(wallet_.state(), new_text);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read only after waitpid has returned, when the child is gone and can no longer replace the
    // file.
    const std::string text = read_file_text(index);
    // The message gives the size and not the text, which may be the whole large index.
    EXPECT_TRUE(text == old_index || text == new_index) << "delay " << delay_us << ", " << text.size() << " bytes";
  }
}

TEST_F(LocalStoresTest, ThePageReachesTheStoresByTheirNamesAndKeys) {
  ShellServices shell{[] {}};
  WorkerPool pool{2};
  // Built after the shell and the pool it uses, and so destroyed before them.
  Dispatcher dispatcher{wallet_.state(), shell, pool};
  const auto call = [&](std::string_view name, const Json& payload) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(dispatcher.dispatch_command(name, payload, [promise](CommandAnswer a) { promise->set_value(a); }));
    // Waits for the callback, so each command has finished before the next one is sent.
    return answer.get();
  };
  EXPECT_EQ(call("write_local_transaction_record", {{"fileName", "00000001.json"}, {"recordJson", "[true]"}}).value(),
            "null");
  // The stored text comes back as a JSON string, so its line breaks appear as escapes.
  EXPECT_EQ(call("read_local_transaction_record", {{"fileName", "00000001.json"}}).value(), R"("[\n  true\n]")");
  // The default text takes the same way, with its own quotes escaped inside the string.
  EXPECT_EQ(call("read_storage_labels", Json::object()).value(), R"("{\"labels\":{}}")");
  // The number is refused while the arguments are being read, with the key and the command named,
  // so it does not get as far as the store's own JSON message.
  EXPECT_EQ(call("write_address_book", {{"addressBookJson", 5}}).error(),
            "invalid args `addressBookJson` for command `write_address_book`: invalid type: integer `5`, expected a "
            "string");
}

}  // namespace
}  // namespace qv
