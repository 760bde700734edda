#include "saved_transactions/document_rules.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/marketing.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "common/asset_names.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "composition/storage_fields.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

constexpr FieldWidth kExact = FieldWidth::exact;
constexpr std::size_t kSignatureDigits = 1332;

// Reads keys in the order asked and keeps the first failure; reads after it are skipped and
// give empty values, so the message is always the one of the first failing key.
class FieldReader {
 public:
  explicit FieldReader(const Json& source) : source_(source) {}

  std::uint32_t time() { return take([&] { return payload_u32(source_, "timestamp", "time", kExact); }); }
  std::uint8_t u8(std::string_view key) { return take([&] { return json_u8(source_, key, kExact); }); }
  std::uint16_t u16(std::string_view key) { return take([&] { return json_u16(source_, key, kExact); }); }
  std::uint64_t u64(std::string_view key) { return take([&] { return payload_u64(source_, key); }); }
  std::uint32_t u32_of_u64(std::string_view key) {
    return take([&]() -> Result<std::uint32_t> {
      auto value = payload_u64(source_, key);
      if (!value) return fail(value.error());
      if (*value > std::numeric_limits<std::uint32_t>::max()) return fail(missing_or_invalid(key));
      return static_cast<std::uint32_t>(*value);
    });
  }
  std::uint32_t series(std::string_view key) { return take([&] { return optional_series(source_, key, kExact); }); }
  std::string text(std::string_view key) { return take([&] { return json_str(source_, key); }); }
  template <class Read>
  auto take(Read&& read) -> std::remove_cvref_t<decltype(*read())> {
    if (error_) return {};
    auto value = read();
    if (!value) {
      error_ = std::move(value.error());
      return {};
    }
    return std::move(*value);
  }
  // The first failure, or a rule's message when every read passed.
  void refuse(std::string message) {
    if (!error_) error_ = std::move(message);
  }
  const std::optional<std::string>& error() const { return error_; }
  const Json& source() const { return source_; }

 private:
  const Json& source_;
  std::optional<std::string> error_;
};

std::string below_minimum(std::string_view phrase, std::uint64_t minimum) {
  return std::string(phrase) + " is below the minimum required fee of " + std::to_string(minimum) + ".";
}

// The rebuilt record's hash and its signers, before the signatures are read.
struct Rebuilt {
  std::string hash;
  std::string first_signer;
  std::string first_role;
  std::string second_signer;  // two-party kinds only
  std::string second_role;
};

template <class Record>
Result<Rebuilt> single_signer(const FieldReader& reader, const Record& record, const std::string& signer,
                              std::string_view role) {
  if (reader.error()) return fail(*reader.error());
  return Rebuilt{transaction_hash(record), signer, std::string(role), {}, {}};
}

Result<Rebuilt> transfer(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto value = r.u64("value");
  const auto coin = r.text("coin");
  const auto series = r.series("nft_series");
  const auto sender = r.text("sender");
  const auto receiver = r.text("receiver");
  const auto fee = r.u64("txfee");
  return single_signer(r, UnsignedTransferTransaction::create(2, time, value, coin, series, sender, receiver, fee),
                       sender, "Transfer signature");
}

Result<Rebuilt> create_token(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto ticker = r.text("ticker");
  const auto number = r.u64("number");
  const auto hard_limit = r.u8("hard_limit");
  const auto fee = r.u64("txfee");
  return single_signer(r, UnsignedCreateTokenTransaction::create(3, time, creator, ticker, number, hard_limit, fee),
                       creator, "Create-token signature");
}

Result<Rebuilt> create_nft(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto series = r.u8("series");
  const auto ownership = r.u8("ownership_type");
  const auto name = r.text("nft_name");
  const auto ipfs = r.text("item_ipfs");
  const auto count = r.u32_of_u64("count");
  const auto desc = r.text("desc");
  const auto fee = r.u64("txfee");
  return single_signer(
      r, UnsignedCreateNftTransaction::create(4, time, creator, series, ownership, name, ipfs, count, desc, fee),
      creator, "Create-NFT signature");
}

Result<Rebuilt> marketing(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto campaign = r.u64("campaign");
  const auto ad_type = r.text("ad_type");
  const auto keyword = r.text("keyword");
  const auto displayed = r.text("displayed");
  const auto impression = r.u8("impression");
  const auto click = r.u8("click");
  const auto impression_value = r.u16("impression_value");
  const auto click_value = r.u16("click_value");
  const auto advertiser = r.text("advertiser");
  const auto fee = r.u64("txfee");
  const std::string kind = ascii_lowercase(trim_white_space(ad_type));
  if (kind != "banner" && kind != "social" && kind != "text") {
    r.refuse("Marketing ad type must be banner, social, or text.");
  }
  if (keyword.size() != 40) r.refuse("Marketing keyword must use its 40-byte field.");
  if (displayed.size() != 100) r.refuse("Marketing display location must use its 100-byte field.");
  if (fee < 100000000) r.refuse(below_minimum("Marketing transaction fee", 100000000));
  return single_signer(r,
                       UnsignedMarketingTransaction::create(5, time, campaign, ad_type, keyword, displayed, impression,
                                                            click, impression_value, click_value, advertiser, fee),
                       advertiser, "Marketing signature");
}

