// What the user does with a saved transaction besides listing, opening and deleting it:
// adding the second signature to a swap or loan offer, sending a file to a node, and bringing
// a transaction file from elsewhere into the folder. Each checks the whole document again
// (`validate_imported_transaction`) before it signs, sends or keeps anything.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// What checks a document before it is kept or signed, answering its hash: normally
// `validate_imported_transaction` with the page's node. Benchmarks of the file work pass the
// check without the node. The check is a task; it is awaited before the validator goes.
using DocumentValidator = std::function<Task<Result<std::string>>(const Json& document)>;

// Co-signs the saved swap or loan offer `file_name` as its second party (sender2, borrower)
// and rewrites the file atomically: the other party's offer is either as it was or complete.
// "Only swaps and loans support adding a second signature." (no node asked), the validation's
// messages, "Swap hash does not match the transaction fields.", "Failed to sign swap: ...",
// "Failed to sign loan: ...", "Loan hash does not match the transaction fields.", "Swap
// already has both signatures.", "Loan already has both signatures.", "This swap needs
// sender2 signature from <sender2>.", "This loan needs borrower signature from <borrower>.",
// "Failed to serialize signed transaction: ...", "Failed to save signed transaction: ...".
Task<Result<UnbroadcastTransactionReview>> sign_unbroadcast_transaction(WalletState& state,
                                                                        const std::optional<SecretString>& wallet_key,
                                                                        const std::string& broadcast_node,
                                                                        const std::string& file_name);

// The same with the document check given.
Task<Result<UnbroadcastTransactionReview>> cosign_checked_transaction(WalletState& state,
                                                                      const std::optional<SecretString>& wallet_key,
                                                                      const DocumentValidator& validate,
                                                                      const std::string& file_name);

// The JSON a co-signed offer file holds, pretty, written over `path` atomically.
Status write_cosigned_transaction(const std::filesystem::path& path, const Json& transaction);

// Sends the saved file with code 8 and deletes it once the node accepted it. Ledger and
// data-storage kinds are validated in full first; every file must review as "ready" (else the
// review's message). "Failed to serialize transaction for broadcast: ...", the exchange's
// "Transaction broadcast failed: ...", the node's "error:" reply, "Transaction broadcast
// completed, but local copy could not be deleted: ...".
Task<Result<BroadcastUnbroadcastResult>> broadcast_unbroadcast_transaction(WalletState& state,
                                                                           const std::string& broadcast_node,
                                                                           const std::string& file_name);

// Asks for a transaction file in the open-file dialog and imports it; null when cancelled.
// "Unable to open transaction file picker: ..." and the errors of `import_transaction_file`.
Task<Result<std::optional<UnbroadcastTransactionReview>>> import_unbroadcast_transaction(
    WalletState& state, const std::string& broadcast_node);

// Imports the file at `source`: the bytes read are validated and exactly those bytes become
// "<hash>.json" in the folder (a new file appears whole or not at all), then the source is
// removed (a link itself, never its target). "Imported transaction must be a JSON file.",
// "Unable to read imported transaction: ...", "Unable to parse imported transaction JSON:
// ...", the validation's messages, "Unable to resolve imported transaction path: ...",
// "Unable to move imported transaction: ...", "Transaction copy succeeded, but its source could
// not be removed: ..." (the copy is removed again), "Unable to read existing unbroadcast
// transaction: ...", "Existing unbroadcast transaction is invalid JSON: ...", "A different
// transaction already exists at <path>.", "Unable to resolve existing transaction path: ...",
// "The transaction was already imported, but the duplicate source could not be removed: ...".
Task<Result<UnbroadcastTransactionReview>> import_transaction_file(WalletState& state,
                                                                   const std::string& broadcast_node,
                                                                   const std::filesystem::path& source);

// The same with the document check given.
Task<Result<UnbroadcastTransactionReview>> import_checked_transaction_file(WalletState& state,
                                                                           const DocumentValidator& validate,
                                                                           const std::filesystem::path& source);

// Equal JSON values: objects with the same keys in any order, equal members; an integer never
// equals a fraction or a text.
bool same_json_value(const Json& left, const Json& right);

}  // namespace qv
