// End to end: the transaction forms in the real window, signing through the real commands,
// saving into the unbroadcast folder and broadcasting to a fake node on 127.0.0.1 that decodes
// every transaction it is sent and checks its hash and signature.
//
// The first test marks the wallet registered and gives the page its balances itself; the
// others (every form, the two-party offers) let the dashboard find both at the node, which
// also answers every lookup a form makes: tokens, NFTs, a token's details, the address
// history the loan forms take their contracts from, and those contracts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <regex>

#include "common/hex.hpp"
#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/form_chain.hpp"
#include "shell/page_window.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"

namespace qv {
namespace {

const std::string kReceiver = std::string(40, 'a') + ".vqzt";

// Fills fields by hook as typing would (an input event each), then clicks a button.
constexpr const char* kFillAndClick = R"JS(
  for (const [name, value] of Object.entries(arguments[0])) {
    const field = document.querySelector(`[data-${name}]`);
    field.value = value;
    field.dispatchEvent(new Event(field.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
  }
  document.querySelector(`[data-${arguments[1]}]`).click();
)JS";

class FormsTest : public PageTest {
 protected:
  // The dashboard asks the node too: it must find the wallet registered, as the forms do.
  void before_start() override {
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
  }
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    create_wallet();
  }

  void create_wallet() {
    click("[data-start-mode='create']");
    submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", kWalletKey}, {"wallet-key-confirm", kWalletKey}});
    ASSERT_TRUE(wallet_open());
  }

  // Opens a form with the wallet registered and holding `balances` (rows as the back end sends),
  // and waits until its asset select has been built from them (the form asks the node for the
  // NFT registry first).
  void open_form(const std::string& type, const Json& balances, const std::string& asset_select) {
    js("registrationRegistered = true; activeWalletBalances = arguments[0]; openTransactionType(arguments[1]);",
       Json::array({balances, type}));
    ASSERT_TRUE(wait("return currentTransactionType;", type));
    ASSERT_TRUE(wait("return [...document.querySelector('[data-" + asset_select +
                         "]').options].some((o) => o.value !== '');",
                     true));
  }

  // Fills the fields, presses the button, answers the key prompt, and answers the form's
  // message once the command has finished.
  std::string act(const std::string& prefix, const Json& fields, const std::string& button) {
    js(kFillAndClick, Json::array({fields, prefix + "-" + button}));
    EXPECT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
    js(R"JS(
      document.querySelector('[data-backup-key-input]').value = arguments[0];
      document.querySelector('[data-backup-key-form]').requestSubmit();
    )JS",
       Json::array({kWalletKey}));
    const std::string line = "document.querySelector('[data-" + prefix + "-message]')";
    EXPECT_TRUE(wait("const l = " + line + "; return l.classList.contains('success') || l.classList.contains('error');",
                     true))
        << js("return " + line + ".textContent;");
    return js("return " + line + ".textContent;").get<std::string>();
  }

  // The unbroadcast files on disk.
  std::vector<std::string> saved_files() const {
    std::vector<std::string> names;
    if (!fs::exists(home_ / "unbroadcast")) return names;
    for (const auto& entry : fs::directory_iterator(home_ / "unbroadcast")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The last transaction the node was sent: decoded, its hash recomputed, its signature checked.
  Json last_verified_broadcast() {
    const auto requests = node_.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->code != 8 || !it->broadcast) continue;
      EXPECT_TRUE(it->broadcast->decoded()) << it->broadcast->decode_error;
      EXPECT_TRUE(it->broadcast->signature_valid);
      EXPECT_EQ(it->broadcast->recomputed_hash.size(), 64u);
      return it->broadcast->unsigned_record;
    }
    ADD_FAILURE() << "the node was sent no transaction";
    return Json();
  }

