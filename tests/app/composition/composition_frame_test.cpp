/*
 * Tests the steps shared by composed transactions: reading the composition clock, signing for the
 * active wallet and storing the result under its hash. Burn transactions serve as the sample,
 * built, saved or broadcast against the fixture's wallet state and fake node. Most cases provoke a
 * refusal and then look at the unbroadcast folder, since a refused save must leave nothing there.
 * The last one alters a recorded payload to show that the node's own check notices the change.
 */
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
  // Part seconds are dropped: 999 ms after the epoch gives 0. One millisecond before it must still
  // fail, so the sign has to be judged before rounding toward zero could turn -1 ms into 0.
  EXPECT_EQ(composition_time_of(at_unix_seconds(1) - std::chrono::milliseconds(1)).value(), 0u);
  EXPECT_EQ(composition_time_of(at_unix_seconds(0) - std::chrono::milliseconds(1)).error(),
            "System clock is before 1970.");
  EXPECT_EQ(composition_time_of(at_unix_seconds(-86400)).error(), "System clock is before 1970.");
}

class CompositionFrame : public CompositionTest {};

TEST_F(CompositionFrame, AClockBefore1970FailsTheCommandAndAFarClockWraps) {
  {
    // Replaces the fixture's fixed clock until the block ends.
    ScopedCompositionClock early([] { return at_unix_seconds(-1); });
    EXPECT_EQ(save_burn_transaction(state, std::nullopt, "gold", 0, "1", "10000").error(),
              "System clock is before 1970.");
  }
  // The folder may exist as long as it is empty; is_empty is asked second because it throws on a
  // missing path.
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()) && !std::filesystem::is_empty(unbroadcast_folder()));
  ScopedCompositionClock late([] { return at_unix_seconds(4294967296 + 77); });
  EXPECT_EQ((*build_burn_json(state, std::nullopt, "gold", 0, "1", "10000"))["timestamp"], 77);
}

TEST_F(CompositionFrame, ASaveRefusesJsonSignedByAnotherWalletThanTheOneItStartedWith) {
  ActiveWallet other = wallet;
  // A different address is enough to make this another wallet; the keys stay the same.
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
  // No hash, a blank one, a number and a non-object all count as having no hash.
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

  // The byte 0xff never occurs in UTF-8, so the JSON cannot be written as text, and no file may be
  // left behind.
  Json invalid_text = Json::object();
  invalid_text["hash"] = "abc";
  invalid_text["memo"] = std::string("\xff");
  const auto unwritable = save_json_unbroadcast_transaction(invalid_text, std::nullopt);
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("Failed to serialize transaction: ")) << unwritable.error();
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder() / "abc.json"));

  // The file name uses the trimmed hash while the stored JSON keeps its spaces. The accented
  // letter is written as raw UTF-8, the control character as an escape.
  Json kept = Json::parse(R"({"hash":" abc ","note":"\u00e9\u0001"})");
  const auto review = save_json_unbroadcast_transaction(kept, std::nullopt);
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, "abc.json");
  EXPECT_EQ(testing::read_file_text(unbroadcast_folder() / "abc.json"),
            "{\n  \"hash\": \" abc \",\n  \"note\": \"\xc3\xa9\\u0001\"\n}");
}

TEST_F(CompositionFrame, TheFakeNodeCatchesAPayloadThatWasNotWhatTheWalletSigned) {
  ASSERT_TRUE(wait_for_task(broadcast_burn_transaction(state, std::nullopt, node.address(), "gold", 0, "1", "10000")));
  testing::Bytes payload = only_request().payload;
  // Flipping one bit keeps the payload's length and type, so it still decodes and the signature
  // alone gives the change away.
  payload[1] ^= 0x01;  // the time
  const testing::BroadcastCheck tampered = testing::check_broadcast_payload(payload, wallet.wallet.public_key);
  ASSERT_TRUE(tampered.decoded()) << tampered.decode_error;
  EXPECT_FALSE(tampered.signature_valid);
  EXPECT_FALSE(testing::check_broadcast_payload(testing::Bytes{10, 1, 2}, wallet.wallet.public_key).decoded());
}

}  // namespace
}  // namespace qv
