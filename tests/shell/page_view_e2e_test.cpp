// End to end: what a user sees of the page in the real window under Xvfb: the top bar while
// a long view scrolls, each view opening at its top, the views that must show everything on
// a 1280 by 800 window, the QR code copied as a picture (read back from the X clipboard and
// decoded), and the printed backup leaving no key in the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/base64.hpp"
#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"
#include "shell/x_display.hpp"
#include "support/test_time.hpp"
#include "support/xvfb_display.hpp"

#include <gdk/gdkkeysyms.h>
#include <thread>

namespace qv {
namespace {

constexpr const char* kWalletKey = "key one";

// Every view of the sidebar, in its order.
const std::vector<std::string> kViews = {"dashboard", "send",   "receive",   "history",     "assets",  "nfts",
                                         "loans",     "marketing", "addressdata", "addressbook", "settings"};

// The driver's JSON does not keep key order: objects are compared as unordered JSON.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// The decoded text of the QR codes in a picture, as zbarimg prints it.
std::string decode_qr(const fs::path& picture) {
  const std::string command = "zbarimg --quiet --raw '" + picture.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
    ::pclose(pipe);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Whether the Receive view's message line shows how a copy ended: one of them comes within
// the page's clipboard limit, whatever the web view does with the write.
constexpr const char* kCopyOutcomeShown = R"JS(
  return ['Payment request QR copied.', 'Payment URI copied.', 'Payment QR is not available to copy.',
          'Payment URI is not available to copy.'].includes(document.querySelector('[data-payment-message]').textContent);
)JS";

class ViewTest : public PageTest {
 protected:
  // The dashboard finds the address registered, so every view has its wallet data.
  void before_start() override { node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1"); }
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    auto opened = testing::XDisplayView::open(session_->display_name());
    ASSERT_TRUE(opened) << opened.error();
    screen_ = std::move(*opened);
  }
  void TearDown() override {
    screen_.reset();  // before the display ends
    if (unattended_wallet_ > 0) testing::end_process(unattended_wallet_);
    PageTest::TearDown();
    own_display_.reset();
  }

  void resize(int width, int height) { ASSERT_TRUE(resize_window(width, height)) << width << "x" << height; }
  // A click through the driver's pointer, which the web view counts as the user's action
  // (a script's click() does not, and the clipboard refuses writes without one).
  void user_click(const std::string& selector) { ASSERT_EQ(driver_click(selector), "") << selector; }
  void open_view(const std::string& view) {
    js("setActiveView(arguments[0]);", Json::array({view}));
    ASSERT_TRUE(wait("return currentView;", view));
  }
  // Scrolls the start screen to its end, as a user who went down to the submit button.
  int scroll_to_end() {
    js("window.scrollTo(0, document.documentElement.scrollHeight);");
    return js("return Math.round(scrollY);").get<int>();
  }
  int scroll_y() { return js("return Math.round(scrollY);").get<int>(); }
  void create_wallet() {
    click("[data-start-mode='create']");
    submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", kWalletKey}, {"wallet-key-confirm", kWalletKey}});
    ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-startup-message]').textContent;");
    ASSERT_TRUE(wait("return registrationRegistered;", true));
  }
  // Creates "Main" (key kWalletKey), locks, and creates "Second" (key "key two"), which stays
  // open with both wallets in the top bar's list. Answers Main as active_wallet gave it.
  Json two_wallets() {
    create_wallet();
    const Json first = invoke("active_wallet");
    lock();
    click("[data-start-mode='create']");
    submit("create-wallet-form", {{"wallet-name", "Second"}, {"wallet-key", "key two"}, {"wallet-key-confirm", "key two"}});
    EXPECT_TRUE(wallet_open());
    EXPECT_TRUE(wait("return registrationRegistered;", true));
    EXPECT_TRUE(wait("return [...document.querySelector('[data-top-wallet-list]').options].length;", 2));
    return first;
  }
  // The top bar as laid out now: its position, stacking, height and distance from the
  // window's top edge.
  Json top_bar() {
    return js(R"JS(
      const bar = document.querySelector('.topbar');
      const style = getComputedStyle(bar);
      const box = bar.getBoundingClientRect();
      return { position: style.position, z: style.zIndex, top: Math.round(box.top), tall: box.height >= 58,
               hit: bar.contains(document.elementFromPoint(innerWidth - 60, Math.max(1, box.height / 2))) };
    )JS");
  }
  // The elements of `selectors` not wholly inside the window without scrolling anything, and
  // the scrolling regions among their ancestors whose content is taller than they are.
  Json hidden_parts(const std::vector<std::string>& selectors) {
    return js(R"JS(
      const found = [];
      for (const selector of arguments[0]) {
        for (const element of document.querySelectorAll(selector)) {
          const box = element.getBoundingClientRect();
          if (box.height === 0 || box.top < 0 || box.bottom > innerHeight) found.push(`${selector}: ${Math.round(box.top)}..${Math.round(box.bottom)}`);
          for (let a = element.parentElement; a && a !== document.body; a = a.parentElement) {
            if (/auto|scroll|hidden/.test(getComputedStyle(a).overflowY) && a.scrollHeight > a.clientHeight + 1) {
              found.push(`${selector}: inside ${a.className} (${a.scrollHeight} > ${a.clientHeight})`);
            }
          }
        }
      }
      return [...new Set(found)];
    )JS",
              Json::array({selectors}));
  }
  // Texts that take more than one line (a line box per line of an inline text).
  Json wrapped_texts(const std::vector<std::string>& selectors) {
    return js(R"JS(
      const found = [];
      for (const selector of arguments[0]) {
        const element = document.querySelector(selector);
        const range = document.createRange();
        range.selectNodeContents(element);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (lines.size !== 1) found.push(`${selector} "${element.textContent}": ${lines.size} lines`);
      }
      return found;
    )JS",
              Json::array({selectors}));
  }

  // A display of the test's own and the wallet started on it without the driver, if any.
  std::unique_ptr<testing::XvfbDisplay> own_display_;
  pid_t unattended_wallet_ = -1;
  std::unique_ptr<testing::XDisplayView> screen_;
};

