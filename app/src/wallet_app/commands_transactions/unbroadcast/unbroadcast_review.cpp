/*
 * Turns a saved transaction's JSON into the review a page shows: a one-line summary, the
 * signatures present, a status with its message, and flags for signing and broadcasting.
 * `build_unbroadcast_review` runs its checks in a fixed order and stops at the first that fails,
 * so the fields filled before that point stay in the answer even for an invalid document. Offers
 * with two parties get their final status from `review_two_party`, which compares the parties with
 * the active address; other kinds need one well-formed signature. Each outcome goes through
 * `set_status`, which keeps the two flags in step with the status.
 */
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"

#include <array>
#include <utility>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "wallet_app/commands_transactions/unbroadcast/transaction_validation.hpp"

namespace qv {
namespace {

constexpr std::size_t kSignatureDigits = 1332;

// The first `count` characters of `text` (whole UTF-8 sequences; the stored text is valid
// UTF-8, so a cut never leaves part of one behind for the answer's encoder to refuse).
std::string first_characters(std::string_view text, std::size_t count) {
  // `end` is a byte offset while `count` counts code points, so the result can hold more than
  // `count` bytes. A text shorter than `count` comes back whole.
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) {
    // A sequence that does not decode advances by one byte, so the loop still moves forward and
    // ends.
    const auto code_point = decode_utf8_code_point(text.substr(end));
    end += code_point ? code_point->length : 1;
  }
  return std::string(text.substr(0, end));
}

// 1,332 hexadecimal digits and nothing else.
bool is_well_formed_signature(std::string_view text) {
  // This checks the form only: a signature that passes may still not verify against the record. An
  // empty text fails here, so callers that must tell a missing signature from a malformed one test
  // for empty themselves.
  if (text.size() != kSignatureDigits) return false;
  for (const char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// An asset as the rows name it: the ticker trimmed, "#<series>" after an NFT's.
std::string asset_text(std::string_view ticker, std::uint32_t series) {
  // Series 0 means no suffix: ticker "ABC " with series 0 gives "ABC", with series 3 "ABC #3".
  std::string text = trimmed(ticker);
  if (series != 0) text += " #" + std::to_string(series);
  return text;
}

}  // namespace

// Writes an atomic amount as coins with exactly eight decimals, in integer arithmetic so that no
// digit is lost to rounding: 150000000 gives "1.50000000" and 5 gives "0.00000005".
std::string coin_amount_text(std::uint64_t atomic) {
  std::string fraction = std::to_string(atomic % 100000000);
  // The remainder is below 100000000 and so has at most eight digits, which keeps `8 -
  // fraction.size()` from wrapping round. Without the zeros, 5 atomic units would read as "0.5".
  fraction.insert(0, 8 - fraction.size(), '0');
  return std::to_string(atomic / 100000000) + "." + fraction;
}

// Looks the name up by position, so the order of both tables is part of the rule: entry 0 is type
// 2 in the first and type 100 in the second. The views point at string literals and stay valid
// after the call.
std::string_view unbroadcast_type_name(std::uint8_t transaction_type) {
  static constexpr std::array<std::string_view, 11> kLedger{
      "Transfer", "Create Token", "Create NFT", "Marketing", "Swap", "Loan", "Loan Payment", "Collateral Claim",
      "Burn",     "Issue Token",  "Vanity Address"};
  static constexpr std::array<std::string_view, 13> kStorage{
      "Data Storage Key",  "Data Storage Bool",   "Data Storage U8",  "Data Storage U16", "Data Storage U32",
      "Data Storage U64",  "Data Storage U128",   "Data Storage String", "Data Storage I8", "Data Storage I16",
      "Data Storage I32",  "Data Storage I64",    "Data Storage I128"};
  // Each range must match its table's length, 11 entries for 2 to 12 and 13 for 100 to 112. Type 6
  // reads index 4, "Swap"; types 1, 13 and 99 fall through to "Unknown".
  if (transaction_type >= 2 && transaction_type <= 12) return kLedger[transaction_type - 2];
  if (transaction_type >= 100 && transaction_type <= 112) return kStorage[transaction_type - 100];
  return "Unknown";
}

// Picks the wording at compile time from the record type held in the variant. A kind without a
// branch of its own still compiles and is shown by the start of its hash, so a new kind needs a
// branch here only if it should read better than that.
std::string unbroadcast_summary(const SavedRecord& record) {
  return std::visit(
      [&](const auto& r) -> std::string {
        using Record = std::remove_cvref_t<decltype(r)>;
        if constexpr (std::is_same_v<Record, UnsignedTransferTransaction>) {
          return coin_amount_text(r.value) + " " + asset_text(r.coin, r.nft_series) + " to " + trimmed(r.receiver);
        } else if constexpr (std::is_same_v<Record, UnsignedCreateTokenTransaction>) {
          return "Create " + coin_amount_text(r.number) + " " + trimmed(r.ticker);
        } else if constexpr (std::is_same_v<Record, UnsignedCreateNftTransaction>) {
          // Series 1 is worded as a collection with its count; any other series, 0 included, is
          // worded as a single NFT.
          if (r.series == 1) return "Create collection of " + std::to_string(r.count) + " " + trimmed(r.nft_name);
          return "Create NFT " + trimmed(r.nft_name);
        } else if constexpr (std::is_same_v<Record, UnsignedSwapTransaction>) {
          return coin_amount_text(r.value1) + " " + asset_text(r.ticker1, r.nft_series1) + " for " +
                 coin_amount_text(r.value2) + " " + asset_text(r.ticker2, r.nft_series2);
        } else if constexpr (std::is_same_v<Record, UnsignedLoanContractTransaction>) {
          return "Loan " + coin_amount_text(r.loan_amount) + " " + trimmed(r.loan_coin) + " against " +
                 coin_amount_text(r.collateral_amount) + " " + trimmed(r.collateral) + " collateral from " +
                 trimmed(r.lender) + " to " + trimmed(r.borrower);
        } else if constexpr (std::is_same_v<Record, UnsignedContractPaymentTransaction>) {
          return "Pay " + coin_amount_text(r.payback_amount) + " toward loan " + trimmed(r.contract_hash);
        } else if constexpr (std::is_same_v<Record, UnsignedIssueTokenTransaction>) {
          return "Issue " + coin_amount_text(r.number) + " more " + trimmed(r.ticker);
        } else if constexpr (std::is_same_v<Record, UnsignedVanityAddressTransaction>) {
          return "Vanity " + trimmed(r.vanity_address);
        } else {
          // This hash is computed from the record's fields, not taken from the document's "hash"
          // entry.
          return record.hash().substr(0, 16);
        }
      },
      record.value);
}

namespace {

// The words of the two-party review of a swap and of a loan contract.
struct TwoPartyWords {
  // The two constants below fill these fields by position, so a field added or moved here must be
  // added or moved in both.
  std::string_view hash_mismatch;
  std::string_view malformed;
  std::string_view first_missing;      // followed by the maker's address and "."
  std::string_view viewer_is_second;
  std::string_view viewer_is_first;    // followed by the counterparty's address and "."
  std::string_view viewer_is_neither;  // followed by the counterparty's address and "."
};

constexpr TwoPartyWords kSwapWords{
    "Swap hash does not match the transaction fields.", "Swap has malformed signature data.",
    "Needs sender1 signature from ", "Review the swap terms, then sign and broadcast as sender2.",
    "Your sender1 signature is present. Awaiting sender2 signature from ", "Awaiting sender2 signature from "};

constexpr TwoPartyWords kLoanWords{
    "Loan hash does not match the transaction fields.", "Loan has malformed signature data.",
    "Needs lender signature from ", "Review the loan terms, then sign and broadcast as the borrower.",
    "Your lender signature is present. Awaiting borrower signature from ", "Awaiting borrower signature from "};

// The flags are derived from the status text, so a misspelt status would compile and quietly leave
// both false. Setting them again on each call means that no flag survives from an earlier status.
void set_status(UnbroadcastTransactionReview& review, std::string_view status, std::string message) {
  review.status = std::string(status);
  review.status_message = std::move(message);
  review.can_sign = status == "needs_active_signature";
  review.can_broadcast = status == "ready";
}

// The size test comes first, so the file name is long enough for both `substr` calls. The hash
// must match letter for letter, while the extension may be in any case: "<hash>.JSON" passes.
bool names_hash(std::string_view file_name, std::string_view hash) {
  return file_name.size() == hash.size() + 5 && file_name.substr(0, hash.size()) == hash &&
         ascii_lowercase(file_name.substr(hash.size())) == ".json";
}

// Whose signature is missing, from the record's parties (compared exactly as signed).
void review_two_party(UnbroadcastTransactionReview& review, const SavedRecord& record,
                      const SavedSignatures& signatures, const std::optional<std::string>& active_address) {
  // The words follow the type number and the parties follow the variant's record type; the two
  // must agree, or a loan would be described in a swap's words.
  const bool swap = record.txtype() == 6;
  const TwoPartyWords& words = swap ? kSwapWords : kLoanWords;
  std::string first;
  std::string second;
  if (const auto* s = std::get_if<UnsignedSwapTransaction>(&record.value)) {
    first = s->sender1;
    second = s->sender2;
  } else if (const auto* l = std::get_if<UnsignedLoanContractTransaction>(&record.value)) {
    first = l->lender;
    second = l->borrower;
  }
  const bool first_signed = is_well_formed_signature(signatures.first);
  const bool second_signed = is_well_formed_signature(signatures.second);
  // With both signatures well formed the viewer no longer matters: the offer is ready whichever
  // address is active.
  if (first_signed && second_signed) return set_status(review, "ready", "Ready to broadcast.");
  const std::string viewer = active_address ? trimmed(*active_address) : std::string();
  // Without an active address the viewer is empty and matches no party, not even one whose stored
  // address is empty. Only the viewer's side is trimmed; a party's address is compared as the
  // record holds it.
  const auto is_viewer = [&](const std::string& party) { return !viewer.empty() && party == viewer; };
  // A missing first signature is reported before the second is looked at, so a file holding only a
  // second signature still asks for the first.
  if (signatures.first.empty()) {
    return set_status(review, is_viewer(first) ? "needs_active_signature" : "needs_other_signature",
                      std::string(words.first_missing) + first + ".");
  }
  if (first_signed && signatures.second.empty()) {
    if (is_viewer(second)) return set_status(review, "needs_active_signature", std::string(words.viewer_is_second));
    if (is_viewer(first)) {
      return set_status(review, "needs_other_signature", std::string(words.viewer_is_first) + second + ".");
    }
    return set_status(review, "needs_other_signature", std::string(words.viewer_is_neither) + second + ".");
  }
  // What reaches this point has a first signature that is present but malformed, or a well-formed
  // first with a malformed second.
  set_status(review, "invalid_signature", std::string(words.malformed));
}

}  // namespace

// Reports every failure through the review's status instead of an error, so a broken file can
// still be listed with whatever could be read from it.
UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address,
                                                      const Result<DocumentContext>& context) {
  UnbroadcastTransactionReview review;
  review.file_name = std::move(file_name);
  const std::string stored_hash = optional_string(transaction, "hash");
  // The txid starts as the hash the document claims. After a hash mismatch it still holds that
  // claim, not the computed hash.
  if (!stored_hash.empty()) review.txid = stored_hash;
  review.summary = first_characters(stored_hash, 16);
  // Everything below decides the status; the stored JSON is kept as the preview.
  [&] {
    auto kind = read_saved_kind(transaction);
    if (!kind) return set_status(review, "invalid", kind.error());
    review.transaction_type = *kind;
    auto record = read_saved_record(transaction);
    if (!record) return set_status(review, "invalid", record.error());
    review.record = saved_record_review_json(*record);
    review.summary = unbroadcast_summary(*record);
    const bool two_party = record->two_party();
    // The signatures are read early so that the presence flags are filled even if a later check
    // fails. An error here is held back until the rules, the hash and the file name have been
    // checked, as those messages take precedence.
    auto signatures = read_saved_signatures(transaction, *record);
    if (signatures) {
      if (two_party) {
        review.signatures["signature1"] = is_well_formed_signature(signatures->first);
        review.signatures["signature2"] = is_well_formed_signature(signatures->second);
      } else {
        review.signatures["signature"] = is_well_formed_signature(signatures->first);
      }
    }
    // A context that could not be obtained counts only now, after the record and summary are
    // filled in, and makes the document invalid rather than skipping the rules that need it.
    if (!context) return set_status(review, "invalid", context.error());
    if (auto ruled = check_saved_record_rules(*record, *context); !ruled) {
      return set_status(review, "invalid", ruled.error());
    }
    const std::string hash = record->hash();
    // The comparison is exact, so a stored hash that differs only in letter case is a mismatch
    // too.
    if (hash != stored_hash) {
      const std::string_view mismatch = record->txtype() == 6   ? kSwapWords.hash_mismatch
                                        : record->txtype() == 7 ? kLoanWords.hash_mismatch
                                                                : "Transaction hash does not match its fields.";
      return set_status(review, "invalid_hash", std::string(mismatch));
    }
    review.txid = hash;
    if (!names_hash(review.file_name, hash)) return set_status(review, "invalid", std::string(kFileNameHashMismatchText));
    if (!signatures) return set_status(review, "invalid", signatures.error());
    if (auto sendable = check_saved_record_sendable(*record); !sendable) {
      return set_status(review, "invalid", sendable.error());
    }
    if (two_party) return review_two_party(review, *record, *signatures, active_address);
    // A record without a second party keeps its one signature in `first`. An empty one is not told
    // apart from a malformed one here, unlike in a two-party offer.
    if (is_well_formed_signature(signatures->first)) return set_status(review, "ready", "Ready to broadcast.");
    set_status(review, "invalid_signature", "Transaction has malformed signature data.");
  }();
  // These lines stand outside the lambda so that they run after each of its early returns.
  review.type_name = std::string(unbroadcast_type_name(review.transaction_type));
  // The move must come last: the lambda reads `transaction` by reference, and moving it earlier
  // would leave the checks an emptied document.
  review.transaction = std::move(transaction);
  return review;
}

UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address) {
  return build_unbroadcast_review(std::move(file_name), std::move(transaction), active_address,
                                  current_document_context());
}

}  // namespace qv
