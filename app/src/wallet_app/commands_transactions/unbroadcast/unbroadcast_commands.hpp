// What the user does with a saved transaction besides listing, opening and deleting it:
// adding the second signature to a swap or loan offer, sending a file to a node, and bringing
// a transaction file from elsewhere into the folder. Each checks the whole document again
// (`validate_imported_transaction`) before it signs, sends or keeps anything.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// "The saved transaction changed after it was reviewed. Review it again.": the file no
// longer reads to the transaction whose review the page showed (its txid `reviewedHash`).
inline constexpr std::string_view kSavedTransactionChangedText =
    "The saved transaction changed after it was reviewed. Review it again.";

// "A saved transaction that is a symbolic link cannot be co-signed."
inline constexpr std::string_view kCosignLinkText = "A saved transaction that is a symbolic link cannot be co-signed.";

// Co-signs the saved swap or loan offer `file_name` as its second party (sender2, borrower)
// and rewrites the file atomically: the other party's offer is either as it was or complete.
// The signature is made over the record the one reader read, and only when the file is still
// the reviewed one (`kSavedTransactionChangedText`). In this order: the signing parts,
// reading the file, `kSavedTransactionChangedText`, "Only swaps and loans support adding a
// second signature." (no node asked), the review's message for a file it finds invalid (the
// reader's sentence, a rule's, a hash or name mismatch), `kCosignLinkText` (the folder's
// entry is a link: nothing is written through it), the validation's messages, "Swap already
// has both signatures.", "Loan already has both signatures.", "This swap needs sender2
// signature from <sender2>.", "This loan needs borrower signature from <borrower>.", "Failed
// to build broadcast request: ..." (the request writer would not send the record: nothing is
// signed), "Failed to sign swap: ...", "Failed to sign loan: ...", "Failed to serialize
// signed transaction: ...", "Failed to save signed transaction: ...".
Task<Result<UnbroadcastTransactionReview>> sign_unbroadcast_transaction(WalletState& state,
                                                                        const std::optional<SecretString>& wallet_key,
                                                                        const std::string& broadcast_node,
                                                                        const std::string& file_name,
                                                                        const std::string& reviewed_hash);

// The same with the document check given.
Task<Result<UnbroadcastTransactionReview>> cosign_checked_transaction(WalletState& state,
                                                                      const std::optional<SecretString>& wallet_key,
                                                                      const DocumentValidator& validate,
                                                                      const std::string& file_name,
                                                                      const std::string& reviewed_hash);

// The JSON a co-signed offer file holds, pretty, written over `path` atomically.
Status write_cosigned_transaction(const std::filesystem::path& path, const Json& transaction);

// Sends the saved file with code 8 and deletes it once the node accepted it. What is sent is
// the signed JSON laid out from the record the one reader read (`saved_record_signed_json`),
// never the file's text. `kSavedTransactionChangedText` when the file is no longer the
// reviewed one; then every file is validated in full (a kind outside the accepted ones is
// refused) and must review as "ready" (else the review's message). "Failed to serialize
// transaction for broadcast: ...", the exchange's "Transaction broadcast failed: ...", the
// node's "error:" reply, "Transaction broadcast completed, but local copy could not be
// deleted: ...".
Task<Result<BroadcastUnbroadcastResult>> broadcast_unbroadcast_transaction(WalletState& state,
                                                                           const std::string& broadcast_node,
                                                                           const std::string& file_name,
                                                                           const std::string& reviewed_hash);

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
