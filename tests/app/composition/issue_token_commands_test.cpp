/*
 * Runs the issue-token build, save and broadcast commands against a scripted node and checks the
 * requests it records, the signed JSON and the error texts. A command asks the node for the
 * token's details (request 35), judges the creator and cap policy in the reply and then signs; a
 * broadcast goes on to send request 8. A test therefore scripts the reply before it runs a
 * command, and reads the recorded requests to see how far the command got. Replies and wallet
 * changes stay in force within a test until replaced.
 */
#include "wallet_app/commands_transactions/issue_token/issue_token_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/issue_token.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::CompositionTest;

const std::string kOtherCreator = std::string(40, 'c') + ".vqzt";

// A token-details reply (request 35): the creator at bytes 47 to 68, the cap policy at 81.
Bytes token_details(std::string_view creator, std::uint8_t cap_policy, std::size_t size = 82) {
  Bytes reply(47, 0x55);
  const auto address = Wallet::short_address_to_bytes(creator);
  reply.insert(reply.end(), address->begin(), address->end());
  // The address takes 22 bytes, 47 to 68, so this fills 69 to 80 and the next push lands on index
  // 81.
  reply.resize(81, 0x55);
  reply.push_back(cap_policy);
  // Extends or cuts the 82 bytes built so far: 120 adds 38 zero bytes at the end, 81 drops the cap
  // policy.
  reply.resize(size, 0);
  return reply;
}

class IssueTokenCommands : public CompositionTest {
 protected:
  Result<Json> build(const std::string& ticker, const std::string& number, const std::string& fee) {
    return wait_for_task(build_issue_token_json(state, std::nullopt, node.address(), ticker, number, fee));
  }
};

TEST_F(IssueTokenCommands, TheCreatorsIssueIsLookedUpSignedAndVerifiedByTheNode) {
  node.set_reply(35, token_details(wallet.wallet.short_address, 2, 120));
  node.set_reply_text(8, " issued ");
  // The ticker is trimmed, lowercased and padded with spaces to 15 characters, and the plus sign
  // is accepted, so "+5000" is signed as 5000.
  const auto json = build("  GLD ", "+5000", "10000000000");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "creator"),
            R"({"txtype":11,"timestamp":1700000000,"creator":"<signer>","ticker":"gld            ","number":5000,)"
            R"("txfee":10000000000,"hash":"<hash>","signature":"<signature>"})");
  EXPECT_EQ((*json)["hash"], UnsignedIssueTokenTransaction::create(11, testing::kFixedTime, wallet.wallet.short_address,
                                                                   "gld            ", 5000, 10000000000)
                                 .hash());
  const auto lookup = node.requests().front();
  EXPECT_EQ(lookup.code, 35);
  EXPECT_EQ(std::string(lookup.payload.begin(), lookup.payload.end()), "gld            ");

  // These inputs normalize to the same record as the untidy ones above, so with the clock fixed
  // the txid must equal that hash.
  const auto sent = wait_for_task(
      broadcast_issue_token_transaction(state, std::nullopt, node.address(), "gld", "5000", "10000000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "issued");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  // One lookup from the build, one from the broadcast, then the broadcast itself: an earlier
  // lookup is not reused.
  const auto requests = node.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].code, 35);
  expect_last_request_verified(*json);
}

TEST_F(IssueTokenCommands, ATokenThatMayNotBeIssuedIsRefusedBeforeTheWalletKey) {
  use_gui_lines("");  // the wallet key is required, and absent
  // Cap policy 0 allows issuing, so the creator alone causes this refusal, and the absent key is
  // not reported yet.
  node.set_reply(35, token_details(kOtherCreator, 0));
  EXPECT_EQ(build("gold", "1", "10000000000").error(), "Only the original token creator can issue more tokens.");
  node.set_reply(35, token_details(wallet.wallet.short_address, 1));
  EXPECT_EQ(build("gold", "1", "10000000000").error(), "This token has a hard cap and cannot issue more tokens.");
  node.set_reply(35, token_details(wallet.wallet.short_address, 0));
  EXPECT_EQ(build("gold", "1", "10000000000").error(), "Wallet encryption key is required before signing.");
  for (const auto& request : node.requests()) EXPECT_EQ(request.code, 35);
}

TEST_F(IssueTokenCommands, ChecksComeInTheirOrder) {
  // All three calls have an empty node address and a fee that is too low, yet the ticker is named
  // first and the address second. Punctuation in a ticker is refused, not stripped.
  EXPECT_EQ(wait_for_task(build_issue_token_json(state, std::nullopt, "", "go", "1", "1")).error(),
            "Token ticker must normalize to 3-15 alphanumeric characters.");
  EXPECT_EQ(wait_for_task(build_issue_token_json(state, std::nullopt, "", "gold!", "1", "1")).error(),
            "Token ticker must normalize to 3-15 alphanumeric characters.");
  EXPECT_EQ(wait_for_task(build_issue_token_json(state, std::nullopt, "", "gold", "1", "1")).error(),
            "Broadcast node cannot be empty.");

  node.set_reply(35, token_details(wallet.wallet.short_address, 0));
  struct Case {
    const char* number;
    const char* fee;
    const char* error;
  };
  // The first two rows also have a bad fee, which shows that the amount is judged first. Exponents
  // are not read, and 9999999999 is one below the minimum.
  const Case cases[] = {
      {"x", "x", "Issue token amount must be an unsigned atomic value."},
      {"0", "x", "Issue token amount must be greater than zero."},
      {"1", "1e10", "Issue token fee must be an unsigned atomic value."},
      {"1", "9999999999", "Issue token fee is below the minimum required fee of 10000000000."},
  };
  for (const Case& c : cases) EXPECT_EQ(build("gold", c.number, c.fee).error(), c.error) << c.number << c.fee;
  EXPECT_TRUE(build("gold", "18446744073709551615", "10000000000"));

  // With no wallet, even the two-letter ticker in the save goes unreported, so the wallet check
  // precedes the ticker check.
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(build("gold", "1", "10000000000").error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(save_issue_token_transaction(state, std::nullopt, node.address(), "go", "1", "1")).error(),
            "No wallet is loaded.");
}

