#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"

#include <array>
#include <utility>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "saved_transactions/stored_fields.hpp"

namespace qv {
namespace {

constexpr std::size_t kSignatureDigits = 1332;

// The non-negative integer under `key` in decimal; "0" when absent or of another kind.
std::string stored_number(const Json& transaction, std::string_view key) {
  if (!transaction.is_object()) return "0";
  const auto found = transaction.find(key);
  if (found == transaction.end()) return "0";
  if (found->is_number_unsigned()) return std::to_string(found->get<std::uint64_t>());
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return std::to_string(found->get<std::int64_t>());
  return "0";
}

std::uint8_t stored_transaction_type(const Json& transaction) {
  if (!transaction.is_object()) return 0;
  const auto found = transaction.find("txtype");
  if (found == transaction.end()) return 0;
  if (found->is_number_unsigned()) return static_cast<std::uint8_t>(found->get<std::uint64_t>() & 0xff);
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint8_t>(found->get<std::int64_t>() & 0xff);
  }
  return 0;
}

// The first `count` characters of `text` (whole UTF-8 sequences; the stored text is valid
// UTF-8, so a cut never leaves part of one behind for the answer's encoder to refuse).
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) {
    const auto code_point = decode_utf8_code_point(text.substr(end));
    end += code_point ? code_point->length : 1;
  }
  return std::string(text.substr(0, end));
}

bool is_well_formed_signature(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() != kSignatureDigits) return false;
  return static_cast<bool>(hex_decode(text));
}

}  // namespace

std::string_view unbroadcast_type_name(std::uint8_t transaction_type) {
  static constexpr std::array<std::string_view, 11> kLedger{
      "Transfer", "Create Token", "Create NFT", "Marketing", "Swap", "Loan", "Loan Payment", "Collateral Claim",
      "Burn",     "Issue Token",  "Vanity Address"};
  static constexpr std::array<std::string_view, 13> kStorage{
      "Data Storage Key",  "Data Storage Bool",   "Data Storage U8",  "Data Storage U16", "Data Storage U32",
      "Data Storage U64",  "Data Storage U128",   "Data Storage String", "Data Storage I8", "Data Storage I16",
      "Data Storage I32",  "Data Storage I64",    "Data Storage I128"};
  if (transaction_type >= 2 && transaction_type <= 12) return kLedger[transaction_type - 2];
  if (transaction_type >= 100 && transaction_type <= 112) return kStorage[transaction_type - 100];
  return "Unknown";
}

std::string unbroadcast_summary(const Json& transaction, std::uint8_t transaction_type) {
  const auto text = [&](std::string_view key) { return optional_string(transaction, key); };
  const auto number = [&](std::string_view key) { return stored_number(transaction, key); };
  switch (transaction_type) {
    case 2: return number("value") + " " + text("coin") + " to " + text("receiver");
    case 3: return "Create " + number("number") + " " + text("ticker");
    case 4:
      if (number("series") == "1") return "Create collection of " + number("count") + " " + text("nft_name");
      return "Create NFT " + text("nft_name");
    case 6: return number("value1") + " " + text("ticker1") + " for " + number("value2") + " " + text("ticker2");
    case 7:
      return "Loan " + number("loan_amount") + " " + text("loan_coin") + " from " + text("lender") + " to " +
             text("borrower");
    case 8: return "Pay " + number("payback_amount") + " toward loan " + text("contract_hash");
    case 11: return "Issue " + number("number") + " more " + text("ticker");
    case 12: return "Vanity " + text("vanity_address");
    default: return first_characters(text("hash"), 16);
  }
}

