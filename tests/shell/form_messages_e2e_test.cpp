// End to end: what follows a press is where the user looks. Each transaction form's answer (a
// refusal, a saved transaction) is brought into the visible part of the form's scroll region
// and of the window, at the window's own start size and at the widths the layouts are made
// for; what is scrolled into view at its start stands below the sticky top bar; the top bar's
// payment-URI field shows its whole placeholder at 980 px.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "shell/form_chain.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

constexpr const char* kWalletKey = "key one";
const std::string kReceiver = std::string(40, 'a') + ".vqzt";

class FormMessagesTest : public PageTest {
 protected:
  void before_start() override { serve_every_form_chain(node_); }
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    create_wallet("Main", kWalletKey);
  }

  // Opens the form of `type` as a user does, once the dashboard has the wallet's balances
  // (a burn empties them until it fetches them again), and waits until its Save can be pressed.
  bool open(const std::string& type, const std::string& prefix) {
    if (!wait("return registrationRegistered === true && activeWalletBalances.length > 0;", true)) {
      ADD_FAILURE() << "the dashboard never found the wallet registered with balances";
      return false;
    }
    click("[data-view='dashboard']");
    if (!show_transaction_form(type) || !wait("return !document.querySelector('[data-" + prefix + "-save]').disabled;", true)) {
      ADD_FAILURE() << type << " never let its Save be pressed";
      return false;
    }
    return true;
  }

  // Fills `fields`, scrolls as a user who reaches Save does (the button at the lower edge of
  // what shows, so that the line below it is out of sight), presses it and answers the key
  // prompt. Answers the first result of the form's message line, or null.
  Json press_save(const std::string& prefix, const Json& fields) {
    const std::string failure = fill_form(fields);
    if (!failure.empty()) {
      ADD_FAILURE() << failure;
      return Json();
    }
    const std::string save = prefix + "-save";
    if (!wait("return !document.querySelector('[data-" + save + "]').disabled;", true)) return Json();
    js("document.querySelector(arguments[0]).scrollIntoView({ block: 'end' });", Json::array({"[data-" + save + "]"}));
    return press_and_sign(save, kWalletKey, prefix + "-message");
  }
};

// A form, a press of Save that it refuses and one that it saves.
struct FormCase {
  std::string type;
  std::string prefix;
  Json refused;  // fields filled on the opened form before the refused press
  Json saved;    // then the fields of a press that saves
};

TEST_F(FormMessagesTest, EveryFormsRefusalAndSuccessAreInSightAtEveryWidth) {
  const std::string borrowed = hex_encode(kBorrowedContract);
  const std::string lent = hex_encode(kLentContract);
  const FormCase cases[] = {
      {"Transfer", "transfer", Json::object(), {{"transfer-receiver", kReceiver}, {"transfer-asset", "VQZT|0"}, {"transfer-amount", "1.5"}}},
      {"Create Token", "create-token", Json::object(), {{"create-token-ticker", "Silver Bar"}, {"create-token-number", "1000"}}},
      {"Issue More Tokens", "issue-token", Json::object(), {{"issue-token-ticker", "gold"}, {"issue-token-number", "10"}}},
      {"Create NFT", "create-nft", Json::object(),
       {{"create-nft-series", "0"}, {"create-nft-name", "Sunset"}, {"create-nft-ownership", "1"},
        {"create-nft-ipfs", "QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG"}, {"create-nft-description", "An evening"}}},
      {"Swap", "swap-offer", Json::object(),
       {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "5"}, {"swap-request-asset", "nft|art|0"},
        {"swap-counterparty", kReceiver}, {"swap-expiration", "24"}}},
      {"Create Loan", "loan-offer", Json::object(),
       {{"loan-asset", "VQZT"}, {"loan-amount", "100"}, {"loan-borrower", kReceiver}, {"loan-collateral", "nft|art"},
        {"loan-payment-period", "w"}, {"loan-payment-number", "4"}, {"loan-payment-amount", "25"}, {"loan-grace-period", "1"},
        {"loan-max-late-value", "10"}}},
      {"Loan Payment", "loan-payment", {{"loan-payment-contract", borrowed}, {"loan-payment-value", "0.123456789"}},
       {{"loan-payment-contract", borrowed}, {"loan-payment-value", "0.5"}}},
      {"Collateral Claim", "collateral-claim", {{"collateral-claim-contract", ""}}, {{"collateral-claim-contract", lent}}},
      {"Marketing", "marketing", Json::object(),
       {{"marketing-campaign", "007"}, {"marketing-ad-type", "social"}, {"marketing-keyword", "wallet"},
        {"marketing-displayed", "https://example.org/ad"}, {"marketing-impression", "12"}, {"marketing-click", "3"},
        {"marketing-impression-value", "1.25"}, {"marketing-click-value", "655.35"}}},
      {"Data Storage", "data-storage", {{"data-storage-mode", "write_value"}}, {{"data-storage-mode", "create_key"}}},
      {"Vanity Address", "vanity", Json::object(), {{"vanity-name", "Alice"}}},
      // Last: a burn empties the cached balances until the dashboard fetches them again.
      {"Burn", "burn", Json::object(), {{"burn-asset", "gold|0"}, {"burn-amount", "0.25"}}},
  };
  // The loan forms take their contracts from the synced history.
  ASSERT_TRUE(both_loans_synced([this] { return invoke("read_local_transaction_index"); }));
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1180, 760}, Size{1280, 800}, Size{640, 900}}) {
    const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
    ASSERT_TRUE(resize_window(size.width, size.height)) << at;
    for (const FormCase& c : cases) {
      SCOPED_TRACE(c.type + " at " + at);
      if (!open(c.type, c.prefix)) continue;
      const std::string line = "[data-" + c.prefix + "-message]";
      const Json refusal = press_save(c.prefix, c.refused);
      ASSERT_TRUE(refusal.is_object()) << "no answer to the refused press";
      EXPECT_EQ(refusal["style"], "error") << refusal.dump();
      EXPECT_EQ(sight(line), Json({{"inside", true}})) << "refusal " << refusal.dump();
      const Json success = press_save(c.prefix, c.saved);
      ASSERT_TRUE(success.is_object()) << "no answer to the saving press";
      EXPECT_EQ(success["style"], "success") << success.dump();
      EXPECT_EQ(sight(line), Json({{"inside", true}})) << "success " << success.dump();
      if (c.prefix == "create-nft") save_picture("form_answer_" + at);
    }
  }
}

