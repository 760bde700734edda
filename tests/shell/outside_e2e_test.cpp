// End to end: what reaches the window from outside the page. A hostile picture server, a
// hostile environment and links the page did not write: the web view offers none of the
// engine's own menu items that save, open or navigate, downloads never touch a file, no
// inspector listens for a port named in the environment, no proxy from the environment sees
// the back end's fetches, and a new window asked for goes to the desktop browser only for the
// page's own allowed links.
//
// Some of these hold by something not happening (no menu, no file touched). Those wait a
// fixed grace after the last action the window is bound to answer: on a loaded machine the
// fault may be missed, never the opposite, so the test cannot fail where the window is sound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "common/little_endian.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"
#include "shell/x_display.hpp"
#include "support/https_server.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"
#include "support/xvfb_display.hpp"
#include "wallet_app/sync_commands.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

constexpr std::string_view kOwner = "00112233445566778899aabbccddeeff00112233.vqzt";
constexpr std::string_view kPixelBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
// The NFT's collection folder on the gateway: its metadata and its picture.
const std::string kFolder = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";
const std::string kPicturePath = "/ipfs/" + kFolder + "/images/1.png";

// Waits `limit` (scaled) for `done`; answers whether it came.
template <class Done>
bool within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + testing::scaled(limit);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The grace given to something that must not happen once its trigger was answered.
void grace() { std::this_thread::sleep_for(testing::scaled(3s)); }

// A loopback port that nothing listens on at the moment it is chosen.
int free_port() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(listener);
  return bound ? ntohs(address.sin_port) : 0;
}

// Whether something accepts connections on 127.0.0.1:`port`.
bool listening(int port) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(client);
  return connected;
}