TEST_F(ViewTest, EachViewOpensAtItsTopUnderATopBarThatStaysInSight) {
  // The start screen is taller than a phone-sized window: its scroll position must not carry
  // into the application.
  resize(640, 800);
  click("[data-start-mode='create']");
  ASSERT_GT(scroll_to_end(), 0) << "the start screen should scroll at this size";
  create_wallet();
  EXPECT_EQ(scroll_y(), 0);
  EXPECT_EQ(top_bar()["top"], 0);
  screenshots("dashboard_created");

  // The same after an import of the key image.
  const Json active = invoke("active_wallet");
  ASSERT_TRUE(active.is_object()) << active.dump();
  const auto picture = base64_decode(active["private_key_image"].get<std::string>());
  ASSERT_TRUE(picture);
  const fs::path image = home_ / "key image.png";
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(picture->data()), static_cast<std::streamsize>(picture->size()));
  lock();
  resize(640, 800);
  click("[data-start-mode='import-image']");
  ASSERT_GT(scroll_to_end(), 0);
  submit("import-image-form", {{"import-image-wallet-name", "FromImage"},
                               {"import-image-path", image.string()},
                               {"import-image-wallet-key", kWalletKey},
                               {"import-image-wallet-key-confirm", kWalletKey}});
  ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-import-image-message]').textContent;");
  EXPECT_EQ(scroll_y(), 0);
  EXPECT_EQ(top_bar()["top"], 0);
  screenshots("dashboard_imported");

  // Between views: each opens at its top, whatever the one before was scrolled to.
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{640, 800}}) {
    resize(width, height);
    for (const auto& view : kViews) {
      js("window.scrollTo(0, document.documentElement.scrollHeight);");
      open_view(view);
      EXPECT_EQ(scroll_y(), 0) << view << " at " << width << " px";
    }
  }

  // A long view scrolled down: the top bar stays at the top edge, above the content.
  const Json expected = {{"position", "sticky"}, {"z", "5"}, {"top", 0}, {"tall", true}, {"hit", true}};
  // Low windows (the page's minimum is 620 px), so that each view is long enough to scroll.
  for (const auto& [width, view] : {std::pair{1280, "dashboard"}, std::pair{980, "settings"}, std::pair{640, "send"}}) {
    resize(width, 640);
    open_view(view);
    js("window.scrollTo(0, 400);");
    EXPECT_GT(scroll_y(), 100) << view << " at " << width << " px should be long enough to scroll";
    EXPECT_EQ(unordered(top_bar()), unordered(expected)) << view << " at " << width << " px";
  }
}

