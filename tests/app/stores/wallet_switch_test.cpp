// A call acts only on the wallet it was asked for: store, NFT-cache and cache-clearing calls
// queued behind their one-holder lock while the wallet is switched or locked, a picture
// download that outlasts the session, and the backups whose save dialog is open meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/stores/store_fixture.hpp"
#include "config/settings_location.hpp"
#include "platform/worker_pool.hpp"
#include "support/file_text.hpp"
#include "support/https_server.hpp"
#include "support/stub_programs.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_time.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"
#include "wallet_app/commands_wallet/wallet_commands.hpp"
#include "wallet_app/dispatcher.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::HttpsServer;
using testing::read_file_text;
using testing::TemporaryFolder;
using testing::WalletFolder;
using Holding = OneHolderLock::Holding;

// Holds a call back at a known point, switches or locks the wallet under it, lets the call go on,
// and then compares its answer and the wallet folders with what was there before. The first test
// holds the lock that a dispatched command queues on, the second holds a server's reply, and the
// third holds a save dialog through a named pipe. Dispatched answers reach the test thread through
// Answer, which puts "error: " before an error text, hence the prefix in this constant. The change
// must come after the call has started and before it is released. Runs with Change::none show that
// the same call does its work when nothing interferes.
constexpr std::string_view kCancelled = "error: Wallet RPC request was cancelled by wallet state change.";

// The limit is worked out anew for each wait, so a slow earlier step does not shorten a later one.
// Running past it turns a hang into a test failure.
std::chrono::milliseconds deadline() { return testing::scaled(std::chrono::seconds(20)); }

// Everything under `folder`: each file's bytes, each folder as "<folder>".
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  // A sorted map makes two snapshots comparable with ==, whatever order the directory iterator
  // visits the entries in.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Names are relative to the folder, so they match the file names that the test cases spell
    // out.
    const std::string name = fs::relative(entry.path(), folder).string();
    // Folders get an entry too, so an empty folder that appears or vanishes also makes two trees
    // differ.
    tree[name] = entry.is_directory() ? "<folder>" : read_file_text(entry.path());
  }
  return tree;
}