Result<Rebuilt> swap(const Json& document, const DocumentContext& context) {
  auto record = rebuild_swap(document, kExact);
  if (!record) return fail(record.error());
  const std::uint64_t window_end = std::min<std::uint64_t>(std::uint64_t{record->timestamp} + 2592000,
                                                           std::numeric_limits<std::uint32_t>::max());
  if (record->offer_expiration < record->timestamp || record->offer_expiration > window_end) {
    return fail(std::string("Swap expiration is outside the valid 30-day window."));
  }
  if (record->offer_expiration < context.now) return fail(std::string("This swap offer has expired."));
  if (record->txfee1 < 100000000 || record->txfee2 < 100000000) {
    return fail(std::string("Each swap signer must pay at least 100000000."));
  }
  return Rebuilt{record->hash(), record->sender1, "Swap sender1 signature", record->sender2,
                 "Swap sender2 signature"};
}

Result<Rebuilt> loan(const Json& document, const DocumentContext& context) {
  auto record = rebuild_loan(document, kExact);
  if (!record) return fail(record.error());
  const auto& l = *record;
  if (l.loan_coin.size() != 15) return fail(std::string("Loan asset must use its canonical 15-byte field."));
  auto base = context.base_coin();
  if (!base) return fail(base.error());
  if (!is_canonical_loan_collateral_or_base(l.collateral, *base)) {
    return fail(std::string("Loan collateral must use its canonical 21-byte field."));
  }
  if (l.loan_amount == 0 || l.collateral_amount == 0 || l.payment_amount == 0 || l.payment_number == 0) {
    return fail(std::string("Loan, collateral, payment amount, and payment count must be greater than zero."));
  }
  if (l.payment_period != "d" && l.payment_period != "w" && l.payment_period != "m") {
    return fail(std::string("Loan payment period must be daily, weekly, or monthly."));
  }
  if (l.payment_amount > l.loan_amount) return fail(std::string("A single payment cannot exceed the loan amount."));
  if (l.payment_amount > std::numeric_limits<std::uint64_t>::max() / l.payment_number) {
    return fail(std::string("Loan repayment schedule overflowed."));
  }
  if (l.payment_amount * l.payment_number < l.loan_amount) {
    return fail(std::string("Scheduled payments do not repay the loan principal."));
  }
  if (l.grace_period > l.payment_number) {
    return fail(std::string("Missed-payment allowance cannot exceed the payment count."));
  }
  if (l.max_late_value > l.loan_amount) {
    return fail(std::string("Maximum overdue value cannot exceed the loan amount."));
  }
  if (l.txfee < 300000000) return fail(below_minimum("Loan lender fee", 300000000));
  return Rebuilt{l.hash(), l.lender, "Loan lender signature", l.borrower, "Loan borrower signature"};
}

Result<Rebuilt> loan_payment(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto payback = r.u64("payback_amount");
  const auto contract = r.text("contract_hash");
  const auto address = r.text("address");
  const auto tip = r.u64("tip");
  const auto fee = r.u64("txfee");
  if (payback == 0) r.refuse("Loan payment must be greater than zero.");
  if (fee < 1000000) r.refuse(below_minimum("Loan payment fee", 1000000));
  if (tip < payback / 100 + (payback % 100 != 0 ? 1 : 0)) r.refuse("Loan payment tip must be at least 1%.");
  return single_signer(r, UnsignedContractPaymentTransaction::create(8, time, payback, contract, address, tip, fee),
                       address, "Loan-payment signature");
}

Result<Rebuilt> collateral_claim(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto contract = r.text("contract_hash");
  const auto address = r.text("address");
  const auto fee = r.u64("txfee");
  if (fee < 300000000) r.refuse(below_minimum("Collateral claim fee", 300000000));
  return single_signer(r, UnsignedCollateralClaimTransaction::create(9, time, contract, address, fee), address,
                       "Collateral-claim signature");
}

