/*
 * Checks the vanity name rules and the registration transaction that carries the name. A typed
 * name is lowercased, padded on the left and given the wallet's network suffix, and that padded
 * form is what gets signed, while users and wallet files see it without the padding. After the
 * node accepts a broadcast, the address is recorded for the signing wallet, even if another wallet
 * has become active in the meantime. Error replies and mere saving must leave the active wallet
 * unchanged, and the error tests fix the order of wallet, name and fee.
 */
#include "wallet_app/commands_transactions/inline/vanity_address_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/vanity_address.hpp"
#include "wallet_app/vanity_fields.hpp"

namespace qv {
namespace {

using testing::CompositionTest;

// Has the shape of a short address, 40 characters, a dot and a network suffix, so a test can
// choose the network by suffix alone.
std::string short_address_with_suffix(std::string_view suffix) { return std::string(40, 'a') + "." + std::string(suffix); }

TEST(VanityFields, TheNameIsCheckedAndPaddedForTheWalletsNetwork) {
  const std::string test_network = short_address_with_suffix("vqzt");
  struct Case {
    std::string name;
    std::string address;
    const char* result;  // the padded vanity address or the error
  };
  // A good name is padded on the left to 20 characters: "alice" gets 15 spaces, and 20 letters get
  // none. Length is judged before content, so 21 characters that include non-letters report the
  // length. Outer blanks are trimmed but an inner space is refused, unlike in a token ticker. An
  // unknown suffix such as ".xyz" makes the wallet address invalid.
  const Case cases[] = {
      {"  Alice ", test_network, "               alice.vqzt"},
      {"Alice", short_address_with_suffix("vqz"), "               alice.vqz"},
      {std::string(20, 'Z'), test_network, "zzzzzzzzzzzzzzzzzzzz.vqzt"},
      {std::string(21, 'z'), test_network, "Vanity name must be 1-20 letters."},
      {" \t ", test_network, "Vanity name must be 1-20 letters."},
      {std::string(1 << 20, 'z'), test_network, "Vanity name must be 1-20 letters."},
      {std::string(10, '\xc3') + std::string(11, 'a'), test_network, "Vanity name must be 1-20 letters."},
      {"al1ce", test_network, "Vanity name can only contain letters."},
      {"al-ice", test_network, "Vanity name can only contain letters."},
      {"al ice", test_network, "Vanity name can only contain letters."},
      {"al\xc3\xa9", test_network, "Vanity name can only contain letters."},
      {std::string("al") + '\0' + "ice", test_network, "Vanity name can only contain letters."},
      {"alice", "not an address", "Active wallet short address is invalid."},
      {"alice", std::string(40, 'a') + ".xyz", "Active wallet short address is invalid."},
  };
  for (const Case& c : cases) {
    const auto vanity = vanity_address_for_wallet(c.name, c.address);
    // One column holds either outcome, so the comparison picks the value or the error. The label
    // is cut to 30 characters because one name is a megabyte long.
    EXPECT_EQ(vanity ? *vanity : vanity.error(), c.result) << c.name.substr(0, 30);
  }
}

TEST(VanityFields, TheDisplayFormDropsThePaddingAndSplitsAtTheLastDot) {
  EXPECT_EQ(display_vanity_address("               alice.vqzt"), "alice.vqzt");
  // The name part may itself contain a dot; the network is what follows the last one.
  EXPECT_EQ(display_vanity_address(" a.b.vqz"), "a.b.vqz");
  EXPECT_EQ(display_vanity_address("alice"), std::nullopt);
  // Dropping the padding leaves no name in front of the dot, which gives no display form instead
  // of a bare suffix.
  EXPECT_EQ(display_vanity_address("   .vqzt"), std::nullopt);
}

class VanityAddressCommands : public CompositionTest {};

TEST_F(VanityAddressCommands, BroadcastSendsThePaddedAddressItSigned) {
  // The fee may have outer spaces and one plus sign. The broadcast below passes plain digits and
  // must still reach the same hash, since the parsed number is what gets signed.
  const auto json = build_vanity_address_json(state, std::nullopt, "  Alice ", " +500000000 ");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "address"),
            R"({"txtype":12,"timestamp":1700000000,"address":"<signer>","vanity_address":"               alice.vqzt",)"
            R"("txfee":500000000,"hash":"<hash>","signature":"<signature>"})");
  // The 15 leading spaces are part of the hashed address, so the hash would differ for the display
  // form.
  EXPECT_EQ((*json)["hash"], UnsignedVanityAddressTransaction::create(12, testing::kFixedTime,
                                                                      wallet.wallet.short_address,
                                                                      "               alice.vqzt", 500000000)
                                 .hash());
  node.set_reply_text(8, " registered\n");
  const auto sent =
      wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "  Alice ", "500000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "registered");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);
}

