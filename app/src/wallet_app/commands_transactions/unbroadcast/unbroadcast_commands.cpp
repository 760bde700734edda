/*
 * Co-signs, broadcasts and imports transactions kept as files in the unbroadcast folder. Each
 * command parses its file once and works on that copy to the end. Co-signing and broadcasting
 * first require that the file still has the txid the user reviewed, then have it validated, and
 * only then sign or send. Importing validates before it writes to the folder. Co-signing and
 * importing also exist in a form that takes the validator as an argument; the plain forms supply
 * one that asks the node.
 */
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_wallet/vanity_persistence.hpp"

#include <unistd.h>

#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/compact_json.hpp"
#include "common/json_parse.hpp"
#include "common/os_error.hpp"
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "platform/dialogs.hpp"
#include "saved_transactions/saved_record.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/commands_transactions/unbroadcast/transaction_validation.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The review the page showed is the file as it stands: its txid is `reviewed_hash`. Else
// nothing is signed or sent.
Result<UnbroadcastTransactionReview> still_reviewed(const std::string& name, const Json& transaction,
                                                    const std::optional<std::string>& viewer,
                                                    std::string_view reviewed_hash) {
  // The review is rebuilt from the JSON just read. One without a txid counts as changed, and only
  // the page's hash is trimmed before the comparison.
  UnbroadcastTransactionReview review = build_unbroadcast_review(name, transaction, viewer);
  if (!review.txid || *review.txid != trim_white_space(reviewed_hash)) {
    return fail(std::string(kSavedTransactionChangedText));
  }
  return review;
}

// These statuses end co-signing early with the review's own message, before the node is asked.
bool is_invalid_status(std::string_view status) {
  return status == "invalid" || status == "invalid_hash" || status == "invalid_signature";
}

// A folder entry that is a symbolic link: co-signing would write through it.
bool is_symbolic_link(const fs::path& path) {
  // symlink_status looks at the entry itself instead of following it. Its error is dropped: an
  // entry that cannot be examined is not reported as a link.
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::symlink;
}

// The second signature of an offer, signed by the second party's key over the record read.
Result<std::string> sign_second_party(const SavedRecord& record, const SecretString& private_key) {
  // Accepts swap and loan records only, since std::get throws for any other kind; the caller has
  // let only types 6 and 7 through. Signing a loan yields a pair, of which the second part is the
  // signature.
  if (const auto* swap = std::get_if<UnsignedSwapTransaction>(&record.value)) {
    auto signature = swap->hash_and_sign(private_key.view());
    if (!signature) return fail("Failed to sign swap", signature.error());
    return std::move(*signature);
  }
  const auto& loan = std::get<UnsignedLoanContractTransaction>(record.value);
  auto signed_hash = loan.hash_and_sign(private_key.view());
  if (!signed_hash) return fail("Failed to sign loan", signed_hash.error());
  return std::move(signed_hash->second);
}

}  // namespace

// The text is complete before the file is touched, so a failure to serialize leaves the old file
// in place.
Status write_cosigned_transaction(const fs::path& path, const Json& transaction) {
  auto text = unbroadcast_file_text(transaction);
  if (!text) return fail("Failed to serialize signed transaction", text.error());
  if (auto written = write_file_atomically(path, *text); !written) {
    return fail("Failed to save signed transaction", written.error());
  }
  return {};
}

namespace {

// The validator refers to `state` and `broadcast_node`: the caller awaits its checks while both live.
DocumentValidator node_validator(WalletState& state, const std::string& broadcast_node) {
  // The returned function must itself outlive the tasks it starts, because the coroutine reaches
  // the two captured references through the function object.
  return [&state, &broadcast_node](const Json& document) -> Task<Result<std::string>> {
    co_return co_await validate_imported_transaction(state, document, broadcast_node);
  };
}

}  // namespace

