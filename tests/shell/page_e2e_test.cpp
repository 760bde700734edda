// End to end: the real page in the real window under Xvfb, against a fake node on 127.0.0.1.
// Each test starts its own window with its own HOME and a settings file written first (a first
// start would ask public IP-echo services) that names the fake node as its only node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "common/base64.hpp"
#include "fake_node/fake_node.hpp"
#include "support/webdriver_session.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Calls a command through the page's bridge and answers its value, or null when it rejects.
constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done(value), () => done(null));
)JS";

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qv-page-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    settings_ = home_ / "settings.ini";
    std::ofstream(settings_) << replace_all(gui_settings_template(home_.string(), "203.0.113.7", "pw"),
                                            kDefaultBroadcastNode, node_.address());
    ::setenv("SETTINGS_PATH", settings_.c_str(), 1);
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
  void screenshots(const std::string& view) {
    for (const int width : {1280, 980, 640}) {
      const int height = width == 1280 ? 800 : width == 980 ? 720 : 900;
      auto resized = session_->command("POST", "/session/" + session_id() + "/window/rect",
                                       {{"width", width}, {"height", height}});
      EXPECT_TRUE(resized.has_value()) << resized.error();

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

TEST_F(PageTest, CreateLockLoadImportAndSaveSettingsInTheRealWindow) {
  // The start screen: load mode lists the (empty) wallet folder.
  click("[data-start-mode='load']");
  ASSERT_TRUE(wait("return document.querySelector('[data-load-message]').textContent;",
                   "No app-managed wallets found. You can load an external wallet path."));
  EXPECT_EQ(js("return document.querySelector('[data-broadcast-node]').value;"), node_.address());
  screenshots("start");

  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "key one"}, {"wallet-key-confirm", "key one"}});
  ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-startup-message]').textContent;");
  const Json active = invoke("active_wallet");
  ASSERT_TRUE(active.is_object()) << active.dump();
  const std::string address = active["short_address"].get<std::string>();
  EXPECT_EQ(js("return document.querySelector('[data-active-address]').textContent;"), address);
  EXPECT_EQ(js("return document.querySelector('[data-top-wallet-list]').selectedOptions[0].textContent;"), "Main.wallet");
  EXPECT_EQ(js("return getComputedStyle(document.querySelector('.sidebar .brand-mark')).backgroundImage.startsWith('url(');"),
            true);
  screenshots("dashboard");

  // Settings: the view fills from the file; a change is saved to it.
  click(".nav-item[data-view='settings']");
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-default-node]').value;", node_.address()));
  js("document.querySelector('[data-settings-auto-lock-timeout]').value = '30 minutes';");
  click("[data-settings-save]");
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Settings saved."));
  EXPECT_NE(read_text(settings_).find("30 minutes"), std::string::npos);
  EXPECT_EQ(js("return guiRuntimeSettings.auto_lock_timeout;"), "30 minutes");
  screenshots("settings");
  click(".nav-item[data-view='send']");
  screenshots("send");

  // What the imports need: the private key text and the key image of this wallet (the image
  // is sealed with the wallet key, so its import takes the same key).
  const Json backup = invoke("printable_wallet_backup", {{"walletKey", "key one"}});
  ASSERT_TRUE(backup.is_object());
  const std::string private_key = backup["private_key"].get<std::string>();
  const auto picture = base64_decode(active["private_key_image"].get<std::string>());
  ASSERT_TRUE(picture);
  const fs::path image = home_ / "key image.png";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(picture->data()),
                                               static_cast<std::streamsize>(picture->size()));

  lock();
  EXPECT_EQ(js("return currentView;"), "dashboard");
  EXPECT_EQ(js("return [...document.querySelectorAll('[data-startup-screen] input')].every((i) => i.value === '');"), true);

  click("[data-start-mode='load']");
  ASSERT_TRUE(wait("return document.querySelector('[data-wallet-list]').selectedOptions[0].textContent;", "Main.wallet"));
  submit("load-wallet-form", {{"load-wallet-key", "wrong key"}});
  ASSERT_TRUE(wait("return document.querySelector('[data-load-message]').classList.contains('error');", true));
  EXPECT_EQ(js("return document.body.classList.contains('wallet-open');"), false);
  submit("load-wallet-form", {{"load-wallet-key", "key one"}});
  ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-load-message]').textContent;");
  EXPECT_EQ(js("return document.querySelector('[data-active-address]').textContent;"), address);
  lock();

  click("[data-start-mode='import-key']");
  submit("import-key-form", {{"import-wallet-name", "FromKey"},
                             {"import-private-key", private_key},
                             {"import-wallet-key", "key two"},
                             {"import-wallet-key-confirm", "key two"}});
  ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-import-message]').textContent;");
  EXPECT_EQ(js("return document.querySelector('[data-active-address]').textContent;"), address);
  lock();

  click("[data-start-mode='import-image']");
  submit("import-image-form", {{"import-image-wallet-name", "FromImage"},
                               {"import-image-path", image.string()},
                               {"import-image-wallet-key", "key one"},
                               {"import-image-wallet-key-confirm", "key one"}});
  ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-import-image-message]').textContent;");
  EXPECT_EQ(js("return document.querySelector('[data-active-address]').textContent;"), address);
  EXPECT_EQ(js("return [...document.querySelector('[data-top-wallet-list]').options].map((o) => o.textContent).sort();"),
            Json::array({"FromImage.wallet", "FromKey.wallet", "Main.wallet"}));
}

TEST_F(PageTest, InjectedMarkupNeverRuns) {
  // Through a wallet name: the back end refuses it and the page shows its text as text.
  click("[data-start-mode='create']");
  const std::string hostile = "<img src=x onerror=\"window.__injected = 1\">";
  submit("create-wallet-form", {{"wallet-name", hostile}, {"wallet-key", "k"}, {"wallet-key-confirm", "k"}});
  ASSERT_TRUE(wait("return document.querySelector('[data-startup-message]').classList.contains('error');", true));
  EXPECT_EQ(js("return document.querySelector('[data-startup-message]').children.length;"), 0);

  // Through a node text: a saved node with markup is shown in the node selector as text.
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "k"}, {"wallet-key-confirm", "k"}});
  ASSERT_TRUE(wallet_open());
  click(".nav-item[data-view='settings']");
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-default-node]').value;", node_.address()));
  js("document.querySelector('[data-settings-saved-nodes]').value = arguments[0] + '\\n' + arguments[1];",
     Json::array({node_.address(), hostile}));
  click("[data-settings-save]");
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-save]').disabled;", false));
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent !== 'Saving settings...';", true));
  // Whether or not the back end lists it, no option holds markup and nothing ran.
  EXPECT_EQ(js("return [...document.querySelectorAll('option')].every((o) => o.children.length === 0);"), true);
  EXPECT_EQ(js("return window.__injected === undefined;"), true);

  // Markup that script puts in the page anyway: the content policy stops handlers and inline scripts.
  auto blocked = session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    let violations = 0;
    document.addEventListener('securitypolicyviolation', () => { violations += 1; });
    document.body.insertAdjacentHTML('beforeend', '<img src="x" onerror="window.__injected = 2">');
    const script = document.createElement('script');
    script.textContent = 'window.__injected = 3;';
    document.body.append(script);
    setTimeout(() => done({ injected: window.__injected === undefined ? null : window.__injected, violations }), 1000);
  )JS");
  ASSERT_TRUE(blocked.has_value()) << blocked.error();
  EXPECT_EQ((*blocked)["injected"], Json());
  EXPECT_GE((*blocked)["violations"].get<int>(), 2);
}

}  // namespace
}  // namespace qv
