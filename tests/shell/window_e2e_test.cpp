// End to end: the real executable under Xvfb, driven through WebKitWebDriver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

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

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = fs::temp_directory_path() / ("qv-window-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    auto started = testing::WebDriverSession::start(QV_WALLET_EXECUTABLE, home_);
    if (started) {
      session_.reset(*started);
    } else {
      start_error_ = started.error();
    }
  }
  static void TearDownTestSuite() {
    session_.reset();
    fs::remove_all(home_);
  }
  void SetUp() override { ASSERT_TRUE(session_) << start_error_; }

  static Json invoke(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kInvoke, Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  static inline fs::path home_;
  static inline std::unique_ptr<testing::WebDriverSession> session_;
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
  EXPECT_GT(fs::file_size(shot), 1000u);
}

TEST_F(WindowTest, BridgeResolvesAndRejectsWithPlainTexts) {
  EXPECT_EQ(unordered(invoke("get_app_status")),
            nlohmann::json::parse(R"({"ok":{"app_name":"Quorvantelis Wallet","network":"testnet","bridge":"ready"}})"));
  EXPECT_EQ(unordered(invoke("lock_wallet")), nlohmann::json::parse(R"({"ok":null})"));
  EXPECT_EQ(unordered(invoke("open_external_url", {{"url", "https://example.com/"}})),
            nlohmann::json::parse(R"({"rejected":"External URL is not allowed.","type":"string"})"));
  EXPECT_EQ(unordered(invoke("open_external_url")),
            nlohmann::json::parse(R"({"rejected":"invalid args `url` for command `open_external_url`: command open_external_url )"
                        R"(missing required key url","type":"string"})"));
  EXPECT_EQ(unordered(invoke("no_such_command")),
            nlohmann::json::parse(R"({"rejected":"Command no_such_command not found","type":"string"})"));
}

TEST_F(WindowTest, NavigationToAForeignOriginIsRefused) {
  // The refused navigation never loads, so the driver gives up after its page-load time.
  (void)session_->navigate("https://example.com/");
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
  EXPECT_EQ(invoke("get_app_status")["ok"]["bridge"], "ready");
}

}  // namespace
}  // namespace qv