Task<Result<UnbroadcastTransactionReview>> sign_unbroadcast_transaction(WalletState& state,
                                                                        const std::optional<SecretString>& wallet_key,
                                                                        const std::string& broadcast_node,
                                                                        const std::string& file_name,
                                                                        const std::string& reviewed_hash) {
  // A local of this coroutine, so it lives until the awaited co-signing has ended.
  const DocumentValidator validate = node_validator(state, broadcast_node);
  co_return co_await cosign_checked_transaction(state, wallet_key, validate, file_name, reviewed_hash);
}

// Runs the local tests first, then the validation, then a trial build of the request, and uses the
// key last. The file is written in the final step, so an earlier failure leaves it unchanged.
Task<Result<UnbroadcastTransactionReview>> cosign_checked_transaction(WalletState& state,
                                                                      const std::optional<SecretString>& wallet_key,
                                                                      const DocumentValidator& validate,
                                                                      const std::string& file_name,
                                                                      const std::string& reviewed_hash) {
  // Taken before the first suspension, so the wallet that signs is the one that was active at the
  // start, even if the user switches while the node is answering.
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  if (!parts) co_return fail(parts.error());
  auto stored = read_unbroadcast_json(file_name);
  if (!stored) co_return fail(stored.error());
  auto name = validate_unbroadcast_file_name(file_name);
  if (!name) co_return fail(name.error());
  // A reference into `stored`: the signature is added in place, and the same JSON is later written
  // and moved into the returned review.
  Json& transaction = stored->transaction;
  auto review = still_reviewed(*name, transaction, parts->short_address, reviewed_hash);
  if (!review) co_return fail(review.error());
  // 6 is a swap and 7 a loan, the two kinds that sign_second_party can handle.
  if (review->transaction_type != 6 && review->transaction_type != 7) {
    co_return fail(std::string("Only swaps and loans support adding a second signature."));
  }
  if (is_invalid_status(review->status)) co_return fail(review->status_message);
  // The file is rewritten in the folder itself: never through a link to a file elsewhere.
  if (is_symbolic_link(stored->path)) co_return fail(std::string(kCosignLinkText));
  auto valid = co_await validate(transaction);
  if (!valid) co_return fail(valid.error());
  // From here on the decisions and the signature rest on the typed record read from the JSON.
  auto record = read_saved_record(transaction);
  if (!record) co_return fail(record.error());
  auto signatures = read_saved_signatures(transaction, *record);
  if (!signatures) co_return fail(signatures.error());

  const bool swap = record->txtype() == 6;
  if (!signatures->first.empty() && !signatures->second.empty()) {
    co_return fail(std::string(swap ? "Swap already has both signatures." : "Loan already has both signatures."));
  }
  // The party whose signature is still to come: sender2 of a swap, the borrower of a loan.
  const std::string second_party = swap ? std::get<UnsignedSwapTransaction>(record->value).sender2
                                        : std::get<UnsignedLoanContractTransaction>(record->value).borrower;
  // The match is exact apart from white space around the wallet's address. Without it the file
  // could take a signature made by a key that does not belong to the named party.
  if (std::string(trim_white_space(parts->short_address)) != second_party) {
    co_return fail((swap ? "This swap needs sender2 signature from " : "This loan needs borrower signature from ") +
                   second_party + ".");
  }
  // Signed only what can be sent: the request writer must take the record with the first
  // signature as it stands before a second is made.
  {
    // The trial build needs text in the second signature's place, so 1332 zero characters fill it.
    // Only success or failure of the build matters here; the filler and the bytes end with this
    // block and never reach the file.
    SavedSignatures would_be{signatures->first, std::string(1332, '0')};
    const Json signed_json = saved_record_signed_json(*record, would_be);
    if (auto bytes = create_transaction_bytes(signed_json); !bytes) {
      co_return fail("Failed to build broadcast request", bytes.error());
    }
  }

  // Called on the spot, so that the lambda's braces bound the life of the key. The key is moved
  // out of `parts` rather than copied, because `parts` itself lives on until the coroutine ends.
  Result<std::string> signature = [&] {
    // The key is used for this one signature and wiped as soon as it is made.
    const SecretString private_key = std::move(parts->private_key);
    return sign_second_party(*record, private_key);
  }();
  if (!signature) co_return fail(signature.error());

  // Only "signature2" and "hash" are set; the other members stay as they were read from the file.
  transaction["signature2"] = std::move(*signature);
  transaction["hash"] = record->hash();
  // Tested again because the folder may have changed while the node was answering.
  if (is_symbolic_link(stored->path)) co_return fail(std::string(kCosignLinkText));
  if (auto written = write_cosigned_transaction(stored->path, transaction); !written) co_return fail(written.error());
  co_return build_unbroadcast_review(std::move(*name), std::move(transaction), parts->short_address);
}