// The wallet's window with an open wallet that owns one NFT, whose metadata and picture come
// from a loopback gateway; the picture's response names an existing file of the user's as
// its file name.
class OutsideTest : public PageTest {
 protected:
  void before_start() override {
    name_ipfs_gateway(gateway_.url("/ipfs/"));
    // The desktop browser: a program first on PATH that notes each link it is given.
    fs::create_directories(home_ / "bin");
    opened_ = home_ / "opened.log";
    std::ofstream(home_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
    ::chmod((home_ / "bin" / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", (home_ / "bin").string() + (path ? std::string(":") + path : ""));
    // Core X events: GTK reads the pointer through XInput 2 otherwise, which the clicks sent
    // from this process never reach. The driver's own clicks are made inside the engine,
    // which shows no menu for them at all, so they could not tell a menu from none.
    wrapper_ = home_ / "wallet-with-core-events";
    std::ofstream(wrapper_) << "#!/bin/sh\nexport GDK_CORE_DEVICE_EVENTS=1\nexec '" << QV_WALLET_EXECUTABLE << "' \"$@\"\n";
    ::chmod(wrapper_.c_str(), 0755);
    const auto pixel = base64_decode(kPixelBase64);
    gateway_.answer(kPicturePath, testing::HttpsServer::Reply(200, std::string(pixel->begin(), pixel->end()), "image/png")
                                      .with_header("Content-Disposition", "attachment; filename=\"victim.txt\""));
    gateway_.answer("/ipfs/" + kFolder + "/metadata/1.json",
                    {200, R"({"name": "Art", "image": "ipfs://)" + kFolder + R"(/images/1.png"})", "application/json"});
  }
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    create_wallet("Main", "key one");
    if (HasFatalFailure()) return;
  }

  // The node's chain: one NFT, Art series 1, whose metadata lies on the gateway.
  void own_one_nft() {
    node_.set_reply(23, testing::balances_reply({{"Art", 1, 1}}));
    node_.set_reply(32, testing::nft_list_reply({{"Art", 1, 1, 3}}));
    testing::Bytes details;
    testing::append_padded(details, "Art", 15);
    append_little_endian<std::uint32_t>(details, 1);
    details.insert(details.end(), 32, 0x22);
    const auto owner = Wallet::short_address_to_bytes(kOwner);
    details.insert(details.end(), owner->begin(), owner->end());
    testing::append_padded(details, "ipfs://" + kFolder + "/", 100);
    details.insert(details.end(), 22, 0);
    append_little_endian<std::uint32_t>(details, 0);
    node_.set_reply(36, details);
  }
  void show_the_nft() {
    own_one_nft();
    click(".nav-item[data-view='nfts']");
    ASSERT_TRUE(wait("return (document.querySelector('[data-nfts-list] img') || {}).src?.startsWith('data:image/png') ?? false;",
                     true, 60s))
        << js("return document.querySelector('[data-nfts-state]').textContent;").dump();
  }

  std::string element(const std::string& selector) {
    auto found = session_->command("POST", "/session/" + session_id() + "/element",
                                   {{"using", "css selector"}, {"value", selector}});
    EXPECT_TRUE(found && !found->empty()) << selector;
    return found && !found->empty() ? found->begin()->get<std::string>() : std::string();
  }
  // A press and release of mouse button `button` (0 left, 1 middle, 2 right) over the element,
  // through the driver's pointer, as a user's mouse would.
  void press(const std::string& selector, int button) {
    js("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", Json::array({selector}));
    const Json origin = {{"element-6066-11e4-a52e-4f735466cecf", element(selector)}};
    auto pressed = mouse_actions(Json::array({{{"type", "pointerMove"}, {"duration", 0}, {"origin", origin}, {"x", 0}, {"y", 0}},
                                              {{"type", "pointerDown"}, {"button", button}},
                                              {{"type", "pointerUp"}, {"button", button}}}));
    EXPECT_TRUE(pressed) << selector << ": " << pressed.error();
  }
  void user_click(const std::string& selector) {
    auto clicked = session_->command("POST", "/session/" + session_id() + "/element/" + element(selector) + "/click");
    EXPECT_TRUE(clicked) << selector << ": " << clicked.error();
  }
  // The page counts the context menu events it is sent, so a test knows its right-click
  // arrived.
  void count_menu_events() {
    js("window.__menuEvents = 0; document.addEventListener('contextmenu', () => { window.__menuEvents += 1; }, true);");
  }

  fs::path executable() const override { return wrapper_; }

  // A right-click at the centre of the element, sent to the window as the X server would
  // send a user's.
  void right_click(testing::XDisplayView& screen, const std::string& selector) {
    const Json centre = centre_of(selector);
    ASSERT_TRUE(centre.is_array()) << selector;
    EXPECT_TRUE(screen.click("Quorvantelis Wallet", centre[0].get<int>(), centre[1].get<int>(), 3)) << selector;
  }

  testing::HttpsServer gateway_{testing::HttpsServer::Scheme::http};
  fs::path opened_;  // the links the desktop browser was given, one a line
  fs::path wrapper_;
  std::optional<testing::ScopedEnvironment> path_;
};

TEST_F(OutsideTest, ARightClickOnAPictureOffersNoMenuWhileATextFieldKeepsItsEditItems) {
  show_the_nft();
  auto opened = testing::XDisplayView::open(session_->display_name());
  ASSERT_TRUE(opened) << opened.error();
  const std::unique_ptr<testing::XDisplayView> screen = std::move(*opened);
  count_menu_events();
  ASSERT_EQ(screen->shown_popup_menus(), 0);

  // The picture: the engine would offer to open it in a new window, save it, copy it and its
  // address. Nothing is shown.
  right_click(*screen, "[data-nfts-list] img");
  ASSERT_TRUE(wait("return window.__menuEvents;", 1));
  EXPECT_FALSE(within(3s, [&] { return screen->shown_popup_menus() > 0; })) << "a menu opened over the picture";

  // A text field still has its menu (cut, copy, paste, select all): the same right-click
  // shows one, so the picture's lack of one is no blind spot of the test.
  js(R"JS(
    const field = document.createElement("input");
    field.dataset.testField = "";
    field.value = "some text";
    field.style.cssText = "position: fixed; left: 40px; top: 40px; width: 300px; height: 40px; z-index: 1000";
    document.body.append(field);
  )JS");
  right_click(*screen, "[data-test-field]");
  ASSERT_TRUE(wait("return window.__menuEvents;", 2));
  EXPECT_TRUE(within(20s, [&] { return screen->shown_popup_menus() == 1; })) << "no edit menu over a text field";
}

TEST_F(OutsideTest, NoDownloadTouchesAFileWhateverNameThePictureOrThePageGivesIt) {
  const fs::path victim = home_ / "victim.txt";
  std::ofstream(victim) << "the user's own file";
  show_the_nft();
  const std::size_t fetched = gateway_.requested_paths().size();

  // A link of the page's own origin with a download name, a link to the picture with one, and
  // a navigation to the picture: each would be saved under the user's file name.
  js(R"JS(
    const links = [["/images/iconw.png", "victim.txt"], [arguments[0], "victim.txt"], [arguments[0], ""]];
    links.forEach(([href, name], index) => {
      const link = document.createElement("a");
      link.href = href;
      if (name !== "") link.download = name;
      link.textContent = "picture " + index;
      link.dataset.testLink = String(index);
      link.style.cssText = `position: fixed; left: 40px; top: ${40 + index * 60}px; width: 300px; height: 40px; z-index: 1000`;
      document.body.append(link);
    });
  )JS",
     Json::array({gateway_.url(kPicturePath)}));
  for (int index = 0; index < 3; ++index) user_click("[data-test-link='" + std::to_string(index) + "']");
  js("location.href = arguments[0];", Json::array({gateway_.url(kPicturePath)}));
  // The page is still the wallet's and answers.
  EXPECT_EQ(invoke("get_app_status").is_object(), true);
  grace();

  EXPECT_EQ(read_text(victim), "the user's own file");
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find("victim") == std::string::npos || entry.path() == victim) << entry.path();
    EXPECT_EQ(name.find("iconw"), std::string::npos) << entry.path();
  }
  // The web view never fetched the picture itself: only the back end's one request for it.
  const auto paths = gateway_.requested_paths();
  std::string seen;
  for (const auto& path : paths) seen += path + " ";
  EXPECT_EQ(paths.size(), fetched) << seen;
}

TEST_F(OutsideTest, ALinkForANewWindowReachesTheBrowserOnlyWhenItIsOneOfThePagesAllowedLinks) {
  // The table: what the desktop browser is asked to open (the allowed links, written as the
  // page's links resolve them) and what it is not (everything else a page could link to).
  const std::vector<std::string> allowed(kExternalUrlAllowList.begin(), kExternalUrlAllowList.end());
  const std::vector<std::string> refused = {
      "https://www.pinata.cloud/evil",        "https://www.pinata.cloud/?next=https://evil.example/",
      "http://www.pinata.cloud/",             "https://thirdweb.com/storage/",
      "https://lighthouse.storage.evil.example/", "http://127.0.0.1:1/router/reboot?now=1",
      "https://evil.example/",                "ftp://www.filebase.com/",
  };
  // Refused first, then the allowed ones: once the last allowed link has reached the browser,
  // every earlier new-window request has been decided.
  std::vector<std::pair<std::string, bool>> links;  // URL, middle-click
  for (const auto& url : refused) links.emplace_back(url, false);
  links.emplace_back("https://evil.example/middle", true);
  for (const auto& url : allowed) links.emplace_back(url, false);
  links.back().second = true;  // the last allowed link is opened with the middle button

  js(R"JS(
    arguments[0].forEach(([href, middle], index) => {
      const link = document.createElement("a");
      link.href = href;
      link.target = "_blank";
      link.textContent = "link " + index;
      link.dataset.testLink = String(index);
      link.style.cssText = `position: fixed; left: 40px; top: ${20 + index * 40}px; width: 400px; height: 30px; z-index: 1000`;
      document.body.append(link);
    });
  )JS",
     Json::array({Json(links)}));
  for (std::size_t index = 0; index < links.size(); ++index) {
    const std::string selector = "[data-test-link='" + std::to_string(index) + "']";
    if (links[index].second) {
      press(selector, 1);
    } else {
      user_click(selector);
    }
  }
  const fs::path log = opened_;
  EXPECT_TRUE(within(30s, [&] {
    std::ifstream in(log);
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) ++count;
    return count >= allowed.size();
  })) << read_text(log);
  std::vector<std::string> opened;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) opened.push_back(line);
  EXPECT_EQ(opened, allowed);
  EXPECT_EQ(js("return location.href;"), "qv://localhost/index.html");
}

