#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

using testing::at_unix_seconds;
using testing::CompositionTest;

TEST(CompositionClock, TakesTheLow32BitsOfUnixSecondsAndRefusesTimesBefore1970) {
  EXPECT_EQ(composition_time_of(at_unix_seconds(0)).value(), 0u);
  EXPECT_EQ(composition_time_of(at_unix_seconds(4294967295)).value(), 4294967295u);
  EXPECT_EQ(composition_time_of(at_unix_seconds(4294967296 + 5)).value(), 5u);  // 2106 wraps
  EXPECT_EQ(composition_time_of(at_unix_seconds(1) - std::chrono::milliseconds(1)).value(), 0u);
  EXPECT_EQ(composition_time_of(at_unix_seconds(0) - std::chrono::milliseconds(1)).error(),
            "System clock is before 1970.");
  EXPECT_EQ(composition_time_of(at_unix_seconds(-86400)).error(), "System clock is before 1970.");
}

class CompositionFrame : public CompositionTest {};

TEST_F(CompositionFrame, AClockBefore1970FailsTheCommandAndAFarClockWraps) {
  {
    ScopedCompositionClock early([] { return at_unix_seconds(-1); });
    EXPECT_EQ(save_burn_transaction(state, std::nullopt, "gold", 0, "1", "10000").error(),
              "System clock is before 1970.");
  }
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()) && !std::filesystem::is_empty(unbroadcast_folder()));
  ScopedCompositionClock late([] { return at_unix_seconds(4294967296 + 77); });
  EXPECT_EQ((*build_burn_json(state, std::nullopt, "gold", 0, "1", "10000"))["timestamp"], 77);
}

TEST_F(CompositionFrame, ASaveRefusesJsonSignedByAnotherWalletThanTheOneItStartedWith) {
  ActiveWallet other = wallet;
  other.wallet.short_address = std::string(40, '1') + ".vqzt";
  const auto saved = save_composed_transaction(state, kBurnKind, [&]() -> Result<Json> {
    // The user switches wallets after the save took the active address.
    EXPECT_TRUE(state.set_active(other));
    return build_burn_json(state, std::nullopt, "gold", 0, "1", "10000");
  });
  EXPECT_EQ(saved.error(), kWalletChangedWhileComposingText);
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()) && !std::filesystem::is_empty(unbroadcast_folder()));
}

TEST_F(CompositionFrame, TheStoreNeedsAHashThatIsAPlainFileName) {
  for (const Json& transaction : {Json::parse(R"({"txtype":10})"), Json::parse(R"({"hash":"  "})"),
                                  Json::parse(R"({"hash":42})"), Json::parse("[1]")}) {
    EXPECT_EQ(save_json_unbroadcast_transaction(transaction, std::nullopt).error(),
              "Transaction hash could not be created.");
  }
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()));  // refused before the folder is made
  for (const char* hash : {"../escape", "a/b", "a\\b", "x..y"}) {
    Json transaction = Json::object();
    transaction["hash"] = hash;
    EXPECT_EQ(save_json_unbroadcast_transaction(transaction, std::nullopt).error(),
              "Transaction filename cannot contain path separators.")
        << hash;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "escape.json"));

  Json invalid_text = Json::object();
  invalid_text["hash"] = "abc";
  invalid_text["memo"] = std::string("\xff");
  const auto unwritable = save_json_unbroadcast_transaction(invalid_text, std::nullopt);
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("Failed to serialize transaction: ")) << unwritable.error();
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder() / "abc.json"));

  Json kept = Json::parse(R"({"hash":" abc ","note":"\u00e9\u0001"})");
  const auto review = save_json_unbroadcast_transaction(kept, std::nullopt);
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, "abc.json");
  EXPECT_EQ(testing::read_file_text(unbroadcast_folder() / "abc.json"),
            "{\n  \"hash\": \" abc \",\n  \"note\": \"\xc3\xa9\\u0001\"\n}");
}

TEST(UnbroadcastReview, SingleSignerKindsAreReadyUnlessTheSignatureIsMalformed) {
  const std::string good(1332, 'A');
  struct Case {
    Json signature;
    const char* status;
  };
  const Case cases[] = {{good, "ready"},
                        {"  " + good + " ", "ready"},
                        {"", "ready"},
                        {nullptr, "ready"},
                        {std::string(1330, 'a'), "invalid_signature"},
                        {std::string(1334, 'a'), "invalid_signature"},
                        {std::string(1331, 'a') + "g", "invalid_signature"}};
  for (const Case& c : cases) {
    Json transaction = Json::parse(R"({"txtype":10,"hash":"0123456789abcdef0123"})");
    if (!c.signature.is_null()) transaction["signature"] = c.signature;
    const auto review = build_unbroadcast_review("x.json", transaction, std::nullopt);
    EXPECT_EQ(review.status, c.status);
    EXPECT_EQ(review.can_broadcast, std::string(c.status) == "ready");
    EXPECT_FALSE(review.can_sign);
    EXPECT_EQ(review.summary, "0123456789abcdef");
  }
  const auto odd = build_unbroadcast_review("n.json", Json(42), std::nullopt);
  EXPECT_EQ(odd.transaction_type, 0);
  EXPECT_EQ(odd.type_name, "Unknown");
  EXPECT_EQ(odd.txid, std::nullopt);
  EXPECT_EQ(odd.summary, "");
  EXPECT_EQ(odd.status, "ready");
}

TEST(UnbroadcastReview, SummariesAndTypeNamesFollowTheKind) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"txtype":2,"value":5,"coin":"VQZT           ","receiver":" R "})", "5 VQZT to R"},
      {R"({"txtype":3,"number":9,"ticker":"gold           "})", "Create 9 gold"},
      {R"({"txtype":4,"series":1,"count":10,"nft_name":"art  "})", "Create collection of 10 art"},
      {R"({"txtype":4,"series":0,"count":1,"nft_name":"art  "})", "Create NFT art"},
      {R"({"txtype":11,"number":-3,"ticker":"gold"})", "Issue 0 more gold"},
      {R"({"txtype":12,"vanity_address":"   alice.vqzt"})", "Vanity alice.vqzt"},
      {R"({"txtype":268,"hash":"abc"})", "Vanity "},  // low 8 bits: 12
  };
  for (const auto& [text, summary] : cases) {
    EXPECT_EQ(build_unbroadcast_review("f.json", Json::parse(text), std::nullopt).summary, summary) << text;
  }
  EXPECT_EQ(unbroadcast_type_name(5), "Marketing");
  EXPECT_EQ(unbroadcast_type_name(12), "Vanity Address");
  EXPECT_EQ(unbroadcast_type_name(107), "Data Storage String");
  EXPECT_EQ(unbroadcast_type_name(113), "Unknown");
  EXPECT_EQ(unbroadcast_type_name(1), "Unknown");
}

TEST_F(CompositionFrame, TheFakeNodeCatchesAPayloadThatWasNotWhatTheWalletSigned) {
  ASSERT_TRUE(wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "1", "10000")));
  testing::Bytes payload = only_request().payload;
  payload[1] ^= 0x01;  // the time
  const testing::BroadcastCheck tampered = testing::check_broadcast_payload(payload, wallet.wallet.public_key);
  ASSERT_TRUE(tampered.decoded()) << tampered.decode_error;
  EXPECT_FALSE(tampered.signature_valid);
  EXPECT_FALSE(testing::check_broadcast_payload(testing::Bytes{10, 1, 2}, wallet.wallet.public_key).decoded());
}

}  // namespace
}  // namespace qv