TEST_F(ViewTest, AWindowOf1280By800ShowsEveryTypeAndEveryReceiveAction) {
  create_wallet();
  resize(1280, 800);
  open_view("send");
  EXPECT_EQ(hidden_parts({".transaction-type"}), Json::array());
  open_view("receive");
  const std::vector<std::string> actions = {"[data-copy-payment-qr]", "[data-copy-payment-uri]", "[data-payment-message]",
                                            "[data-payment-qr-label]"};
  js("document.querySelector('[data-payment-message]').textContent = 'Payment URI copied.';");
  EXPECT_EQ(hidden_parts(actions), Json::array());

  // Texts that must keep one line here.
  open_view("dashboard");
  ASSERT_TRUE(wait("return document.querySelector('[data-balance-status]').textContent.startsWith('Updated ');", true));
  EXPECT_EQ(wrapped_texts({".registration-panel h2", "[data-open-import-transaction]", "[data-balance-status]"}),
            Json::array());
  // The address book's sort choice reads whole beside its arrow, here and at 980 px.
  open_view("addressbook");
  const char* sort_fits = R"JS(
    const select = document.querySelector('[data-address-book-sort]');
    const style = getComputedStyle(select);
    const context = document.createElement('canvas').getContext('2d');
    context.font = style.font;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return select.selectedOptions[0].textContent === 'Latest Transactions' && context.measureText('Latest Transactions').width <= room;
  )JS";
  EXPECT_EQ(js(sort_fits), true) << "at 1280 px";
  resize(980, 720);
  EXPECT_EQ(js(sort_fits), true) << "at 980 px";

  // Smaller windows keep every type and action within reach by scrolling.
  open_view("send");
  screenshots("send", "", {".transaction-type"});
  open_view("receive");
  screenshots("receive", "", {"[data-copy-payment-qr]", "[data-copy-payment-uri]"});
  open_view("addressbook");
  screenshots("addressbook", "", {"[data-address-book-sort]"});
}

// Where the chosen form stands: its panel's top against the sticky top bar's bottom, whether
// the panel's title is wholly in sight, and the window's scroll position.
constexpr const char* kFormPlace = R"JS(
  const bar = document.querySelector('.topbar').getBoundingClientRect().bottom;
  const panel = document.querySelector('.transaction-main').getBoundingClientRect();
  const title = document.querySelector('#transaction-panel-title').getBoundingClientRect();
  const root = document.scrollingElement;
  return { below_bar: Math.round(panel.top - bar), title_in_sight: title.top >= bar && title.bottom <= innerHeight,
           at_end: root.scrollTop >= root.scrollHeight - root.clientHeight - 1, panel_end_in_sight: panel.bottom <= innerHeight,
           scrolled: Math.round(scrollY), title: document.querySelector('#transaction-panel-title').textContent };
)JS";

// The form's panel just below the top bar, or, where the page ends before that, the page
// scrolled to its end with the whole panel in sight.
void expect_form_under_the_top_bar(const Json& place) {
  if (place["at_end"] == true && place["panel_end_in_sight"] == true) {
    EXPECT_GE(place["below_bar"].get<int>(), 0) << place.dump();
    return;
  }
  EXPECT_GE(place["below_bar"].get<int>(), 0) << place.dump();
  EXPECT_LE(place["below_bar"].get<int>(), 16) << place.dump();
}

TEST_F(ViewTest, AChosenTransactionTypeBringsItsFormIntoSightBelowTheTopBar) {
  create_wallet();
  // 640 by 760 is the window the fault was seen in; the others are the screenshots' sizes.
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}, std::pair{640, 760}}) {
    resize(width, height);
    for (const std::string type : {"Transfer", "Data Storage", "Vanity Address"}) {
      SCOPED_TRACE(type + " at " + std::to_string(width) + "x" + std::to_string(height));
      open_view("send");
      // As a user would, the list scrolled until the button shows, clear of the top and bottom bars.
      const std::string button = "[data-transaction-type='" + type + "']";
      js("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", Json::array({button}));
      user_click(button);
      ASSERT_TRUE(wait("return currentTransactionType;", type));
      const Json place = js(kFormPlace);
      EXPECT_EQ(place["title"], type);
      EXPECT_EQ(place["title_in_sight"], true) << place.dump();
      if (width > 980) {
        // Beside the type list the form is in sight already: nothing scrolls.
        EXPECT_EQ(place["scrolled"], 0) << place.dump();
      } else {
        expect_form_under_the_top_bar(place);
      }
    }
    if (height != 760) save_picture("send_form_chosen_" + std::to_string(width));
  }
  // The quick action of the dashboard opens the transfer form in sight too.
  resize(640, 760);
  open_view("dashboard");
  click("[data-open-create-transaction]");
  ASSERT_TRUE(wait("return currentTransactionType;", "Transfer"));
  expect_form_under_the_top_bar(js(kFormPlace));
}

