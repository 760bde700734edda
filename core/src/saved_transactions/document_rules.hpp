// The checks a signed transaction document must pass before the wallet keeps, co-signs or
// sends a file it did not just compose itself: the kind, every field read back with the
// record's exact types, the kind's rules, the stored hash against the hash of the rebuilt
// record, and the form of every signature and signer address. Asking a node whether each
// signature belongs to its signer is left to the caller, one signer after the other, in the
// order of `CheckedDocument::signers`.
//
// The document is read by the one reader of stored files (`saved_record.hpp`); the rules then
// look at the record it read. Accepted kinds: 2 to 12 (transfer to vanity address) and 100 to
// 112 (storage key and the twelve storage values). Every check reads the document and changes
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "saved_transactions/saved_record.hpp"

namespace qv {

// One signature to be confirmed: the signer's address as the document gives it, the
// signature text (the second party's trimmed), and the name used in messages.
struct SignerCheck {
  std::string address;
  std::string signature;
  std::string role;  // "Swap sender1 signature"
};

struct CheckedDocument {
  std::uint8_t txtype = 0;
  SavedRecord record;                // as `read_saved_record` read it
  std::string hash;                  // recomputed, 64 lowercase hexadecimal digits
  std::vector<SignerCheck> signers;  // in checking order; a blank second signature is left out
};

// What the rules need from outside: the current time (low 32 bits of Unix seconds, for the
// swap's expiry) and the padded base-coin field (loan collateral and burns only; asked only
// when needed, its failure is the result).
struct DocumentContext {
  std::uint32_t now = 0;
  std::function<Result<std::string_view>()> base_coin;
};

// The kind's rules over a record the one reader read: the first broken rule's message.
Status check_saved_record_rules(const SavedRecord& record, const DocumentContext& context);

// The record's signers (addresses and roles, every signature empty; the second party of a
// swap or loan contract second).
std::vector<SignerCheck> saved_record_signers(const SavedRecord& record);

// Kind, fields and rules, in that order (the first failure's message): the kind, the hash of
// the rebuilt record and the signers (addresses and roles, every signature empty; a second
// party is listed for swaps and loan contracts whatever the document holds).
Result<CheckedDocument> rebuild_transaction_document(const Json& document, const DocumentContext& context);

// Kind, fields, rules, signature keys and stored hash, in that order; the first failure's
// message. Signatures are not looked at beyond being texts.
Result<CheckedDocument> check_transaction_document(const Json& document, const DocumentContext& context);

// The signature's form (1,332 hexadecimal digits, nothing else: "<role> is missing or
// malformed.") and then the signer's canonical short address ("<role> signer address is
// invalid."; a vanity address or surrounding white space fails).
Result<std::string> checked_signer_address(const SignerCheck& check);

}  // namespace qv
