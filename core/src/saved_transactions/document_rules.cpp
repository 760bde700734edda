/*
 * Checks a saved transaction document and lists the signatures it must carry.
 * rebuild_transaction_document reads the JSON into a typed record, applies the rules of its kind,
 * and takes type, hash and signers from that record. check_transaction_document builds on it,
 * adding the stored signatures and comparing the stored hash with the rebuilt one. Records are
 * dispatched by type through std::visit, and the rules stop at the first broken one, so their
 * order decides the message. checked_signer_address tests only the form of a signature, not
 * whether it matches the hash.
 */
#include "saved_transactions/document_rules.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "common/asset_names.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "composition/storage_fields.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// Two digits make a byte, so this is a signature of 666 bytes.
constexpr std::size_t kSignatureDigits = 1332;
constexpr std::uint64_t kStorageKeyFeeMinimum = 50000000000;
constexpr std::uint64_t kStorageValueFeeMinimum = 100000000;

std::string below_minimum(std::string_view phrase, std::uint64_t minimum) {
  return std::string(phrase) + " is below the minimum required fee of " + std::to_string(minimum) + ".";
}

// The first broken rule; none when every rule holds.
using Rule = std::optional<std::string>;

// These four kinds have no rules at this step, but std::visit needs an overload for every record
// type, so they must be present.
Rule rules_of(const UnsignedTransferTransaction&, const DocumentContext&) { return std::nullopt; }
Rule rules_of(const UnsignedCreateTokenTransaction&, const DocumentContext&) { return std::nullopt; }
Rule rules_of(const UnsignedCreateNftTransaction&, const DocumentContext&) { return std::nullopt; }
Rule rules_of(const UnsignedIssueTokenTransaction&, const DocumentContext&) { return std::nullopt; }

Rule rules_of(const UnsignedMarketingTransaction& m, const DocumentContext&) {
  // The ad type is compared trimmed and folded, so " Banner " passes, while the two fields below
  // are measured as they stand, spaces counted.
  const std::string kind = ascii_lowercase(trim_white_space(m.ad_type));
  if (kind != "banner" && kind != "social" && kind != "text") {
    return "Marketing ad type must be banner, social, or text.";
  }
  if (m.keyword.size() != 40) return "Marketing keyword must use its 40-byte field.";
  if (m.displayed.size() != 100) return "Marketing display location must use its 100-byte field.";
  if (m.txfee < 100000000) return below_minimum("Marketing transaction fee", 100000000);
  return std::nullopt;
}

Rule rules_of(const UnsignedSwapTransaction& s, const DocumentContext& context) {
  // The sum is taken in 64 bits and then capped at the largest 32-bit value. 2592000 seconds are
  // 30 days: a timestamp of 1000 allows expirations from 1000 to 2593000, both ends included.
  const std::uint64_t window_end =
      std::min<std::uint64_t>(std::uint64_t{s.timestamp} + 2592000, std::numeric_limits<std::uint32_t>::max());
  if (s.offer_expiration < s.timestamp || s.offer_expiration > window_end) {
    return "Swap expiration is outside the valid 30-day window.";
  }
  // An offer that expires exactly now still passes.
  if (s.offer_expiration < context.now) return "This swap offer has expired.";
  if (s.txfee1 < 100000000 || s.txfee2 < 100000000) return "Each swap signer must pay at least 100000000.";
  return std::nullopt;
}

Rule rules_of(const UnsignedLoanContractTransaction& l, const DocumentContext& context) {
  if (l.loan_coin.size() != 15) return "Loan asset must use its canonical 15-byte field.";
  auto base = context.base_coin();
  // Failing to learn the base coin is answered like a broken rule, with its own text.
  if (!base) return base.error();
  if (!is_canonical_loan_collateral_or_base(l.collateral, *base)) {
    return "Loan collateral must use its canonical 21-byte field.";
  }
  // This must stay ahead of the overflow test, which divides by payment_number.
  if (l.loan_amount == 0 || l.collateral_amount == 0 || l.payment_amount == 0 || l.payment_number == 0) {
    return "Loan, collateral, payment amount, and payment count must be greater than zero.";
  }
  if (l.payment_period != "d" && l.payment_period != "w" && l.payment_period != "m") {
    return "Loan payment period must be daily, weekly, or monthly.";
  }
  if (l.payment_amount > l.loan_amount) return "A single payment cannot exceed the loan amount.";
  // Dividing the limit finds the overflow without causing it: with 3 payments, each may be at most
  // 18446744073709551615 / 3 = 6148914691236517205.
  if (l.payment_amount > std::numeric_limits<std::uint64_t>::max() / l.payment_number) {
    return "Loan repayment schedule overflowed.";
  }
  // The product is known to fit by now. For a loan of 1000, 3 payments of 333 give 999 and are
  // refused, while 3 of 334 give 1002 and pass.
  if (l.payment_amount * l.payment_number < l.loan_amount) return "Scheduled payments do not repay the loan principal.";
  if (l.grace_period > l.payment_number) return "Missed-payment allowance cannot exceed the payment count.";
  if (l.max_late_value > l.loan_amount) return "Maximum overdue value cannot exceed the loan amount.";
  if (l.txfee < 300000000) return below_minimum("Loan lender fee", 300000000);
  return std::nullopt;
}