Result<Rebuilt> burn(const Json& document, const DocumentContext& context) {
  FieldReader r(document);
  const auto time = r.time();
  const auto address = r.text("address");
  const auto coin = r.text("coin");
  const auto series = r.take([&] { return payload_u32(document, "nft_series", "nft_series", kExact); });
  const auto value = r.u64("value");
  const auto fee = r.u64("txfee");
  if (r.error()) return fail(*r.error());
  if (coin.size() != 15 || !is_canonical_padded_asset_identifier(coin)) {
    return fail(std::string("Burn asset must use its canonical 15-byte field."));
  }
  auto base = context.base_coin();
  if (!base) return fail(base.error());
  if (equals_ignoring_ascii_case(trim_white_space(coin), trim_white_space(*base))) {
    return fail(std::string("Base coin cannot be burned."));
  }
  if (value == 0) return fail(std::string("Burn amount must be greater than zero."));
  if (fee < 10000) return fail(below_minimum("Burn transaction fee", 10000));
  return single_signer(r, UnsignedBurnTransaction::create(10, time, address, coin, series, value, fee), address,
                       "Burn signature");
}

Result<Rebuilt> issue_token(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto ticker = r.text("ticker");
  const auto number = r.u64("number");
  const auto fee = r.u64("txfee");
  return single_signer(r, UnsignedIssueTokenTransaction::create(11, time, creator, ticker, number, fee), creator,
                       "Issue-token signature");
}

Result<Rebuilt> vanity_address(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto address = r.text("address");
  const auto vanity = r.text("vanity_address");
  const auto fee = r.u64("txfee");
  if (fee < 500000000) r.refuse(below_minimum("Vanity address transaction fee", 500000000));
  if (!Wallet::short_address_to_bytes(address)) r.refuse("Vanity owner address is invalid.");
  if (!Wallet::vanity_address_to_bytes(vanity)) r.refuse("Vanity address is invalid.");
  return single_signer(r, UnsignedVanityAddressTransaction::create(12, time, address, vanity, fee), address,
                       "Vanity-address signature");
}

// --- Data storage ---

constexpr std::uint64_t kStorageKeyFeeMinimum = 50000000000;
constexpr std::uint64_t kStorageValueFeeMinimum = 100000000;

Result<Rebuilt> storage_key(const Json& document) {
  FieldReader r(storage_payload(document, "unsigned_storagekey"));
  const auto time = r.time();
  const auto address = r.text("address");
  const auto fee = r.u64("txfee");
  if (fee < kStorageKeyFeeMinimum) r.refuse(below_minimum("Storage key transaction fee", kStorageKeyFeeMinimum));
  if (!Wallet::short_address_to_bytes(address)) r.refuse("Storage key creator address is invalid.");
  return single_signer(r, UnsignedStorageKey::create(100, time, address, fee), address, "Storage-key signature");
}

// The value of a storage kind read as its table says (after `storagekey` and `key`).
template <class Value>
Value storage_value(FieldReader& r, std::string_view label) {
  const Json& source = r.source();
  return r.take([&]() -> Result<Value> {
    const Json* member = stored_member(source, "value");
    if constexpr (std::is_same_v<Value, bool>) {
      if (member == nullptr || !member->is_boolean()) return fail(std::string("Missing or invalid storage bool value."));
      return member->get<bool>();
    } else if constexpr (std::is_same_v<Value, std::string>) {
      return json_str(source, "value");
    } else if constexpr (std::is_same_v<Value, UInt128>) {
      if (auto number = stored_non_negative(member)) return UInt128{*number};
      if (member == nullptr || !member->is_string()) return fail(missing_or_invalid("value"));
      if (auto parsed = read_u128_field(source, "value")) return *parsed;
      return fail(std::string("Missing or invalid storage u128 value."));
    } else if constexpr (std::is_unsigned_v<Value>) {
      auto number = payload_u64(source, "value");
      if (!number) return fail(number.error());
      if (*number > std::numeric_limits<Value>::max()) return fail(missing_or_invalid("value"));
      return static_cast<Value>(*number);
    } else {
      auto number = payload_i128(source, "value");
      if (!number) return fail(number.error());
      if constexpr (!std::is_same_v<Value, Int128>) {
        if (*number < std::numeric_limits<Value>::min() || *number > std::numeric_limits<Value>::max()) {
          return fail("Storage " + std::string(label) + " value is out of range.");
        }
      }
      return static_cast<Value>(*number);
    }
  });
}

