#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"

#include <array>
#include <utility>

#include "common/hex.hpp"
#include "common/text.hpp"

namespace qv {
namespace {

constexpr std::size_t kSignatureDigits = 1332;

// The trimmed text under `key`; empty when absent or not a string.
std::string stored_text(const Json& transaction, std::string_view key) {
  if (!transaction.is_object()) return {};
  const auto found = transaction.find(key);
  if (found == transaction.end() || !found->is_string()) return {};
  return std::string(trim_white_space(found->get_ref<const std::string&>()));
}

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
  const auto text = [&](std::string_view key) { return stored_text(transaction, key); };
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
    default: return text("hash").substr(0, 16);
  }
}

UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& /*active_address*/) {
  UnbroadcastTransactionReview review;
  review.file_name = std::move(file_name);
  review.transaction_type = stored_transaction_type(transaction);
  review.type_name = std::string(unbroadcast_type_name(review.transaction_type));
  if (std::string hash = stored_text(transaction, "hash"); !hash.empty()) review.txid = std::move(hash);
  review.summary = unbroadcast_summary(transaction, review.transaction_type);

  if (review.transaction_type == 6 || review.transaction_type == 7) {
    // Two-party offers are judged by rebuilding and re-hashing their fields and by whose
    // signature is missing; until that review exists here, an offer is never offered for
    // broadcast on the strength of a signature test alone.
    review.status = "invalid";
    review.status_message = review.transaction_type == 6 ? "Swap transaction fields are incomplete."
                                                         : "Loan transaction fields are incomplete.";
  } else {
    const std::string signature = stored_text(transaction, "signature");
    if (signature.empty() || is_well_formed_signature(signature)) {
      review.status = "ready";
      review.status_message = "Ready to broadcast.";
      review.can_broadcast = true;
    } else {
      review.status = "invalid_signature";
      review.status_message = "Transaction has malformed signature data.";
    }
  }
  review.transaction = std::move(transaction);
  return review;
}

}  // namespace qv
