// End to end: the real page in the real window under Xvfb, against a fake node on 127.0.0.1.
// Each test starts its own window with its own HOME and a settings file written first (a first
// start would ask public IP-echo services) that names the fake node as its only node.
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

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
  // The sidebar's icons, one character or two, each centred in the same box.
  EXPECT_EQ(js("return [...new Set([...document.querySelectorAll('.nav-icon')].map((i) => i.getBoundingClientRect().width))];"),
            Json::array({24}));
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
  screenshots("send", "", {".transaction-type"});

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