// At 980 px and below the bottom bar covers the window's lowest 66 px. A control scrolled to
// the window's lower edge, or reached with the Tab key while the bar lies over it, stands clear
// of the bar, and the driver's click there (refused when something else is over its visible centre)
// reaches it: the twelve types, Create NFT's "NFT Instructions", the instructions dialog's
// links, Settings' "Clear Local Cache", the cache dialog's buttons and the bar's "More".
TEST_F(ViewTest, WhatIsScrolledOrFocusedIntoViewStandsClearOfTheBottomBar) {
  create_wallet();
  // Each click the page receives is recorded and goes no further: a hosting link would ask
  // the desktop's browser, a cache button would clear the wallet's data.
  js(R"JS(
    window.__qvClicked = null;
    window.addEventListener('click', (event) => {
      window.__qvClicked = event.target;
      event.preventDefault();
      event.stopImmediatePropagation();
    }, true);
  )JS");
  std::vector<std::string> types;
  for (const auto& type : js("return [...document.querySelectorAll('[data-transaction-type]')].map((b) => b.dataset.transactionType);")) {
    types.push_back("[data-transaction-type='" + type.get<std::string>() + "']");
  }
  ASSERT_EQ(types.size(), 12u);
  const std::vector<std::string> links = {".nft-hosting-links a:nth-child(1)", ".nft-hosting-links a:nth-child(2)",
                                          ".nft-hosting-links a:nth-child(3)", ".nft-hosting-links a:nth-child(4)"};
  const std::vector<std::string> cache = {"[data-cache-clear-close]", "[data-cache-clear-kind='history']",
                                          "[data-cache-clear-kind='nft']", "[data-cache-clear-kind='nft_details']",
                                          "[data-cache-clear-kind='address_book']"};
  // Where each group shows (a script), whether it lies on the page (where the focus test
  // applies) or in a dialog or the bar, whether the wide layout shows it, and its controls.
  struct Group {
    std::string show;
    bool on_page;
    bool wide_too;
    std::vector<std::string> controls;
  };
  const std::vector<Group> groups = {
      // The long Create NFT form below the types leaves the window room to scroll them to its edge.
      {"openTransactionType('Create NFT')", true, true, types},
      {"", true, true, {"[data-nft-instructions-open]"}},
      {"toggleNftInstructionsModal(true)", false, true, links},
      {"toggleNftInstructionsModal(false); setActiveView('settings')", true, true, {"[data-settings-cache-open]"}},
      {"openCacheClearModal()", false, true, cache},
      {"closeCacheClearModal(); setActiveView('dashboard')", false, false, {"[data-mobile-more]"}},
  };

  // At 980 x 720 Create NFT's and Settings' buttons lie too near the page's top to reach the
  // lower edge: the lowest window (620 px) puts them there.
  for (const auto& [width, height] :
       {std::pair{1280, 800}, std::pair{980, 720}, std::pair{980, 620}, std::pair{640, 900}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    resize(width, height);
    for (const auto& group : groups) {
      if (!group.show.empty()) js(group.show);
      if (width > 980 && !group.wide_too) continue;
      for (const auto& control : group.controls) {
        SCOPED_TRACE(control);
        // The engine moves only what is not wholly in sight already: from the window's top
        // (the control below) and from its end (the control above).
        for (const bool from_end : {false, true}) {
          js("window.scrollTo(0, arguments[1] ? document.documentElement.scrollHeight : 0);"
             "document.querySelector(arguments[0]).scrollIntoView({ block: 'end' });",
             Json::array({control, from_end}));
          EXPECT_EQ(sight(control), Json({{"inside", true}}))
              << "scrolled to the lower edge from the window's " << (from_end ? "end" : "top");
        }
        js("window.__qvClicked = null;");
        EXPECT_EQ(driver_click(control), "");
        EXPECT_EQ(js("return !!window.__qvClicked && document.querySelector(arguments[0]).contains(window.__qvClicked);",
                     Json::array({control})),
                  true)
            << "the click went to " << js("return window.__qvClicked?.outerHTML.slice(0, 60) ?? null;");
        if (!group.on_page) continue;
        // The window scrolled so that the control's lower part lies where the bar is, the
        // focus put on what comes before it without scrolling, then the Tab key pressed.
        js(R"JS(
          const control = document.querySelector(arguments[0]);
          const tabbable = [...document.querySelectorAll('button, input, select, textarea, a[href]')]
            .filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0);
          window.scrollBy(0, control.getBoundingClientRect().bottom - innerHeight + 20);
          tabbable[tabbable.indexOf(control) - 1].focus({ preventScroll: true });
        )JS",
           Json::array({control}));
        const Json tab = {{"actions", Json::array({{{"type", "key"},
                                                    {"id", "keyboard"},
                                                    {"actions", Json::array({{{"type", "keyDown"}, {"value", "\uE004"}},
                                                                             {{"type", "keyUp"}, {"value", "\uE004"}}})}}})}};
        ASSERT_TRUE(session_->command("POST", "/session/" + session_id() + "/actions", tab));
        EXPECT_EQ(js("return document.activeElement === document.querySelector(arguments[0]);", Json::array({control})), true)
            << "Tab went to " << js("return document.activeElement?.outerHTML.slice(0, 60) ?? null;");
        EXPECT_EQ(sight(control), Json({{"inside", true}})) << "focused";
      }
      if (group.controls == types) {
        js("document.querySelector(arguments[0]).scrollIntoView({ block: 'end' });", Json::array({types.back()}));
        save_picture("types_at_lower_edge_" + size);
      } else if (group.controls == cache) {
        save_picture("cache_dialog_at_lower_edge_" + size);
      }
    }
  }
}