template <class Signed>
Result<Rebuilt> storage_value_kind(const Json& document, std::uint8_t txtype, std::string_view label) {
  using Record = typename Signed::UnsignedRecord;
  using Value = typename Record::value_type;
  FieldReader r(storage_payload(document, Signed::wrapper_key));
  const auto time = r.time();
  const auto storagekey = r.text("storagekey");
  const auto key = r.text("key");
  const auto value = storage_value<Value>(r, label);
  const auto address = r.text("address");
  std::string previous;
  if constexpr (std::is_same_v<Value, std::string>) previous = r.text("previous");
  const auto fee = r.u64("txfee");
  if (r.error()) return fail(*r.error());
  if (auto hash = validate_storage_key_hash(storagekey); !hash) return fail(hash.error());
  if (key.size() != 50) return fail(std::string("Storage field key must use its 50-byte field."));
  if (!Wallet::short_address_to_bytes(address)) return fail(std::string("Storage value writer address is invalid."));
  if (fee < kStorageValueFeeMinimum) {
    return fail(below_minimum("Storage value transaction fee", kStorageValueFeeMinimum));
  }
  const std::string role = "Storage-" + std::string(label) + " signature";
  if constexpr (std::is_same_v<Value, std::string>) {
    if (auto checked = validate_storage_previous_hash(previous); !checked) return fail(checked.error());
    if (value.size() != 180) return fail(std::string("Storage string value must use its 180-byte field."));
    return single_signer(r, Record::create(txtype, time, storagekey, key, value, address, previous, fee), address,
                         role);
  } else {
    return single_signer(r, Record::create(txtype, time, storagekey, key, value, address, fee), address, role);
  }
}

Result<Rebuilt> rebuild_kind(std::uint8_t txtype, const Json& document, const DocumentContext& context) {
  switch (txtype) {
    case 2: return transfer(document);
    case 3: return create_token(document);
    case 4: return create_nft(document);
    case 5: return marketing(document);
    case 6: return swap(document, context);
    case 7: return loan(document, context);
    case 8: return loan_payment(document);
    case 9: return collateral_claim(document);
    case 10: return burn(document, context);
    case 11: return issue_token(document);
    case 12: return vanity_address(document);
    case 100: return storage_key(document);
    case 101: return storage_value_kind<StorageBool>(document, txtype, "bool");
    case 102: return storage_value_kind<StorageU8>(document, txtype, "u8");
    case 103: return storage_value_kind<StorageU16>(document, txtype, "u16");
    case 104: return storage_value_kind<StorageU32>(document, txtype, "u32");
    case 105: return storage_value_kind<StorageU64>(document, txtype, "u64");
    case 106: return storage_value_kind<StorageU128>(document, txtype, "u128");
    case 107: return storage_value_kind<StorageString>(document, txtype, "string");
    case 108: return storage_value_kind<StorageI8>(document, txtype, "i8");
    case 109: return storage_value_kind<StorageI16>(document, txtype, "i16");
    case 110: return storage_value_kind<StorageI32>(document, txtype, "i32");
    case 111: return storage_value_kind<StorageI64>(document, txtype, "i64");
    case 112: return storage_value_kind<StorageI128>(document, txtype, "i128");
    default: return fail(std::string(kUnsupportedImportKindText));
  }
}

}  // namespace

Result<CheckedDocument> rebuild_transaction_document(const Json& document, const DocumentContext& context) {
  auto txtype = json_u8(document, "txtype", kExact);
  if (!txtype) return fail(txtype.error());
  auto rebuilt = rebuild_kind(*txtype, document, context);
  if (!rebuilt) return fail(rebuilt.error());
  CheckedDocument checked{*txtype, std::move(rebuilt->hash), {}};
  checked.signers.push_back({std::move(rebuilt->first_signer), {}, std::move(rebuilt->first_role)});
  if (!rebuilt->second_role.empty()) {
    checked.signers.push_back({std::move(rebuilt->second_signer), {}, std::move(rebuilt->second_role)});
  }
  return checked;
}

Result<CheckedDocument> check_transaction_document(const Json& document, const DocumentContext& context) {
  auto checked = rebuild_transaction_document(document, context);
  if (!checked) return fail(checked.error());
  const bool two_party = checked->signers.size() == 2;
  auto first = json_str(document, two_party ? "signature1" : "signature");
  if (!first) return fail(first.error());
  checked->signers[0].signature = std::move(*first);
  if (two_party) {
    // A blank second signature is no signature: the second party has not signed yet.
    std::string second = optional_string(document, "signature2");
    if (second.empty()) {
      checked->signers.pop_back();
    } else {
      checked->signers[1].signature = std::move(second);
    }
  }
  auto stored_hash = json_str(document, "hash");
  if (!stored_hash) return fail(stored_hash.error());
  if (trim_white_space(*stored_hash) != checked->hash) {
    return fail(std::string("Transaction hash does not match its fields."));
  }
  return checked;
}

Result<std::string> checked_signer_address(const SignerCheck& check) {
  const std::string_view signature = check.signature;
  bool well_formed = signature.size() == kSignatureDigits;
  for (const char c : signature) well_formed = well_formed && is_hex_digit(c);
  if (!well_formed) return fail(check.role + " is missing or malformed.");
  const auto canonical = Wallet::normalize_to_short_address(check.address);
  if (!canonical || !Wallet::short_address_to_bytes(*canonical)) {
    return fail(check.role + " signer address is invalid.");
  }
  return *canonical;
}

}  // namespace qv
