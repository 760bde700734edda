/*
 * Carries the parts of the composition frame that need no template: the fee check, the signature,
 * and the two endings of a built transaction, sending it to a node or storing it unbroadcast. Both
 * endings take the builder's result whole, so a failed build passes through them with its own
 * error and nothing is sent or saved. The save depends on an order of calls: the address is read
 * before the build and compared afterwards with the signer inside the JSON.
 */
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"

#include "composition/transaction_fields.hpp"
#include "config/request_codes.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// The returned view borrows the characters of the caller's secret, so that object must outlive
// every use of the view. An absent key stays absent instead of becoming an empty one.
std::optional<std::string_view> wallet_key_view(const std::optional<SecretString>& wallet_key) {
  if (!wallet_key) return std::nullopt;
  return wallet_key->view();
}

Result<std::uint64_t> checked_fee(const TransactionKind& kind, std::string_view txfee) {
  auto fee = parse_atomic_u64(txfee, kind.fee_label);
  if (!fee) return fail(fee.error());
  // The minimum itself is accepted: with a minimum of 10000, a fee of 10000 passes and 9999 is
  // refused.
  if (*fee < kind.fee_minimum) {
    return fail(std::string(kind.fee_phrase) + " is below the minimum required fee of " +
                std::to_string(kind.fee_minimum) + ".");
  }
  return *fee;
}

Result<std::string> sign_transaction_hash(const TransactionKind& kind, const std::string& hash,
                                          const SecretString& private_key) {
  auto signature = Wallet::sign_transaction(hash, private_key.view());
  if (!signature) return fail(kind.sign_failure, signature.error());
  return std::move(*signature);
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_composed_transaction(WalletState& state,
                                                                        std::string_view broadcast_node,
                                                                        const TransactionKind& kind, Result<Json> built,
                                                                        const AfterBroadcast& after_broadcast) {
  if (!built) co_return fail(built.error());
  const Json& signed_json = *built;
  BroadcastUnbroadcastResult result;
  // The id comes from the locally built JSON, not from the node. A missing or non-string hash
  // leaves it at its default and does not stop the broadcast.
  if (const auto hash = signed_json.find("hash"); hash != signed_json.end() && hash->is_string()) {
    result.txid = hash->get<std::string>();
  }
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto text = compact_json_text(signed_json);
  if (!text) co_return fail(kind.serialize_failure, text.error());
  // `signed_json` refers into `built`, a by-value parameter kept in the coroutine frame, so it is
  // still valid after this suspension. `state`, `kind` and `after_broadcast` are references, and
  // what they refer to must live until the task ends.
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestBroadcastTransaction, std::move(*text),
                                              target->parts, kind.broadcast_label);
  if (!reply) co_return fail(reply.error());
  // A reply that arrived may still be the node's refusal, so this test has to precede the extra
  // step, which would otherwise run for a rejected transaction.
  if (auto refused = parse_error_response(*reply); !refused) co_return fail(refused.error());
  // The default is an empty std::function, and calling one throws, hence the test.
  if (after_broadcast) after_broadcast(state, signed_json);
  result.response = reply_text(*reply);
  co_return result;
}

Result<std::string> saving_wallet_address(WalletState& state) {
  auto parts = active_wallet_rpc_parts(state);
  if (!parts) return fail(parts.error());
  return std::move(parts->short_address);  // the handshake keys are not needed for a save
}

Result<UnbroadcastTransactionReview> save_built_transaction(const TransactionKind& kind, std::string address,
                                                            Result<Json> built) {
  if (!built) return fail(built.error());
  const auto signer = built->find(kind.signer_key);
  // The type test must come before `get_ref`, which needs a string. If the save began with address
  // A and the JSON was signed by B, the two differ and the store is not reached.
  if (signer == built->end() || !signer->is_string() || signer->get_ref<const std::string&>() != address) {
    return fail(std::string(kWalletChangedWhileComposingText));
  }
  return save_json_unbroadcast_transaction(std::move(*built), std::move(address));
}

}  // namespace qv
