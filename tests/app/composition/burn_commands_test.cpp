/*
 * Runs the burn commands against the fixture's active wallet and fake node. Building checks the
 * wallet, then coin, amount and fee, and signs; saving writes that JSON to the unbroadcast folder,
 * and broadcasting sends the signed transaction to the node as request 8 and hands back its reply.
 * The clock is fixed, so equal inputs give equal hashes on all these paths while the signatures
 * differ, and the tests compare results by hash for that reason.
 */
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/burn.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

using testing::CompositionTest;
using testing::secret;

class BurnCommands : public CompositionTest {};

TEST_F(BurnCommands, BroadcastSendsWhatWasSignedAndAnswersTheTrimmedReply) {
  node.set_reply_text(8, "  accepted \n");
  // The coin loses its spaces and capitals and is padded to 15 characters: Gold Bar becomes
  // goldbar plus 8 spaces. A leading plus is accepted, so +250 is read as 250.
  const auto result =
      wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "  Gold Bar ", 0, "+250", "10000"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->response, "accepted");

  const auto requests = node.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Json& decoded = requests[0].broadcast->unsigned_record;
  EXPECT_EQ(decoded["coin"], "goldbar        ");
  EXPECT_EQ(decoded["value"], 250);
  EXPECT_EQ(decoded["time"], testing::kFixedTime);
  EXPECT_EQ(decoded["address"], wallet.wallet.short_address);
  // The hash is recomputed from the record the node decoded, so equality ties the returned id to
  // what was really sent.
  EXPECT_EQ(result->txid, requests[0].broadcast->recomputed_hash);
  EXPECT_TRUE(requests[0].broadcast->signature_valid);
}

TEST_F(BurnCommands, SignedJsonHasTheBurnKeysInOrderAndMatchesTheHashedRecord) {
  const auto json = build_burn_json(state, std::nullopt, "gold", 0, "7", "10000");
  ASSERT_TRUE(json) << json.error();
  // Address, hash and signature are masked before the comparison, which leaves key order, number
  // types and coin padding to be matched literally.
  EXPECT_EQ(testing::masked_compact_text(*json, "address"),
            R"({"txtype":10,"timestamp":1700000000,"address":"<signer>","coin":"gold           ","nft_series":0,)"
            R"("value":7,"txfee":10000,"hash":"<hash>","signature":"<signature>"})");
  // The arguments follow the JSON's key order, and the coin is passed already padded, as it stands
  // in the JSON.
  const auto record = UnsignedBurnTransaction::create(10, testing::kFixedTime, wallet.wallet.short_address,
                                                      "gold           ", 0, 7, 10000);
  EXPECT_EQ((*json)["hash"], record.hash());
  EXPECT_EQ((*json)["signature"].get<std::string>().size(), 1332u);

  ASSERT_TRUE(wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "7", "10000")));
  expect_node_verified(*json);  // same inputs in the same second: same record and hash
}

TEST_F(BurnCommands, AnNftItemBurnsOneWholeUnitAfterTheAmountIsChecked) {
  // A series other than 0 names an NFT item, so the amount 5 is replaced by 100000000, one whole
  // unit in atomic terms.
  const auto json = build_burn_json(state, std::nullopt, "art", 7, "5", "10000");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ((*json)["nft_series"], 7);
  EXPECT_EQ((*json)["value"], 100000000);
  EXPECT_EQ((*json)["hash"], UnsignedBurnTransaction::create(10, testing::kFixedTime, wallet.wallet.short_address,
                                                             "art            ", 7, 100000000, 10000)
                                 .hash());
  // The given amount is checked before it is replaced, so zero fails here although the item would
  // burn a whole unit anyway.
  EXPECT_EQ(build_burn_json(state, std::nullopt, "art", 7, "0", "10000").error(), "Burn amount must be greater than zero.");
  // Series 0 is a plain coin, whose amount stays as given.
  EXPECT_EQ((*build_burn_json(state, std::nullopt, "art", 0, "1", "10000"))["value"], 1);
}