// A switch to another wallet whose key is wrong: the half-filled transfer form keeps its
// receiver and amount under the dialog and after it, and the dashboard keeps its balance.
TEST_F(ViewTest, ASwitchThatDoesNotHappenLeavesTheOpenWalletAsItWas) {
  const Json first = two_wallets();
  ASSERT_FALSE(HasFatalFailure());
  open_view("dashboard");
  ASSERT_TRUE(wait("return document.querySelector('[data-balance-status]').textContent.startsWith('Updated ');", true));
  const Json balance = js("return document.querySelector('[data-vqz-balance]').textContent;");
  const std::string receiver = first["short_address"].get<std::string>();

  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}}) {
    SCOPED_TRACE(std::to_string(width));
    resize(width, height);
    open_view("send");
    user_click("[data-transaction-type='Transfer']");
    ASSERT_TRUE(wait("return currentTransactionType;", "Transfer"));
    fill({{"transfer-receiver", receiver}, {"transfer-amount", "1.25"}});
    fill({{"top-wallet-list", first["wallet_path"]}});
    ASSERT_TRUE(wait("return !document.querySelector('[data-wallet-switch-modal]').classList.contains('hidden');", true));
    submit("wallet-switch-form", {{"wallet-switch-key", "not the key"}});
    ASSERT_TRUE(wait("return document.querySelector('[data-wallet-switch-message]').classList.contains('error');", true))
        << js("return document.querySelector('[data-wallet-switch-message]').textContent;");
    save_picture("switch_refused_dialog_" + std::to_string(width));
    click("[data-wallet-switch-cancel]");
    const Json kept = js(R"JS(
      return { view: currentView, type: currentTransactionType,
               receiver: document.querySelector('[data-transfer-receiver]').value,
               amount: document.querySelector('[data-transfer-amount]').value,
               chosen: document.querySelector('[data-top-wallet-list]').value, open: activeWalletPath,
               address: document.querySelector('[data-active-address]').textContent,
               balance: document.querySelector('[data-vqz-balance]').textContent };
    )JS");
    EXPECT_EQ(kept["view"], "send");
    EXPECT_EQ(kept["type"], "Transfer");
    EXPECT_EQ(kept["receiver"], receiver);
    EXPECT_EQ(kept["amount"], "1.25");
    EXPECT_EQ(kept["chosen"], kept["open"]) << kept.dump();
    EXPECT_NE(kept["open"], first["wallet_path"]) << kept.dump();
    EXPECT_NE(kept["address"], receiver);
    EXPECT_EQ(kept["balance"], balance);
    save_picture("switch_refused_form_kept_" + std::to_string(width));
  }
}