TEST_F(IssueTokenCommands, AFailedLookupSendsNothingMore) {
  // The creator needs 69 bytes and the policy 82. The third reply is long enough, so its content
  // is what fails. The last has 17 bytes, yet its trimmed text is returned instead of a truncation
  // message, so error text is recognized before lengths are judged.
  const std::pair<Bytes, std::string> replies[] = {
      {Bytes{}, "Token details response was truncated before creator."},
      {token_details(wallet.wallet.short_address, 0, 81), "Token details response was truncated before cap policy."},
      {Bytes(82, 0), "Token details response contained an invalid creator."},
      {testing::Bytes{'e', 'r', 'r', 'o', 'r', ':', ' ', 'n', 'o', ' ', 't', 'o', 'k', 'e', 'n', ' ', '\n'},
       "error: no token"},
  };
  for (const auto& [reply, error] : replies) {
    node.set_reply(35, reply);
    EXPECT_EQ(wait_for_task(
                  broadcast_issue_token_transaction(state, std::nullopt, node.address(), "gold", "1", "10000000000"))
                  .error(),
              error);
  }
  node.set_reply_scenario(testing::ReplyScenario::oversized_length);
  const auto oversized =
      wait_for_task(save_issue_token_transaction(state, std::nullopt, node.address(), "gold", "1", "10000000000"));
  ASSERT_FALSE(oversized);
  EXPECT_TRUE(oversized.error().starts_with("Token details lookup failed: ")) << oversized.error();
  for (const auto& request : node.requests()) EXPECT_EQ(request.code, 35);
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()));
}

TEST_F(IssueTokenCommands, ASaveAsksTheNodeOnceAndIsListedReady) {
  node.set_reply(35, token_details(wallet.wallet.short_address, 0));
  const auto review =
      wait_for_task(save_issue_token_transaction(state, std::nullopt, node.address(), "gold", "7", "10000000000"));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->status, "ready");
  // Amounts have eight decimals, so 7 atomic units read 0.00000007, and the ticker is shown
  // without its padding.
  EXPECT_EQ(review->summary, "Issue 0.00000007 more gold");
  EXPECT_EQ(review->transaction["creator"], wallet.wallet.short_address);
  EXPECT_EQ(node.requests().size(), 1u);
  EXPECT_EQ(testing::read_file_text(unbroadcast_folder() / review->file_name), review->transaction.dump(2));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(IssueTokenCommands, TheReplyMustReachPastTheCreatorAndTheCapPolicy) {
  const Bytes complete = token_details(wallet.wallet.short_address, 0);
  const auto cut = [&](std::size_t size) { return Bytes(complete.begin(), complete.begin() + size); };
  // At 81 bytes the cap policy is missing too, so an invalid-creator error shows that the creator
  // is validated before the policy is looked for.
  Bytes no_dot = cut(81);
  no_dot[47 + 20] = '_';
  Bytes bad_network = cut(81);
  bad_network[47 + 21] = 3;
  // 68 bytes end one short of the creator's last byte; 69 complete it, and 81 still stop one short
  // of the policy.
  const std::pair<Bytes, std::string> replies[] = {
      {cut(68), "Token details response was truncated before creator."},
      {cut(69), "Token details response was truncated before cap policy."},
      {cut(81), "Token details response was truncated before cap policy."},
      {no_dot, "Token details response contained an invalid creator."},
      {bad_network, "Token details response contained an invalid creator."},
  };
  for (const auto& [reply, error] : replies) {
    node.set_reply(35, reply);
    EXPECT_EQ(build("gold", "1", "10000000000").error(), error) << reply.size();
  }
  node.set_reply(35, cut(82));
  EXPECT_TRUE(build("gold", "1", "10000000000"));
}

// The lookup judged the wallet that was active when it asked; a wallet switched in while the
// node answered is not the creator and signs nothing.
TEST_F(IssueTokenCommands, TheSignerIsCheckedAgainstTheCreatorOnceItsKeyIsTaken) {
  const ActiveWallet other = testing::second_node_test_wallet();
  // The wallet changes while the request is being answered, but the reply still names the first
  // wallet as creator. The lookup's own check passes, so the refusal has to come from the later
  // check on the signer.
  node.set_responder(35, [&](const Bytes&) {
    EXPECT_TRUE(state.set_active(other));
    return token_details(wallet.wallet.short_address, 0);
  });
  EXPECT_EQ(
      wait_for_task(broadcast_issue_token_transaction(state, std::nullopt, node.address(), "gold", "1", "10000000000"))
          .error(),
      "Only the original token creator can issue more tokens.");
  // The responder left the other wallet active, so the creator is put back before the save meets
  // the same switch.
  ASSERT_TRUE(state.set_active(wallet));
  EXPECT_EQ(wait_for_task(save_issue_token_transaction(state, std::nullopt, node.address(), "gold", "1", "10000000000"))
                .error(),
            "Only the original token creator can issue more tokens.");
  for (const auto& request : node.requests()) EXPECT_EQ(request.code, 35);
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()));
}

}  // namespace
}  // namespace qv
