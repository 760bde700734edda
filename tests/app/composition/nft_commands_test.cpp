/*
 * Checks how NFT creation requests are normalized, validated, signed, saved and sent. Build and
 * save finish without the node; broadcast makes the same record and then sends request 8, so its
 * transaction id can be compared with a separate build. Errors follow a set order: wallet and key,
 * then the NFT's shape, name, identifier, description and fee, and the node address last. That
 * order lets a test give several bad values and know which one must be named.
 */
#include "wallet_app/commands_transactions/inline/nft_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/create_nft.hpp"

namespace qv {
namespace {

using testing::CompositionTest;

// 46 characters long, so 54 blanks fill the field to 100.
constexpr const char* kCid = "QmRN6wdp1S2A5EtjW9A3M1vKSBuQQGcgvuhoMUoEz4iiT5";

class NftCommands : public CompositionTest {
 protected:
  Result<Json> build(std::uint8_t series, std::uint8_t ownership, const std::string& name, const std::string& ipfs,
                     std::uint32_t count, const std::string& description, const std::string& fee) {
    return build_create_nft_json(state, std::nullopt, series, ownership, name, ipfs, count, description, fee);
  }
};

TEST_F(NftCommands, BroadcastSendsWhatWasSignedWithQuotesBackslashesAndControlCharactersEscaped) {
  // Mixes quotes, a backslash, a tab and other control characters. The zero byte is added
  // separately, since a literal would be cut at it.
  const std::string description = std::string("a \"b\" \\c\td\x01\x1f") + '\0' + "e\x7f";
  // Catches a lost zero byte and fixes the padding used below at 85 blanks.
  ASSERT_EQ(description.size(), 15u);
  // Inner blanks vanish as well as outer ones and capitals are lowered, so the name becomes
  // "mynft1" and is padded to 15.
  const auto json = build(1, 0, "  My NFT 1 ", std::string(" ") + kCid + "\n", 12, description, "+50000000");
  ASSERT_TRUE(json) << json.error();
  // Characters below 0x20 are escaped in the JSON, while 0x7f is written as it is; it stands
  // outside the raw string because escapes have no effect inside one.
  EXPECT_EQ(testing::masked_compact_text(*json, "creator"),
            std::string(R"({"txtype":4,"timestamp":1700000000,"creator":"<signer>","series":1,"ownership_type":0,)") +
                R"("nft_name":"mynft1         ","item_ipfs":")" + kCid + std::string(54, ' ') +
                R"(","count":12,"desc":"a \"b\" \\c\td\u0001\u001f\u0000e)" + "\x7f" + std::string(85, ' ') +
                R"(","txfee":50000000,"hash":"<hash>","signature":"<signature>"})");
  // The hash covers the padded fields with their raw characters.
  const auto record = UnsignedCreateNftTransaction::create(
      4, testing::kFixedTime, wallet.wallet.short_address, 1, 0, "mynft1         ", kCid + std::string(54, ' '), 12,
      description + std::string(100 - description.size(), ' '), 50000000);
  EXPECT_EQ((*json)["hash"], record.hash());

