/*
 * Exercises a folder store that keeps transactions as JSON files: listing, loading, name checking,
 * deleting and saving, run against a real directory. Most tests plant raw files through the
 * fixture, call the store, then compare its answer or what is left on disk. Planting goes round
 * the store's own name checks, so broken, oversized and special files can be put in place. The
 * folder's content is the state that calls share, so the order of planting, listing and deleting
 * inside a test matters. Named pipes and a forked, killed writer make the tests depend on POSIX.
 */
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/composition/composition_fixture.hpp"
#include "common/atomic_file.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/views.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

class UnbroadcastStore : public testing::CompositionTest {
 protected:
  // Writes the bytes exactly as given, creating the folder on demand. The stream is a temporary,
  // closed at the end of its statement, so the text is on disk before the path is returned;
  // callers that resize the file straight away rely on that.
  fs::path saved(std::string_view name, std::string_view text) const {
    fs::create_directories(unbroadcast_folder());
    const fs::path path = unbroadcast_folder() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Uses EXPECT because ASSERT cannot return from a function that yields a value. A failed listing
  // still fails the test, and the caller then gets an empty vector.
  std::vector<std::string> listed_names() {
    const auto items = list_unbroadcast_transactions(state);
    EXPECT_TRUE(items) << items.error();
    std::vector<std::string> names;
    if (items) {
      for (const auto& item : *items) names.push_back(item.file_name);
    }
    return names;
  }
};

TEST_F(UnbroadcastStore, TheFirstListingCreatesTheFolderAndFindsNothing) {
  // Nothing may create the folder before this point, or the last check would prove nothing about
  // the listing.
  ASSERT_FALSE(fs::exists(unbroadcast_folder()));
  EXPECT_EQ(listed_names(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(unbroadcast_folder()));
}

// Only readable "*.json" files holding one JSON value are listed, by the names' bytes; the
// rest of a folder that others (or a crashed write) have filled is passed over.
TEST_F(UnbroadcastStore, ListingKeepsReadableJsonFilesSortedByBytesAndSkipsTheRest) {
  saved("a.txt", "{}");
  saved("notes", "{}");
  fs::create_directories(unbroadcast_folder() / "x");
  // A directory whose name ends in .json passes a test of the name alone, so it has to be dropped
  // by its file type.
  fs::create_directories(unbroadcast_folder() / "folder.json");
  saved("bad.json", "{");
  // The hash has 20 characters, four more than a summary shows.
  saved("abc.json", R"({"txtype":10,"hash":"0123456789abcdef0123"})");
  saved("ab.json", R"({"txtype":2,"value":5,"coin":"VQZT           ","receiver":"R"})");
  saved("B.JSON", "{}");
  saved("n.json", "42");
  // A lone 0xE9 byte is é in Latin-1 but an incomplete sequence in UTF-8, so this file is not
  // valid text.
  saved("latin1.json", "\"caf\xe9\"");
  // The brackets balance, so the file is refused for its depth of 10000 and not for its syntax.
  saved("deep.json", std::string(10000, '[') + std::string(10000, ']'));
  // Temporaries of the atomic writer, under both its naming forms.
  saved(".ab.json.tmp-AbC123", "{}");
  saved(".qvtmp-0123456789abcdef-abc123", "{}");
  // Opening a pipe for a plain read blocks until a writer appears, and none does here: a listing
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((unbroadcast_folder() / "pipe.json").c_str(), 0600), 0);
  fs::resize_file(saved("huge.json", "{}"), kUnbroadcastFileLimit + 1);  // sparse, 16 MiB and a byte

  const auto items = list_unbroadcast_transactions(state);
  ASSERT_TRUE(items) << items.error();
  // In byte order 'B' (0x42) comes before 'a' (0x61), and "ab.json" before "abc.json" because '.'
  // (0x2E) is below 'c' (0x63). The indexes used below depend on this order.
  ASSERT_EQ(listed_names(), (std::vector<std::string>{"B.JSON", "ab.json", "abc.json", "n.json"}));

  // Files that do not read into a record are listed as invalid, with the reader's sentence.
  const auto& transfer = (*items)[1];
  EXPECT_EQ(transfer.type_name, "Transfer");
  EXPECT_EQ(transfer.summary, "");
  EXPECT_EQ(transfer.status, "invalid");
  EXPECT_EQ(transfer.status_message, "Missing or invalid timestamp.");
  EXPECT_TRUE(transfer.record.is_null());
  // The first 16 of the 20 characters are kept.
  EXPECT_EQ((*items)[2].summary, "0123456789abcdef");
  // The file holds the bare number 42: valid JSON, hence listed, but with no txtype to read, so
  // the type falls back to 0.
  const auto& number = (*items)[3];
  EXPECT_EQ(number.transaction_type, 0);
  EXPECT_EQ(number.type_name, "Unknown");
  EXPECT_EQ(number.txid, std::nullopt);
  EXPECT_EQ(number.summary, "");
  EXPECT_EQ(number.status_message, "Missing or invalid txtype.");
  EXPECT_FALSE(number.can_broadcast);
  EXPECT_FALSE(to_json(number).contains("transaction"));
  EXPECT_TRUE(to_json(number)["record"].is_null());
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Whatever one file holds, the page's listing still answers every other file, and every file
// it lists opens: each hostile file lies beside a plain transfer, and both commands are called
// by name as the page calls them.
TEST_F(UnbroadcastStore, NoFileFailsTheListingOrItsOwnLoadingThroughTheCommandTable) {
  const std::string e = "\xc3\xa9";  // é, two bytes
  // Each text is valid JSON that stresses one step of building a list entry. In split.json, for
  // example, the hash is "a" and ten two-byte characters, 21 bytes in all: a cut after 16 bytes
  // would land inside the eighth é, while a count of characters finds 11 and keeps them all.
  const struct Hostile {
    const char* name;
    std::string text;
  } files[] = {
      // Summaries cut by characters, never inside one.
      {"split.json", R"({"hash":"a)" + repeated(e, 10) + R"("})"},
      {"two_byte.json", R"({"txtype":10,"hash":")" + repeated(e, 20) + R"("})"},
      {"four_byte.json", R"({"hash":")" + repeated("\xf0\x9f\x98\x80", 17) + R"("})"},
      {"escaped.json", R"({"hash":" \u3000\ud83d\ude00\u0000\u001f\u2028)" + repeated("\\u00e9", 14) + R"("})"},
      // Keys of the wrong kinds and numbers beyond every width.
      {"kinds.json", R"({"txtype":2,"value":1e308,"coin":5,"receiver":["x"],"hash":-1,"signature":{}})"},
      {"wide.json", R"({"txtype":18446744073709551616,"value":-9223372036854775808,"hash":1.5})"},
      {"swap.json", R"({"txtype":6,"hash":{"a":1},"signature1":7,"sender1":")" + repeated(e, 40) + R"("})"},
      {"loan.json",
       R"({"txtype":7,"collateral_amount":1e300,"timestamp":-1,"lender":")" + repeated(e, 300) + R"(","signature1":"x"})",
      },
      {"signature.json", R"({"txtype":2,"signature":")" + repeated(e, 1332) + R"("})"},
      {"array.json", "[1,[2,[3]],{\"hash\":\"" + e + "\"}]"},
      {"text.json", "\"" + e + "\""},
      {"null.json", "null"},
      {"bom.json", "\xef\xbb\xbf{\"hash\":\"" + repeated(e, 17) + "\"}"},
  };
  // These four cannot be read as one JSON value: half of a surrogate pair, a byte that is not
  // UTF-8, two values in a row, and no value at all.
  const std::string skipped[][2] = {
      {"surrogate.json", R"({"hash":"\ud800"})"},
      {"latin1.json", "{\"hash\":\"caf\xe9\"}"},
      {"two.json", "{} {}"},
      {"empty.json", ""},
  };
  saved("transfer.json", R"({"txtype":2,"value":5,"coin":"VQZT","receiver":"R","hash":"t"})");
  for (const Hostile& file : files) saved(file.name, file.text);
  for (const auto& file : skipped) saved(file[0], file[1]);

  ShellServices shell;
  CommandContext context{state, shell};
  const auto call = [&](std::string_view name, Json payload) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    // An unknown name becomes an ordinary failure, so the test reports it instead of dereferencing
    // a null entry.
    return entry ? run_command(*entry, context, payload) : CommandAnswer(fail("no command"));
  };
  const auto listing = call("list_unbroadcast_transactions", Json::object());
  ASSERT_TRUE(listing) << listing.error();
  const Json items = Json::parse(listing->view());
  std::map<std::string, std::string> summaries;
  for (const Json& item : items) summaries[item["file_name"].get<std::string>()] = item["summary"].get<std::string>();
  // The extra one is transfer.json. An equal count also shows that none of the skipped files got
  // in.
  EXPECT_EQ(summaries.size(), std::size(files) + 1);
  EXPECT_EQ(summaries["transfer.json"], "t");  // no record: the stored hash's first characters
  EXPECT_EQ(summaries["split.json"], "a" + repeated(e, 10));
  EXPECT_EQ(summaries["two_byte.json"], repeated(e, 16));
  EXPECT_EQ(summaries["four_byte.json"], repeated("\xf0\x9f\x98\x80", 16));
  // The leading space and the ideographic space U+3000 are trimmed, and the count starts after
  // them: emoji, NUL, U+001F and U+2028 make four characters, leaving room for 12 of the 14 é. The
  // NUL is built by count because a string literal would end at it.
  EXPECT_EQ(summaries["escaped.json"], "\xf0\x9f\x98\x80" + std::string(1, '\0') + "\x1f\xe2\x80\xa8" + repeated(e, 12));
  // Here the hash is an object, not text, so there is nothing to shorten.
  EXPECT_EQ(summaries["swap.json"], "");
  for (const Hostile& file : files) {
    EXPECT_TRUE(summaries.contains(file.name)) << file.name;
    const auto loaded = call("load_unbroadcast_transaction", {{"fileName", file.name}});
    ASSERT_TRUE(loaded) << file.name << ": " << loaded.error();
    // Both sides are parsed, so values are compared, not spelling: escapes, the byte order mark
    // and a number too wide for 64 bits come out alike on each side.
    EXPECT_EQ(Json::parse(loaded->view())["transaction"], Json::parse(file.text)) << file.name;
  }
  for (const auto& file : skipped) {
    EXPECT_FALSE(summaries.contains(file[0])) << file[0];
    EXPECT_FALSE(call("load_unbroadcast_transaction", {{"fileName", file[0]}})) << file[0];
  }
}

// Saves cut short by a kill leave temporaries under names no later save reuses; the next
// listing removes them, and every file it lists is whole.
TEST_F(UnbroadcastStore, TheListingClearsWhatKilledSavesLeftBehind) {
  // The child writes straight into the folder without going through the store, so it must exist
  // before the first fork.
  fs::create_directories(unbroadcast_folder());
  // Half a mebibyte per file makes each write last long enough for a kill to land in the middle of
  // one.
  const std::string padding(512 * 1024, 'p');
  // The fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(31);
  // The whole folder is scanned after each round, so a temporary that stays is counted again in
  // later rounds. Only zero against nonzero has a meaning.
  std::size_t left_behind = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until it is killed and must not return into the test runner. On a failed
      // write it leaves by _exit, which skips the exit handlers and buffered output inherited from
      // the parent.
      for (int i = 0;; ++i) {
        // Round and counter together make each name unique, such as "3-0", so no save replaces an
        // earlier file.
        const std::string hash = std::to_string(round) + "-" + std::to_string(i);
        const Json transaction{{"txtype", 10}, {"hash", hash}, {"memo", padding}};
        if (!write_file_atomically(unbroadcast_folder() / (hash + ".json"), transaction.dump(2))) ::_exit(1);
      }
    }
    // Waits from 2 ms to just under 32 ms, so kills fall at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that left by _exit(1) was not ended by a signal, so a failed write shows up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
    for (const auto& entry : fs::directory_iterator(unbroadcast_folder())) {
      if (is_temporary_file_name(entry.path().filename().string())) ++left_behind;
    }
  }
  const auto items = list_unbroadcast_transactions(state);
  ASSERT_TRUE(items) << items.error();
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(unbroadcast_folder())) {
    EXPECT_FALSE(is_temporary_file_name(entry.path().filename().string())) << entry.path();
    ++files;
  }
  // A truncated file under a final .json name would be skipped by the listing but counted in the
  // folder, so equal numbers mean each remaining file parsed.
  EXPECT_EQ(items->size(), files);
  for (const auto& item : *items) EXPECT_EQ(item.type_name, "Burn") << item.file_name;
  // Timing decides whether a temporary is caught, so a run without one is noted, not failed.
  if (left_behind == 0) std::cout << "note: no kill landed while a temporary existed\n";
}

