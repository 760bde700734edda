/*
 * Checks how a token creation is normalized, signed, broadcast and saved. Input text passes from
 * the build call into JSON whose hash must equal that of a record made directly from the block
 * type, and the broadcast must then give the same hash as its txid. The error tests rely on the
 * ticker being checked before the amount and the amount before the fee. Refused or dropped
 * broadcasts must come back as errors, and saving must yield a file that the store lists as ready.
 */
#include "wallet_app/commands_transactions/inline/token_creation_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/create_token.hpp"

namespace qv {
namespace {

using testing::CompositionTest;

class TokenCreationCommands : public CompositionTest {
 protected:
  // Passes no wallet key, so these tests rely on the fixture's settings allowing signing without
  // one.
  Result<Json> build(const std::string& ticker, const std::string& number, bool allow_more, const std::string& fee) {
    return build_create_token_json(state, std::nullopt, ticker, number, allow_more, fee);
  }
};

TEST_F(TokenCreationCommands, BroadcastSendsWhatWasSignedWithTheTickerPaddedAndTheLimitAsANumber) {
  // The ticker loses its inner spaces as well as the outer ones and is lowercased: "mytoken1" is 8
  // characters, padded with 7 spaces to 15. The amount may carry one plus sign and leading zeros,
  // giving 21000000. Disallowing more supply is written as hard_limit 1.
  const auto json = build("  My Token 1 ", "+00021000000", false, "50000000000");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "creator"),
            R"({"txtype":3,"timestamp":1700000000,"creator":"<signer>","ticker":"mytoken1       ","number":21000000,)"
            R"("hard_limit":1,"txfee":50000000000,"hash":"<hash>","signature":"<signature>"})");
  // The ticker is hashed in its padded form; hashing "mytoken1" without the spaces would give a
  // different txid.
  EXPECT_EQ((*json)["hash"], UnsignedCreateTokenTransaction::create(3, testing::kFixedTime, wallet.wallet.short_address,
                                                                    "mytoken1       ", 21000000, 1, 50000000000)
                                 .hash());
  node.set_reply_text(8, "\tcreated ");
  const auto sent = wait_for_task(broadcast_create_token_transaction(
      state, std::nullopt, node.address(), "  My Token 1 ", "+00021000000", false, "50000000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "created");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);

  // Upper limits together: 15 letters leave no room for padding, and 18446744073709551615 is the
  // largest 64-bit unsigned value, which must reach the JSON without passing through a signed or
  // floating type. Allowing more supply turns hard_limit to 0.
  const auto open_supply = build(std::string(15, 'Z'), "18446744073709551615", true, "50000000000");
  ASSERT_TRUE(open_supply) << open_supply.error();
  EXPECT_EQ((*open_supply)["ticker"], std::string(15, 'z'));
  EXPECT_EQ((*open_supply)["hard_limit"], 0);
  EXPECT_EQ((*open_supply)["number"], 18446744073709551615u);
}

TEST_F(TokenCreationCommands, FieldErrorsComeInTheirOrder) {
  struct Case {
    std::string ticker;
    const char* number;
    const char* fee;
    const char* error;
  };
  // A row leaves the fields after the faulty one empty, which would be errors themselves, so a
  // changed check order shows up as a different message. " v q z t " is caught as reserved because
  // spaces are dropped before the comparison. 18446744073709551616 is one past the 64-bit range,
  // "+0" parses and then fails as zero, a second plus sign is refused, and 49999999999 is one unit
  // short of the minimum fee.
  const Case cases[] = {
      {"ab", "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {std::string(16, 'a'), "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {"my-token", "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {"tok\"en", "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {std::string("tok") + '\0' + "en", "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {std::string(1 << 20, 'a'), "", "", "Token ticker must normalize to 3-15 alphanumeric characters."},
      {"VQZT", "", "", "Token ticker is reserved for the base coin."},
      {" v q z t ", "", "", "Token ticker is reserved for the base coin."},
      {"gold", "", "", "Token amount must be an unsigned atomic value."},
      {"gold", "-5", "", "Token amount must be an unsigned atomic value."},
      {"gold", "18446744073709551616", "", "Token amount must be an unsigned atomic value."},
      {"gold", "+0", "", "Token amount must be greater than zero."},
      {"gold", "00", "", "Token amount must be greater than zero."},
      {"gold", "1", "++50000000000", "Create token fee must be an unsigned atomic value."},
      {"gold", "1", "49999999999", "Create token fee is below the minimum required fee of 50000000000."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.ticker, c.number, false, c.fee).error(), c.error) << c.error;
  }
  // The refusals above, and building itself, must not open a connection to the node.
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(TokenCreationCommands, TheWalletComesFirstAndARefusedCreationNeverLooksSent) {
  ASSERT_TRUE(lock_wallet(state));
  // The empty ticker, amount and fee would fail too, so this message shows that the wallet is
  // looked up first.
  EXPECT_EQ(save_create_token_transaction(state, std::nullopt, "", "", false, "").error(), "No wallet is loaded.");
  // The broadcasts below need a loaded wallet again; without this they would stop at the previous
  // error.
  ASSERT_TRUE(state.set_active(wallet));
  EXPECT_EQ(
      wait_for_task(broadcast_create_token_transaction(state, std::nullopt, "", "gold", "1", false, "50000000000"))
          .error(),
      "Broadcast node cannot be empty.");

  node.set_reply_text(8, "error: ticker exists\n");
  EXPECT_EQ(wait_for_task(broadcast_create_token_transaction(state, std::nullopt, node.address(), "gold", "1", false,
                                                             "50000000000"))
                .error(),
            "error: ticker exists");
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  // Only the prefix is compared, since the text after it depends on how the connection failed.
  const auto failed = wait_for_task(
      broadcast_create_token_transaction(state, std::nullopt, node.address(), "gold", "1", false, "50000000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Transaction broadcast failed: ")) << failed.error();
}

TEST_F(TokenCreationCommands, SaveWritesAFileTheStoreListsAsReady) {
  const auto review = save_create_token_transaction(state, std::nullopt, "Gold", "9", true, "50000000000");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->type_name, "Create Token");
  // Amounts are in atomic units with eight decimals, so 9 is shown as 0.00000009. The summary uses
  // the lowercased ticker without its padding.
  EXPECT_EQ(review->summary, "Create 0.00000009 gold");
  EXPECT_EQ(review->transaction["hard_limit"], 0);
  expect_saved_and_listed_ready(*review);
}

}  // namespace
}  // namespace qv
