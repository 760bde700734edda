// End to end: one press, one action. With the key not asked for before signing and a node
// that holds its answers until the test lets them go, a double-click or a double Enter on Save
// or Broadcast of a form whose balances are gone (as a burn leaves them), or on Sign of an
// imported swap's review, gives one command: one code-8 request at the node, or one saved file.
// The buttons are busy from the first press until the action ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

constexpr const char* kKey = "key one";
constexpr std::uint8_t kBalances = kRequestAddressBalances;

class DoublePressTest : public PageTest {
 protected:
  void before_start() override {
    set_gui_setting("REQUIRE_KEY_BEFORE_SIGNING", "false");
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
    node_.set_reply(kBalances, testing::balances_reply({{"VQZT", 0, 1000000000000}, {"gold", 0, 5000000000}}));
    node_.set_reply(kRequestTokenList, testing::token_list_reply({"gold"}));
    node_.set_reply(kRequestNftList, testing::nft_list_reply({}));
    node_.set_reply(kRequestPagedAddressHistory, testing::history_reply({}));
    node_.set_reply(kRequestLatestAddressTransactions, testing::history_reply({}));
    node_.set_reply_text(kRequestBroadcastTransaction, " accepted \n");
    stub_file_dialogs();
  }

  std::size_t broadcasts() const {
    std::size_t count = 0;
    for (const auto& request : node_.requests()) count += request.code == kRequestBroadcastTransaction ? 1 : 0;
    return count;
  }
  std::size_t saved_files() const {
    const fs::path folder = home_ / "unbroadcast";
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  // Records every text the message line `line` (a hook) takes from now on.
  void record_line(const std::string& line) {
    js(R"JS(
      window.__qvLine?.disconnect();
      window.__qvTexts = [];
      const line = document.querySelector(`[data-${arguments[0]}]`);
      window.__qvLine = new MutationObserver(() => window.__qvTexts.push(line.textContent));
      window.__qvLine.observe(line, { childList: true, characterData: true, subtree: true });
    )JS",
       Json::array({line}));
  }
  // How many of the recorded texts are `text`.
  std::size_t recorded(const std::string& text) {
    return js("return window.__qvTexts.filter((t) => t === arguments[0]).length;", Json::array({text})).get<std::size_t>();
  }

  // Presses the button `button` (a hook) twice, as `how` says: "double-click" (the mouse, two
  // clicks in a row at its centre) or "double Enter" (the button focused, Enter twice).
  void press_twice(const std::string& button, const std::string& how) {
    const std::string selector = "[data-" + button + "]";
    if (how == "double-click") {
      const Json centre = centre_of(selector);
      const Json down = {{"type", "pointerDown"}, {"button", 0}};
      const Json up = {{"type", "pointerUp"}, {"button", 0}};
      const auto pressed = mouse_actions(Json::array(
          {{{"type", "pointerMove"}, {"origin", "viewport"}, {"x", centre[0]}, {"y", centre[1]}, {"duration", 0}}, down, up,
           down, up}));
      ASSERT_TRUE(pressed.has_value()) << pressed.error();
    } else {
      js("document.querySelector(arguments[0]).focus();", Json::array({selector}));
      const Json enter_down = {{"type", "keyDown"}, {"value", "\xEE\x80\x87"}};  // U+E007, Enter
      const Json enter_up = {{"type", "keyUp"}, {"value", "\xEE\x80\x87"}};
      const Json keys = {{"actions", Json::array({{{"type", "key"},
                                                   {"id", "keyboard"},
                                                   {"actions", Json::array({enter_down, enter_up, enter_down, enter_up})}}})}};
      const auto pressed = session_->command("POST", "/session/" + session_id() + "/actions", keys);
      ASSERT_TRUE(pressed.has_value()) << pressed.error();
    }
  }
  // Whether each of the buttons (hooks) is disabled.
  Json disabled(const std::vector<std::string>& buttons) {
    return js("return arguments[0].map((b) => document.querySelector(`[data-${b}]`).disabled);", Json::array({buttons}));
  }

  // Shows the form `type` with the node's balances, fills it, and empties the cached balances
  // while the node holds its balance answers.
  void open_form(const std::string& type, const Json& fields) {
    click("[data-view='dashboard']");
    ASSERT_TRUE(wait("return registrationRegistered === true && activeWalletBalances.length > 0;", true));
    ASSERT_TRUE(show_transaction_form(type));
    const std::string failure = fill_form(fields);
    ASSERT_TRUE(failure.empty()) << failure;
    // A balance lookup answered after the balances are emptied would fill them again: none may
    // be on its way (the send view starts none of its own).
    ASSERT_TRUE(wait("return balanceRefreshInFlight;", false));
    node_.hold_replies(kBalances);
    js("activeWalletBalances = [];");
  }

};