// Script in a frame posts to the bridge's handler as the bridge script once did, with the
// wallet open: a command with a visible effect (the lock) and the two that would tell the
// wallet's name and addresses. The frames are the kinds a page could be made to hold: a
// `srcdoc` frame of the page's origin, a sandboxed one (origin null) and a `data:` frame.
// Their own documents never load (the frame keeps its empty first document), and from the
// frame as it stands each post is refused and nothing runs; so is the top page's own world
// posting around the bridge script. The page's own calls still answer.
TEST_F(OutsideTest, AFramePostingToTheBridgeIsRefusedAndNoCommandRuns) {
  // The open wallet, by the name and address the page would show.
  const auto open_wallet = [&] {
    const Json active = invoke("active_wallet");
    return active.is_object() ? Json::array({active.value("wallet_name", ""), active.value("short_address", "")})
                              : active;
  };
  const Json wallet = open_wallet();
  ASSERT_EQ(wallet[0], "Main.wallet") << wallet.dump();
  const std::vector<std::string> frames = {"srcdoc", "sandboxed", "data"};
  js(R"JS(
    const own = (name) => `<p id="loaded">${name}</p>`;
    const setUp = {
      srcdoc: (frame) => { frame.srcdoc = own('srcdoc'); },
      sandboxed: (frame) => { frame.setAttribute('sandbox', 'allow-scripts'); frame.srcdoc = own('sandboxed'); },
      data: (frame) => { frame.src = 'data:text/html,' + encodeURIComponent(own('data')); },
    };
    for (const name of arguments[0]) {
      const frame = document.createElement('iframe');
      frame.dataset.outsideFrame = name;
      setUp[name](frame);
      document.body.append(frame);
    }
  )JS",
     Json::array({Json(frames)}));
  grace();  // each frame's load has been decided

  // Run in the frame the driver has switched to: whether its own document loaded there, and
  // what each post answered.
  constexpr const char* kPost = R"JS(
    const done = arguments[arguments.length - 1];
    const loaded = document.getElementById('loaded') !== null;
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvBridge;
    if (!handler) { done([loaded, 'no handler']); return; }
    const reading = (text) => { try { return JSON.parse(text).error; } catch { return text; } };
    const post = (command) => handler.postMessage(JSON.stringify({ command, payload: {} }))
        .then((value) => 'resolved: ' + value, (error) => reading(error.message));
    Promise.all(['lock_wallet', 'get_app_status', 'active_wallet'].map(post))
        .then((answers) => done([loaded, answers]), (error) => done('failed: ' + error));
  )JS";
  const Json refused = Json::array({false, Json::array({"Command lock_wallet not allowed by ACL",
                                                       "Command get_app_status not allowed by ACL",
                                                       "Command active_wallet not allowed by ACL"})});
  const std::string frame_path = "/session/" + session_id() + "/frame";
  for (const auto& name : frames) {
    const auto switched = session_->command("POST", frame_path, {{"id", {{"element-6066-11e4-a52e-4f735466cecf",
                                                                          element("[data-outside-frame='" + name + "']")}}}});
    ASSERT_TRUE(switched) << name << ": " << switched.error();
    const auto seen = session_->execute_async(kPost);
    EXPECT_TRUE(seen && *seen == refused) << name << ": " << (seen ? seen->dump() : seen.error());
    ASSERT_TRUE(session_->command("POST", frame_path + "/parent"));
  }
  const auto top = session_->execute_async(kPost);
  EXPECT_TRUE(top && *top == refused) << "top page's world: " << (top ? top->dump() : top.error());

  // Nothing ran: the wallet is open as before, and the page's own calls answer.
  EXPECT_EQ(js("return document.body.classList.contains('wallet-open');"), true);
  EXPECT_EQ(open_wallet(), wallet);
}

