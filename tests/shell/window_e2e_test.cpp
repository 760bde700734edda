// End to end: the real executable under Xvfb, driven through WebKitWebDriver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "support/file_text.hpp"
#include "support/test_time.hpp"
#include "support/webdriver_session.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Key order is not kept by the driver's JSON, so answers are compared as unordered JSON.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// Calls a command through the page's bridge and answers {"ok": value} or {"rejected": text}.
constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then(
      (value) => done({ ok: value }), (error) => done({ rejected: error, type: typeof error }));
)JS";

// One wallet process and one browser session serve the whole suite, because starting them happens
// in the static set-up. State therefore carries over from test to test: the wallet that one test
// creates is still active in the next, so a test that depends on the active wallet creates its own
// first.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    home_ = fs::temp_directory_path() / ("qv-window-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    // A settings file of the suite's own, so that no first start looks anything up online.
    testing::write_file_text(home_ / "settings.ini", "[Paths]\n[GUI]\n");
    ::setenv("SETTINGS_PATH", (home_ / "settings.ini").c_str(), 1);
    // The settings file and SETTINGS_PATH must be in place before this call, since a started
    // program receives its environment at launch and later changes here would not reach it.
    auto started = testing::WebDriverSession::start(QV_WALLET_EXECUTABLE, home_);
    if (started) {
      // The result holds a raw pointer; from here session_ owns it, and the reset in the tear-down
      // destroys it.
      session_.reset(*started);
    } else {
      // A failed start is only remembered here. SetUp then reports the text for each test, instead
      // of the tests running without a session.
      start_error_ = started.error();
    }
  }
  static void TearDownTestSuite() {
    // The session goes before its home folder is deleted, so the folder is not pulled away from
    // under a running session. As a static it would otherwise live until the process exits.
    session_.reset();
    ::unsetenv("SETTINGS_PATH");
    fs::remove_all(home_);
  }
  // A fatal failure in SetUp skips the test body, which is why the bodies use session_ without
  // checking it.
  void SetUp() override { ASSERT_TRUE(session_) << start_error_; }

  // The driver appends its completion callback after the two arguments, where kInvoke picks it up
  // as the last one. A command that rejects is still an answer here, with the keys "rejected" and
  // "type"; only a failure of the script or the driver fails the expectation, and the caller then
  // gets a null Json.
  static Json invoke(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kInvoke, Json::array({name, arguments}));
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // and the call goes on to return null.
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  static inline fs::path home_;
  static inline std::unique_ptr<testing::WebDriverSession> session_;
  // Stays empty unless the start failed.
  static inline std::string start_error_;
};

TEST_F(WindowTest, StartPageShowsTheStatusFromTheBridge) {
  // The status line names the network that get_app_status reports.
  EXPECT_TRUE(session_->wait_for("return document.querySelector('[data-bridge-status]').textContent;",
                                 "Testnet disconnected", std::chrono::seconds(20)));
  EXPECT_EQ(session_->execute("return document.title;").value_or(Json()), "Quorvantelis Wallet");
  EXPECT_EQ(session_->current_url().value_or(""), "qv://localhost/index.html");
  const fs::path shot = fs::current_path() / "artifacts" / "shell_start_page.png";
  const Status saved = session_->save_screenshot(shot);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The size is read only after the assertion above, because file_size throws when the file does
  // not exist. The bound merely tells a real picture from an empty or stub file; the pixels are
  // not compared.
  EXPECT_GT(fs::file_size(shot), 1000u);
}

// The "type" key shows that a rejection reaches the page as a plain string: for an Error object
// typeof would give "object".
TEST_F(WindowTest, BridgeResolvesAndRejectsWithPlainTexts) {
  EXPECT_EQ(unordered(invoke("get_app_status")),
            nlohmann::json::parse(R"({"ok":{"app_name":"Quorvantelis Wallet","network":"testnet","bridge":"ready"}})"));
  EXPECT_EQ(unordered(invoke("lock_wallet")), nlohmann::json::parse(R"({"ok":null})"));
  EXPECT_EQ(unordered(invoke("open_external_url", {{"url", "https://example.com/"}})),
            nlohmann::json::parse(R"({"rejected":"External URL is not allowed.","type":"string"})"));
  // Without a second argument invoke sends an empty object, so this reaches the check for the
  // missing key.
  EXPECT_EQ(unordered(invoke("open_external_url")),
            nlohmann::json::parse(R"({"rejected":"invalid args `url` for command `open_external_url`: command open_external_url )"
                        R"(missing required key url","type":"string"})"));
  EXPECT_EQ(unordered(invoke("no_such_command")),
            nlohmann::json::parse(R"({"rejected":"Command no_such_command not found","type":"string"})"));
}