// One answer of a dispatched call.
class Answer {
 public:
  // The returned callback keeps a pointer to this object, so the Answer must stay alive until the
  // call has answered. It may run on another thread than the one in wait(), which is why the text
  // is guarded by the mutex.
  Dispatcher::AnswerHandle handle() {
    return [this](CommandAnswer answer) {
      std::lock_guard guard(mutex_);
      // Success and failure share one string, so a single comparison covers both and a failure can
      // never pass for the same text as a result.
      text_ = answer ? std::string(answer->view()) : "error: " + answer.error();
      // Notifying while the mutex is still held keeps a waiter from returning and destroying this
      // object before notify_all() has finished.
      changed_.notify_all();
    };
  }
  // Looks without blocking, for the polling loop that must also stop when a call answers before
  // its dialog has opened.
  bool has() {
    std::lock_guard guard(mutex_);
    return text_.has_value();
  }
  // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
  // After the deadline the marker is returned, which equals none of the expected answers, so the
  // comparison that follows fails.
  std::string wait() {
    std::unique_lock guard(mutex_);
    if (!changed_.wait_for(guard, deadline(), [&] { return text_.has_value(); })) return "<no answer>";
    return *text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Empty until the callback has run; has() and wait() both read that as "not answered yet".
  std::optional<std::string> text_;
};

// The picture test also uses the numeric value to build a path, so two values must not share a
// number.
enum class Change { none, switch_to_bob, lock };

const char* name_of(Change change) {
  switch (change) {
    case Change::none:
      return "no change";
    case Change::switch_to_bob:
      return "switch to bob";
    case Change::lock:
      return "lock";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // warn when a new enumerator is not handled.
  return "";
}

// Alice's and Bob's wallets in folders of their own, each with every side store filled.
class WalletSwitch : public ::testing::Test {
 protected:
  // For 'a' this gives forty times "a" followed by "2e02": 44 hex digits, the name prefix of
  // Alice's side files.
  static std::string hex(char digit) { return WalletFolder::hex_of(std::string(40, digit)); }

  // The owner's name goes into each text and into the NFT folder name, so data that lands in the
  // wrong wallet shows up in a tree comparison. Existing files are overwritten, but extra ones are
  // not removed.
  static void fill_stores(const TemporaryFolder& folder, char digit, const std::string& who) {
    const std::string h = hex(digit);
    folder.write(h + ".address_transactions.json", "{\"cache\": \"" + who + "\"}");
    folder.write(h + ".address_transactions/index.json", "{\"index\": \"" + who + "\"}");
    folder.write(h + ".address_transactions/index-000001.json", "{\"segment\": \"" + who + "\"}");
    folder.write(h + ".address_transactions/00000001.json", "{\"record\": \"" + who + "\"}");
    // This name carries no address prefix, so two wallets in one folder would share the file. That
    // is why Alice and Bob have separate folders.
    folder.write("address_book.json", "{\"book\": \"" + who + "\"}");
    folder.write(h + ".storage_labels.json", "{\"labels\": \"" + who + "\"}");
    folder.write(h + "_nfts/" + who + "dragon_1/record.json", R"({"detail":{},"metadata":{},"image_mime":null})");
    folder.write(h + "_nfts/" + who + "dragon_1/image.bin", who + " picture");
  }

  WalletSwitch() {
    fill_stores(alice_folder_, 'a', "alice");
    fill_stores(bob_folder_, 'b', "bob");
    activate_alice();
  }

  // The ASSERT leaves only this helper, not the test that called it. It sits in a void function
  // because a fatal assertion cannot be used directly in a constructor.
  void activate_alice() {
    ASSERT_TRUE(state_.set_active(testing::wallet_in(alice_folder_ / "alice.wallet", std::string(40, 'a'))));
  }

  // Runs on the test thread while the call under test is held back. Change::none falls through
  // both branches and leaves Alice active.
  void change(Change what) {
    if (what == Change::switch_to_bob) {
      ASSERT_TRUE(state_.set_active(testing::wallet_in(bob_folder_ / "bob.wallet", std::string(40, 'b'))));
    } else if (what == Change::lock) {
      ASSERT_TRUE(lock_wallet(state_));
    }
  }

  TemporaryFolder alice_folder_{"qv-switch-alice"};
  TemporaryFolder bob_folder_{"qv-switch-bob"};
  WalletState state_;
  ShellServices shell_{[] {}};
};

// Runs 14 cases under three changes, 42 runs in all. A cancelled run must leave both folders as
// they were; an undisturbed one may alter only what its case lists.
TEST_F(WalletSwitch, ACallQueuedBehindItsLockTouchesNothingOnceTheWalletChanged) {
  const std::string a = hex('a');
  struct Case {
    std::string name;
    Json payload;
    // A pointer to member, since the table is built apart from any particular lock object. It must
    // name the lock that the command really queues on, or the waiting count checked below would
    // not be 1.
    OneHolderLock WalletState::*lock;
    // Without a change: the answer, and the file of Alice's that changes (empty: none) with
    // its text afterwards (absent: removed).
    std::string answer;
    std::vector<std::string> alice_files;
    std::optional<std::string> alice_text;
  };
  // Expected texts differ in layout from the payloads because written JSON is indented:
  // {"record":"new"} ends up on three lines. Segment 1 maps to index-000001.json, and AliceUnicorn
  // with series 1 to the folder aliceunicorn_1. Clearing "nft" removes the picture and keeps the
  // record, while "nft_details" does the reverse.
  const std::vector<Case> cases = {
      {"write_local_transaction_record",
       {{"fileName", "00000001.json"}, {"recordJson", R"({"record":"new"})"}},
       &WalletState::history_lock,
       "null",
       {a + ".address_transactions/00000001.json"},
       "{\n  \"record\": \"new\"\n}"},
      {"write_local_transaction_index",
       {{"indexJson", R"({"index":"new"})"}},
       &WalletState::history_lock,
       "null",
       {a + ".address_transactions/index.json"},
       "{\n  \"index\": \"new\"\n}"},
      {"write_local_transaction_index",
       {{"indexJson", R"({"segment":"new"})"}, {"segment", 1}},
       &WalletState::history_lock,
       "null",
       {a + ".address_transactions/index-000001.json"},
       "{\n  \"segment\": \"new\"\n}"},
      {"read_local_transaction_index",
       {{"segment", 1}},
       &WalletState::history_lock,
       R"("{\"segment\": \"alice\"}")",
       {},
       std::nullopt},
      {"write_local_transaction_cache",
       {{"cacheJson", R"({"cache":"new"})"}},
       &WalletState::history_lock,
       "null",
       {a + ".address_transactions.json"},
       "{\n  \"cache\": \"new\"\n}"},
      {"read_local_transaction_record",
       {{"fileName", "00000001.json"}},
       &WalletState::history_lock,
       R"("{\"record\": \"alice\"}")",
       {},
       std::nullopt},
      {"write_address_book",
       {{"addressBookJson", R"({"book":"new"})"}},
       &WalletState::address_book_lock,
       "null",
       {"address_book.json"},
       "{\n  \"book\": \"new\"\n}"},
      {"write_storage_labels",
       {{"storageLabelsJson", R"({"labels":"new"})"}},
       &WalletState::storage_labels_lock,
       "null",
       {a + ".storage_labels.json"},
       "{\n  \"labels\": \"new\"\n}"},
      {"write_nft_cache",
       {{"nftName", "AliceUnicorn"}, {"series", 1}, {"detailJson", "{}"}, {"metadataJson", "{}"}, {"imageUrl", ""}},
       &WalletState::nft_cache_lock,
       R"({"detail":{},"metadata":{},"image_data_url":null})",
       {a + "_nfts/aliceunicorn_1/record.json"},
       "{\n  \"detail\": {},\n  \"metadata\": {},\n  \"image_mime\": null,\n  \"image_cached\": false,\n  \"image_file\": null\n}"},
      {"prune_nft_cache",
       {{"keepKeys", Json::array()}},
       &WalletState::nft_cache_lock,
       "null",
       {a + "_nfts/alicedragon_1"},
       std::nullopt},
      {"clear_wallet_cache",
       {{"cacheKind", "history"}},
       &WalletState::history_lock,
       "null",
       {a + ".address_transactions.json", a + ".address_transactions"},
       std::nullopt},
      {"clear_wallet_cache",
       {{"cacheKind", "nft"}},
       &WalletState::nft_cache_lock,
       "null",
       {a + "_nfts/alicedragon_1/image.bin"},
       std::nullopt},
      {"clear_wallet_cache",
       {{"cacheKind", "nft_details"}},
       &WalletState::nft_cache_lock,
       "null",
       {a + "_nfts/alicedragon_1/record.json"},
       std::nullopt},
      {"clear_wallet_cache",
       {{"cacheKind", "address_book"}},
       &WalletState::address_book_lock,
       "null",
       {"address_book.json"},
       std::nullopt},
  };
  WorkerPool pool;
  Dispatcher dispatcher{state_, shell_, pool};
  for (const Case& test : cases) {
    for (const Change what : {Change::switch_to_bob, Change::lock, Change::none}) {
      SCOPED_TRACE(test.name + " " + test.payload.dump() + ", " + name_of(what));
      // An undisturbed run has altered or removed files, so the starting state is written again
      // before each run.
      fill_stores(alice_folder_, 'a', "alice");
      // fill_stores() does not remove this entry, which the NFT write creates. Left in place it
      // would enter the next snapshot, and the prune case, which keeps no keys, expects only
      // alicedragon_1 to go.
      fs::remove_all(alice_folder_ / (a + "_nfts/aliceunicorn_1"));
      activate_alice();
      auto alice_before = tree_of(alice_folder_.path());
      const auto bob_before = tree_of(bob_folder_.path());

      Answer answer;
      OneHolderLock& lock = state_.*test.lock;
      // Taken before the dispatch, so the command cannot get past its lock until the test lets go.
      Holding held = lock.hold();
      ASSERT_TRUE(dispatcher.dispatch_command(test.name, test.payload, answer.handle()));
      // Shows that the command is already queued, so the change that follows really happens during
      // its wait.
      EXPECT_EQ(lock.waiting(), 1u);
      change(what);
      // Assigning an empty Holding gives the lock up and lets the queued command proceed.
      held = Holding();
      // The folders are read only after the answer, so the snapshots are not taken while the
      // command is still working.
      const std::string answered = answer.wait();

      EXPECT_EQ(tree_of(bob_folder_.path()), bob_before);
      if (what != Change::none) {
        EXPECT_EQ(answered, kCancelled);
        EXPECT_EQ(tree_of(alice_folder_.path()), alice_before);
        continue;
      }
      EXPECT_EQ(answered, test.answer);
      for (const std::string& file : test.alice_files) {
        if (test.alice_text) {
          EXPECT_EQ(read_file_text(alice_folder_ / file), *test.alice_text);
          // The expected change is carried into the old snapshot, so the final comparison reports
          // only unexpected differences.
          alice_before[file] = *test.alice_text;
        } else {
          EXPECT_FALSE(fs::exists(alice_folder_ / file)) << file;
          // Drops a removed folder together with its contents. The added "/" keeps a sibling whose
          // name merely starts the same, as ".address_transactions.json" does beside
          // ".address_transactions".
          std::erase_if(alice_before,
                        [&](const auto& item) { return item.first == file || item.first.starts_with(file + "/"); });
        }
      }
      // Nothing else of Alice's changed either (the NFT write adds only its entry folder).
      auto alice_after = tree_of(alice_folder_.path());
      // The new record was already added to alice_before above, so it stays in the comparison
      // while the entry folder itself is taken out.
      std::erase_if(alice_after, [&](const auto& item) {
        return test.name == "write_nft_cache" && item.first.starts_with(a + "_nfts/aliceunicorn_1") &&
               item.first != test.alice_files.front();
      });
      EXPECT_EQ(alice_after, alice_before);
    }
  }
}

// Calls write_nft_cache_with directly, so the fetch settings and the CallSession are in the test's
// hands.
TEST_F(WalletSwitch, APictureDownloadThatOutlastsTheSessionWritesNothing) {
  HttpsServer server{HttpsServer::Scheme::http};
  NftPictureFetch fetch;
  fetch.trusted_url_prefix = server.url("/ipfs/");
  const std::string entry = hex('a') + "_nfts/aliceunicorn_1";

  for (const Change what : {Change::switch_to_bob, Change::lock}) {
    SCOPED_TRACE(name_of(what));
    activate_alice();
    const auto bob_before = tree_of(bob_folder_.path());
    // A picture the server sends only once the wallet has changed.
    std::promise<void> release;
    // A path for each round, held-1 and then held-2, because each reply is tied to the promise of
    // its own round.
    const std::string picture = "/ipfs/held-" + std::to_string(static_cast<int>(what));
    server.answer(picture,
                  HttpsServer::Reply(200, std::string("\x89PNG\r\n\x1a\nheld picture"), "image/png").held_until(release.get_future().share()));
    // The server still lists the requests of the previous round, so a new one is recognised by the
    // list growing.
    const std::size_t asked_before = server.requested_paths().size();
    // Binds the call to the session that is current now, so it must be made after activate_alice()
    // and before change().
    const CallSession call(state_, state_.scheduler.session_generation.load());
    // std::launch::async forces a thread of its own; a deferred task would not start until get(),
    // and no request would arrive.
    auto written = std::async(std::launch::async, [&] {
      return write_nft_cache_with(call, "AliceUnicorn", 1, "{}", "{}", server.url(picture), fetch);
    });
    // The download is under way once the server has the request.
    const auto until = std::chrono::steady_clock::now() + deadline();
    // Ends on a request, on the deadline or on a write that finished early. The 5 ms wait on the
    // future also paces the polling.
    while (server.requested_paths().size() == asked_before && std::chrono::steady_clock::now() < until &&
           written.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
    // Without a request the change would not fall within a download and the round would prove
    // nothing.
    if (server.requested_paths().size() == asked_before) {
      const auto early = written.get();
      FAIL() << "no download: " << (early ? std::string("written") : early.error());
    }
    // The change must precede the release, or the picture could be stored while Alice's session
    // was still valid.
    change(what);
    release.set_value();
    ASSERT_EQ(written.wait_for(deadline()), std::future_status::ready);
    const auto result = written.get();
    ASSERT_FALSE(result);
    // This result did not pass through Answer, so the prefix is added here to match the constant.
    EXPECT_EQ("error: " + result.error(), kCancelled);
    EXPECT_FALSE(fs::exists(alice_folder_ / entry / "record.json"));
    EXPECT_FALSE(fs::exists(alice_folder_ / entry / "image.bin"));
    EXPECT_EQ(tree_of(bob_folder_.path()), bob_before);
  }

  // Without a change the same download lands in Alice's cache.
  activate_alice();
  // A fresh CallSession is needed, as the earlier ones belong to sessions that have ended.
  const CallSession call(state_, state_.scheduler.session_generation.load());
  server.answer("/ipfs/unicorn", HttpsServer::Reply(200, "\x89PNG\r\n\x1a\nunicorn picture", "image/png"));
  const auto result = write_nft_cache_with(call, "AliceUnicorn", 1, "{}", "{}", server.url("/ipfs/unicorn"), fetch);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file_text(alice_folder_ / entry / "image.bin"), "\x89PNG\r\n\x1a\nunicorn picture");
}

// Real wallets under a temporary HOME, and a save dialog (a stub program) that answers only
// when the test lets it.
class BackupWithOpenDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the wallets are created, so that they land under the temporary folder and not in
    // the real home.
    home_.emplace("HOME", folder_.path().string());
    folder_.write("settings.ini", "[Paths]\n[GUI]\n");
    set_settings_path(folder_ / "settings.ini");
    // Bob first: creating a wallet makes it the active one.
    ASSERT_TRUE(create_wallet(state_, "testnet", "bob", SecretString(std::string_view("bob key"))));
    auto alice = create_wallet(state_, "testnet", "alice", SecretString(kAliceKey));
    ASSERT_TRUE(alice) << alice.error();
    alice_path_ = alice->wallet_path;
  }

