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
  return DocumentContext{*now, [] { return basecoin(); }};
}

Result<std::string> validate_imported_transaction(WalletState& state, const Json& document,
                                                  std::string_view broadcast_node) {
  auto context = current_document_context();
  if (!context) return fail(context.error());
  auto checked = check_transaction_document(document, *context);
  if (!checked) return fail(checked.error());
  for (const SignerCheck& signer : checked->signers) {
    if (auto verified = verify_registered_signature(state, broadcast_node, checked->hash, signer); !verified) {
      return fail(verified.error());
    }
  }
  return std::move(checked->hash);
}

Status verify_registered_signature(WalletState& state, std::string_view broadcast_node, const std::string& hash,
                                   const SignerCheck& check) {
  auto address = checked_signer_address(check);
  if (!address) return fail(address.error());
  // Node and wallet identity are fetched afresh for every signer: nothing is kept between them.
  auto target = node_request_target(state, broadcast_node);
  if (!target) return fail(target.error());
  auto reply = serialized_wallet_rpc(state, target->node, kRequestSignatureCheck,
                                     hash + "|" + *address + "|" + check.signature, target->parts,
                                     "Transaction signature verification failed");
  if (!reply) return fail(reply.error());
  if (reply_text(*reply) != "valid") return fail(check.role + " is not valid for " + *address + ".");
  return {};
}

}  // namespace qv