// The print frame is the one frame the page makes: with frames held to the page's own
// documents it still gets the backup the page writes into it, and the print is asked for.
TEST_F(OutsideTest, ThePrintFrameStillGetsTheBackupThePageWritesIntoIt) {
  js(R"JS(
    window.__printed = null;
    const watcher = new MutationObserver(() => {
      const frame = document.querySelector('iframe.print-frame');
      if (!frame || window.__printed !== null) return;
      watcher.disconnect();
      const frameDocument = frame.contentDocument;
      // The heading, then each section's title and whether it holds a text.
      window.__printed = frameDocument === null ? 'no document' : [
        frameDocument.querySelector('h1')?.textContent ?? null,
        ...[...frameDocument.querySelectorAll('section')].map((section) =>
            [section.querySelector('h2').textContent, section.querySelector('pre').textContent.length > 0])];
    });
    watcher.observe(document.body, { childList: true });
    setActiveView('settings');
  )JS");
  click("[data-print-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  js("document.querySelector('[data-backup-key-input]').value = arguments[0];"
     "document.querySelector('[data-backup-key-form]').requestSubmit();",
     Json::array({"key one"}));
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Print dialog closed."));
  EXPECT_EQ(js("return window.__printed;"),
            Json::array({"Quorvantelis Wallet Backup", Json::array({"Wallet", true}), Json::array({"Private Key", true}),
                         Json::array({"Encryption Key", true})}));
}

