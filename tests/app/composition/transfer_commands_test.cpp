/*
 * Checks transfers from fee calculation through signing to broadcast or saving. A receiver is
 * either a short address, which is used directly, or a vanity address, which is first resolved by
 * a request to the node, so building a transfer is itself a task to wait for. The tests tell the
 * two requests apart by code: 45 for the lookup and 8 for the broadcast. Passing an empty node
 * address where none is needed shows that validation and saving with a short receiver work
 * offline. Results are checked against records built directly and against what the node decoded.
 */
#include "wallet_app/commands_transactions/transfer/transfer_commands.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/composition/composition_fixture.hpp"
#include "blocks/transfer.hpp"

namespace qv {
namespace {

using testing::CompositionTest;

// Another wallet's address on the wallet's own network.
const std::string kReceiver = std::string(40, 'a') + ".vqzt";

class TransferCommands : public CompositionTest {
 protected:
  // Hands over the fixture node's address so that a vanity receiver can be looked up. Tests that
  // must prove no node is needed call build_transfer_json themselves with an empty address.
  Result<Json> build(const std::string& receiver, const std::string& coin, const std::string& value,
                     const std::string& fee, std::uint32_t nft_series = 0) {
    return wait_for_task(
        build_transfer_json(state, std::nullopt, node.address(), receiver, coin, nft_series, value, fee));
  }
};

TEST(TransferFee, IsOneHundredthRoundedUpForTheBaseCoinAndOneCoinOtherwise) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The fee is the value divided by 100, rounded up: 100 gives 1 and 101 gives 2. The two largest
  // values guard against overflow, since rounding by (value + 99) / 100 would wrap kMax to 98 and
  // yield 0 instead of 184467440737095517.
  const std::pair<std::uint64_t, std::uint64_t> base[] = {
      {0, 0}, {1, 1}, {99, 1}, {100, 1}, {101, 2}, {150, 2}, {kMax - 1, 184467440737095517}, {kMax, 184467440737095517}};
  for (const auto& [value, minimum] : base) EXPECT_EQ(minimum_transfer_fee(true, value), minimum) << value;
  // For other coins the value plays no part: zero and the 64-bit maximum have the same flat
  // minimum.
  for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, kMax}) {
    EXPECT_EQ(minimum_transfer_fee(false, value), 100000000u);
  }
}

TEST_F(TransferCommands, BroadcastSendsTheSignedTenKeysTheNodeVerifies) {
  node.set_reply_text(8, "  accepted \n");
  // The base coin is stored in upper case and padded to 15 characters, whereas token names are
  // stored in lower case. The fee of 2 is the exact minimum for 150, as 1.5 rounds up.
  const auto json = build(kReceiver, "vqzt", "150", "2");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "sender"),
            R"({"txtype":2,"timestamp":1700000000,"value":150,"coin":"VQZT           ","nft_series":0,)"
            R"("sender":"<signer>","receiver":")" + kReceiver + R"(","txfee":2,"hash":"<hash>","signature":"<signature>"})");
  // Made with the already normalized coin, so the hash agrees only if the padded upper-case form
  // is what was signed.
  const auto record = UnsignedTransferTransaction::create(2, testing::kFixedTime, 150, "VQZT           ", 0,
                                                          wallet.wallet.short_address, kReceiver, 2);
  EXPECT_EQ((*json)["hash"], record.hash());

  const auto sent = wait_for_task(
      broadcast_transfer_transaction(state, std::nullopt, node.address(), kReceiver, "vqzt", 0, "150", "2"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "accepted");
  EXPECT_EQ(sent->txid, record.hash());
  expect_node_verified(*json);  // same inputs in the same second: same record and hash
}