TEST_F(BurnCommands, FieldErrorsComeInTheirOrder) {
  struct Case {
    const char* coin;
    const char* value;
    const char* fee;
    const char* error;
  };
  // Where a row has several bad fields, the error shows which check runs first: coin, then amount,
  // then fee. 18446744073709551616 is one more than an unsigned 64-bit number can hold. 00 does
  // parse, so it fails the zero check and not the format check.
  const Case cases[] = {
      {"", "x", "x", "Burn asset must normalize to 3-15 alphanumeric characters."},
      {"go", "x", "x", "Burn asset must normalize to 3-15 alphanumeric characters."},
      {"gold-bar", "1", "10000", "Burn asset must normalize to 3-15 alphanumeric characters."},
      {"gold\xc3\xa9", "1", "10000", "Burn asset must normalize to 3-15 alphanumeric characters."},
      {"VQZT", "x", "x", "Base coin cannot be burned."},
      {" vqzt ", "1", "10000", "Base coin cannot be burned."},
      {"gold", "1.5", "x", "Burn amount must be an unsigned atomic value."},
      {"gold", "1e8", "x", "Burn amount must be an unsigned atomic value."},
      {"gold", "-1", "x", "Burn amount must be an unsigned atomic value."},
      {"gold", "18446744073709551616", "x", "Burn amount must be an unsigned atomic value."},
      {"gold", "00", "x", "Burn amount must be greater than zero."},
      {"gold", "1", "", "Burn fee must be an unsigned atomic value."},
      {"gold", "1", "1 0000", "Burn fee must be an unsigned atomic value."},
      {"gold", "1", "9999", "Burn transaction fee is below the minimum required fee of 10000."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_burn_json(state, std::nullopt, c.coin, 0, c.value, c.fee).error(), c.error) << c.coin << c.value;
  }
  // Outer spaces around a fee are trimmed, while the inner space in 1 0000 is refused above; a fee
  // of exactly 10000 meets the minimum.
  EXPECT_TRUE(build_burn_json(state, std::nullopt, "gold", 0, "1", " 10000 "));
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(BurnCommands, TheWalletComesBeforeEveryFieldAndTheNodeAfterSigning) {
  ASSERT_TRUE(lock_wallet(state));
  // All fields are empty, so a field error here would mean that a field was read before the
  // wallet.
  EXPECT_EQ(save_burn_transaction(state, std::nullopt, "", 0, "", "").error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(broadcast_burn_transaction(state, std::nullopt, "", "", 0, "", "")).error(),
            "No wallet is loaded.");

  ASSERT_TRUE(state.set_active(wallet));
  use_gui_lines("");  // the key is required again
  EXPECT_EQ(wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "", 0, "", "")).error(),
            "Wallet encryption key is required before signing.");

  // With the key no longer required, the active wallet signs without one. The node is empty in
  // both calls below, and its error appears only once the coin is valid.
  use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
  EXPECT_EQ(wait_for_task(broadcast_burn_transaction(state, std::nullopt, "", "go", 0, "1", "10000")).error(),
            "Burn asset must normalize to 3-15 alphanumeric characters.");
  EXPECT_EQ(wait_for_task(broadcast_burn_transaction(state, std::nullopt, "", "gold", 0, "1", "10000")).error(),
            "Broadcast node cannot be empty.");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(BurnCommands, ANodeErrorReplyFailsTheBroadcast) {
  // A reply that starts with error after trimming turns the broadcast into a failure, whose text
  // is the node's own, without a label.
  node.set_reply_text(8, " error: insufficient balance \n");
  EXPECT_EQ(
      wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "1", "10000")).error(),
      "error: insufficient balance");
  // An empty reply is not an error: the broadcast succeeds with an empty response.
  node.set_reply_text(8, "");
  const auto empty =
      wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "1", "10000"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->response, "");
}

TEST_F(BurnCommands, AFailedRequestCarriesTheBurnLabel) {
  // The connection breaks after the reply's header, so the failure comes from the request and not
  // from the node's answer. Only the label is compared, as the rest describes the transport error.
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed =
      wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "1", "10000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Burn transaction broadcast failed: ")) << failed.error();
}

TEST_F(BurnCommands, SaveWritesThePrettyFileNamedAfterTheHashAndReviewsIt) {
  const auto review = save_burn_transaction(state, std::nullopt, "gold", 3, "9", "20000");
  ASSERT_TRUE(review) << review.error();
  const std::string hash = review->transaction["hash"].get<std::string>();
  EXPECT_EQ(review->file_name, hash + ".json");
  EXPECT_EQ(review->transaction_type, 10);
  EXPECT_EQ(review->type_name, "Burn");
  EXPECT_EQ(review->txid, hash);
  EXPECT_EQ(review->summary, hash.substr(0, 16));
  EXPECT_EQ(review->status, "ready");
  // One signature completes a burn, so the saved file can be broadcast at once and needs no
  // further signing.
  EXPECT_TRUE(review->can_broadcast);
  EXPECT_FALSE(review->can_sign);

  const std::string text = testing::read_file_text(unbroadcast_folder() / review->file_name);
  // The file is exactly the two-space dump, with no line break added at the end.
  EXPECT_EQ(text, review->transaction.dump(2));
  EXPECT_TRUE(text.starts_with("{\n  \"txtype\": 10,\n  \"timestamp\": 1700000000,\n  \"address\": \""));
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(Json::parse(text), review->transaction);
  EXPECT_EQ(node.connection_count(), 0u);

  // The same inputs in the same second give the same file, which the second save replaces.
  const auto again = save_burn_transaction(state, std::nullopt, "gold", 3, "9", "20000");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->file_name, review->file_name);
  // Signing the same record twice gives different signatures under one hash. The file must
  // therefore hold the second signature, which the next line checks by comparing the whole
  // transaction.
  EXPECT_NE(again->transaction["signature"], review->transaction["signature"]);
  EXPECT_EQ(Json::parse(testing::read_file_text(unbroadcast_folder() / again->file_name)), again->transaction);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(unbroadcast_folder())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace qv