TEST_F(DoublePressTest, ASecondPressOrEnterWhileTheFirstRunsSendsNothingMore) {
  create_wallet("Taker", kKey);
  const std::string taker = invoke("active_wallet")["short_address"].get<std::string>();
  lock();
  create_wallet("Maker", kKey);

  struct Form {
    std::string type;
    std::string prefix;
    Json fields;
    std::string kind;  // as the progress message names it
    // A field changed for each case, so that no two transactions are the same (a save of the
    // same transaction in the same second would land in the same file).
    std::string varied;
    std::function<std::string(int)> value;
  };
  const Form forms[] = {
      {"Marketing", "marketing",
       {{"marketing-campaign", "7"}, {"marketing-keyword", "shoes"}, {"marketing-displayed", "top"},
        {"marketing-impression", "3"}, {"marketing-click", "1"}, {"marketing-impression-value", "1"},
        {"marketing-click-value", "1"}},
       "marketing transaction", "marketing-campaign", [](int n) { return std::to_string(n); }},
      {"Vanity Address", "vanity", {{"vanity-name", "alice"}}, "vanity address transaction", "vanity-name",
       [](int n) { return "alice" + std::string(1, static_cast<char>('a' + n)); }},
      {"Burn", "burn", {{"burn-asset", "gold|0"}, {"burn-amount", "0.5"}}, "burn transaction", "burn-amount",
       [](int n) { return "0.0" + std::to_string(n + 1); }},
  };
  int n = 0;
  bool pictured = false;
  for (const Form& form : forms) {
    for (const std::string action : {"save", "broadcast"}) {
      for (const std::string how : {"double-click", "double Enter"}) {
        SCOPED_TRACE(form.type + " " + action + " " + how);
        Json fields = form.fields;
        fields[form.varied] = form.value(n++);
        open_form(form.type, fields);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> buttons = {form.prefix + "-save", form.prefix + "-broadcast"};
        const std::size_t files = saved_files();
        const std::size_t sent = broadcasts();
        record_line(form.prefix + "-message");
        press_twice(form.prefix + "-" + action, how);
        // The form waits for the balances the node holds: busy meanwhile.
        EXPECT_EQ(disabled(buttons), Json::array({true, true}));
        if (!pictured) {
          screenshots("double_press_busy_form", "[data-" + form.prefix + "-actions]");
          pictured = true;
        }
        node_.release_replies(kBalances);
        const std::string line = "document.querySelector('[data-" + form.prefix + "-message]')";
        EXPECT_TRUE(wait("return " + line + ".classList.contains('success');", true))
            << js("return " + line + ".textContent;");
        EXPECT_TRUE(wait("return " + Json(buttons).dump() + ".every((b) => !document.querySelector(`[data-${b}]`).disabled);",
                         true));
        const std::string progress =
            (action == "save" ? "Signing and saving " : "Signing and broadcasting ") + form.kind + "...";
        EXPECT_EQ(recorded(progress), 1u);
        EXPECT_EQ(saved_files(), files + (action == "save" ? 1 : 0));
        EXPECT_EQ(broadcasts(), sent + (action == "broadcast" ? 1 : 0));
      }
    }
  }

  // Two swap offers for the taker, each co-signed in its review by one kind of double press.
  std::vector<fs::path> offers;
  const fs::path outbox = home_ / "outbox";
  fs::create_directories(outbox);
  for (int i = 0; i < 2; ++i) {
    click("[data-view='dashboard']");
    ASSERT_TRUE(show_transaction_form("Swap"));
    const std::string failure =
        fill_form({{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", std::to_string(i + 1)},
                   {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "2"}, {"swap-counterparty", taker}});
    ASSERT_TRUE(failure.empty()) << failure;
    const Json saved = press_and_sign("swap-offer-save", kKey, "swap-offer-message");
    std::smatch found;
    const std::string text = saved.is_object() ? saved.value("text", "") : "";
    ASSERT_TRUE(std::regex_search(text, found, std::regex("[0-9a-f]{64}\\.json"))) << saved.dump();
    offers.push_back(outbox / found.str());
    fs::rename(home_ / "unbroadcast" / found.str(), offers.back());
  }
  lock();
  load_wallet("Taker.wallet", kKey);
  ASSERT_FALSE(HasFatalFailure());
  for (std::size_t i = 0; i < offers.size(); ++i) {
    const std::string how = i == 0 ? "double-click" : "double Enter";
    SCOPED_TRACE("review Sign " + how);
    choose_file(offers[i]);
    click("[data-view='dashboard']");
    click("[data-view='send']");
    click("[data-import-transaction]");
    ASSERT_TRUE(wait("return activeUnbroadcastTransaction?.file_name === " + Json(offers[i].filename().string()).dump() +
                         " && !document.querySelector('[data-unbroadcast-sign]').disabled;",
                     true))
        << js("return document.querySelector('[data-unbroadcast-list-message]').textContent;");
    const std::size_t sent = broadcasts();
    node_.hold_replies(kBalances);
    press_twice("unbroadcast-sign", how);
    EXPECT_EQ(disabled({"unbroadcast-sign", "unbroadcast-broadcast"}), Json::array({true, true}));
    if (i == 0) screenshots("double_press_busy_review", ".unbroadcast-actions");
    node_.release_replies(kBalances);
    EXPECT_TRUE(wait("return document.querySelector('[data-unbroadcast-list-message]').textContent;", "accepted"))
        << js("return document.querySelector('[data-unbroadcast-review-message]').textContent;");
    EXPECT_EQ(broadcasts(), sent + 1);
  }
}

}  // namespace
}  // namespace qv