TEST_F(TransferCommands, ANodeErrorReplyFailsTheBroadcastAndOtherRepliesAreTheResponse) {
  node.set_reply_text(8, " error: insufficient balance \n");
  EXPECT_EQ(wait_for_task(broadcast_transfer_transaction(state, std::nullopt, node.address(), kReceiver, "gold", 0, "1",
                                                         "100000000"))
                .error(),
            "error: insufficient balance");
  // An empty reply to a broadcast still counts as accepted. It is not treated as a failure, so the
  // caller gets an empty response together with a txid.
  node.set_reply_text(8, "");
  const auto empty = wait_for_task(
      broadcast_transfer_transaction(state, std::nullopt, node.address(), kReceiver, "gold", 0, "1", "100000000"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->response, "");
  // The node works out this hash from the bytes it received, so the txid is compared with what was
  // really sent.
  EXPECT_EQ(empty->txid, node.requests().back().broadcast->recomputed_hash);

  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed = wait_for_task(
      broadcast_transfer_transaction(state, std::nullopt, node.address(), kReceiver, "gold", 0, "1", "100000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Transaction broadcast failed: ")) << failed.error();
}

TEST_F(TransferCommands, AVanityReceiverIsLookedUpThenTheTransferIsSentToItsOwner) {
  // The lookup answer has spaces, a newline and upper-case letters, and must be normalized to
  // kReceiver before it goes into the signed record.
  node.set_reply_text(45, "  " + std::string(40, 'A') + ".VQZT \n");
  node.set_reply_text(8, "ok");
  const auto sent = wait_for_task(broadcast_transfer_transaction(state, std::nullopt, node.address(), "  Alice.VQZT ",
                                                                 "gold", 7, "5", "100000000"));
  ASSERT_TRUE(sent) << sent.error();
  // This local copy owns the recorded requests, which keeps the reference taken into it below
  // valid.
  const auto requests = node.requests();
  // Fatal on a wrong count, because the indexing and the broadcast dereference that follow need
  // both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, 45);
  EXPECT_EQ(requests[1].code, 8);
  const testing::BroadcastCheck& check = *requests[1].broadcast;
  ASSERT_TRUE(check.decoded()) << check.decode_error;
  EXPECT_TRUE(check.signature_valid);
  // The record carries the owner's short address; the vanity name typed by the user served only
  // for the lookup.
  EXPECT_EQ(check.unsigned_record["receiver"], kReceiver);
  EXPECT_EQ(check.unsigned_record["coin"], "gold           ");
  EXPECT_EQ(check.unsigned_record["nft_series"], 7);
  EXPECT_EQ(check.recomputed_hash, sent->txid);
}

TEST_F(TransferCommands, VanityLookupAnswersThatAreNoUsableReceiver) {
  struct Case {
    std::string reply;
    const char* error;
  };
  // The wallet's own address in upper case, to show that the comparison with the receiver ignores
  // case.
  const std::string own_upper = [&] {
    std::string text = wallet.wallet.short_address;
    // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  // Only a reply with no bytes means the name is unregistered; blanks alone are an invalid
  // address. Trailing NUL bytes are not trimmed like spaces, so they spoil an otherwise good
  // address. A resolved address then faces the same own-wallet and network checks as a typed one.
  const Case cases[] = {
      {"", "Receiver vanity address is not registered."},
      {"   ", "Receiver vanity lookup returned an invalid short address."},
      {"not an address", "Receiver vanity lookup returned an invalid short address."},
      {kReceiver + std::string(2, '\0'), "Receiver vanity lookup returned an invalid short address."},
      {"error: lookup refused ", "error: lookup refused"},
      {own_upper, "Receiver cannot be the active wallet address."},
      {std::string(40, 'a') + ".vqz", "Receiver is on a different network."},
  };
  for (const Case& c : cases) {
    // Replaces the previous row's lookup answer, so the order of rows does not matter.
    node.set_reply_text(45, c.reply);
    EXPECT_EQ(build("alice.vqzt", "gold", "1", "100000000").error(), c.error) << c.reply;
  }
  for (const auto& request : node.requests()) EXPECT_EQ(request.code, 45);  // nothing was sent
}

TEST_F(TransferCommands, FieldErrorsComeInTheirOrder) {
  std::string own_upper = wallet.wallet.short_address;
  for (char& c : own_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string receiver;
    const char* coin;
    const char* value;
    const char* fee;
    const char* error;
  };
  // Rows follow the order of checks: receiver, coin, value, fee. Both numbers are parsed before
  // either is judged: value "0" with fee "x" reports the fee, and only with a readable fee is the
  // zero value refused. The minimum fee comes last, and the final row is one unit below the
  // minimum for the largest value.
  const Case cases[] = {
      {std::string(39, 'a') + ".vqzt", "", "x", "x", "Receiver must be a valid short or vanity address."},
      {"nodot", "", "x", "x", "Receiver must be a valid short or vanity address."},
      {own_upper, "", "x", "x", "Receiver cannot be the active wallet address."},
      {std::string(40, 'a') + ".vqz", "", "x", "x", "Receiver is on a different network."},
      {kReceiver, "", "x", "x", "Transfer asset cannot be empty."},
      {kReceiver, "go", "x", "x", "Transfer asset must normalize to 3-15 alphanumeric characters."},
      {kReceiver, "gold", "-1", "x", "Transfer value must be an unsigned atomic value."},
      {kReceiver, "gold", "18446744073709551616", "x", "Transfer value must be an unsigned atomic value."},
      {kReceiver, "gold", "0", "x", "Transfer fee must be an unsigned atomic value."},
      {kReceiver, "gold", "0", "100000000", "Transfer value must be greater than zero."},
      {kReceiver, "gold", "1", "99999999", "Transfer transaction fee is below the minimum required fee of 100000000."},
      {kReceiver, "vqzt", "150", "1", "Transfer transaction fee is below the minimum required fee of 2."},
      {kReceiver, "VQZT", "18446744073709551615", "184467440737095516",
       "Transfer transaction fee is below the minimum required fee of 184467440737095517."},
  };
  for (const Case& c : cases) {
    // The empty node address would be an error if it were used, so these rows also show that a
    // short receiver is checked without it.
    EXPECT_EQ(
        wait_for_task(build_transfer_json(state, std::nullopt, "", c.receiver, c.coin, 0, c.value, c.fee)).error(),
        c.error)
        << c.receiver << " " << c.coin << " " << c.value << " " << c.fee;
  }
  // Fees exactly at the minimum must pass. The first element spells out std::pair because the
  // list's element type is deduced from it; the braces after it are converted to that type.
  for (const auto& [value, fee] : {std::pair{"1", "1"}, {"100", "1"}, {"101", "2"},
                                   {"18446744073709551615", "184467440737095517"}}) {
    const auto json = wait_for_task(build_transfer_json(state, std::nullopt, "", kReceiver, "vqzt", 0, value, fee));
    ASSERT_TRUE(json) << value << ": " << json.error();
  }
  const auto token =
      wait_for_task(build_transfer_json(state, std::nullopt, "", kReceiver, "GoldBar", 0, "1", "100000000"));
  ASSERT_TRUE(token) << token.error();
  // "goldbar" is 7 characters, so 8 spaces fill the 15-character field.
  EXPECT_EQ((*token)["coin"], "goldbar        ");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(TransferCommands, TheWalletComesFirstAndTheNodeOnlyAfterSigning) {
  use_gui_lines("");  // the key is required
  const std::optional<SecretString> no_key;
  // A key that is present but empty must be treated like an absent one, and not be tried on the
  // wallet.
  const std::optional<SecretString> empty_key = testing::secret("");
  // Looping over pointers visits both optionals without copying the secret. The receiver, coin,
  // value and fee passed below are bad too, so the key error proves its place in front.
  for (const auto* wallet_key_ptr : {&no_key, &empty_key}) {
    const std::optional<SecretString>& wallet_key = *wallet_key_ptr;
    EXPECT_EQ(wait_for_task(broadcast_transfer_transaction(state, wallet_key, "", "x", "", 0, "", "")).error(),
              "Wallet encryption key is required before signing.");
    EXPECT_EQ(wait_for_task(save_transfer_transaction(state, wallet_key, "", "x", "", 0, "", "")).error(),
              "Wallet encryption key is required before signing.");
  }
  use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
  // The fields are valid here, which leaves the empty node address as the one thing to report.
  EXPECT_EQ(
      wait_for_task(broadcast_transfer_transaction(state, std::nullopt, "", kReceiver, "gold", 0, "1", "100000000"))
          .error(),
      "Broadcast node cannot be empty.");
  EXPECT_EQ(wait_for_task(build_transfer_json(state, std::nullopt, "", "alice.vqzt", "", 0, "x", "x")).error(),
            "Broadcast node cannot be empty.");  // a vanity receiver needs the node before the fields
  EXPECT_EQ(node.connection_count(), 0u);

  ASSERT_TRUE(lock_wallet(state));
  // With no wallet loaded, the empty receiver and amounts are not reached.
  EXPECT_EQ(wait_for_task(save_transfer_transaction(state, std::nullopt, "", "", "", 0, "", "")).error(),
            "No wallet is loaded.");
}

TEST_F(TransferCommands, SaveWritesTheTransferWithoutAskingTheNode) {
  // The empty node address is enough because kReceiver is a short address and needs no lookup; a
  // vanity receiver would fail here.
  const auto review =
      wait_for_task(save_transfer_transaction(state, std::nullopt, "", kReceiver, "gold", 0, "9", "100000000"));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, review->transaction["hash"].get<std::string>() + ".json");
  EXPECT_EQ(review->transaction_type, 2);
  EXPECT_EQ(review->transaction["receiver"], kReceiver);
  // Compares parsed JSON rather than text, so the file's spacing is left open while its content
  // must equal the returned transaction.
  EXPECT_EQ(Json::parse(testing::read_file_text(unbroadcast_folder() / review->file_name)), review->transaction);
  EXPECT_EQ(node.connection_count(), 0u);
}

}  // namespace
}  // namespace qv