TEST_F(UnbroadcastStore, ListingNeedsNoWallet) {
  saved("a.json", "{}");
  // A default-constructed state, in place of the fixture's own.
  WalletState without_wallet;
  const auto items = list_unbroadcast_transactions(without_wallet);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_TRUE(load_unbroadcast_transaction(without_wallet, "a.json"));
}

TEST_F(UnbroadcastStore, LoadReviewsTheFileUnderItsTrimmedNameWithItsKeyOrder) {
  saved("x.json", R"({"txtype":10,"zeta":1,"alpha":2,"hash":"h"})");
  const auto review = load_unbroadcast_transaction(state, "  x.json \t");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, "x.json");
  EXPECT_EQ(review->type_name, "Burn");
  // "zeta" stays ahead of "alpha"; an object type that sorts its keys would swap them.
  EXPECT_EQ(review->transaction.dump(), R"({"txtype":10,"zeta":1,"alpha":2,"hash":"h"})");

  saved("B.JSON", "{}");
  EXPECT_TRUE(load_unbroadcast_transaction(state, "B.JSON"));
}

// Each file the listing skips is refused by name with the reader's own reason.
TEST_F(UnbroadcastStore, LoadRefusesWhatCannotBeReadOrParsed) {
  saved("bad.json", "{");
  saved("latin1.json", "\"caf\xe9\"");
  saved("deep.json", std::string(10000, '[') + std::string(10000, ']'));
  fs::create_directories(unbroadcast_folder() / "folder.json");
  ASSERT_EQ(::mkfifo((unbroadcast_folder() / "pipe.json").c_str(), 0600), 0);
  fs::resize_file(saved("huge.json", "{}"), kUnbroadcastFileLimit + 1);

  const std::string kRead = "Unable to read unbroadcast transaction: ";
  const std::string kParse = "Unable to parse unbroadcast transaction JSON: ";
  // Only the start of each message is compared, since the parser's own wording may follow. The
  // prefix shows which stage refused: latin1.json fails as unreadable, before parsing, while
  // deep.json gets as far as the parser.
  const struct Case {
    const char* name;
    std::string starts_with;
  } cases[] = {
      {"bad.json", kParse + "parse error at line 1, column 2"},
      {"deep.json", kParse},
      {"latin1.json", kRead},
      {"missing.json", kRead + "No such file or directory"},
      {"folder.json", kRead + "Is a directory"},
      {"pipe.json", kRead + "Not a regular file"},
      {"huge.json", kRead + "File too large"},
  };
  for (const Case& c : cases) {
    const auto loaded = load_unbroadcast_transaction(state, c.name);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().substr(0, c.starts_with.size()), c.starts_with) << c.name << ": " << loaded.error();
  }
}

