/*
 * Checks a signed document against the local rules first and then, signer by signer, with a node.
 * The hash put into the node requests is the one the rules return, not the document's own text.
 * The first failure ends the run, so a returned hash means that the node answered "valid" for each
 * listed signer.
 */
#include "wallet_app/commands_transactions/unbroadcast/transaction_validation.hpp"

#include "config/base_coin.hpp"
#include "config/request_codes.hpp"
#include "wallet_app/commands_transactions/composition/composition_clock.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace qv {

Result<DocumentContext> current_document_context() {
  auto now = composition_time();
  if (!now) return fail(now.error());
  // The base coin is passed as a callable, so it is read, and can fail, only when the rules ask
  // for it.
  return DocumentContext{*now, [] { return basecoin(); }};
}

Task<Result<std::string>> validate_imported_transaction(WalletState& state, const Json& document,
                                                        std::string_view broadcast_node) {
  auto context = current_document_context();
  if (!context) co_return fail(context.error());
  auto checked = check_transaction_document(document, *context);
  if (!checked) co_return fail(checked.error());
  for (const SignerCheck& signer : checked->signers) {
    auto verified = co_await verify_registered_signature(state, broadcast_node, checked->hash, signer);
    if (!verified) co_return fail(verified.error());
  }
  co_return std::move(checked->hash);
}

Task<Status> verify_registered_signature(WalletState& state, std::string_view broadcast_node, const std::string& hash,
                                         const SignerCheck& check) {
  auto address = checked_signer_address(check);
  if (!address) co_return fail(address.error());
  // Node and wallet identity are fetched afresh for every signer: nothing is kept between them.
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // Joined as hash|address|signature, with the address in its checked form.
  std::string input = hash + "|" + *address + "|" + check.signature;
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestSignatureCheck, std::move(input),
                                              target->parts, "Transaction signature verification failed");
  if (!reply) co_return fail(reply.error());
  // Only the exact text "valid" passes; an error text or an empty reply counts as a refusal.
  if (reply_text(*reply) != "valid") co_return fail(check.role + " is not valid for " + *address + ".");
  co_return {};
}

}  // namespace qv