// The transaction already carries its signatures, so no wallet key is asked for. The local copy is
// removed only after the node has accepted the transaction.
Task<Result<BroadcastUnbroadcastResult>> broadcast_unbroadcast_transaction(WalletState& state,
                                                                           const std::string& broadcast_node,
                                                                           const std::string& file_name,
                                                                           const std::string& reviewed_hash) {
  // May be empty; it serves only as the viewer of the review.
  const std::optional<std::string> active = active_address_or_none(state);
  auto stored = read_unbroadcast_json(file_name);
  if (!stored) co_return fail(stored.error());
  auto name = validate_unbroadcast_file_name(file_name);
  if (!name) co_return fail(name.error());
  const Json& transaction = stored->transaction;
  auto review = still_reviewed(*name, transaction, active, reviewed_hash);
  if (!review) co_return fail(review.error());
  // Every kind is validated in full: a kind outside the accepted ones is refused by the reader.
  auto valid = co_await validate_imported_transaction(state, transaction, broadcast_node);
  if (!valid) co_return fail(valid.error());
  // Judged after the validation, so a document that breaks a rule reports that error and not the
  // review's status message.
  if (!review->can_broadcast) co_return fail(review->status_message);
  auto record = read_saved_record(transaction);
  if (!record) co_return fail(record.error());
  auto signatures = read_saved_signatures(transaction, *record);
  if (!signatures) co_return fail(signatures.error());
  // What is sent is the record that was read and reviewed, laid out as the composing frame
  // lays out its signed JSON, never the file's own text.
  const Json signed_json = saved_record_signed_json(*record, *signatures);
  // A vanity registration's signer, noted before any exchange that a wallet switch may overtake.
  const std::optional<VanitySigner> vanity_signer = vanity_signer_of(state, signed_json);

  // Resolved after the validation's exchanges, so node and wallet identity are those of this
  // moment.
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto text = compact_json_text(signed_json);
  if (!text) co_return fail("Failed to serialize transaction for broadcast", text.error());
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestBroadcastTransaction, std::move(*text),
                                              target->parts, "Transaction broadcast failed");
  if (!reply) co_return fail(reply.error());
  // A reply that arrived can still be a refusal. Returning here keeps the file, so the user can
  // try again.
  if (auto refused = parse_error_response(*reply); !refused) co_return fail(refused.error());
  // An accepted vanity registration is taken on by its wallet (no other kind changes anything).
  if (vanity_signer) persist_vanity_address(state, *vanity_signer);

  BroadcastUnbroadcastResult result{reply_text(*reply), review->txid};
  // The transaction has been sent by now: an error from here on concerns the local copy, which
  // then stays in the folder.
  auto folder = unbroadcast_dir();
  if (!folder) co_return fail(folder.error());
  if (::unlink((*folder / *name).c_str()) != 0) {
    co_return fail("Transaction broadcast completed, but local copy could not be deleted", last_os_error_text());
  }
  co_return result;
}

