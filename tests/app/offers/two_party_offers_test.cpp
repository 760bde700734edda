// Swap and loan offers end to end between two wallets: the maker saves the half-signed
// offer, the counterparty imports it, co-signs and broadcasts it, and the fake node checks
// both signatures (code 25) and verifies what it was sent (code 8).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/composition/composition_fixture.hpp"
#include "config/settings_location.hpp"
#include "support/file_text.hpp"
#include "wallet_app/commands_transactions/offers/offer_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::kFixedTime;

class TwoPartyOffers : public testing::CompositionTest {
 protected:
  void SetUp() override {
    CompositionTest::SetUp();
    counterparty = testing::second_node_test_wallet();
    ASSERT_TRUE(counterparty_state.set_active(counterparty));
    // The maker has never talked to this node: it knows the maker's key from registration.
    node.register_public_key(wallet.wallet.public_key);
  }

  // The offer file as the maker hands it over: copied out of the maker's folder into the
  // counterparty's downloads, and the counterparty's wallet working with a folder of its own.
  fs::path hand_over(const std::string& file_path) {
    const fs::path downloads = folder / "downloads";
    fs::create_directories(downloads);
    const fs::path copy = downloads / "offer.json";
    fs::copy_file(file_path, copy);
    set_settings_path(folder.write("counterparty.ini",
                                   gui_settings_template((folder / "counterparty").string(), "203.0.113.7", "pw") +
                                       "\n[GUI]\nREQUIRE_KEY_BEFORE_SIGNING = false\n"));
    return copy;
  }

  // Import, co-sign and broadcast by the counterparty; the node's view of the broadcast.
  testing::RecordedRequest import_sign_and_broadcast(const fs::path& offer) {
    auto imported = wait_for_task(import_transaction_file(counterparty_state, node.address(), offer));
    EXPECT_TRUE(imported) << imported.error();
    if (!imported) return {};
    EXPECT_EQ(imported->status, "needs_active_signature");
    EXPECT_TRUE(imported->can_sign);
    EXPECT_FALSE(fs::exists(offer));

    auto signed_review = wait_for_task(
        sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), imported->file_name,
                                     imported->txid.value_or("")));
    EXPECT_TRUE(signed_review) << signed_review.error();
    if (!signed_review) return {};
    EXPECT_EQ(signed_review->status, "ready");
    EXPECT_TRUE(signed_review->can_broadcast);

    node.set_reply_text(8, "accepted\n");
    auto sent =
        wait_for_task(broadcast_unbroadcast_transaction(counterparty_state, node.address(), imported->file_name,
                                                        signed_review->txid.value_or("")));
    EXPECT_TRUE(sent) << sent.error();
    if (!sent) return {};
    EXPECT_EQ(sent->response, "accepted");
    EXPECT_EQ(sent->txid, imported->txid);
    EXPECT_FALSE(fs::exists(unbroadcast_dir().value() / imported->file_name));

    // Import: signature1; co-sign: signature1; broadcast: both, then the transaction.
    const auto requests = node.requests();
    std::vector<int> codes;
    for (const auto& request : requests) codes.push_back(request.code);
    EXPECT_EQ(codes, (std::vector<int>{25, 25, 25, 25, 8}));
    for (const auto& request : requests) {
      EXPECT_EQ(request.wallet_public_key, counterparty.wallet.public_key);
    }
    return requests.back();
  }

  ActiveWallet counterparty;
  WalletState counterparty_state;
};

TEST_F(TwoPartyOffers, ASwapOfferIsImportedCoSignedAndBroadcastByTheCounterparty) {
  auto offer = wait_for_task(save_swap_offer(state, std::nullopt, "", "vqzt", 0, "+500", "ABC", 0, "7",
                                             "  " + counterparty.wallet.short_address + " ", "0", "3", 720));
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(offer->review.status, "needs_other_signature");
  EXPECT_EQ(offer->review.status_message, "Your sender1 signature is present. Awaiting sender2 signature from " +
                                              counterparty.wallet.short_address + ".");
  EXPECT_TRUE(node.requests().empty());  // a short address asks no node
  const Json saved = Json::parse(testing::read_file_text(offer->file_path));
  EXPECT_EQ(saved["ticker1"], "VQZT           ");
  EXPECT_EQ(saved["ticker2"], "abc            ");
  EXPECT_EQ(saved["value1"], 500);
  EXPECT_EQ(saved["offer_expiration"], kFixedTime + 2592000);
  EXPECT_EQ(saved["signature2"], "");

  const testing::RecordedRequest broadcast = import_sign_and_broadcast(hand_over(offer->file_path));
  ASSERT_TRUE(broadcast.broadcast.has_value());
  const testing::BroadcastCheck& check = *broadcast.broadcast;
  ASSERT_TRUE(check.decoded()) << check.decode_error;
  EXPECT_EQ(check.recomputed_hash, saved["hash"]);
  EXPECT_EQ(check.unsigned_record["sender1"], wallet.wallet.short_address);
  EXPECT_EQ(check.unsigned_record["sender2"], counterparty.wallet.short_address);
  EXPECT_EQ(check.unsigned_record["value2"], 7);
  EXPECT_TRUE(check.signature_valid);
  EXPECT_TRUE(check.second_signature_valid);
}

TEST_F(TwoPartyOffers, ALoanOfferIsImportedCoSignedAndBroadcastByTheBorrower) {
  auto offer = wait_for_task(save_loan_offer(state, std::nullopt, "", "VQZT", "1000", counterparty.wallet.short_address,
                                             "Art_12", "5", "w", 3, "400", 3, "1000", 1650000000));
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(offer->review.status, "needs_other_signature");
  const Json saved = Json::parse(testing::read_file_text(offer->file_path));
  EXPECT_EQ(saved["collateral"], "art_12               ");
  EXPECT_EQ(saved["timestamp"], 1650000000);
  EXPECT_EQ(saved["txfee"], 300000000);

  const testing::RecordedRequest broadcast = import_sign_and_broadcast(hand_over(offer->file_path));
  ASSERT_TRUE(broadcast.broadcast.has_value());
  const testing::BroadcastCheck& check = *broadcast.broadcast;
  ASSERT_TRUE(check.decoded()) << check.decode_error;
  EXPECT_EQ(check.recomputed_hash, saved["hash"]);
  EXPECT_EQ(check.unsigned_record["borrower"], counterparty.wallet.short_address);
  EXPECT_TRUE(check.signature_valid);
  EXPECT_TRUE(check.second_signature_valid);
}

}  // namespace
}  // namespace qv
