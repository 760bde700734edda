/*
 * Turns a ticker, an amount and a reissue flag into a signed token creation, which is then either
 * broadcast or saved. Both routes go through the same builder, so they share its checks and
 * messages. Input checks run inside the callback given to compose_transaction, and the maker it
 * returns waits for the time and fee. Nothing is looked up on the node before signing.
 */
#include "wallet_app/commands_transactions/inline/token_creation_commands.hpp"

#include "blocks/create_token.hpp"
#include "composition/transaction_fields.hpp"

namespace qv {

const TransactionKind kCreateTokenKind{
    .txtype = 3,
    .signer_key = "creator",
    .fee_label = "Create token fee",
    .fee_minimum = 50000000000,
    .fee_phrase = "Create token fee",
    .sign_failure = "Failed to sign create-token transaction",
    .serialize_failure = "Failed to serialize transaction for broadcast",
    .broadcast_label = "Transaction broadcast failed",
};

Result<Json> build_create_token_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                     const std::string& ticker, const std::string& number, bool allow_more,
                                     const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kCreateTokenKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedCreateTokenTransaction>> {
        auto padded = padded_token_ticker(ticker);
        if (!padded) return fail(padded.error());
        // The reserved name check takes the padded ticker, the same form that goes into the
        // record. Checking the raw input instead could judge a different text from the one signed.
        if (auto base = refuse_base_coin_identifier(*padded, "Token ticker is reserved for the base coin."); !base) {
          return fail(base.error());
        }
        auto supply = parse_atomic_u64(number, "Token amount");
        if (!supply) return fail(supply.error());
        // Zero is refused separately from parsing, so "0" gets its own message instead of a parse
        // error.
        if (*supply == 0) return fail(std::string("Token amount must be greater than zero."));
        // The record stores the opposite of the flag: allow_more true gives 0, false gives 1.
        // Passing the flag straight through would swap capped and open tokens.
        const std::uint8_t hard_limit = allow_more ? 0 : 1;
        return [creator = parts.short_address, padded = std::move(*padded), supply = *supply, hard_limit](
                   std::uint32_t time, std::uint64_t fee) {
          return UnsignedCreateTokenTransaction::create(kCreateTokenKind.txtype, time, creator, padded, supply,
                                                        hard_limit, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_create_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, bool allow_more, const std::string& txfee) {
  auto built = build_create_token_json(state, wallet_key, ticker, number, allow_more, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kCreateTokenKind, std::move(built));
}

Result<UnbroadcastTransactionReview> save_create_token_transaction(WalletState& state,
                                                                   const std::optional<SecretString>& wallet_key,
                                                                   const std::string& ticker, const std::string& number,
                                                                   bool allow_more, const std::string& txfee) {
  // The builder is passed as a callable, so save_composed_transaction decides when it runs.
  // Capturing by reference works because this is a plain call, and the arguments outlive it.
  return save_composed_transaction(
      state, kCreateTokenKind, [&] { return build_create_token_json(state, wallet_key, ticker, number, allow_more, txfee); });
}

}  // namespace qv
