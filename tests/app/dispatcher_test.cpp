/*
 * Drives commands by name and JSON payload and checks the answers, from the command table through
 * argument reading to the command bodies. DispatcherTest uses the real dispatcher with a worker
 * pool, and its answers arrive through a callback that the tests turn into a future.
 * TypedHandlerTest skips dispatcher and pool: it builds handlers around small local functions and
 * runs them directly, which shows how JSON values become typed parameters. The last tests call the
 * link-opening command on its own. Successful answers are compared as JSON text, so a returned
 * string appears with its quotes.
 */
#include "wallet_app/dispatcher.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/worker_pool.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "wallet_app/sync_commands.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Calls `name` through the real dispatcher and waits for its answer.
class DispatcherTest : public ::testing::Test {
 protected:
  // Gives nothing when the dispatcher does not know the name, and otherwise the command's own
  // answer, which may still be an error. The two levels let a test tell "not handled" from
  // "refused". Synchronous and asynchronous commands both work here, because the future may
  // already be ready when the wait begins.
  std::optional<CommandAnswer> call(std::string_view name, const Json& payload = Json::object()) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto future = promise->get_future();
    // A promise can only be moved, so it is held through a shared pointer: the callback can then
    // be copied, and it keeps the promise alive for as long as the callback itself exists.
    if (!dispatcher_.dispatch_command(name, payload, [promise](CommandAnswer answer) { promise->set_value(answer); })) {
      return std::nullopt;
    }
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  WalletState state_;
  // Counts how often the clipboard hook of the shell services ran, so no real clipboard is
  // touched.
  int clipboard_clears_ = 0;
  ShellServices shell_{[this] { ++clipboard_clears_; }};
  // More than one worker is needed, because one test keeps a command waiting in a dialog while a
  // second has to finish.
  WorkerPool pool_{4};
  // Declared last because it is built from the state, the services and the pool. Members are
  // destroyed in reverse order, so the dispatcher goes before the things it was given.
  Dispatcher dispatcher_{state_, shell_, pool_};
};

TEST(CommandTableTest, HoldsEightyFiveDistinctNamesAndFiveSynchronousOnes) {
  std::set<std::string_view> names;
  std::set<std::string_view> sync;
  for (const CommandEntry& entry : command_table()) {
    // insert reports false for a name already in the set, so a duplicate is named here and not
    // merely noticed as a wrong total below.
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_NE(entry.handler, nullptr) << entry.name;
    if (entry.mode == CommandMode::sync) sync.insert(entry.name);
  }
  EXPECT_EQ(names.size(), 85u);
  // The whole set is compared, so moving a command between the synchronous and asynchronous modes
  // fails here even when the number of synchronous ones stays at five.
  EXPECT_EQ(sync, (std::set<std::string_view>{"get_app_status", "lock_wallet", "select_settings_path",
                                              "clear_system_clipboard", "open_external_url"}));
}

// Names have to match exactly: a different case, a trailing space or newline, a mere prefix and
// the empty name are all turned away. The session generation still being at its starting value of
// 1 shows that no near miss of lock_wallet locked anything.
TEST_F(DispatcherTest, NamesOutsideTheTableAreNotHandledAndChangeNothing) {
  for (const char* name : {"Lock_wallet", "lock_wallet ", "lock", "", "get_app_status\n"}) {
    EXPECT_FALSE(call(name).has_value()) << name;
  }
  EXPECT_EQ(state_.scheduler.session_generation.load(), 1u);
}

TEST_F(DispatcherTest, SynchronousCommandsAnswerInsideTheCall) {
  // The status command takes no arguments, so even a payload that is null or plain text instead of
  // an object must not make it fail.
  for (const Json& payload : {Json::object(), Json::parse(R"({"x":[1,2]})"), Json(nullptr), Json("text")}) {
    EXPECT_EQ(call("get_app_status", payload)->value().view(),
              R"({"app_name":"Quorvantelis Wallet","network":"testnet","bridge":"ready"})");
  }
  EXPECT_EQ(call("lock_wallet")->value().view(), "null");
  EXPECT_EQ(call("lock_wallet")->value().view(), "null");
  // Each lock raises the generation by one, also when the wallet is already locked: 1 at the
  // start, 3 after two calls.
  EXPECT_EQ(state_.scheduler.session_generation.load(), 3u);
  EXPECT_EQ(call("clear_system_clipboard")->value().view(), "null");
  EXPECT_EQ(clipboard_clears_, 1);
}