// The page's name is checked before the folder is touched, so no name reaches outside it.
TEST_F(UnbroadcastStore, NamesThatCouldLeaveTheFolderOrAreNotJsonAreRefused) {
  const fs::path outside = folder.write("x.json", "{}");
  saved("inside.json", "{}");
  const std::string kSeparators = "Transaction filename cannot contain path separators.";
  // "a..json" holds no separator, yet its ".." earns the same refusal. "json" lacks the dot, and
  // the blank name is empty once trimmed. The last name needs its explicit length, 11 + 1 + 5 =
  // 17: without it the string would stop at the NUL and become "inside.json", a valid name of an
  // existing file.
  const struct Case {
    std::string name;
    std::string error;
  } cases[] = {
      {"../x.json", kSeparators},
      {"a/b.json", kSeparators},
      {"a\\b.json", kSeparators},
      {"a..json", kSeparators},
      {"/tmp/x.json", kSeparators},
      {"x.txt", "Transaction filename must end with .json."},
      {"json", "Transaction filename must end with .json."},
      {"   ", "Transaction filename cannot be empty."},
      {std::string("inside.json\0.json", 17), "Path cannot contain a NUL byte."},
  };
  for (const Case& c : cases) {
    // Validation, deletion and loading must give the same sentence for a name; the checks after
    // the loop confirm that the refused deletions removed nothing.
    EXPECT_EQ(validate_unbroadcast_file_name(c.name).error(), c.error) << c.name;
    EXPECT_EQ(delete_unbroadcast_transaction(c.name).error(), c.error) << c.name;
    EXPECT_EQ(load_unbroadcast_transaction(state, c.name).error(), c.error) << c.name;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(unbroadcast_folder() / "inside.json"));
  // Surrounding spaces go, the letters keep their case, and the extension matches in any case.
  EXPECT_EQ(validate_unbroadcast_file_name(" A.JsOn ").value(), "A.JsOn");
}