namespace {

// The words of the two-party review of a swap and of a loan contract.
struct TwoPartyWords {
  std::string_view first_party;   // the key holding the maker's address
  std::string_view second_party;  // the key holding the counterparty's address
  std::string_view incomplete;
  std::string_view hash_mismatch;
  std::string_view malformed;
  std::string_view first_missing;      // followed by the maker's address and "."
  std::string_view viewer_is_second;
  std::string_view viewer_is_first;    // followed by the counterparty's address and "."
  std::string_view viewer_is_neither;  // followed by the counterparty's address and "."
};

constexpr TwoPartyWords kSwapWords{
    "sender1", "sender2", "Swap transaction fields are incomplete.", "Swap hash does not match the transaction fields.",
    "Swap has malformed signature data.", "Needs sender1 signature from ",
    "Review the swap terms, then sign and broadcast as sender2.",
    "Your sender1 signature is present. Awaiting sender2 signature from ", "Awaiting sender2 signature from "};

constexpr TwoPartyWords kLoanWords{
    "lender", "borrower", "Loan transaction fields are incomplete.", "Loan hash does not match the transaction fields.",
    "Loan has malformed signature data.", "Needs lender signature from ",
    "Review the loan terms, then sign and broadcast as the borrower.",
    "Your lender signature is present. Awaiting borrower signature from ", "Awaiting borrower signature from "};

void set_status(UnbroadcastTransactionReview& review, std::string_view status, std::string message) {
  review.status = std::string(status);
  review.status_message = std::move(message);
  review.can_sign = status == "needs_active_signature";
  review.can_broadcast = status == "ready";
}

// Rebuilds the record with the review's (low-bits) readers, compares its hash with the stored
// one and tells whose signature is missing. Addresses are compared exactly as stored.
void review_two_party(UnbroadcastTransactionReview& review, const Json& transaction,
                      const std::optional<std::string>& active_address) {
  const TwoPartyWords& words = review.transaction_type == 6 ? kSwapWords : kLoanWords;
  std::optional<std::string> hash;
  if (review.transaction_type == 6) {
    if (auto record = rebuild_swap(transaction)) hash = record->hash();
  } else if (auto record = rebuild_loan(transaction)) {
    hash = record->hash();
  }
  if (!hash) return set_status(review, "invalid", std::string(words.incomplete));
  if (*hash != optional_string(transaction, "hash")) {
    return set_status(review, "invalid_hash", std::string(words.hash_mismatch));
  }
  const std::string signature1 = optional_string(transaction, "signature1");
  const std::string signature2 = optional_string(transaction, "signature2");
  if (is_well_formed_signature(signature1) && is_well_formed_signature(signature2)) {
    return set_status(review, "ready", "Ready to broadcast.");
  }
  const std::string first = optional_string(transaction, words.first_party);
  const std::string second = optional_string(transaction, words.second_party);
  const std::string viewer = active_address ? std::string(trim_white_space(*active_address)) : std::string();
  const auto is_viewer = [&](const std::string& party) { return !viewer.empty() && party == viewer; };
  if (signature1.empty()) {
    return set_status(review, is_viewer(first) ? "needs_active_signature" : "needs_other_signature",
                      std::string(words.first_missing) + first + ".");
  }
  if (signature2.empty()) {
    if (is_viewer(second)) return set_status(review, "needs_active_signature", std::string(words.viewer_is_second));
    if (is_viewer(first)) {
      return set_status(review, "needs_other_signature", std::string(words.viewer_is_first) + second + ".");
    }
    return set_status(review, "needs_other_signature", std::string(words.viewer_is_neither) + second + ".");
  }
  set_status(review, "invalid_signature", std::string(words.malformed));
}

}  // namespace

UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address) {
  UnbroadcastTransactionReview review;
  review.file_name = std::move(file_name);
  review.transaction_type = stored_transaction_type(transaction);
  review.type_name = std::string(unbroadcast_type_name(review.transaction_type));
  if (std::string hash = optional_string(transaction, "hash"); !hash.empty()) review.txid = std::move(hash);
  review.summary = unbroadcast_summary(transaction, review.transaction_type);

  if (review.transaction_type == 6 || review.transaction_type == 7) {
    review_two_party(review, transaction, active_address);
  } else {
    const std::string signature = optional_string(transaction, "signature");
    if (signature.empty() || is_well_formed_signature(signature)) {
      set_status(review, "ready", "Ready to broadcast.");
    } else {
      set_status(review, "invalid_signature", "Transaction has malformed signature data.");
    }
  }
  review.transaction = std::move(transaction);
  return review;
}

}  // namespace qv