  node.set_reply_text(8, " accepted\r\n");
  const auto sent =
      wait_for_task(broadcast_create_nft_transaction(state, std::nullopt, node.address(), 1, 0, "  My NFT 1 ",
                                                     std::string(" ") + kCid + "\n", 12, description, "+50000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "accepted");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);  // same inputs in the same second: same record, fresh signature
}

TEST_F(NftCommands, StandaloneAndCollectionShapesTheCidAndTheBlankDescription) {
  const auto standalone = build(0, 1, "art", kCid, 1, " ", "50000000");
  ASSERT_TRUE(standalone) << standalone.error();
  EXPECT_EQ((*standalone)["ownership_type"], 1);  // a standalone NFT may be fractional
  // Unlike the name, the description may be blank; it is stored as 100 spaces.
  EXPECT_EQ((*standalone)["desc"], std::string(100, ' '));
  // Both edges are accepted: two items, the smallest collection, and 100 characters, the longest
  // description.
  EXPECT_TRUE(build(1, 0, "art", kCid, 2, std::string(100, 'd'), "50000000"));

  // A gateway address whose path holds the identifier is kept whole.
  const std::string gateway = std::string("https://gateway.example/ipfs/") + kCid;
  const auto through_gateway = build(0, 0, "art", gateway, 1, "", "50000000");
  ASSERT_TRUE(through_gateway) << through_gateway.error();
  // 29 characters of address and 46 of identifier make 75, so 25 blanks follow.
  EXPECT_EQ((*through_gateway)["item_ipfs"], gateway + std::string(100 - gateway.size(), ' '));
}

TEST_F(NftCommands, FieldErrorsComeInTheirOrder) {
  // It holds a valid identifier, so length alone refuses it: 8 + 70 + 6 + 46 = 130.
  const std::string long_gateway = "https://" + std::string(70, 'g') + "/ipfs/" + kCid;  // 130 characters
  const std::string non_ascii_gateway = std::string("https://gat\xc3\xa9way/ipfs/") + kCid;
  struct Case {
    std::uint8_t series;
    std::uint8_t ownership;
    std::uint32_t count;
    std::string name;
    std::string ipfs;
    std::string description;
    const char* fee;
    const char* error;
  };
  // Rows step through the checks: series, count, ownership, name, identifier, description, fee.
  // The second row breaks both count and ownership and reports the count. Ownership 1 is refused
  // for a collection though a standalone NFT may have it. Blanks inside a name are removed before
  // it is compared, so " V QZT " is the reserved name. The identifier with a zero byte inserted is
  // refused, which shows that the text is read past that byte.
  const Case cases[] = {
      {2, 9, 0, "", "", "", "", "NFT type must be standalone or collection."},
      {1, 9, 1, "", "", "", "", "An NFT collection must contain at least 2 items."},
      {0, 9, 0, "", "", "", "", "A standalone NFT must have a count of 1."},
      {0, 9, 2, "", "", "", "", "A standalone NFT must have a count of 1."},
      {0, 2, 1, "", "", "", "", "Ownership type must be indivisible or fractional."},
      {1, 1, 2, "", "", "", "", "NFT/RWA collections must use indivisible ownership."},
      {0, 0, 1, "ab", "", "", "", "NFT name must normalize to 3-15 alphanumeric characters."},
      {0, 0, 1, "my-art", "", "", "", "NFT name must normalize to 3-15 alphanumeric characters."},
      {0, 0, 1, std::string(16, 'a'), "", "", "", "NFT name must normalize to 3-15 alphanumeric characters."},
      {0, 0, 1, "ar\xc3\xa9", "", "", "", "NFT name must normalize to 3-15 alphanumeric characters."},
      {0, 0, 1, "vqzt", "", "", "", "NFT name is reserved for the base coin."},
      {0, 0, 1, " V QZT ", "", "", "", "NFT name is reserved for the base coin."},
      {0, 0, 1, "art", "", "", "", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", "hello", "", "", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", std::string(kCid) + "x", "", "", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", std::string(kCid).insert(10, 1, '\0'), "", "", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", std::string(1 << 20, 'Q'), "", "", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", long_gateway, "", "", "IPFS CID cannot exceed 100 characters."},
      {0, 0, 1, "art", non_ascii_gateway, "", "", "IPFS CID must contain ASCII characters only."},
      {0, 0, 1, "art", kCid, std::string(101, 'd'), "", "NFT description cannot exceed 100 characters."},
      {0, 0, 1, "art", kCid, std::string(1 << 20, 'd'), "", "NFT description cannot exceed 100 characters."},
      {0, 0, 1, "art", kCid, "caf\xc3\xa9", "", "NFT description must contain ASCII characters only."},
      {0, 0, 1, "art", kCid, "", "", "Create NFT fee must be an unsigned atomic value."},
      {0, 0, 1, "art", kCid, "", "-50000000", "Create NFT fee must be an unsigned atomic value."},
      {0, 0, 1, "art", kCid, "", "5e7", "Create NFT fee must be an unsigned atomic value."},
      {0, 0, 1, "art", kCid, "", "49999999", "Create NFT fee is below the minimum required fee of 50000000."},
  };
  for (const Case& c : cases) {
    // Several rows share a message, so the name is printed to help tell them apart.
    EXPECT_EQ(build(c.series, c.ownership, c.name, c.ipfs, c.count, c.description, c.fee).error(), c.error)
        << c.error << " / " << c.name;
  }
  // Blanks around the fee are trimmed, and the exact minimum passes.
  EXPECT_TRUE(build(0, 0, "art", kCid, 1, "", " 50000000 "));
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(NftCommands, TheWalletComesBeforeEveryFieldAndTheNodeAfterSigning) {
  ASSERT_TRUE(lock_wallet(state));
  // Series, ownership, name, count and fee are all invalid, yet the absent wallet is reported
  // first.
  EXPECT_EQ(save_create_nft_transaction(state, std::nullopt, 2, 2, "", "", 0, "", "").error(), "No wallet is loaded.");
  ASSERT_TRUE(state.set_active(wallet));
  use_gui_lines("");  // the key is required again
  EXPECT_EQ(save_create_nft_transaction(state, std::nullopt, 2, 2, "", "", 0, "", "").error(),
            "Wallet encryption key is required before signing.");
  use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
  // Both the address and the series are bad, and the series is named, so the fields are checked
  // before the address.
  EXPECT_EQ(
      wait_for_task(broadcast_create_nft_transaction(state, std::nullopt, "", 2, 0, "art", kCid, 1, "", "50000000"))
          .error(),
      "NFT type must be standalone or collection.");
  EXPECT_EQ(
      wait_for_task(broadcast_create_nft_transaction(state, std::nullopt, "", 0, 0, "art", kCid, 1, "", "50000000"))
          .error(),
      "Broadcast node cannot be empty.");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(NftCommands, ANodeErrorReplyFailsTheBroadcastAndAFailedRequestCarriesTheLabel) {
  node.set_reply_text(8, "error: name taken\n");
  EXPECT_EQ(wait_for_task(broadcast_create_nft_transaction(state, std::nullopt, node.address(), 0, 0, "art", kCid, 1,
                                                           "", "50000000"))
                .error(),
            "error: name taken");
  // From here the request itself fails, so the error carries the label that the node's own text
  // above did without.
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed = wait_for_task(
      broadcast_create_nft_transaction(state, std::nullopt, node.address(), 0, 0, "art", kCid, 1, "", "50000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Transaction broadcast failed: ")) << failed.error();
}

TEST_F(NftCommands, SaveWritesAFileTheStoreListsAsReady) {
  const auto review = save_create_nft_transaction(state, std::nullopt, 1, 0, "Art", kCid, 3, "three", "50000000");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->type_name, "Create NFT");
  // The summary shows the lowercased name without the padding it has in the record.
  EXPECT_EQ(review->summary, "Create collection of 3 art");
  EXPECT_EQ(review->transaction["creator"], wallet.wallet.short_address);
  expect_saved_and_listed_ready(*review);
}

}  // namespace
}  // namespace qv