  static constexpr const char* kWalletKey = "key one";
};

TEST_F(FormsTest, TransferAndBurnAreSavedAndBroadcastThroughThePage) {
  const Json balances = Json::array({{{"asset", "VQZT"}, {"nft_series", 0}, {"balance", "1000000000"}},
                                     {{"asset", "GOLD"}, {"nft_series", 0}, {"balance", "500000000"}}});
  node_.set_reply_text(8, " accepted \n");

  open_form("Transfer", balances, "transfer-asset");
  const std::string saved = act("transfer", {{"transfer-receiver", kReceiver}, {"transfer-amount", "1.5"}}, "save");
  ASSERT_TRUE(saved.starts_with("Transfer saved to unbroadcast transactions: ")) << saved;
  const std::string file_name = saved.substr(saved.rfind(' ') + 1);
  EXPECT_EQ(saved_files(), std::vector<std::string>{file_name});
  EXPECT_EQ(js("return document.querySelector('[data-transfer-receiver]').value;"), "");

  EXPECT_EQ(act("transfer", {{"transfer-asset", "VQZT|0"}, {"transfer-receiver", kReceiver}, {"transfer-amount", "2"}},
                "broadcast"),
            "accepted");
  Json record = last_verified_broadcast();
  EXPECT_EQ(record.dump().find("\"receiver\":\"" + kReceiver + "\"") != std::string::npos, true) << record.dump();
  EXPECT_EQ(record.dump().find("\"txfee\":2000000") != std::string::npos, true) << record.dump();

  // The page refuses before any command: the wallet's own address, and too many decimals.
  const std::size_t sent = node_.requests().size();
  const Json own = js("return activeWalletAddressShort.toUpperCase();");
  js(kFillAndClick, Json::array({Json{{"transfer-asset", "VQZT|0"}, {"transfer-receiver", own}, {"transfer-amount", "1"}},
                                 "transfer-broadcast"}));
  EXPECT_EQ(js("return document.querySelector('[data-transfer-message]').textContent;"),
            "Receiver cannot be the active wallet address.");
  js(kFillAndClick, Json::array({Json{{"transfer-receiver", kReceiver}, {"transfer-amount", "0.000000001"}}, "transfer-save"}));
  EXPECT_EQ(js("return document.querySelector('[data-transfer-message]').textContent;"),
            "Enter a valid amount with up to 8 decimal places.");
  EXPECT_EQ(node_.requests().size(), sent);

  open_form("Burn", balances, "burn-asset");
  const std::string burnt = act("burn", {{"burn-asset", "GOLD|0"}, {"burn-amount", "0.25"}}, "save");
  ASSERT_TRUE(burnt.starts_with("Burn transaction saved: ")) << burnt;
  EXPECT_EQ(saved_files().size(), 2u);
  EXPECT_EQ(act("burn", {{"burn-asset", "GOLD|0"}, {"burn-amount", "0.5"}}, "broadcast"), "accepted");
  record = last_verified_broadcast();
  EXPECT_EQ(record.dump().find("\"value\":50000000") != std::string::npos, true) << record.dump();

  screenshots("burn_form", "#transaction-panel-title");
  open_form("Transfer", balances, "transfer-asset");
  screenshots("transfer_form", "#transaction-panel-title");
  js("openTransactionType('Create Loan'); setSavedLoanOfferPath('/saved/offer.json');");
  screenshots("loan_offer_form", "#transaction-panel-title");
  js("openTransactionType('Data Storage'); document.querySelector('[data-data-storage-mode]').value = 'write_value';"
     "updateDataStorageDerivedFields();");
  screenshots("data_storage_form", "#transaction-panel-title");
  js("openTransactionType('Create NFT');");
  click("[data-nft-instructions-open]");
  screenshots("nft_instructions", "", {".nft-hosting-links a", "[data-nft-instructions-close]"});
  click("[data-nft-instructions-close]");

  // A node's refusal reaches the form as its text.
  open_form("Burn", balances, "burn-asset");
  node_.set_reply_text(8, "error: insufficient balance");
  js("activeWalletBalances = arguments[0]; populateBurnAssets();", Json::array({balances}));
  EXPECT_EQ(act("burn", {{"burn-asset", "GOLD|0"}, {"burn-amount", "0.5"}}, "broadcast"), "error: insufficient balance");
}

// ---- Every form, saved and broadcast, against a node that knows a small chain ---------------

// One case of the table: a form filled and one of its buttons pressed.
struct FormCase {
  std::string type;    // the aside button and panel title
  std::string prefix;  // the form's hook prefix
  std::string action;  // "save" or "broadcast"
  Json fields;         // hook -> value, filled in this order
  // save: the success text up to the saved file's name; broadcast: empty (the node's answer);
  // a refusal: its whole text.
  std::string message;
  int txtype = 0;  // 0: the action is refused, nothing is saved or sent
  // Members the saved file (save) or the record the node decoded (broadcast) must hold; texts
  // are compared without the padding of their fixed-width fields.
  Json record = Json::object();
};

// The first member of `expected` that `record` does not hold as given, or empty.
std::string mismatch(const Json& record, const Json& expected) {
  for (const auto& [key, value] : expected.items()) {
    if (!record.contains(key)) return key + " is missing";
    Json held = record[key];
    if (held.is_string() && value.is_string()) {
      std::string text = held.get<std::string>();
      const auto first = text.find_first_not_of(' ');
      text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
      held = text;
    }
    if (held != value) return key + " is " + record[key].dump() + ", not " + value.dump();
  }
  return {};
}

class EveryFormTest : public FormsTest {
 protected:
  void before_start() override {
    FormsTest::before_start();
    serve_every_form_chain(node_);
  }

  // Opens the form as a user does (the send view, then its type) once the dashboard has found
  // the wallet registered, and waits until its button can be pressed. False, with the failure
  // reported, when that never happens.
  bool open(const FormCase& c) {
    if (!wait("return registrationRegistered === true && activeWalletBalances.length > 0;", true)) {
      ADD_FAILURE() << "the dashboard never found the wallet registered with balances";
      return false;
    }
    click("[data-view='dashboard']");
    if (!show_transaction_form(c.type)) {
      ADD_FAILURE() << c.type << " did not open";
      return false;
    }
    if (!wait("return " + button_enabled(c) + ";", true)) {
      ADD_FAILURE() << c.type << " never let its button be pressed; its message: " << message_text(c);
      return false;
    }
    return true;
  }

  // Fills the case's fields in order (`fill_form`). False, with the failure reported, when a
  // select never offers its choice or never gives it back.
  bool fill_fields(const FormCase& c) {
    const std::string failure = fill_form(c.fields);
    if (!failure.empty()) ADD_FAILURE() << failure << "; the form's message: " << message_text(c);
    return failure.empty();
  }

  static std::string button_enabled(const FormCase& c) {
    return "!document.querySelector('[data-" + c.prefix + "-" + c.action + "]').disabled";
  }
  std::string message_text(const FormCase& c) {
    return js("return document.querySelector(arguments[0]).textContent;", Json::array({"[data-" + c.prefix + "-message]"}))
        .get<std::string>();
  }

  // The wallet's history has been synced into its local store, both loans included.
  bool loans_synced() {
    return both_loans_synced([this] { return invoke("read_local_transaction_index"); });
  }

  void run(const FormCase& c) {
    if (!open(c) || !fill_fields(c)) return;
    // A choice may start a lookup again (the issue form's eligibility) that holds the buttons.
    ASSERT_TRUE(wait("return " + button_enabled(c) + ";", true)) << message_text(c);
    const std::size_t sent = broadcasts().size();
    const std::size_t files = saved_files().size();
    const Json result = press_and_sign(c.prefix + "-" + c.action, kWalletKey, c.prefix + "-message");
    ASSERT_TRUE(result.is_object()) << "no result; the line shows " << message_text(c);
    const std::string text = result["text"].get<std::string>();
    if (c.txtype == 0) {
      EXPECT_EQ(result["style"], "error");
      EXPECT_EQ(text, c.message);
      EXPECT_EQ(broadcasts().size(), sent);
      EXPECT_EQ(saved_files().size(), files);
      return;
    }
    ASSERT_EQ(result["style"], "success") << text;
    if (c.action == "broadcast") {
      EXPECT_EQ(text, "accepted");
      const auto now = broadcasts();
      ASSERT_EQ(now.size(), sent + 1);
      const testing::BroadcastCheck& check = *now.back().broadcast;
      ASSERT_TRUE(check.decoded()) << check.decode_error;
      EXPECT_TRUE(check.signature_valid) << check.transaction.dump();
      EXPECT_EQ(check.unsigned_record["txtype"], c.txtype);
      EXPECT_EQ(mismatch(check.unsigned_record, c.record), "") << check.unsigned_record.dump();
      // An accepted vanity address is the wallet file's from then on.
      if (c.prefix == "vanity") {
        EXPECT_EQ(wallet_file()["vanity_address"], c.record["vanity_address"]);
      }
      return;
    }
    EXPECT_EQ(broadcasts().size(), sent);
    ASSERT_TRUE(text.starts_with(c.message)) << text;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, std::regex("[0-9a-f]{64}\\.json"))) << text;
    const std::string file = found.str();
    const Json saved = Json::parse(read_text(home_ / "unbroadcast" / file), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << file << " is not in the folder as a document";
    EXPECT_EQ(saved["hash"].get<std::string>() + ".json", file);
    EXPECT_EQ(saved["txtype"], c.txtype);
    EXPECT_EQ(mismatch(saved, c.record), "") << saved.dump();
    // The list behind the form holds the new file.
    EXPECT_TRUE(wait("return !!document.querySelector(\"[data-unbroadcast-file='" + file + "']\");", true)) << file;
  }

  // The wallet file the form signed with (the only one under the wallet root).
  Json wallet_file() const {
    for (const auto& entry : fs::recursive_directory_iterator(home_ / "gui-wallets")) {
      if (entry.path().filename() == "Main.wallet") return Json::parse(read_text(entry.path()), nullptr, false);
    }
    return nullptr;
  }

  std::vector<testing::RecordedRequest> broadcasts() const {
    std::vector<testing::RecordedRequest> found;
    for (auto& request : node_.requests()) {
      if (request.code == kRequestBroadcastTransaction) found.push_back(request);
    }
    return found;
  }
};

const std::string kStorageKey = std::string(32, 'c') + std::string(32, '7');
const std::string kCid0 = "QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG";
const std::string kCid1 = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";

TEST_F(EveryFormTest, EachOfTheTwelveFormsSavesAndBroadcastsWhatItWasGiven) {
  const std::string borrowed = hex_encode(kBorrowedContract);
  const std::string lent = hex_encode(kLentContract);
  const FormCase cases[] = {
      {"Transfer", "transfer", "save", {{"transfer-receiver", kReceiver}, {"transfer-asset", "VQZT|0"}, {"transfer-amount", "1.5"}},
       "Transfer saved to unbroadcast transactions: ", 2, {{"receiver", kReceiver}, {"value", 150000000}, {"txfee", 1500000}}},
      {"Transfer", "transfer", "broadcast", {{"transfer-receiver", kReceiver}, {"transfer-asset", "gold|0"}, {"transfer-amount", "2"}},
       "", 2, {{"receiver", kReceiver}, {"coin", "gold"}, {"value", 200000000}, {"txfee", 100000000}}},
      {"Create Token", "create-token", "save",
       {{"create-token-ticker", "Silver Bar"}, {"create-token-number", "1000"}, {"create-token-allow-more", true}},
       "Token transaction saved: ", 3, {{"number", 100000000000}, {"txfee", 50000000000}}},
      {"Create Token", "create-token", "broadcast", {{"create-token-ticker", "COPPER"}, {"create-token-number", "5.5"}},
       "", 3, {{"number", 550000000}, {"txfee", 50000000000}}},
      {"Issue More Tokens", "issue-token", "save", {{"issue-token-ticker", "gold"}, {"issue-token-number", "10"}},
       "Issue-token transaction saved: ", 11, {{"number", 1000000000}, {"txfee", 10000000000}}},
      {"Issue More Tokens", "issue-token", "broadcast", {{"issue-token-ticker", "gold"}, {"issue-token-number", "2.5"}},
       "", 11, {{"number", 250000000}, {"txfee", 10000000000}}},
      {"Create NFT", "create-nft", "save",
       {{"create-nft-series", "0"}, {"create-nft-name", "Sunset"}, {"create-nft-ownership", "1"}, {"create-nft-ipfs", kCid0},
        {"create-nft-description", "An evening"}},
       "NFT transaction saved: ", 4, {{"series", 0}, {"ownership_type", 1}, {"count", 1}, {"txfee", 50000000}}},
      {"Create NFT", "create-nft", "broadcast",
       {{"create-nft-series", "1"}, {"create-nft-name", "Birds"}, {"create-nft-ipfs", kCid1}, {"create-nft-count", "3"}},
       "", 4, {{"series", 1}, {"ownership_type", 0}, {"count", 3}, {"txfee", 50000000}}},
      {"Swap", "swap-offer", "save",
       {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "5"}, {"swap-request-asset", "nft|art|0"},
        {"swap-counterparty", kReceiver}, {"swap-expiration", "24"}},
       "Swap offer signed and saved as ", 6,
       {{"value1", 500000000}, {"tip1", 5000000}, {"value2", 100000000}, {"tip2", 0}, {"sender2", kReceiver}}},
      {"Create Loan", "loan-offer", "save",
       {{"loan-asset", "VQZT"}, {"loan-amount", "100"}, {"loan-borrower", kReceiver}, {"loan-collateral", "nft|art"},
        {"loan-payment-period", "w"}, {"loan-payment-number", "4"}, {"loan-payment-amount", "25"}, {"loan-grace-period", "1"},
        {"loan-max-late-value", "10"}},
       "Loan offer signed and saved as ", 7,
       {{"loan_amount", 10000000000}, {"collateral", "art"}, {"collateral_amount", 100000000}, {"borrower", kReceiver},
        {"payment_period", "w"}, {"payment_number", 4}, {"payment_amount", 2500000000}, {"grace_period", 1},
        {"max_late_value", 1000000000}, {"txfee", 300000000}}},
      {"Loan Payment", "loan-payment", "save", {{"loan-payment-contract", borrowed}},
       "Loan payment saved: ", 8, {{"contract_hash", borrowed}, {"payback_amount", 100000000}, {"tip", 1000000}}},
      {"Loan Payment", "loan-payment", "broadcast", {{"loan-payment-contract", borrowed}, {"loan-payment-value", "0.5"}},
       "", 8, {{"contract_hash", borrowed}, {"payback_amount", 50000000}, {"tip", 500000}, {"txfee", 1000000}}},
      {"Collateral Claim", "collateral-claim", "save", {{"collateral-claim-contract", lent}},
       "Collateral claim saved: ", 9, {{"contract_hash", lent}, {"txfee", 300000000}}},
      {"Collateral Claim", "collateral-claim", "broadcast", {{"collateral-claim-contract", lent}},
       "", 9, {{"contract_hash", lent}, {"txfee", 300000000}}},
      {"Marketing", "marketing", "save",
       {{"marketing-campaign", "007"}, {"marketing-ad-type", "social"}, {"marketing-keyword", "wallet"},
        {"marketing-displayed", "https://example.org/ad"}, {"marketing-impression", "12"}, {"marketing-click", "3"},
        {"marketing-impression-value", "1.25"}, {"marketing-click-value", "655.35"}},
       "Marketing transaction saved: ", 5,
       {{"ad_type", "social"}, {"impression", 12}, {"click", 3}, {"impression_value", 125}, {"click_value", 65535}}},
      {"Marketing", "marketing", "broadcast",
       {{"marketing-campaign", "42"}, {"marketing-ad-type", "text"}, {"marketing-keyword", "coins"},
        {"marketing-displayed", "front page"}, {"marketing-impression", "255"}, {"marketing-click", "0"},
        {"marketing-impression-value", "0"}, {"marketing-click-value", "0.5"}},
       "", 5, {{"campaign", 42}, {"ad_type", "text"}, {"impression", 255}, {"click_value", 50}, {"txfee", 100000000}}},
      // Refusals of the commands reach the form as they are sent, outside input quoted in them
      // whatever its characters.
      {"Transfer", "transfer", "broadcast",
       {{"transfer-receiver", "zoë.vqzt"}, {"transfer-asset", "VQZT|0"}, {"transfer-amount", "1"}},
       "Receiver must be a valid short or vanity address.", 0},
      {"Create NFT", "create-nft", "save", {{"create-nft-name", "Sunset"}, {"create-nft-ipfs", "Qm-not-a-content-id"}},
       "Enter a valid IPFS CID.", 0},
      {"Data Storage", "data-storage", "save", {{"data-storage-mode", "create_key"}},
       "Data storage transaction saved: ", 100, {{"txfee", 50000000000}}},
      {"Data Storage", "data-storage", "broadcast",
       {{"data-storage-mode", "write_value"}, {"data-storage-key-select", "__new__"}, {"data-storage-key", kStorageKey},
        {"data-storage-field-key", "motto"}, {"data-storage-value", "  Keep it simple  "}},
       "", 107,
       {{"storagekey", kStorageKey}, {"key", "motto"}, {"value", "Keep it simple"}, {"previous", std::string(64, '0')},
        {"txfee", 100000000}}},
      {"Data Storage", "data-storage", "broadcast",
       {{"data-storage-mode", "write_value"}, {"data-storage-key-select", "__new__"}, {"data-storage-key", kStorageKey},
        {"data-storage-field-key", "supply"}, {"data-storage-value", "340282366920938463463374607431768211455"}},
       "", 106,
       {{"storagekey", kStorageKey}, {"key", "supply"}, {"value", "340282366920938463463374607431768211455"},
        {"txfee", 100000000}}},
      {"Vanity Address", "vanity", "save", {{"vanity-name", "Alice"}},
       "Vanity address transaction saved: ", 12, {{"txfee", 500000000}}},
      {"Vanity Address", "vanity", "broadcast", {{"vanity-name", "bobby"}},
       "", 12, {{"vanity_address", "bobby.vqzt"}, {"txfee", 500000000}}},
      // Last: a burn empties the cached balances, which the next forms need, until the dashboard
      // fetches them again.
      {"Burn", "burn", "save", {{"burn-asset", "gold|0"}, {"burn-amount", "0.25"}},
       "Burn transaction saved: ", 10, {{"coin", "gold"}, {"value", 25000000}, {"txfee", 10000}}},
      {"Burn", "burn", "broadcast", {{"burn-asset", "gold|0"}, {"burn-amount", "0.5"}},
       "", 10, {{"coin", "gold"}, {"value", 50000000}, {"txfee", 10000}}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.type + " " + c.action + " " + c.fields.dump());
    // The loan forms take their contracts from the synced history.
    if (c.type == "Loan Payment" && c.action == "save") {
      ASSERT_TRUE(loans_synced());
    }
    run(c);
    if (js("return document.body.classList.contains('wallet-open');") != true) FAIL() << "the window closed the wallet";
  }
}

// ---- Two-party offers: made by one wallet, imported and co-signed by the other ------------

class OffersTest : public EveryFormTest {
 protected:
  void before_start() override {
    EveryFormTest::before_start();
    stub_file_dialogs();
  }

  // Imports `file` through the page's "Import Transaction" and answers the review shown.
  Json import(const fs::path& file) {
    choose_file(file);
    click("[data-view='dashboard']");
    click("[data-view='send']");
    click("[data-import-transaction]");
    EXPECT_TRUE(wait("return !document.querySelector('[data-review-panel]').classList.contains('hidden');", true))
        << js("return document.querySelector('[data-unbroadcast-list-message]').textContent;");
    return review();
  }

  // Opens the review of a file of the list as a user does.
  Json open_review(const std::string& file) {
    click("[data-view='dashboard']");
    click("[data-view='send']");
    EXPECT_TRUE(wait("return !!document.querySelector(\"[data-unbroadcast-file='" + file + "']\");", true)) << file;
    click("[data-unbroadcast-file='" + file + "']");
    EXPECT_TRUE(wait("return !document.querySelector('[data-review-panel]').classList.contains('hidden');", true));
    return review();
  }

  // What the review shows: its grid's text and its two buttons.
  Json review() {
    return js(R"JS(
      const sign = document.querySelector('[data-unbroadcast-sign]');
      return { sign: sign.textContent, sign_shown: !sign.classList.contains('hidden') && !sign.hidden,
               signable: !sign.disabled, broadcastable: !document.querySelector('[data-unbroadcast-broadcast]').disabled,
               text: document.querySelector('[data-unbroadcast-review-grid]').textContent };
    )JS");
  }

  static bool shows(const Json& review, const std::string& text) {
    return review["text"].get<std::string>().find(text) != std::string::npos;
  }

};

TEST_F(OffersTest, ASwapAndALoanOfferedByOneWalletAreCoSignedByTheOtherAndBroadcast) {
  // "Main" is the counterparty and borrower; "Maker" makes both offers.
  const std::string counterparty = invoke("active_wallet")["short_address"].get<std::string>();
  lock();
  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Maker"}, {"wallet-key", kWalletKey}, {"wallet-key-confirm", kWalletKey}});
  ASSERT_TRUE(wallet_open());
  const std::string maker = invoke("active_wallet")["short_address"].get<std::string>();
  run({"Swap", "swap-offer", "save",
       {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "5"}, {"swap-request-asset", "coin|VQZT|0"},
        {"swap-request-amount", "2"}, {"swap-counterparty", counterparty}},
       "Swap offer signed and saved as ", 6, {{"sender1", maker}, {"sender2", counterparty}, {"signature2", ""}}});
  run({"Create Loan", "loan-offer", "save",
       {{"loan-asset", "VQZT"}, {"loan-amount", "10"}, {"loan-borrower", counterparty}, {"loan-collateral", "token|gold"},
        {"loan-collateral-amount", "1"}, {"loan-payment-number", "2"}, {"loan-payment-amount", "5"},
        {"loan-max-late-value", "0"}},
       "Loan offer signed and saved as ", 7, {{"lender", maker}, {"borrower", counterparty}, {"signature2", ""}}});
  ASSERT_FALSE(HasFailure());

  // The maker sees its own signature and waits for the other; it can neither sign nor send.
  // Then the files go to the other wallet's machine: out of this folder.
  const fs::path outbox = home_ / "outbox";
  fs::create_directories(outbox);
  std::map<int, fs::path> offers;
  for (const auto& entry : fs::directory_iterator(home_ / "unbroadcast")) {
    const int txtype = Json::parse(read_text(entry.path()))["txtype"].get<int>();
    const Json own = open_review(entry.path().filename());
    EXPECT_TRUE(shows(own, txtype == 6 ? "Offer Creator (Sender 1)" : "Offer Creator (Lender)")) << own.dump();
    EXPECT_TRUE(shows(own, "Your signature is present")) << own.dump();
    EXPECT_TRUE(shows(own, txtype == 6 ? "Awaiting sender2 signature" : "Awaiting borrower signature")) << own.dump();
    EXPECT_EQ(own["sign_shown"], false);
    EXPECT_EQ(own["broadcastable"], false);
    offers[txtype] = outbox / entry.path().filename();
    fs::rename(entry.path(), offers[txtype]);
  }
  ASSERT_EQ(offers.size(), 2u);

  lock();
  load_wallet("Main.wallet", kWalletKey);
  ASSERT_EQ(invoke("active_wallet")["short_address"], counterparty);

  struct Offer {
    int txtype;
    std::string name, role;
  };
  for (const Offer& offer : {Offer{6, "swap", "Counterparty (Sender 2)"}, Offer{7, "loan", "Borrower"}}) {
    SCOPED_TRACE(offer.name);
    const Json imported = import(offers[offer.txtype]);
    EXPECT_TRUE(shows(imported, offer.role)) << imported.dump();
    EXPECT_TRUE(shows(imported, "Awaiting your signature")) << imported.dump();
    EXPECT_EQ(imported["sign"], "Sign and Broadcast");
    ASSERT_EQ(imported["signable"], true) << imported.dump();

    const std::size_t sent = broadcasts().size();
    const Json result = press_and_sign("unbroadcast-sign", kWalletKey,
                                       std::vector<std::string>{"unbroadcast-review-message", "unbroadcast-list-message"});
    ASSERT_TRUE(result.is_object()) << js("return document.querySelector('[data-unbroadcast-review-message]').textContent;");
    EXPECT_EQ(result["line"], "unbroadcast-list-message") << result.dump();
    EXPECT_EQ(result["text"], "accepted") << result.dump();
    const auto now = broadcasts();
    ASSERT_EQ(now.size(), sent + 1);
    const testing::BroadcastCheck& check = *now.back().broadcast;
    ASSERT_TRUE(check.decoded()) << check.decode_error;
    EXPECT_EQ(check.unsigned_record["txtype"], offer.txtype);
    EXPECT_TRUE(check.signature_valid) << "the maker's signature";
    EXPECT_TRUE(check.second_signature_valid) << "the co-signature";
    // Broadcast, the file has gone from the folder.
    EXPECT_FALSE(fs::exists(home_ / "unbroadcast" / offers[offer.txtype].filename()));
  }
}

}  // namespace
}  // namespace qv
