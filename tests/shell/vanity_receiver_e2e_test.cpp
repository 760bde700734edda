// End to end: a transfer to a vanity address in the real window against the fake node. The
// form asks the node who owns the name, shows that short address before anything is signed,
// and the transaction the node is sent names it, whatever the node answers for the name later.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "config/request_codes.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

const std::string kOwner = "3f2a" + std::string(34, '0') + "c9.vqzt";
const std::string kLaterOwner = std::string(40, 'e') + ".vqzt";
constexpr const char* kWalletKey = "key one";

class VanityReceiverTest : public PageTest {
 protected:
  void before_start() override {
    // The dashboard and the forms find the wallet registered.
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestVanityOwner), kOwner);
    node_.set_reply_text(8, "accepted");
  }

  std::size_t requests_of(std::uint8_t code) {
    std::size_t count = 0;
    for (const auto& request : node_.requests()) count += request.code == code ? 1 : 0;
    return count;
  }

  Json summary() { return js("return document.querySelector('[data-transfer-receiver-address]').textContent;"); }
};

TEST_F(VanityReceiverTest, TheShortAddressShownBeforeSigningIsTheReceiverTheNodeIsSent) {
  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", kWalletKey}, {"wallet-key-confirm", kWalletKey}});
  ASSERT_TRUE(wallet_open());
  js("registrationRegistered = true; activeWalletBalances = arguments[0]; openTransactionType('Transfer');",
     Json::array({Json::array({{{"asset", "VQZT"}, {"nft_series", 0}, {"balance", "1000000000"}}})}));
  ASSERT_TRUE(wait("return [...document.querySelector('[data-transfer-asset]').options].some((o) => o.value === 'VQZT|0');", true));

  fill({{"transfer-receiver", "Alice.vqzt"}, {"transfer-amount", "2"}});
  const std::string shown = "alice.vqzt \u2192 " + kOwner;
  ASSERT_TRUE(wait("return document.querySelector('[data-transfer-receiver-address]').textContent;", shown)) << summary().dump();
  EXPECT_EQ(js("return document.querySelector('[data-transfer-broadcast]').disabled;"), false);
  EXPECT_EQ(requests_of(static_cast<std::uint8_t>(kRequestVanityOwner)), 1u);
  screenshots("transfer_vanity_receiver", "[data-transfer-form]", {"[data-transfer-receiver-address]"});

  // From now on the node names someone else for the name; the form sends what it showed.
  node_.set_reply_text(static_cast<std::uint8_t>(kRequestVanityOwner), kLaterOwner);
  click("[data-transfer-broadcast]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  EXPECT_EQ(summary(), shown) << "the address stands while the key is asked";
  js(R"JS(
    document.querySelector('[data-backup-key-input]').value = arguments[0];
    document.querySelector('[data-backup-key-form]').requestSubmit();
  )JS",
     Json::array({kWalletKey}));
  ASSERT_TRUE(wait("const l = document.querySelector('[data-transfer-message]'); "
                   "return l.classList.contains('success') || l.classList.contains('error');",
                   true));
  EXPECT_EQ(js("return document.querySelector('[data-transfer-message]').textContent;"), "accepted");

  Json record;
  for (const auto& request : node_.requests()) {
    if (request.code != 8 || !request.broadcast) continue;
    EXPECT_TRUE(request.broadcast->decoded()) << request.broadcast->decode_error;
    EXPECT_TRUE(request.broadcast->signature_valid);
    record = request.broadcast->unsigned_record;
  }
  ASSERT_TRUE(record.is_object()) << "the node was sent no transaction";
  EXPECT_EQ(record["receiver"], kOwner) << record.dump();
  EXPECT_EQ(record["value"], 200000000) << record.dump();
  EXPECT_EQ(requests_of(static_cast<std::uint8_t>(kRequestVanityOwner)), 1u) << "no second lookup on the way";

  // The swap's counterparty and the loan's borrower are resolved and shown the same way.
  for (const auto& [type, form, field] : {std::tuple{"Swap", "swap-offer-form", "swap-counterparty"},
                                          std::tuple{"Create Loan", "loan-offer-form", "loan-borrower"}}) {
    SCOPED_TRACE(type);
    js("openTransactionType(arguments[0]);", Json::array({type}));
    fill({{field, "alice.vqzt"}});
    const std::string summary = "document.querySelector('[data-" + std::string(field) + "-address]')";
    ASSERT_TRUE(wait("return " + summary + ".textContent;", "alice.vqzt \u2192 " + kLaterOwner))
        << js("return " + summary + ".textContent;").dump();
    screenshots(std::string(field) + "_vanity", "[data-" + std::string(form) + "] .review-grid",
                {"[data-" + std::string(field) + "-address]"});
  }
}

}  // namespace
}  // namespace qv
