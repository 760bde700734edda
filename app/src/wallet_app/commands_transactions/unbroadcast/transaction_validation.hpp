// Validation of a signed transaction document that the wallet did not just compose itself,
// before it is imported, co-signed or broadcast from a file: every field, rule and the hash
// (`check_transaction_document`), then each signature confirmed by the node named by the
// page, one request (code 25) per signer, in order.
//
// The node's "valid" is only what an unauthenticated peer says: it lets a document through,
// it proves nothing. The ledger checks the signatures again when the transaction is sent.
#pragma once

#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/task.hpp"
#include "saved_transactions/document_rules.hpp"

namespace qv {

struct WalletState;

// The rules' context of this moment: the composition clock and the process's base coin.
Result<DocumentContext> current_document_context();

// The recomputed hash, or the first failure: the rules' messages, then for each signer
// "<role> is missing or malformed.", "<role> signer address is invalid.", the node text's
// and the wallet's errors, the exchange's "Transaction signature verification failed: ...",
// "<role> is not valid for <address>.".
Task<Result<std::string>> validate_imported_transaction(WalletState& state, const Json& document,
                                                        std::string_view broadcast_node);

// One signer's check at the node: the signature's form, the address, then the request.
Task<Status> verify_registered_signature(WalletState& state, std::string_view broadcast_node, const std::string& hash,
                                         const SignerCheck& check);

}  // namespace qv