Rule rules_of(const UnsignedContractPaymentTransaction& p, const DocumentContext&) {
  if (p.payback_amount == 0) return "Loan payment must be greater than zero.";
  if (p.txfee < 1000000) return below_minimum("Loan payment fee", 1000000);
  // One percent rounded up, without adding to the amount first, which could overflow: 250 needs 2
  // + 1 = 3, 200 needs 2, and 1 needs 1.
  if (p.tip < p.payback_amount / 100 + (p.payback_amount % 100 != 0 ? 1 : 0)) {
    return "Loan payment tip must be at least 1%.";
  }
  return std::nullopt;
}

Rule rules_of(const UnsignedCollateralClaimTransaction& c, const DocumentContext&) {
  if (c.txfee < 300000000) return below_minimum("Collateral claim fee", 300000000);
  return std::nullopt;
}

Rule rules_of(const UnsignedBurnTransaction& b, const DocumentContext& context) {
  if (b.coin.size() != 15 || !is_canonical_padded_asset_identifier(b.coin)) {
    return "Burn asset must use its canonical 15-byte field.";
  }
  auto base = context.base_coin();
  if (!base) return base.error();
  // Trimming and ignoring case keep the base coin recognised whatever its padding or spelling in
  // capitals.
  if (equals_ignoring_ascii_case(trim_white_space(b.coin), trim_white_space(*base))) {
    return "Base coin cannot be burned.";
  }
  if (b.value == 0) return "Burn amount must be greater than zero.";
  if (b.txfee < 10000) return below_minimum("Burn transaction fee", 10000);
  return std::nullopt;
}

Rule rules_of(const UnsignedVanityAddressTransaction& v, const DocumentContext&) {
  if (v.txfee < 500000000) return below_minimum("Vanity address transaction fee", 500000000);
  // Only the success of the conversion counts here; the bytes are not kept.
  if (!Wallet::short_address_to_bytes(v.address)) return "Vanity owner address is invalid.";
  if (!Wallet::vanity_address_to_bytes(v.vanity_address)) return "Vanity address is invalid.";
  return std::nullopt;
}

Rule rules_of(const UnsignedStorageKey& k, const DocumentContext&) {
  if (k.txfee < kStorageKeyFeeMinimum) return below_minimum("Storage key transaction fee", kStorageKeyFeeMinimum);
  if (!Wallet::short_address_to_bytes(k.address)) return "Storage key creator address is invalid.";
  return std::nullopt;
}

// Serves all storage value kinds at once; the constraint limits the template to types that satisfy
// StorageValueRecord.
template <StorageValueRecord Record>
Rule rules_of(const Record& v, const DocumentContext&) {
  if (auto hash = validate_storage_key_hash(v.storagekey); !hash) return hash.error();
  if (v.key.size() != 50) return "Storage field key must use its 50-byte field.";
  if (!Wallet::short_address_to_bytes(v.address)) return "Storage value writer address is invalid.";
  if (v.txfee < kStorageValueFeeMinimum) return below_minimum("Storage value transaction fee", kStorageValueFeeMinimum);
  // Only records with text values are held to the previous-hash and 180-byte rules; for the other
  // kinds this branch is not compiled, so they need not have those members in that form.
  if constexpr (std::is_same_v<typename Record::value_type, std::string>) {
    if (auto checked = validate_storage_previous_hash(v.previous); !checked) return checked.error();
    if (v.value.size() != 180) return "Storage string value must use its 180-byte field.";
  }
  return std::nullopt;
}

// The label is found by position: 101 gives "bool", 107 "string" and 112 "i128". The caller must
// pass a number from 101 to 112, and the order of the table must follow the type numbers.
std::string_view storage_label(std::uint8_t txtype) {
  static constexpr std::string_view kLabels[] = {"bool", "u8",  "u16", "u32", "u64", "u128",
                                                 "string", "i8", "i16", "i32", "i64", "i128"};
  return kLabels[txtype - 101];
}

}  // namespace

Status check_saved_record_rules(const SavedRecord& record, const DocumentContext& context) {
  const Rule broken = std::visit([&](const auto& unsigned_record) { return rules_of(unsigned_record, context); },
                                 record.value);
  if (broken) return fail(*broken);
  return {};
}