// The sticky top bar covers the window's top: what is scrolled into view at its start (as a
// driver's click or a keyboard's focus may do) must land below it, whatever its height at the
// width (it wraps to more rows as the window narrows).
TEST_F(FormMessagesTest, WhatIsScrolledIntoViewAtItsStartStandsBelowTheTopBar) {
  click("[data-view='send']");
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{640, 760}, Size{640, 900}, Size{700, 760}, Size{980, 720}, Size{1180, 760}}) {
    const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
    ASSERT_TRUE(resize_window(size.width, size.height)) << at;
    const Json types = js("return [...document.querySelectorAll('[data-transaction-type]')].map((b) => b.dataset.transactionType);");
    ASSERT_EQ(types.size(), 12u);
    for (const auto& type : types) {
      const std::string button = "[data-transaction-type='" + type.get<std::string>() + "']";
      js("window.scrollTo(0, document.documentElement.scrollHeight);"
         "document.querySelector(arguments[0]).scrollIntoView({ block: 'start' });",
         Json::array({button}));
      EXPECT_EQ(sight(button), Json({{"inside", true}})) << button << " at " << at;
    }
  }
}

// At 980 px the payment-URI field shows its whole placeholder. The marketing table is wider
// than its region; where the view has a fixed height (1180 px) it is longer too, and both scroll
// bars show with the corner between them (pictures at both widths to judge their colours).
TEST_F(FormMessagesTest, ThePaymentUriPlaceholderFitsAndTheMarketingTableScrolls) {
  ASSERT_TRUE(resize_window(980, 720));
  const Json fit = js(R"JS(
    const input = document.querySelector('[data-topbar-payment-uri]');
    const style = getComputedStyle(input);
    const measure = document.createElement('canvas').getContext('2d');
    measure.font = style.font;
    return { room: input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
             text: Math.ceil(measure.measureText(input.placeholder).width) };
  )JS");
  EXPECT_LE(fit["text"].get<int>(), fit["room"].get<int>()) << fit.dump();
  click("[data-view='receive']");
  save_picture("receive_980");

  click("[data-view='marketing']");
  js(R"JS(
    const rows = Array.from({ length: 30 }, (_, i) => ({ time: 1767225600 + i * 60, campaign: 7, ad_type: 'social',
      keyword: 'wallet', displayed: 'https://example.org/ad', impression: 10 + i, click: i, impression_value: 125,
      click_value: 50, status: i % 3 ? 'confirmed' : 'pending' }));
    renderMarketingCampaignRows(rows);
    setMarketingCampaignState('');
  )JS");
  const std::string bars = R"JS(
    const wrap = document.querySelector('.marketing-table-wrap');
    wrap.scrollIntoView({ block: 'end' });
    return [wrap.scrollWidth > wrap.clientWidth, wrap.scrollHeight > wrap.clientHeight];
  )JS";
  EXPECT_EQ(js(bars)[0], true);
  save_picture("marketing_980");
  ASSERT_TRUE(resize_window(1180, 760));
  EXPECT_EQ(js(bars), Json::array({true, true})) << "the picture would not show the corner between the bars";
  save_picture("marketing_1180");
}

}  // namespace
}  // namespace qv