TEST_F(DispatcherTest, AnOpenSettingsDialogLeavesTheWindowsThreadAndTheLockAnswering) {
  // A folder picker that stays open until the test closes it.
  testing::StubPrograms stubs;
  testing::ScopedEnvironment display{"DISPLAY", ":99"};
  testing::ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
  const fs::path closed = stubs.folder() / "closed";
  // The script polls every 20 ms for a marker file and prints its choice only once the file
  // exists, which lets the test decide when the dialog closes.
  stubs.add("zenity", "while [ ! -e '" + closed.string() + "' ]; do sleep 0.02; done\necho /chosen/folder");
  auto picked = std::make_shared<std::promise<CommandAnswer>>();
  auto picked_future = picked->get_future();
  // Dispatched directly and not through call(), which would wait for the answer while the dialog
  // is still open.
  ASSERT_TRUE(dispatcher_.dispatch_command("select_settings_path", Json{{"kind", "folder"}, {"currentPath", ""}},
                                           [picked](CommandAnswer answer) { picked->set_value(answer); }));
  // Back from the dispatch with the dialog open: the lock answers inside its own call.
  const auto locked = call("lock_wallet");
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->value().view(), "null");
  // The picker must still be pending after the lock has answered; otherwise the lock might simply
  // have run after the dialog closed.
  EXPECT_EQ(picked_future.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Creates the marker file, which ends the polling loop of the script.
  std::ofstream(closed).put('\n');
  ASSERT_EQ(picked_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const CommandAnswer answer = picked_future.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->view(), "\"/chosen/folder\"");
}