TEST_F(WindowTest, NavigationToAForeignOriginIsRefused) {
  // The refused navigation never loads, so the driver gives up after its page-load time.
  (void)session_->navigate("https://example.com/");
  // The result of the navigation is ignored, so the unchanged address is what proves the refusal.
  EXPECT_EQ(session_->current_url().value_or(""), "qv://localhost/index.html");
  // A sub-frame of another origin does not load either.
  auto frame = session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const frame = document.createElement('iframe');
    frame.src = 'http://127.0.0.1:9/';
    document.body.appendChild(frame);
    setTimeout(() => { let href = null; try { href = frame.contentWindow.location.href; } catch (e) { href = 'cross-origin'; } done(href); }, arguments[0]);
  )JS", Json::array({testing::scaled(std::chrono::milliseconds(1500)).count()}));
  ASSERT_TRUE(frame.has_value()) << frame.error();
  EXPECT_NE(*frame, "http://127.0.0.1:9/");
  // The page must still be usable after both attempts: its bridge answers as before.
  EXPECT_EQ(invoke("get_app_status")["ok"]["bridge"], "ready");
}

// --- The bridge's transport --------------------------------------------------------------

// Runs `body` (an async function body that may use `invoke(name, args)` and `args`) in the
// page and answers its result; a call that never settles shows as "timed out".
Json run_in_page(testing::WebDriverSession& session, const std::string& body, const Json& args = Json::object()) {
  // The body is pasted into an async function, so it may await and return; values go in through
  // args rather than into the script text. The 10 s limit applies only to calls the body wraps in
  // within. An exception in the body comes back as a "script failed" text and so fails the
  // caller's comparison.
  const std::string script = R"JS(
    const done = arguments[arguments.length - 1];
    const args = arguments[0];
    const invoke = (name, value) => window.__QV__.core.invoke(name, value);
    const within = (promise) => Promise.race([promise,
        new Promise((resolve) => setTimeout(() => resolve('timed out'), 10000))]);
    (async () => {)JS" + body + R"JS(})().then(done, (error) => done('script failed: ' + String(error)));
  )JS";
  auto answer = session.execute_async(script, Json::array({args}));
  EXPECT_TRUE(answer.has_value()) << answer.error();
  return answer.value_or(Json());
}