TEST_F(VanityAddressCommands, AnAcceptanceThatOutlastsTheSessionStillReachesTheSignersFile) {
  // The signer's wallet file lies in the test's folder; another wallet is loaded while the
  // node holds the broadcast.
  ActiveWallet signer = wallet;
  // Holds the same addresses as the signer so that the file can be matched to it; private_key must
  // come through the update unchanged.
  Json file = Json::object();
  file["short_address"] = wallet.wallet.short_address;
  file["public_key"] = wallet.wallet.public_key;
  file["private_key"] = "kept";
  signer.wallet_path = folder.write("signer.wallet", file.dump(2)).string();
  // The signer has to be active when the broadcast starts, because that is the wallet it signs
  // with.
  ASSERT_TRUE(state.set_active(signer));
  const ActiveWallet other = testing::second_node_test_wallet();
  // Runs when the broadcast request arrives, so the switch of wallets falls after signing and
  // before the reply is handled.
  node.set_request_responder(8, [&](const testing::RecordedRequest&) {
    // EXPECT is needed here because the ASSERT macros return without a value, which does not
    // compile in a lambda that returns bytes.
    EXPECT_TRUE(state.set_active(other));
    const std::string_view reply = " registered\n";
    return testing::Bytes(reply.begin(), reply.end());
  });

  const auto sent =
      wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "Alice", "500000000"));
  ASSERT_TRUE(sent) << sent.error();
  // The file gets the display form, without the padding that was signed.
  file["vanity_address"] = "alice.vqzt";
  // Json keeps insertion order and the text is compared exactly, so the keys are added again in
  // the expected order: vanity_address belongs right after short_address, not at the end where the
  // assignment above put it.
  Json expected = Json::object();
  for (const char* key : {"short_address", "vanity_address", "public_key", "private_key"}) expected[key] = file[key];
  EXPECT_EQ(testing::read_file_text(signer.wallet_path), expected.dump(2));
  // The wallet active now is not the signer's: it shows no vanity address.
  const auto active = active_wallet_snapshot(state);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->short_address, other.wallet.short_address);
  EXPECT_EQ(active->vanity_address, std::nullopt);
}

TEST_F(VanityAddressCommands, TheWalletComesFirstThenTheNameThenTheFee) {
  ASSERT_TRUE(lock_wallet(state));
  // Both the name and the fee are bad here, yet the absent wallet is reported.
  EXPECT_EQ(save_vanity_address_transaction(state, std::nullopt, "1", "").error(), "No wallet is loaded.");
  ASSERT_TRUE(state.set_active(wallet));
  EXPECT_EQ(build_vanity_address_json(state, std::nullopt, "", "").error(), "Vanity name must be 1-20 letters.");
  EXPECT_EQ(build_vanity_address_json(state, std::nullopt, "b0b", "").error(), "Vanity name can only contain letters.");
  // Only plain whole numbers count: "5e8" and "500000000.0" equal the minimum in value but are
  // still refused.
  for (const char* fee : {"5e8", "-1", "", "500000000.0"}) {
    EXPECT_EQ(build_vanity_address_json(state, std::nullopt, "alice", fee).error(),
              "Vanity address fee must be an unsigned atomic value.")
        << fee;
  }
  // One unit below the minimum; the exact minimum is accepted in the next call, which gets as far
  // as the missing node.
  EXPECT_EQ(build_vanity_address_json(state, std::nullopt, "alice", "499999999").error(),
            "Vanity address transaction fee is below the minimum required fee of 500000000.");
  EXPECT_EQ(wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, "", "alice", "500000000")).error(),
            "Broadcast node cannot be empty.");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(VanityAddressCommands, TheActiveWalletTakesTheAddressOnlyOnceTheNodeAcceptedIt) {
  // Takes a new snapshot on each call, so the checks see the state after the latest command and
  // not an earlier copy.
  const auto vanity_shown = [&] { return active_wallet_snapshot(state).value().vanity_address; };
  ASSERT_EQ(vanity_shown(), std::nullopt);
  node.set_reply_text(8, "error: name taken");
  EXPECT_EQ(
      wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "alice", "500000000"))
          .error(),
      "error: name taken");
  EXPECT_EQ(vanity_shown(), std::nullopt);
  // Saving signs the transaction but sends nothing, so the name is not yet the wallet's.
  ASSERT_TRUE(save_vanity_address_transaction(state, std::nullopt, "alice", "500000000"));
  EXPECT_EQ(vanity_shown(), std::nullopt);

  node.set_reply_text(8, "ok");
  ASSERT_TRUE(wait_for_task(
      broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "  Alice ", "500000000")));
  // The wallet shows the trimmed, lowercased name with its suffix, not the text that was typed.
  EXPECT_EQ(vanity_shown(), "alice.vqzt");
}

TEST_F(VanityAddressCommands, ANodeErrorReplyFailsTheBroadcastAndAFailedRequestCarriesTheLabel) {
  node.set_reply_text(8, "error: name taken");
  EXPECT_EQ(
      wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "alice", "500000000"))
          .error(),
      "error: name taken");
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed =
      wait_for_task(broadcast_vanity_address_transaction(state, std::nullopt, node.address(), "alice", "500000000"));
  ASSERT_FALSE(failed);
  // This label differs from the plain "Transaction broadcast failed: " of transfers and token
  // creations.
  EXPECT_TRUE(failed.error().starts_with("Vanity address transaction broadcast failed: ")) << failed.error();
}

TEST_F(VanityAddressCommands, SaveWritesAFileTheStoreListsAsReady) {
  const auto review = save_vanity_address_transaction(state, std::nullopt, "Alice", "500000000");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->type_name, "Vanity Address");
  // The summary uses the display form, although the saved transaction holds the padded address.
  EXPECT_EQ(review->summary, "Vanity alice.vqzt");
  expect_saved_and_listed_ready(*review);
}

}  // namespace
}  // namespace qv