// A wallet with coins to send, and a node that accepts every broadcast.
class SwitchWaitTest : public ViewTest {
 protected:
  void before_start() override {
    ViewTest::before_start();
    node_.set_reply(kRequestAddressBalances, testing::balances_reply({{"VQZT", 0, 1000000000000}}));
    node_.set_reply(kRequestNftList, testing::nft_list_reply({}));
    node_.set_reply_text(kRequestBroadcastTransaction, "accepted");
  }
  std::size_t broadcasts() const {
    std::size_t count = 0;
    for (const auto& request : node_.requests()) count += request.code == kRequestBroadcastTransaction ? 1 : 0;
    return count;
  }
};

// A broadcast on its way when the top-bar switch is asked for: the dialog waits for it (its
// buttons stay busy, a press sends nothing), then shows its answer, and the next press opens
// the other wallet. One press, one transaction at the node.
TEST_F(SwitchWaitTest, TheSwitchWaitsForTheBroadcastOnItsWayAndShowsItsAnswerFirst) {
  const Json first = two_wallets();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(show_transaction_form("Transfer"));
  const std::string failure = fill_form({{"transfer-asset", "VQZT|0"}, {"transfer-receiver", first["short_address"]}, {"transfer-amount", "1.25"}});
  ASSERT_TRUE(failure.empty()) << failure;

  node_.hold_replies(kRequestBroadcastTransaction);
  click("[data-transfer-broadcast]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  submit("backup-key-form", {{"backup-key-input", "key two"}});
  ASSERT_TRUE(wait("return document.querySelector('[data-transfer-message]').textContent;", "Signing and broadcasting transfer..."));
  fill({{"top-wallet-list", first["wallet_path"]}});
  ASSERT_TRUE(wait("return !document.querySelector('[data-wallet-switch-modal]').classList.contains('hidden');", true));
  submit("wallet-switch-form", {{"wallet-switch-key", kWalletKey}});
  ASSERT_TRUE(wait("return document.querySelector('[data-wallet-switch-message]').textContent;",
                   "Waiting for what is on its way to answer: Transfer."));
  click("[data-transfer-broadcast]");
  EXPECT_EQ(js("return ['save', 'broadcast'].map((b) => document.querySelector(`[data-transfer-${b}]`).disabled);"),
            Json::array({true, true}));
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}}) {
    resize(width, height);
    save_picture("switch_waits_for_broadcast_" + std::to_string(width));
  }

  node_.release_replies(kRequestBroadcastTransaction);
  ASSERT_TRUE(wait("return [...document.querySelectorAll('[data-wallet-switch-outcomes] p')].map((p) => [p.textContent, p.className]);",
                   Json::array({Json::array({"Transfer: accepted", "startup-message success"})})));
  EXPECT_EQ(js("return document.querySelector('[data-wallet-switch-message]').textContent;"),
            "Press Switch Wallet again to open Main.wallet.");
  EXPECT_EQ(js("return document.querySelector('[data-transfer-message]').textContent;"), "accepted");
  EXPECT_NE(js("return activeWalletPath;"), first["wallet_path"]);
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}}) {
    resize(width, height);
    save_picture("switch_shows_broadcast_answer_" + std::to_string(width));
  }

  submit("wallet-switch-form", {{"wallet-switch-key", kWalletKey}});
  ASSERT_TRUE(wait("return activeWalletPath;", first["wallet_path"]));
  EXPECT_TRUE(wait("return document.querySelector('[data-wallet-switch-modal]').classList.contains('hidden');", true));
  EXPECT_EQ(broadcasts(), 1u);
}

TEST_F(ViewTest, AnAmountTheReceiveViewCannotReadMakesNoRequest) {
  create_wallet();
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}}) {
    resize(width, height);
    open_view("receive");
    fill({{"payment-amount", "abc"}});
    const Json shown = js(R"JS(
      return { uri: document.querySelector('[data-payment-uri]').value,
               message: document.querySelector('[data-payment-message]').textContent };
    )JS");
    EXPECT_EQ(shown["uri"], "");
    EXPECT_EQ(shown["message"], "Requested amount must be a number of coins with at most 8 decimals.");
    js("document.querySelector('[data-payment-request-form]').scrollIntoView({ block: 'start' });");
    save_picture("receive_amount_unreadable_" + std::to_string(width));
  }
  fill({{"payment-amount", "1.5"}});
  EXPECT_TRUE(js("return document.querySelector('[data-payment-uri]').value;").get<std::string>().ends_with("amount=1.5"));
}

