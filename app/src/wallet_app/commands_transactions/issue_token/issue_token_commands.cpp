/*
 * Mints more units of an existing token after asking the node whether that is allowed. The lookup
 * is awaited first, then the record is composed in one synchronous call that uses the lookup's
 * creator and ticker. Broadcast and save both await the same builder, so they meet the same checks
 * in the same order. These coroutines take their arguments by reference, so the caller must keep
 * them alive until the task has finished.
 */
#include "wallet_app/commands_transactions/issue_token/issue_token_commands.hpp"

#include "blocks/issue_token.hpp"
#include "common/text.hpp"
#include "composition/transaction_fields.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"

namespace qv {

const TransactionKind kIssueTokenKind{
    .txtype = 11,
    .signer_key = "creator",
    .fee_label = "Issue token fee",
    .fee_minimum = 10000000000,
    .fee_phrase = "Issue token fee",
    .sign_failure = "Failed to sign issue-token transaction",
    .serialize_failure = "Failed to serialize transaction for broadcast",
    .broadcast_label = "Transaction broadcast failed",
};

Task<Result<Json>> build_issue_token_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                          const std::string& broadcast_node, const std::string& ticker,
                                          const std::string& number, const std::string& txfee) {
  auto details = co_await lookup_issue_token_details(state, broadcast_node, ticker);
  if (!details) co_return fail(details.error());
  // A failed lookup and a refused token are separate cases: the line above reports that no answer
  // was obtained, this one that the answer was no, with the reason the lookup gave.
  if (!details->eligible) co_return fail(details->reason);
  co_return compose_transaction(
      state, wallet_key, kIssueTokenKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedIssueTokenTransaction>> {
        // Both addresses are trimmed, so surrounding white space in either one does not make the
        // creator look like a stranger.
        if (trim_white_space(parts.short_address) != trim_white_space(details->creator)) {
          return fail(std::string("Only the original token creator can issue more tokens."));
        }
        // The ticker signed is the one in the lookup's details, not the caller's text, so the
        // record names the token whose eligibility was judged.
        auto padded = padded_token_ticker(details->ticker);
        if (!padded) return fail(padded.error());
        auto amount = parse_atomic_u64(number, "Issue token amount");
        if (!amount) return fail(amount.error());
        if (*amount == 0) return fail(std::string("Issue token amount must be greater than zero."));
        return [creator = parts.short_address, padded = std::move(*padded), amount = *amount](std::uint32_t time,
                                                                                               std::uint64_t fee) {
          return UnsignedIssueTokenTransaction::create(kIssueTokenKind.txtype, time, creator, padded, amount, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_issue_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, const std::string& txfee) {
  auto built = co_await build_issue_token_json(state, wallet_key, broadcast_node, ticker, number, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kIssueTokenKind, std::move(built));
}

Task<Result<UnbroadcastTransactionReview>> save_issue_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, const std::string& txfee) {
  // A coroutine lambda keeps its captures in the closure object, not in its own frame. Holding the
  // closure in a local keeps them valid while the save is awaited.
  const auto build = [&]() -> Task<Result<Json>> {
    co_return co_await build_issue_token_json(state, wallet_key, broadcast_node, ticker, number, txfee);
  };
  co_return co_await save_composed_transaction(state, kIssueTokenKind, build);
}

}  // namespace qv
