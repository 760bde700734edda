/*
 * Asks a node for the wallet's recent transactions, a page of its history, or one transaction by
 * its id. Each lookup settles the node target, sends a text request and parses the reply,
 * returning the first error it meets. The two list lookups share one reply parser and differ in
 * their request code, input text and RPC route. The lookup by id also decodes the raw bytes and
 * returns both forms.
 */
#include "config/request_codes.hpp"
#include "lookups/lookup_inputs.hpp"
#include "lookups/lookup_replies.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_steps.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

Task<Result<std::vector<LatestAddressTransactionView>>> latest_address_transactions(WalletState& state,
                                                                                    std::string_view broadcast_node,
                                                                                    std::uint32_t limit) {
  auto target = settings_and_node_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // Always the wallet's own short address, also when it has a vanity address.
  std::string input = target->parts.short_address + "|" + std::to_string(limit);
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestLatestAddressTransactions, std::move(input),
                                              target->parts, "Latest address transaction lookup failed");
  if (!reply) co_return fail(reply.error());
  co_return parse_latest_transaction_response(*reply);
}

Task<Result<std::vector<LatestAddressTransactionView>>> paged_address_history(WalletState& state,
                                                                              std::string_view broadcast_node,
                                                                              std::uint32_t skip, std::uint32_t limit) {
  auto target = settings_and_node_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // Fields are joined by '|' in the order address, skip, limit, so skip 20 and limit 10 end the
  // text with "|20|10". Swapping the two numbers would still give a well-formed request, but for a
  // different page.
  std::string input = target->parts.short_address + "|" + std::to_string(skip) + "|" + std::to_string(limit);
  auto reply = co_await background_wallet_rpc(state, target->node, kRequestPagedAddressHistory, std::move(input),
                                              target->parts, "Paged address history lookup failed");
  if (!reply) co_return fail(reply.error());
  co_return parse_latest_transaction_response(*reply);
}

Task<Result<TransactionBytesView>> transaction_by_txid(WalletState& state, std::string_view broadcast_node,
                                                       std::string_view txid) {
  // The steps are separate here so that the id check falls between them: a malformed id is
  // reported before a node target is worked out, and no request is sent for it.
  if (auto settings = ensure_gui_settings_file(); !settings) co_return fail(settings.error());
  auto id = checked_transaction_id(txid);
  if (!id) co_return fail(id.error());
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The id is passed without a move because the view takes it over after the reply has been
  // decoded.
  auto reply = co_await background_wallet_rpc(state, target->node, kRequestTransactionById, *id, target->parts,
                                              "Transaction lookup failed");
  if (!reply) co_return fail(reply.error());
  auto found = parse_transaction_lookup_reply(*reply);
  if (!found) co_return fail(found.error());
  // Decoding comes before the view is filled, so bytes that cannot be decoded end in an error and
  // not in a partly filled view.
  auto transaction = decode_transaction_json(found->transaction);
  if (!transaction) co_return fail(transaction.error());

  TransactionBytesView view;
  view.txid = std::move(*id);
  view.block_height = found->block_height;
  // The type is the first byte of the raw transaction, read directly and not taken from the
  // decoded JSON.
  view.transaction_type = found->transaction[0];
  view.transaction = std::move(*transaction);
  // The view gets its own copy of the bytes, since the parsed reply ends with this coroutine.
  view.transaction_bytes.assign(found->transaction.begin(), found->transaction.end());
  co_return view;
}

}  // namespace qv