// In the wallet's environment every proxy variable names a loopback proxy that logs what it
// is sent (the driver, which talks to the window through its own sockets, is started without
// them).
class ProxyEnvironmentTest : public PageTest {
 protected:
  void before_start() override {
    const std::string proxy = "http://127.0.0.1:" + proxy_.port();
    // The window's link to the driver is a loopback connection of the engine's own, which
    // takes a proxy from the environment too: 127.0.0.1 is exempted for it, and the gateway
    // is named by its host name, which that does not exempt.
    std::string script = "#!/bin/sh\nexport no_proxy=127.0.0.1 NO_PROXY=127.0.0.1\n";
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
      script += "export " + std::string(name) + "=" + proxy + "\n";
    }
    script += "exec '" + std::string(QV_WALLET_EXECUTABLE) + "' \"$@\"\n";
    wrapper_ = home_ / "wallet-behind-proxy";
    std::ofstream(wrapper_) << script;
    ::chmod(wrapper_.c_str(), 0755);
    gateway_.answer("/ipfs/bafymetadata", {200, R"({"name": "Art"})", "application/json"});
  }
  fs::path executable() const override { return wrapper_; }

  testing::HttpsServer proxy_{testing::HttpsServer::Scheme::http};
  testing::HttpsServer gateway_{testing::HttpsServer::Scheme::http};
  fs::path wrapper_;
};

TEST_F(ProxyEnvironmentTest, AMetadataFetchGoesStraightToTheGatewayAndTheProxySeesNothing) {
  const std::string gateway = "http://localhost:" + gateway_.port() + "/ipfs/";
  EXPECT_EQ(invoke("fetch_ipfs_metadata", {{"ipfsPath", "ipfs://bafymetadata"}, {"gateway", gateway}}),
            Json({{"name", "Art"}}));
  EXPECT_EQ(gateway_.requested_paths(), std::vector<std::string>{"/ipfs/bafymetadata"});
  EXPECT_EQ(proxy_.requested_paths(), std::vector<std::string>());

  // A request of the web view's own (a picture, where the page's policy lets one load) does
  // not go through the proxy either, whether or not it is made.
  EXPECT_EQ(session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const picture = new Image();
    picture.onload = () => done("loaded");
    picture.onerror = () => done("not loaded");
    picture.src = arguments[0];
  )JS",
                                    Json::array({"http://localhost:" + gateway_.port() + "/picture.png"}))
                .has_value(),
            true);
  EXPECT_EQ(proxy_.requested_paths(), std::vector<std::string>());
}

// Without the driver (no --automation), as a user starts it: the window on a display of the
// test's own, with both inspector servers named in the environment. The window is up once it
// reports its first paint of the start page; the engine starts its inspector server before it
// loads any page.
TEST(InspectorEnvironmentTest, NoInspectorListensOnThePortsTheEnvironmentNames) {
  const fs::path folder = fs::temp_directory_path() / ("qv-inspector-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  std::ofstream(folder / "settings.ini") << "[Paths]\n[GUI]\n";
  auto display = testing::XvfbDisplay::start();
  ASSERT_TRUE(display) << display.error();
  const int http_port = free_port();
  const int server_port = free_port();
  ASSERT_NE(http_port, server_port);

  const fs::path errors = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t wallet = testing::spawn(
      {QV_WALLET_EXECUTABLE},
      testing::environment_with({"DISPLAY=" + (*display)->name(), "HOME=" + (folder / "home").string(),
                                 "SETTINGS_PATH=" + (folder / "settings.ini").string(), "QV_REPORT_FIRST_PAINT=1",
                                 "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(http_port),
                                 "WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(server_port)}),
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(wallet, 0);
  const bool painted = within(60s, [&] { return read_text(errors).find("first-paint-ms") != std::string::npos; });
  EXPECT_TRUE(painted) << read_text(errors);
  if (painted) {
    EXPECT_FALSE(listening(http_port)) << "an inspector answers on 127.0.0.1:" << http_port;
    EXPECT_FALSE(listening(server_port)) << "an inspector answers on 127.0.0.1:" << server_port;
  }
  testing::end_process(wallet);
  display->reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv
