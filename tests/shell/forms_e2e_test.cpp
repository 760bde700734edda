// End to end: the transaction forms in the real window, signing through the real commands,
// saving into the unbroadcast folder and broadcasting to a fake node on 127.0.0.1 that decodes
// every transaction it is sent and checks its hash and signature.
//
// The registration check and the balance refresh of the dashboard are not what is tested
// here: each test marks the wallet registered and gives the page its balances itself, as the
// dashboard does after its lookups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "config/request_codes.hpp"
#include "shell/page_window.hpp"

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

}  // namespace
}  // namespace qv