TEST_F(WindowTest, AnswersKeepTheirKeyOrderOnEveryCall) {
  const Json created = invoke("create_wallet", {{"network", "testnet"}, {"walletName", "order"}, {"walletKey", "k"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  // Keys are joined to text inside the page, since their order would be lost on the way through
  // the driver. The set sees 20 rounds of 3 commands, 60 answers: with a constant order 3 texts
  // remain, and a single deviating answer adds a fourth.
  const Json orders = run_in_page(*session_, R"JS(
    const seen = new Set();
    for (let i = 0; i < 20; ++i) {
      for (const name of ['get_app_status', 'active_wallet', 'read_gui_settings']) {
        seen.add(name + ': ' + Object.keys(await invoke(name, {})).join(','));
      }
    }
    return [...seen];
  )JS");
  // A Set keeps insertion order, so the texts arrive in the order in which the loop names the
  // commands.
  EXPECT_EQ(orders, Json::parse(R"([
    "get_app_status: app_name,network,bridge",
    "active_wallet: wallet_name,short_address,short_address_hex,vanity_address,wallet_path,private_key_image",
    "read_gui_settings: wallet_path,unbroadcast_transactions_path,address_book_path,default_node,saved_nodes,ipfs_gateway,auto_load_trusted_nft_images,auto_lock_timeout,clipboard_clear_timeout,require_key_before_signing,settings_path"
  ])"));
}

TEST_F(WindowTest, APathWithANulByteIsRefusedAndTheActiveWalletKept) {
  const Json created = invoke("create_wallet", {{"network", "testnet"}, {"walletName", "nul"}, {"walletKey", "k"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string path = created["ok"]["wallet_path"].get<std::string>();
  // JavaScript, not C++, turns the escape in this raw string into a real NUL. C file functions
  // stop reading at that character, so the first path would look to them like the existing
  // wallet's own path.
  const Json answer = run_in_page(*session_, R"JS(
    const refused = [];
    for (const [name, value] of [
        ['load_wallet', { walletPath: args.path + '\u0000/../../x.png', walletKey: 'k' }],
        ['import_private_key_image_wallet',
         { network: 'testnet', walletName: 'fromnul', walletKey: 'k', imagePath: args.path + '\u0000.png' }],
        ['select_settings_path', { kind: 'file', currentPath: '/tmp\u0000' }]]) {
      refused.push(await invoke(name, value).then(() => 'resolved', (error) => error));
    }
    const active = await invoke('active_wallet', {});
    return { refused, name: active.wallet_name, path: active.wallet_path };
  )JS", {{"path", path}});
  EXPECT_EQ(unordered(answer), unordered(Json({{"refused", Json::array({"Path cannot contain a NUL byte.", "Path cannot contain a NUL byte.",
                                                   "Path cannot contain a NUL byte."})},
                          {"name", "nul.wallet"},
                          {"path", path}})));
}

TEST_F(WindowTest, ArgumentsThatCannotBeSentAreRefusedAtOnceNamingTheCommand) {
  // Six values go through invoke and three messages straight to the handler, giving nine answers
  // in that order. The object around the value counts as a level: deep(63) makes exactly 64 and is
  // sent, so the command itself answers that url is missing, while deep(50000) is refused before
  // sending.
  const Json answers = run_in_page(*session_, R"JS(
    const deep = (levels) => { let value = 1; for (let i = 0; i < levels; ++i) value = [value]; return value; };
    const itself = { a: 1 }; itself.self = itself;
    const cases = [
      { f: () => 1 }, { list: [1, Symbol('s')] }, { n: 10n }, itself, { v: deep(50000) }, { v: deep(63) }];
    const answers = [];
    for (const value of cases) {
      answers.push(await within(invoke('open_external_url', value).then((v) => ['resolved', v], (error) => error)));
    }
    // A hostile page that posts around the bridge script (to its own world's handler, which
    // reads a message as the commands' does): not text, and text nested too deep.
    const post = (message) => within(window.webkit.messageHandlers.qvBridge.postMessage(message)
        .then((value) => 'resolved: ' + value, (error) => JSON.parse(error.message).error));
    answers.push(await post({ command: 'lock_wallet', payload: {} }));
    answers.push(await post('{"command":"open_external_url","payload":' + '['.repeat(70000) + ']'.repeat(70000) + '}'));
    answers.push(await post('{"command":"open_external_url","payload":{"url":"\\u00"}}'));
    return answers;
  )JS");
  const std::string sent = "Command open_external_url cannot be sent: its arguments ";
  EXPECT_EQ(answers, Json::array({sent + "hold a function.", sent + "hold a Symbol.", sent + "hold a BigInt.",
                                  sent + "contain themselves.", sent + "are nested deeper than 64 levels.",
                                  "invalid args `url` for command `open_external_url`: command open_external_url "
                                  "missing required key url",
                                  "Command message must be JSON text.",
                                  "Command arguments are nested deeper than 64 levels.",
                                  "Command message is not valid JSON."}));
}

TEST_F(WindowTest, RejectionsQuoteAtMostAHundredCharactersOfTheInput) {
  // Each text is 10,485,760 characters long, once as the command's name and once as an argument of
  // the wrong type. An answer that does not come within the limit reads "timed out" and fails the
  // comparison.
  const Json answer = run_in_page(*session_, R"JS(
    const huge = 'x'.repeat(10 * 1024 * 1024);
    const name = await within(invoke(huge, {}).then(() => 'resolved', (error) => error));
    const value = await within(invoke('save_gui_settings', { settings: huge }).then(() => 'resolved', (error) => error));
    return { name, value };
  )JS");
  const std::string hundred(100, 'x');
  EXPECT_EQ(answer["name"], "Command " + hundred + "\u2026 not found");
  // The ellipsis stands inside the closing quote, so a cut value still reads as one quoted string.
  EXPECT_EQ(answer["value"], "invalid args `settings` for command `save_gui_settings`: invalid type: string \"" + hundred +
                                 "\u2026\", expected struct GuiSettingsView");
}

}  // namespace
}  // namespace qv