  static constexpr std::string_view kAliceKey = "alice key";

  testing::StubPrograms stubs_;
  TemporaryFolder folder_{"qv-switch-backup"};
  std::optional<testing::ScopedEnvironment> home_;
  // Gives the process a DISPLAY even on a machine without a screen.
  testing::ScopedEnvironment display_{"DISPLAY", ":99"};
  WalletState state_;
  ShellServices shell_{[] {}};
  std::string alice_path_;
};

TEST_F(BackupWithOpenDialog, ALockOrSwitchWhileTheDialogIsOpenWritesNoFile) {
  struct Case {
    std::string name;
    Json payload;
  };
  const std::vector<Case> cases = {
      {"backup_active_wallet_private_key", {{"walletKey", std::string(kAliceKey)}}},
      {"backup_active_wallet_image", Json::object()},
  };
  WorkerPool pool;
  Dispatcher dispatcher{state_, shell_, pool};
  // Numbers the files of each run, so a marker or pipe from an earlier run cannot be taken for the
  // current one.
  int run = 0;
  for (const Case& test : cases) {
    for (const Change what : {Change::lock, Change::switch_to_bob, Change::none}) {
      SCOPED_TRACE(test.name + ", " + name_of(what));
      // The previous run may have left Bob active or the wallet locked, so Alice is loaded again.
      ASSERT_TRUE(load_wallet(state_, alice_path_, SecretString(kAliceKey)));
      ++run;
      const fs::path started = folder_ / ("started-" + std::to_string(run));
      const fs::path gate = folder_ / ("gate-" + std::to_string(run));
      const fs::path target = folder_ / ("backup-" + std::to_string(run) + ".out");
      // Opening a named pipe for reading blocks until a writer opens it, which keeps the stub
      // dialog open for as long as the test needs.
      ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
      // Built-ins only: mark the dialog open, wait for a line on the gate, answer the target.
      stubs_.add("zenity", ": > '" + started.string() + "'\nread -r line < '" + gate.string() + "'\necho '" +
                               target.string() + "'");

      Answer answer;
      ASSERT_TRUE(dispatcher.dispatch_command(test.name, test.payload, answer.handle()));
      const auto until = std::chrono::steady_clock::now() + deadline();
      // Also stops when the call answers without opening a dialog; that answer then becomes the
      // message of the assertion below.
      while (!fs::exists(started) && !answer.has() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(fs::exists(started)) << answer.wait();
      if (what == Change::switch_to_bob) {
        const fs::path bob = fs::path(alice_path_).parent_path() / "bob.wallet";
        ASSERT_TRUE(load_wallet(state_, bob.string(), SecretString(std::string_view("bob key"))));
      } else if (what == Change::lock) {
        ASSERT_TRUE(lock_wallet(state_));
      }
      {
        // The dialog is bound to open its end of the gate: it is its next step.
        const int writer = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        // One newline is enough to complete the stub's read, after which it prints the target and
        // exits.
        EXPECT_EQ(::write(writer, "\n", 1), 1);
        ::close(writer);
      }
      const std::string answered = answer.wait();
      if (what == Change::none) {
        // The answer is the chosen path as JSON, so the expected text needs the same quotes and
        // escapes.
        EXPECT_EQ(answered, Json(target.string()).dump());
        EXPECT_TRUE(fs::exists(target));
      } else {
        EXPECT_EQ(answered, kCancelled);
        // The dialog did return a path here, so the missing file shows that the session was
        // checked after the dialog closed.
        EXPECT_FALSE(fs::exists(target));
      }
    }
  }
}

}  // namespace
}  // namespace qv