TEST_F(UnbroadcastStore, DeleteRemovesOneFileOrALinkButNeverAFolderOrALinksTarget) {
  saved("B.JSON", "{}");
  ASSERT_TRUE(delete_unbroadcast_transaction(" B.JSON "));
  EXPECT_FALSE(fs::exists(unbroadcast_folder() / "B.JSON"));

  const auto missing = delete_unbroadcast_transaction("B.JSON");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Unable to delete unbroadcast transaction: No such file or directory (os error 2)");

  // The subfolder makes a recursive removal visible: "kept" would vanish with its parent.
  fs::create_directories(unbroadcast_folder() / "folder.json" / "kept");
  EXPECT_FALSE(delete_unbroadcast_transaction("folder.json"));
  EXPECT_TRUE(fs::exists(unbroadcast_folder() / "folder.json" / "kept"));

  const fs::path target = folder.write("target.json", "{}");
  fs::create_symlink(target, unbroadcast_folder() / "link.json");
  ASSERT_TRUE(delete_unbroadcast_transaction("link.json"));
  // Asks about the link itself, because exists() follows links and would answer for the target.
  EXPECT_FALSE(fs::is_symlink(unbroadcast_folder() / "link.json"));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(UnbroadcastStore, SavingRefusesAHashThatWouldNameAnotherPlace) {
  // The hash supplies the file name, so it meets the same name rules: ".." becomes "...json",
  // which still contains "..".
  for (const char* hash : {"../../evil", "a/b", "..", "x\\y"}) {
    const auto refused = save_json_unbroadcast_transaction(Json{{"hash", hash}}, std::nullopt);
    ASSERT_FALSE(refused) << hash;
    EXPECT_EQ(refused.error(), "Transaction filename cannot contain path separators.") << hash;
  }
  EXPECT_FALSE(fs::exists(folder / "evil.json"));
  EXPECT_FALSE(fs::exists(unbroadcast_folder()));  // refused before the folder is made

  // The hash is trimmed before the extension is added; trimming just the finished name would leave
  // "abc .json".
  const auto saved_review = save_json_unbroadcast_transaction(Json{{"hash", "  abc "}}, std::nullopt);
  ASSERT_TRUE(saved_review) << saved_review.error();
  EXPECT_EQ(saved_review->file_name, "abc.json");
  EXPECT_EQ(listed_names(), std::vector<std::string>{"abc.json"});
}

}  // namespace
}  // namespace qv
