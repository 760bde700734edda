/*
 * Checks how a storage key deletion is built, signed and broadcast against the fixture's wallet
 * and node. The tests feed untidy text into the build call, compare the JSON with hand-written
 * text, and recompute the hash from a record made directly from the block type. Building and
 * broadcasting are separate calls that each make the transaction, so their hashes agree only
 * because the inputs and the timestamp are the same. The remaining tests pin which error wins when
 * several inputs are bad, and how node replies turn into results.
 */
#include "wallet_app/commands_transactions/inline/storage_deletion_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/delete_key.hpp"

namespace qv {
namespace {

using testing::CompositionTest;
using testing::secret;

// 64 lowercase hex digits, which is 32 bytes. Untidy spellings of the key must come out in exactly
// this form.
const std::string kStorageKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class StorageDeletionCommand : public CompositionTest {
 protected:
  Result<Json> build(const std::string& storage_key, const std::string& field_key, const std::string& fee) {
    return build_delete_storage_json(state, std::nullopt, storage_key, field_key, fee);
  }
};

TEST_F(StorageDeletionCommand, BroadcastSendsTheRecordFlatAndNestedWithTheFieldKeyEscaped) {
  const std::string upper = " 00112233445566778899AABBCCDDEEFF00112233445566778899AaBbCcDdEeFf\n";
  // The NUL is appended as a char because a literal holding it would end there when converted to
  // std::string. The outer spaces are to be trimmed, while the quote, backslash and control bytes
  // must survive.
  const std::string field_key = std::string(" a\"b\\c\x03") + '\0' + "d ";
  const auto json = build(upper, field_key, "100000000");
  ASSERT_TRUE(json) << json.error();
  // Trimming leaves 8 characters (a, quote, b, backslash, c, 0x03, NUL, d), and 42 spaces bring
  // the field to its full width of 50.
  const std::string padded_key = std::string("a\"b\\c\x03") + '\0' + "d" + std::string(42, ' ');
  const std::string escaped_key = R"(a\"b\\c\u0003\u0000d)" + std::string(42, ' ');
  const std::string fields = R"("storagekey":")" + kStorageKey + R"(","key":")" + escaped_key +
                             R"(","address":"<signer>","txfee":100000000)";
  // The nested address is masked on a copy, so that *json keeps the real signer for the check
  // further down.
  Json masked = *json;
  masked["unsigned_deletekey"]["address"] = "<signer>";
  EXPECT_EQ(testing::masked_compact_text(masked, "address"),
            R"({"txtype":113,"timestamp":1700000000,)" + fields + R"(,"hash":"<hash>","unsigned_deletekey":)"
                R"({"txtype":113,"time":1700000000,)" + fields + R"(},"signature":"<signature>"})");
  EXPECT_EQ((*json)["unsigned_deletekey"]["address"], wallet.wallet.short_address);
  // The record takes the raw padded key, not its JSON escapes, so equal hashes show that the
  // escaping affects only the text form.
  const auto record = UnsignedDeleteKey::create(113, testing::kFixedTime, kStorageKey, padded_key,
                                                wallet.wallet.short_address, 100000000);
  EXPECT_EQ((*json)["hash"], transaction_hash(record));

  node.set_reply_text(8, " deleted ");
  // Takes the untidy inputs again rather than the built JSON. The txid can match only if both
  // calls normalize them alike.
  const auto sent = wait_for_task(
      broadcast_delete_storage_transaction(state, std::nullopt, node.address(), upper, field_key, "100000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "deleted");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);
}

TEST_F(StorageDeletionCommand, FieldErrorsComeInTheirOrder) {
  struct Case {
    std::string storage_key;
    std::string field_key;
    const char* fee;
    const char* error;
  };
  // Rows follow the order of the checks, and most leave later fields bad too, so the reported
  // error shows which check ran first. For example, 62 digits are even but give only 31 bytes, and
  // the empty field key and zero fee behind them stay unreported.
  const Case cases[] = {
      {std::string(63, 'a'), "", "0", "Invalid storage key hash: Odd number of digits"},
      {std::string(62, 'a'), "", "0", "Storage key hash must be a 32-byte hexadecimal value."},
      {std::string(1 << 20, 'a'), "", "0", "Storage key hash must be a 32-byte hexadecimal value."},
      {kStorageKey, "  ", "0", "Storage field key cannot be empty."},
      {kStorageKey, "cl\xc3\xa9", "0", "Storage field key must contain ASCII characters only."},
      {kStorageKey, std::string(51, 'k'), "0", "Storage field key cannot exceed 50 characters."},
      {kStorageKey, "k", "0x10", "Storage delete fee must be an unsigned atomic value."},
      {kStorageKey, "k", "0", "Storage delete transaction fee is below the minimum required fee of 100000000."},
      {kStorageKey, "k", "99999999",
       "Storage delete transaction fee is below the minimum required fee of 100000000."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.storage_key, c.field_key, c.fee).error(), c.error) << c.error;
  }
  // Exactly 50 characters is the accepted limit: the key fills the field and gets no padding,
  // while 51 is refused above.
  const auto widest = build(kStorageKey, std::string(50, 'k'), "100000000");
  ASSERT_TRUE(widest) << widest.error();
  EXPECT_EQ((*widest)["key"], std::string(50, 'k'));
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(StorageDeletionCommand, TheWalletComesFirstTheNodeAfterSigningAndANodeErrorFails) {
  use_gui_lines("");
  // The node, storage key and fee are bad as well, yet the wrong wallet key is what gets reported.
  EXPECT_EQ(wait_for_task(broadcast_delete_storage_transaction(state, secret("wrong"), "", "x", "", "")).error(),
            "Wallet encryption key did not decrypt this wallet.");
  use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
  EXPECT_EQ(wait_for_task(broadcast_delete_storage_transaction(state, std::nullopt, "", kStorageKey, "k", "100000000"))
                .error(),
            "Broadcast node cannot be empty.");

  // A reply starting with "error:" becomes the error text itself, without the label that a failed
  // request gets below.
  node.set_reply_text(8, "error: no such key");
  EXPECT_EQ(wait_for_task(broadcast_delete_storage_transaction(state, std::nullopt, node.address(), kStorageKey, "k",
                                                               "100000000"))
                .error(),
            "error: no such key");
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed = wait_for_task(
      broadcast_delete_storage_transaction(state, std::nullopt, node.address(), kStorageKey, "k", "100000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Storage delete transaction broadcast failed: ")) << failed.error();
}

}  // namespace
}  // namespace qv