// Has three outcomes: an error, an empty optional when the user closes the picker, and the review
// of the imported file.
Task<Result<std::optional<UnbroadcastTransactionReview>>> import_unbroadcast_transaction(
    WalletState& state, const std::string& broadcast_node) {
  const auto answer = dialogs::open_file(std::nullopt, dialogs::FileFilter{"Quorvantelis Transaction", {"json"}});
  if (!answer) co_return fail("Unable to open transaction file picker", answer.error());
  // The outer layer of `answer` holds a picker failure, the inner one the choice; no choice is not
  // an error.
  if (!*answer) co_return std::optional<UnbroadcastTransactionReview>();
  auto review = co_await import_transaction_file(state, broadcast_node, **answer);
  if (!review) co_return fail(review.error());
  co_return std::optional<UnbroadcastTransactionReview>(std::move(*review));
}

namespace {

// The folder's copy at `destination` equals the picked transaction: the source is a duplicate
// (removed), or the very file (left alone).
Status settle_existing_copy(const fs::path& source, const fs::path& canonical_source, const fs::path& destination,
                            const Json& picked) {
  // The folder's file is parsed and compared by value, so a copy with other spacing or member
  // order still counts as the same transaction.
  auto text = read_transaction_text(destination);
  if (!text) return fail("Unable to read existing unbroadcast transaction", text.error());
  auto existing = parse_json_document(*text);
  if (!existing) return fail("Existing unbroadcast transaction is invalid JSON", existing.error());
  if (!same_json_value(*existing, picked)) {
    return fail("A different transaction already exists at " + path_display_text(destination) + ".");
  }
  // Canonical paths make two spellings of one file equal. Without this comparison, importing a
  // file that already lies in the folder would delete the only copy.
  std::error_code error;
  const fs::path canonical_destination = fs::canonical(destination, error);
  if (error) return fail("Unable to resolve existing transaction path", os_error_text(error.value()));
  if (canonical_destination == canonical_source) return {};
  // The source is a separate file with the same content, so it goes and the folder's copy stays.
  if (::unlink(source.c_str()) != 0) {
    return fail("The transaction was already imported, but the duplicate source could not be removed",
                last_os_error_text());
  }
  return {};
}

}  // namespace

Task<Result<UnbroadcastTransactionReview>> import_transaction_file(WalletState& state,
                                                                   const std::string& broadcast_node,
                                                                   const fs::path& source) {
  const DocumentValidator validate = node_validator(state, broadcast_node);
  co_return co_await import_checked_transaction_file(state, validate, source);
}

// On success the transaction is in the folder under its hash, and the source is gone unless it was
// that very file. A failure before the create step changes nothing on disk.
Task<Result<UnbroadcastTransactionReview>> import_checked_transaction_file(WalletState& state,
                                                                           const DocumentValidator& validate,
                                                                           const fs::path& source) {
  // extension() keeps the dot, so ".json" has five characters. "a.JSON" passes, while a file
  // called just ".json" has no extension and is refused.
  const std::string extension = source.extension().string();
  if (extension.size() != 5 || ascii_lowercase(extension) != ".json") {
    co_return fail(std::string("Imported transaction must be a JSON file."));
  }
  auto text = read_transaction_text(source);
  if (!text) co_return fail("Unable to read imported transaction", text.error());
  auto picked = parse_json_document(*text);
  if (!picked) co_return fail("Unable to parse imported transaction JSON", picked.error());
  auto hash = co_await validate(*picked);
  if (!hash) co_return fail(hash.error());
  auto folder = unbroadcast_dir();
  if (!folder) co_return fail(folder.error());
  // Named after the validated hash and not after the source, so importing the same transaction
  // twice leads to the same path and the second import meets the first.
  const std::string file_name = *hash + ".json";
  const fs::path destination = *folder / file_name;
  std::error_code error;
  // Resolved while the source still exists, since canonical fails for a missing file, and before
  // anything is written.
  const fs::path canonical_source = fs::canonical(source, error);
  if (error) co_return fail("Unable to resolve imported transaction path", os_error_text(error.value()));

  // The bytes that were validated are the bytes kept: the source is never renamed into the
  // folder, so neither a link nor a file changed since it was read can take their place.
  std::error_code missing;
  // The entry itself is examined, so even a link that leads nowhere counts as present and is not
  // written over. If the examination fails, `present` is false and the create step decides.
  const bool present = fs::symlink_status(destination, missing).type() != fs::file_type::not_found && !missing;
  auto created = present ? Result<CreateOutcome>(CreateOutcome::already_exists)
                         : create_file_atomically(destination, *text, 0666);
  if (!created) co_return fail("Unable to move imported transaction", created.error());
  if (*created == CreateOutcome::created) {
    if (::unlink(source.c_str()) != 0) {
      // Read before the second unlink, which could overwrite the system's last error. Removing the
      // new copy undoes the import, so the transaction is not left in both places.
      const std::string reason = last_os_error_text();
      ::unlink(destination.c_str());
      co_return fail("Transaction copy succeeded, but its source could not be removed", reason);
    }
  } else if (auto settled = settle_existing_copy(source, canonical_source, destination, *picked); !settled) {
    co_return fail(settled.error());
  }
  // The parsed JSON is moved away only here, since the comparison with an existing copy still
  // needs it.
  co_return build_unbroadcast_review(file_name, std::move(*picked), active_address_or_none(state));
}