TEST_F(DispatcherTest, RefusalsNameTheKeyAndTheCommand) {
  EXPECT_EQ(call("open_external_url")->error(),
            "invalid args `url` for command `open_external_url`: command open_external_url missing required key url");
  EXPECT_EQ(call("open_external_url", Json::parse(R"({"url":7})"))->error(),
            "invalid args `url` for command `open_external_url`: invalid type: integer `7`, expected a string");
  // An array is accepted as a settings object given by position, so an empty one is refused for
  // its length and not for its type.
  EXPECT_EQ(call("save_gui_settings", Json::parse(R"({"settings":[]})"))->error(),
            "invalid args `settings` for command `save_gui_settings`: invalid length 0, expected struct "
            "GuiSettingsView with 11 elements");
  // The extra walletKey is ignored: the refusal comes from the command body, which means that
  // argument reading had already succeeded.
  EXPECT_EQ(call("open_external_url", Json::parse(R"({"url":"https://nft.storage","walletKey":"k"})"))->error(),
            "External URL is not allowed.");
}

TEST_F(DispatcherTest, AsynchronousCallsRunAsSeparateTasks) {
  // The first call's file dialog stays open until the test writes the choice into a FIFO,
  // which it does only once the second call has answered: if the calls were run one after
  // the other, the second would never answer while the first waits.
  const fs::path folder = fs::temp_directory_path() / ("qv-dispatch-overlap-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since mkfifo fails when the
  // path exists.
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  const fs::path choice = folder / "choice";
  ASSERT_EQ(::mkfifo(choice.c_str(), 0600), 0);
  // An empty home folder keeps the wallets of whoever runs the tests out of the listing, which is
  // expected to be "[]".
  testing::ScopedEnvironment home("HOME", (folder / "home").string());
  testing::ScopedEnvironment display("DISPLAY", ":0");
  testing::StubPrograms stubs;
  // The shell blocks on opening the FIFO until something opens it for writing, then reads one line
  // and prints it as the chosen path.
  stubs.add("zenity", "read chosen < '" + choice.string() + "'\necho \"$chosen\"");

  // Starts a command and returns its future without waiting, unlike call(), so that two commands
  // can be in progress together.
  const auto start = [this](std::string_view name) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto future = promise->get_future();
    EXPECT_TRUE(dispatcher_.dispatch_command(name, Json{{"network", "testnet"}},
                                             [promise](CommandAnswer answer) { promise->set_value(answer); }));
    return future;
  };
  // The blocking command has to start first. In the other order the listing could finish before
  // the dialog opened, and nothing would be shown about overlap.
  auto picking = start("select_wallet_file");
  auto listing = start("list_wallets");
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(listing.get().value().view(), "[]");
  // A wait of zero only looks at the state: the dialog command has not answered although the later
  // one has.
  EXPECT_EQ(picking.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  testing::write_file_text(choice, "/picked/Mine.wallet\n");
  ASSERT_EQ(picking.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The wallet name is the last part of the chosen path, extension included.
  EXPECT_EQ(picking.get().value().view(), R"({"wallet_name":"Mine.wallet","wallet_path":"/picked/Mine.wallet"})");
  fs::remove_all(folder);
}

// Bodies with the signatures of table commands, to show the generated argument reading.
std::string last_call;

Result<std::string> sign_like(WalletState&, std::optional<SecretString> wallet_key, std::string broadcast_node,
                              std::string file_name) {
  last_call = (wallet_key ? std::string(wallet_key->view()) : "<none>") + "|" + broadcast_node + "|" + file_name;
  return file_name;
}

// Adds up its arguments so that one number shows they all arrived. The sum is unsigned 32-bit and
// wraps, which is defined behaviour for unsigned types.
Result<std::uint32_t> nft_like(WalletState&, std::string, std::uint8_t series, std::uint16_t wide, std::uint32_t count,
                               bool allow_more, std::vector<std::string> keep) {
  return series + wide + count + (allow_more ? 1u : 0u) + static_cast<std::uint32_t>(keep.size());
}

// Takes no parameters at all, not even the wallet state, so it also shows that a handler can be
// built around such a body.
Status throwing_body() { throw std::runtime_error("boom"); }

class TypedHandlerTest : public ::testing::Test {
 protected:
  // The payload is taken by value, because running a command may change it; the caller's object
  // stays as it was.
  CommandAnswer run(CommandHandler handler, std::string_view name, Json payload) {
    CommandEntry entry{name, CommandMode::async, handler};
    return run_command(entry, context_, payload);
  }
  WalletState state_;
  ShellServices shell_;
  CommandContext context_{state_, shell_};
};

TEST_F(TypedHandlerTest, OptionalTextTakesAbsenceAndNullAsNone) {
  // The key names follow the order of the parameters after the wallet state, which comes from the
  // context and has no key.
  const CommandHandler sign = command_handler<&sign_like, "walletKey", "broadcastNode", "fileName">();
  EXPECT_EQ(run(sign, "sign_unbroadcast_transaction", Json::parse(R"({"broadcastNode":"n:1","fileName":"f"})")).value().view(),
            "\"f\"");
  EXPECT_EQ(last_call, "<none>|n:1|f");
  EXPECT_TRUE(run(sign, "sign_unbroadcast_transaction",
                  Json::parse(R"({"walletKey":null,"broadcastNode":"n:1","fileName":"f"})")));
  EXPECT_EQ(last_call, "<none>|n:1|f");
  EXPECT_TRUE(run(sign, "sign_unbroadcast_transaction",
                  Json::parse(R"({"walletKey":"secret","broadcastNode":"n:1","fileName":"f"})")));
  EXPECT_EQ(last_call, "secret|n:1|f");
  // The node is missing here as well, but walletKey comes first in parameter order, so its wrong
  // type is what gets reported.
  EXPECT_EQ(run(sign, "sign_unbroadcast_transaction", Json::parse(R"({"walletKey":5,"fileName":"f"})")).error(),
            "invalid args `walletKey` for command `sign_unbroadcast_transaction`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(run(sign, "sign_unbroadcast_transaction", Json::parse(R"({"broadcastNode":"n:1"})")).error(),
            "invalid args `fileName` for command `sign_unbroadcast_transaction`: command sign_unbroadcast_transaction "
            "missing required key fileName");
  // The first missing parameter is the one named.
  EXPECT_EQ(run(sign, "sign_unbroadcast_transaction", Json::object()).error(),
            "invalid args `broadcastNode` for command `sign_unbroadcast_transaction`: command "
            "sign_unbroadcast_transaction missing required key broadcastNode");
}

TEST_F(TypedHandlerTest, SecretArgumentsAreTakenOutOfThePayload) {
  Json payload = Json::parse(R"({"walletKey":"secret","broadcastNode":"n:1","fileName":"f"})");
  CommandEntry entry{"sign_unbroadcast_transaction", CommandMode::async,
                     command_handler<&sign_like, "walletKey", "broadcastNode", "fileName">()};
  ASSERT_TRUE(run_command(entry, context_, payload));
  // run_command works on the caller's payload: the key stays in the object, but its text has been
  // taken out and an empty string is left, so the secret does not linger there.
  EXPECT_EQ(payload["walletKey"], "");
}

TEST_F(TypedHandlerTest, NumbersAndFlagsMustHaveTheirJsonTypeAndRange) {
  const CommandHandler nft =
      command_handler<&nft_like, "broadcastNode", "series", "wide", "count", "allowMore", "keepKeys">();
  // Starts from a payload with every number at the top of its range and replaces one key, so a
  // refusal can only be due to that key.
  const auto with = [](const char* key, Json value) {
    Json payload = Json::parse(
        R"({"broadcastNode":"n","series":255,"wide":65535,"count":4294967295,"allowMore":true,"keepKeys":["a"]})");
    payload[key] = std::move(value);
    return payload;
  };
  const CommandAnswer accepted = run(nft, "c", with("series", 255));
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  // 255 + 65535 + 4294967295 wraps to 65789 in 32 bits; the flag and the single list item add one
  // each, giving 65791.
  EXPECT_EQ(accepted->view(), "65791");
  // A whole number outside the range is an "invalid value", while any other JSON type is an
  // "invalid type". So 3.0 is refused for a u8 although it equals 3, and a bad list item is
  // reported by its own type rather than as a bad list.
  struct Case {
    const char* key;
    Json value;
    const char* reason;
  } cases[] = {
      {"series", 256, "invalid value: integer `256`, expected u8"},
      {"series", -1, "invalid value: integer `-1`, expected u8"},
      {"series", "3", "invalid type: string \"3\", expected u8"},
      {"series", 3.0, "invalid type: floating point `3.0`, expected u8"},
      {"wide", 65536, "invalid value: integer `65536`, expected u16"},
      {"count", 4294967296ull, "invalid value: integer `4294967296`, expected u32"},
      {"count", nullptr, "invalid type: null, expected u32"},
      {"allowMore", "true", "invalid type: string \"true\", expected a boolean"},
      {"keepKeys", Json::parse(R"(["a",1])"), "invalid type: integer `1`, expected a string"},
      {"keepKeys", "a", "invalid type: string \"a\", expected a sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(nft, "c", with(c.key, c.value)).error(),
              std::string("invalid args `") + c.key + "` for command `c`: " + c.reason);
  }
}

// The exception text becomes an ordinary error with the command name in front, so callers have one
// kind of failure to handle.
TEST_F(TypedHandlerTest, AnEscapingExceptionBecomesARejection) {
  EXPECT_EQ(run(command_handler<&throwing_body>(), "x", Json::object()).error(), "x failed: boom");
}

TEST(SyncCommandsTest, OpenExternalUrlPassesOnlyTheExactLinks) {
  EXPECT_EQ(kExternalUrlAllowList,
            (std::array<std::string_view, 4>{"https://www.pinata.cloud/", "https://www.filebase.com/",
                                             "https://lighthouse.storage/", "https://thirdweb.com/storage"}));
  // Near misses of each allowed link, and the providers the list held before.
  for (const char* url : {"https://www.pinata.cloud", "https://www.pinata.cloud//", "https://www.pinata.cloud/?a",
                          "https://www.pinata.cloud/#x", "https://WWW.pinata.cloud/", " https://www.pinata.cloud/",
                          "http://www.pinata.cloud/", "https://www.filebase.com", "https://www.filebase.com/ ",
                          "HTTPS://www.filebase.com/", "https://lighthouse.storage", "https://lighthouse.storage/?",
                          "https://Lighthouse.storage/", "http://lighthouse.storage/", "https://thirdweb.com/storage/",
                          "https://thirdweb.com/storage?x", "https://thirdweb.com/storage#", "https://THIRDWEB.com/storage",
                          " https://thirdweb.com/storage", "http://thirdweb.com/storage", "https://thirdweb.com/Storage",
                          "https://thirdweb.com/", "https://nft.storage/", "https://fleek.co/storage", ""}) {
    EXPECT_EQ(open_external_url(url).error(), "External URL is not allowed.") << url;
  }
}

TEST(SyncCommandsTest, OpenExternalUrlHandsEachAllowedLinkToTheDesktopBrowser) {
  testing::StubPrograms stubs;
  const fs::path done = stubs.folder() / "xdg-open.done";
  // The marker is written after the arguments, so once it exists the recording is complete and can
  // be read.
  stubs.add("xdg-open", stubs.record_arguments("xdg-open") + "\n: > '" + done.string() + "'");
  for (const std::string_view url : kExternalUrlAllowList) {
    // Without this the marker left by the previous link would end the wait at once, and the old
    // arguments might be read.
    fs::remove(done);
    ASSERT_TRUE(open_external_url(std::string(url))) << url;
    // The browser is started without waiting for it: wait for the stub to have run.
    for (int i = 0; i < 1000 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stubs.arguments_of("xdg-open"), std::vector<std::string>{std::string(url)});
  }

  // Holds no xdg-open, and from here on programs are looked up in this set, so starting the
  // browser fails as it does on a system without one.
  testing::StubPrograms no_browser;
  EXPECT_EQ(open_external_url(std::string(kExternalUrlAllowList[0])).error(),
            "Failed to open browser: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qv
