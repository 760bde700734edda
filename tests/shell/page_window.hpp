// The fixture of the page's window tests: the real page in the real window under Xvfb,
// against a fake node on 127.0.0.1. Each test starts its own window with its own HOME and a
// settings file written first (a first start would ask public IP-echo services) that names
// the fake node as its only node.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "fake_node/fake_node.hpp"
#include "support/webdriver_session.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Calls a command through the page's bridge and answers its value, or {"error": text} when it
// rejects (so a refusal never reads as a command that answered null).
constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done(value), (error) => done({ error: String(error) }));
)JS";

class PageTest : public ::testing::Test {
 protected:
  // Runs before the window starts, with HOME made and the settings written.
  virtual void before_start() {}

  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qv-page-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    settings_ = home_ / "settings.ini";
    std::ofstream(settings_) << replace_all(gui_settings_template(home_.string(), "203.0.113.7", "pw"),
                                            kDefaultBroadcastNode, node_.address());
    ::setenv("SETTINGS_PATH", settings_.c_str(), 1);
    before_start();
    auto started = testing::WebDriverSession::start(QV_WALLET_EXECUTABLE, home_);
    ASSERT_TRUE(started) << started.error();
    session_.reset(*started);
    ASSERT_TRUE(wait("return document.querySelector('[data-bridge-status]').textContent;", "Testnet disconnected"));
  }
  void TearDown() override {
    session_.reset();
    ::unsetenv("SETTINGS_PATH");
    fs::remove_all(home_);
  }

  Json js(const std::string& script, const Json& arguments = Json::array()) {
    auto answer = session_->execute(script, arguments);
    EXPECT_TRUE(answer.has_value()) << script << ": " << answer.error();
    return answer.value_or(Json());
  }
  bool wait(const std::string& script, const Json& expected, std::chrono::milliseconds limit = 30s) {
    return session_->wait_for(script, expected, limit);
  }
  Json invoke(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kInvoke, Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }
  void click(const std::string& selector) {
    js("document.querySelector(arguments[0]).click();", Json::array({selector}));
  }
  // Fills fields by hook and submits the form as the submit button would.
  void submit(const std::string& form, const Json& fields) {
    js(R"JS(
      for (const [hook, value] of Object.entries(arguments[1])) document.querySelector(`[data-${hook}]`).value = value;
      document.querySelector(`[data-${arguments[0]}]`).requestSubmit();
    )JS",
       Json::array({form, fields}));
  }
  bool wallet_open() { return wait("return document.body.classList.contains('wallet-open');", true); }
  void lock() {
    click("[data-lock-wallet]");
    ASSERT_TRUE(wait("return document.body.classList.contains('wallet-open');", false));
  }

  // The page at the three widths the layouts are made for, saved as <view>_<width>.png. The
  // pictures are for people to judge; the driver cannot always take one in time on a loaded
  // machine, so a missing picture is reported and does not fail the flow being tested.
  // `focus`, when given, is a selector scrolled to the top of the view at each width, so that
  // a part below the fold on a narrow window (a form, a review) is what the picture shows.
  void screenshots(const std::string& view, const std::string& focus = "") {
    for (const int width : {1280, 980, 640}) {
      const int height = width == 1280 ? 800 : width == 980 ? 720 : 900;
      auto resized = session_->command("POST", "/session/" + session_id() + "/window/rect",
                                       {{"width", width}, {"height", height}});
      EXPECT_TRUE(resized.has_value()) << resized.error();
      if (!focus.empty()) js("document.querySelector(arguments[0])?.scrollIntoView({ block: 'start' });", Json::array({focus}));

      // The layout follows the viewport at once; one frame lets the page draw it.
      (void)session_->execute_async("requestAnimationFrame(() => arguments[0](true));");
      const fs::path shot = fs::current_path() / "artifacts" / (view + "_" + std::to_string(width) + ".png");
      const Status saved = session_->save_screenshot(shot);
      if (!saved) std::cerr << "screenshot " << shot.filename().string() << " not taken: " << saved.error() << "\n";
    }
    (void)session_->command("POST", "/session/" + session_id() + "/window/rect", {{"width", 1180}, {"height", 760}});
  }
  std::string session_id() { return session_->id(); }

  testing::FakeNode node_;
  fs::path home_;
  fs::path settings_;
  std::unique_ptr<testing::WebDriverSession> session_;
};

}  // namespace qv