// The empty braces are the signatures, which check_transaction_document fills in by position. In
// two-party records the order therefore matters: the first entry receives "signature1" and the
// second "signature2".
std::vector<SignerCheck> saved_record_signers(const SavedRecord& record) {
  return std::visit(
      [](const auto& r) -> std::vector<SignerCheck> {
        using Record = std::remove_cvref_t<decltype(r)>;
        if constexpr (std::is_same_v<Record, UnsignedTransferTransaction>) {
          return {{r.sender, {}, "Transfer signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedCreateTokenTransaction>) {
          return {{r.creator, {}, "Create-token signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedCreateNftTransaction>) {
          return {{r.creator, {}, "Create-NFT signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedMarketingTransaction>) {
          return {{r.advertiser, {}, "Marketing signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedSwapTransaction>) {
          return {{r.sender1, {}, "Swap sender1 signature"}, {r.sender2, {}, "Swap sender2 signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedLoanContractTransaction>) {
          return {{r.lender, {}, "Loan lender signature"}, {r.borrower, {}, "Loan borrower signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedContractPaymentTransaction>) {
          return {{r.address, {}, "Loan-payment signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedCollateralClaimTransaction>) {
          return {{r.address, {}, "Collateral-claim signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedBurnTransaction>) {
          return {{r.address, {}, "Burn signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedIssueTokenTransaction>) {
          return {{r.creator, {}, "Issue-token signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedVanityAddressTransaction>) {
          return {{r.address, {}, "Vanity-address signature"}};
        } else if constexpr (std::is_same_v<Record, UnsignedStorageKey>) {
          return {{r.address, {}, "Storage-key signature"}};
        } else {
          // Every kind not named above lands here and must have an address and a storage txtype;
          // 102 gives "Storage-u8 signature".
          return {{r.address, {}, "Storage-" + std::string(storage_label(r.txtype)) + " signature"}};
        }
      },
      record.value);
}

Result<CheckedDocument> rebuild_transaction_document(const Json& document, const DocumentContext& context) {
  auto record = read_saved_record(document);
  if (!record) return fail(record.error());
  // The rules run before anything is derived, so no CheckedDocument is returned for a record that
  // breaks one.
  if (auto ruled = check_saved_record_rules(*record, context); !ruled) return fail(ruled.error());
  CheckedDocument checked;
  checked.txtype = record->txtype();
  checked.hash = record->hash();
  checked.signers = saved_record_signers(*record);
  // The record is moved last because the type, hash and signers above are read from it.
  checked.record = std::move(*record);
  return checked;
}

Result<CheckedDocument> check_transaction_document(const Json& document, const DocumentContext& context) {
  auto checked = rebuild_transaction_document(document, context);
  if (!checked) return fail(checked.error());
  // The number of signers tells which member names to read. It is noted now because the list may
  // shrink below.
  const bool two_party = checked->signers.size() == 2;
  auto first = json_str(document, two_party ? "signature1" : "signature");
  if (!first) return fail(first.error());
  checked->signers[0].signature = std::move(*first);
  if (two_party) {
    // A blank second signature is no signature: the second party has not signed yet. A
    // second signature of another JSON type is refused, never read as blank.
    if (const Json* second = stored_member(document, "signature2"); second != nullptr && !second->is_string()) {
      return fail(missing_or_invalid("signature2"));
    }
    std::string second = optional_string(document, "signature2");
    if (second.empty()) {
      // The entry is removed rather than left blank, so a swap or loan with one signer left is
      // half signed, and a later pass over the signers does not meet an empty signature.
      checked->signers.pop_back();
    } else {
      checked->signers[1].signature = std::move(second);
    }
  }
  auto stored_hash = json_str(document, "hash");
  if (!stored_hash) return fail(stored_hash.error());
  // The stored hash is trimmed but its letter case counts. The signatures were read earlier, so a
  // missing one is reported before a wrong hash.
  if (trim_white_space(*stored_hash) != checked->hash) {
    return fail(std::string("Transaction hash does not match its fields."));
  }
  return checked;
}

Result<std::string> checked_signer_address(const SignerCheck& check) {
  const std::string_view signature = check.signature;
  // Length and digits make one verdict, so an empty signature and one with a stray character get
  // the same message.
  bool well_formed = signature.size() == kSignatureDigits;
  for (const char c : signature) well_formed = well_formed && is_hex_digit(c);
  if (!well_formed) return fail(check.role + " is missing or malformed.");
  // The address is normalized and must then also decode as a short address. The caller gets the
  // short form, not the spelling found in the record.
  const auto canonical = Wallet::normalize_to_short_address(check.address);
  if (!canonical || !Wallet::short_address_to_bytes(*canonical)) {
    return fail(check.role + " signer address is invalid.");
  }
  return *canonical;
}

}  // namespace qv