TEST_F(ViewTest, CopyPaymentRequestQrPutsThePictureOfThePaymentUriOnTheClipboard) {
  create_wallet();
  open_view("receive");
  js(R"JS(
    const field = document.querySelector('[data-payment-amount]');
    field.value = '1.5';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  )JS");
  const std::string uri = js("return document.querySelector('[data-payment-uri]').value;").get<std::string>();
  ASSERT_NE(uri.find("?asset=VQZT&amount=1.5"), std::string::npos) << uri;

  user_click("[data-copy-payment-qr]");
  ASSERT_TRUE(wait(kCopyOutcomeShown, true));
  ASSERT_EQ(js("return document.querySelector('[data-payment-message]').textContent;"), "Payment request QR copied.");
  const auto png = screen_->clipboard("image/png");
  ASSERT_TRUE(png) << "the clipboard offers no PNG";
  const fs::path copied = fs::current_path() / "artifacts" / "clipboard_payment_qr.png";
  fs::create_directories(copied.parent_path());
  std::ofstream(copied, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  EXPECT_EQ(decode_qr(copied), uri);
}

// A picture that never comes keeps the web view's write of it waiting for good (the item
// holds its promise): the copy still ends, with the URI, written within the same click, on
// the clipboard.
TEST_F(ViewTest, CopyPaymentRequestQrCopiesTheUriWhenTheWriteOfThePictureNeverSettles) {
  create_wallet();
  open_view("receive");
  const std::string uri = js("return document.querySelector('[data-payment-uri]').value;").get<std::string>();
  ASSERT_NE(uri.find("?asset=VQZT"), std::string::npos) << uri;
  js("document.querySelector('[data-payment-qr]').toBlob = () => {};");

  user_click("[data-copy-payment-qr]");
  ASSERT_TRUE(wait(kCopyOutcomeShown, true));
  EXPECT_EQ(js("return document.querySelector('[data-payment-message]').textContent;"), "Payment URI copied.");
  const auto text = screen_->clipboard("UTF8_STRING");
  ASSERT_TRUE(text) << "the clipboard offers no text";
  EXPECT_EQ(std::string(text->begin(), text->end()), uri);
  EXPECT_FALSE(screen_->clipboard("image/png")) << "no picture was given, so none can be on the clipboard";
}

TEST_F(ViewTest, ThePrintedBackupLeavesNoFrameOrKeyInThePage) {
  create_wallet();
  const Json backup = invoke("printable_wallet_backup", {{"walletKey", kWalletKey}});
  ASSERT_TRUE(backup.is_object()) << backup.dump();
  const Json secrets = Json::array({backup["private_key"], backup["encryption_key"]});
  // Whether any frame is left, and whether the page's markup or a frame's text holds a key.
  const char* leftovers = R"JS(
    const frames = [...document.querySelectorAll('iframe')];
    const texts = [document.documentElement.outerHTML, ...frames.map((f) => f.contentDocument ? f.contentDocument.documentElement.outerHTML : '')];
    return { frames: frames.length, key: texts.some((text) => arguments[0].some((secret) => text.includes(secret))) };
  )JS";
  const Json clean = {{"frames", 0}, {"key", false}};

  // Printing ends (the dialog closes): the frame goes half a second later.
  open_view("settings");
  click("[data-print-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  js("document.querySelector('[data-backup-key-input]').value = arguments[0]; document.querySelector('[data-backup-key-form]').requestSubmit();",
     Json::array({kWalletKey}));
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Print dialog closed."));
  EXPECT_TRUE(wait("return document.querySelectorAll('iframe').length;", 0, 15s));
  EXPECT_EQ(unordered(js(leftovers, Json::array({secrets}))), unordered(clean));

  // Locking while the frame is there removes it at once: the page's part of the lock (what the
  // lock button and the auto-lock run once the back end has locked) runs as the frame comes,
  // before any of the frame's own timers can, and the frame is gone when it returns.
  auto locked = session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const watcher = new MutationObserver(() => {
      if (!document.querySelector('iframe')) return;
      watcher.disconnect();
      lockWalletSession();
      done({ frames: document.querySelectorAll('iframe').length, open: document.body.classList.contains('wallet-open') });
    });
    watcher.observe(document.body, { childList: true });
    document.querySelector('[data-print-private-key]').click();
    setTimeout(() => {
      document.querySelector('[data-backup-key-input]').value = arguments[0];
      document.querySelector('[data-backup-key-form]').requestSubmit();
    }, 0);
  )JS",
                                         Json::array({kWalletKey}));
  ASSERT_TRUE(locked) << locked.error();
  EXPECT_EQ(unordered(*locked), unordered(Json({{"frames", 0}, {"open", false}})));
  ASSERT_TRUE(wait("return document.body.classList.contains('wallet-open');", false));
  EXPECT_EQ(unordered(js(leftovers, Json::array({secrets}))), unordered(clean));
}