// Compares by value, recursively: member order in objects does not matter, element order in arrays
// does, and an integer differs from a floating number.
bool same_json_value(const Json& left, const Json& right) {
  if (left.is_object() && right.is_object()) {
    // Keys are unique within an object, so with equal sizes it is enough to find each member of
    // `left` in `right`.
    if (left.size() != right.size()) return false;
    // Members in the same order (copies of one file) are compared side by side; the keys of
    // the rest of `right` are indexed once, since the object's own search is a scan.
    auto l = left.begin();
    // Equal sizes also keep `r` in step: it reaches its end only when `l` does, so the loop tests
    // `l` alone.
    auto r = right.begin();
    for (; l != left.end() && l.key() == r.key(); ++l, ++r) {
      if (!same_json_value(*l, *r)) return false;
    }
    // Holds views and pointers into `right`, which does not change meanwhile. With keys a, b, c on
    // the left and a, c, b on the right, a is compared side by side, and b and c are looked up
    // among the two entries indexed here.
    std::unordered_map<std::string_view, const Json*, JsonKeyHash> rest;
    for (; r != right.end(); ++r) rest.emplace(r.key(), &*r);
    for (; l != left.end(); ++l) {
      const auto other = rest.find(l.key());
      if (other == rest.end() || !same_json_value(*l, *other->second)) return false;
    }
    return true;
  }
  if (left.is_array() && right.is_array()) {
    // Elements are compared by position, so [1,2] and [2,1] differ.
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!same_json_value(left[i], right[i])) return false;
    }
    return true;
  }
  if (left.is_number_integer() && right.is_number_integer()) {
    // The same integer may be stored as signed or unsigned, so the sign is settled first. Read as
    // unsigned 64-bit, -1 would otherwise equal 18446744073709551615.
    const bool left_negative = !left.is_number_unsigned() && left.get<std::int64_t>() < 0;
    const bool right_negative = !right.is_number_unsigned() && right.get<std::int64_t>() < 0;
    if (left_negative != right_negative) return false;
    // Both sides now have the same sign: negative values fit the signed type, and the others fit
    // the unsigned type up to 18446744073709551615.
    return left_negative ? left.get<std::int64_t>() == right.get<std::int64_t>()
                         : left.get<std::uint64_t>() == right.get<std::uint64_t>();
  }
  // Keeps 1 and 1.0 apart, which the library's own comparison would call equal.
  if (left.is_number_integer() != right.is_number_integer()) return false;
  return left == right;
}

}  // namespace qv