// The print request of the page reaches the toolkit's print dialog. WebKit never passes
// print() on while the driver controls the window, so the wallet runs a second time, without
// automation, in a display of its own, and is worked by clicks and keys at the places the
// first run measured.
TEST_F(ViewTest, ThePrintButtonOpensTheToolkitsPrintDialog) {
  create_wallet();
  resize(1180, 760);  // the size the wallet opens at
  const auto centre = [this](const std::string& selector) {
    const Json box = js("const b = document.querySelector(arguments[0]).getBoundingClientRect();"
                        "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];",
                        Json::array({selector}));
    return std::pair{box[0].get<int>(), box[1].get<int>()};
  };
  lock();
  const auto load_mode = centre("[data-start-mode='load']");
  click("[data-start-mode='load']");
  ASSERT_TRUE(wait("return document.querySelector('[data-wallet-list]').selectedOptions[0].textContent;", "Main.wallet"));
  const auto load_key = centre("[data-load-wallet-key]");
  submit("load-wallet-form", {{"load-wallet-key", kWalletKey}});
  ASSERT_TRUE(wallet_open());
  const auto settings = centre(".nav-item[data-view='settings']");
  click(".nav-item[data-view='settings']");
  const auto print = centre("[data-print-private-key]");
  click("[data-print-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  const auto prompt_key = centre("[data-backup-key-input]");
  screen_.reset();
  session_.reset();

  auto display = testing::XvfbDisplay::start();
  ASSERT_TRUE(display) << display.error();
  own_display_ = std::move(*display);
  auto opened = testing::XDisplayView::open(own_display_->name());
  ASSERT_TRUE(opened) << opened.error();
  screen_ = std::move(*opened);
  // Core X events: GTK reads the pointer and keys through XInput 2 otherwise, which events
  // sent from another program never reach.
  unattended_wallet_ = testing::spawn({QV_WALLET_EXECUTABLE},
                                      testing::environment_with({"DISPLAY=" + own_display_->name(), "HOME=" + home_.string(),
                                                                 "GDK_CORE_DEVICE_EVENTS=1"}));
  ASSERT_GT(unattended_wallet_, 0);
  const auto shown = [this](const std::string& name, bool expected) {
    const auto until = std::chrono::steady_clock::now() + testing::scaled(std::chrono::milliseconds(20s));
    while (std::chrono::steady_clock::now() < until) {
      const auto names = screen_->window_names();
      if ((std::find(names.begin(), names.end(), name) != names.end()) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  const auto pause = [] { std::this_thread::sleep_for(testing::scaled(std::chrono::milliseconds(1500))); };
  const std::string window = "Quorvantelis Wallet";
  EXPECT_TRUE(shown(window, true));
  pause();
  pause();
  // Each step is a click at a place measured above; in a key field the wallet key and Enter follow.
  struct Step {
    std::pair<int, int> at;
    bool key;
    int pauses;
  };
  for (const Step& step : {Step{load_mode, false, 1}, Step{load_key, true, 2}, Step{settings, false, 1},
                           Step{print, false, 1}, Step{prompt_key, true, 0}}) {
    EXPECT_TRUE(screen_->click(window, step.at.first, step.at.second));
    if (step.key) {
      EXPECT_TRUE(screen_->type(window, kWalletKey));
      EXPECT_TRUE(screen_->key(window, GDK_KEY_Return));
    }
    for (int pauses = 0; pauses < step.pauses; ++pauses) pause();
  }
  const bool dialog = shown("Print", true);
  const Status saved = screen_->save_screen(fs::current_path() / "artifacts" / "print_dialog.png");
  EXPECT_TRUE(saved) << saved.error();
  EXPECT_TRUE(dialog) << "no print dialog on the display";
  if (dialog) {
    EXPECT_TRUE(screen_->key("Print", GDK_KEY_Escape));
    EXPECT_TRUE(shown("Print", false)) << "the print dialog did not close";
  }
}

}  // namespace
}  // namespace qv
