/*
 * Turns a stored JSON document into a typed, unsigned record, and such a record back into JSON for
 * the review or the broadcast. The top-level kind picks one reader, which takes the fields in a
 * fixed order, reports the first failing one and wraps the result in the variant of `SavedRecord`.
 * Hash, review JSON, signed JSON and the trial build then work from that record, so a hash stored
 * in the file has no part in them. Signatures are read in a second step, because the keys that
 * hold them depend on the record's kind.
 */
#include "saved_transactions/saved_record.hpp"

#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/compact_json.hpp"
#include "common/text.hpp"
#include "composition/flat_signed_fields.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

// Reads keys in the order asked and keeps the first failure; reads after it are skipped and
// give empty values, so the message is always the one of the first failing key.
class FieldReader {
 public:
  // Only a reference is kept, so the document must outlive the reader.
  explicit FieldReader(const Json& source) : source_(source) {}

  // The two spellings of the time exclude each other: with both present the read fails instead of
  // preferring one.
  std::uint32_t time() { return take([&] { return payload_u32(source_, "timestamp", "time"); }); }
  std::uint8_t u8(std::string_view key) { return take([&] { return json_u8(source_, key); }); }
  std::uint16_t u16(std::string_view key) { return take([&] { return json_u16(source_, key); }); }
  std::uint32_t u32(std::string_view key) { return take([&] { return json_u32(source_, key); }); }
  std::uint64_t u64(std::string_view key) { return take([&] { return payload_u64(source_, key); }); }
  std::uint32_t series(std::string_view key) { return take([&] { return optional_series(source_, key); }); }
  std::string text(std::string_view key) { return take([&] { return json_str(source_, key); }); }
  // Unwraps the Result of `read`, so the kind readers handle plain values and failure is tested
  // once, in `finish`. In a transfer lacking both `coin` and `sender`, the read of `coin` stores
  // its message and the read for `sender` is then not even called.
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
  const Json& source() const { return source_; }

  // The record is built before this test runs, even after a failed read, and then holds zeros or
  // empty texts for the failed and skipped fields. Checking the error first keeps such a record
  // from leaving the reader.
  template <class Record>
  Result<SavedRecord> finish(Record record) const {
    if (error_) return fail(*error_);
    return SavedRecord{SavedRecordValue(std::move(record))};
  }

 private:
  const Json& source_;
  std::optional<std::string> error_;
};

Result<SavedRecord> transfer(const Json& document) {
  FieldReader r(document);
  // Each read is a statement of its own because C++ leaves the evaluation order of function
  // arguments open. Folded into the `create` call, the reads could name a different failing key
  // depending on the compiler.
  const auto time = r.time();
  const auto value = r.u64("value");
  const auto coin = r.text("coin");
  const auto series = r.series("nft_series");
  const auto sender = r.text("sender");
  const auto receiver = r.text("receiver");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedTransferTransaction::create(2, time, value, coin, series, sender, receiver, fee));
}

Result<SavedRecord> create_token(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto ticker = r.text("ticker");
  const auto number = r.u64("number");
  // Taken as a number from 0 to 255; a JSON true or false is refused.
  const auto hard_limit = r.u8("hard_limit");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedCreateTokenTransaction::create(3, time, creator, ticker, number, hard_limit, fee));
}

Result<SavedRecord> create_nft(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto series = r.u8("series");
  const auto ownership = r.u8("ownership_type");
  const auto name = r.text("nft_name");
  const auto ipfs = r.text("item_ipfs");
  const auto count = r.u32("count");
  const auto desc = r.text("desc");
  const auto fee = r.u64("txfee");
  return r.finish(
      UnsignedCreateNftTransaction::create(4, time, creator, series, ownership, name, ipfs, count, desc, fee));
}

Result<SavedRecord> marketing(const Json& document) {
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
  return r.finish(UnsignedMarketingTransaction::create(5, time, campaign, ad_type, keyword, displayed, impression,
                                                       click, impression_value, click_value, advertiser, fee));
}

Result<SavedRecord> swap(const Json& document) {
  // `rebuild_swap` returns at its own first failing field, so its error can be passed on as it is,
  // just like the one a `FieldReader` keeps.
  auto record = rebuild_swap(document);
  if (!record) return fail(record.error());
  return SavedRecord{SavedRecordValue(std::move(*record))};
}

Result<SavedRecord> loan(const Json& document) {
  auto record = rebuild_loan(document);
  if (!record) return fail(record.error());
  return SavedRecord{SavedRecordValue(std::move(*record))};
}

Result<SavedRecord> loan_payment(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto payback = r.u64("payback_amount");
  const auto contract = r.text("contract_hash");
  const auto address = r.text("address");
  const auto tip = r.u64("tip");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedContractPaymentTransaction::create(8, time, payback, contract, address, tip, fee));
}

Result<SavedRecord> collateral_claim(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto contract = r.text("contract_hash");
  const auto address = r.text("address");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedCollateralClaimTransaction::create(9, time, contract, address, fee));
}

Result<SavedRecord> burn(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto address = r.text("address");
  const auto coin = r.text("coin");
  // Required here, unlike in a transfer: a burn without `nft_series` fails, where a transfer would
  // take 0.
  const auto series = r.u32("nft_series");
  const auto value = r.u64("value");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedBurnTransaction::create(10, time, address, coin, series, value, fee));
}

Result<SavedRecord> issue_token(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto creator = r.text("creator");
  const auto ticker = r.text("ticker");
  const auto number = r.u64("number");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedIssueTokenTransaction::create(11, time, creator, ticker, number, fee));
}

Result<SavedRecord> vanity_address(const Json& document) {
  FieldReader r(document);
  const auto time = r.time();
  const auto address = r.text("address");
  const auto vanity = r.text("vanity_address");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedVanityAddressTransaction::create(12, time, address, vanity, fee));
}

Result<SavedRecord> storage_key(const Json& document) {
  // The fields come from whatever `storage_payload` picks for the wrapper key, whereas the kind
  // has already been read from the top level of the document.
  FieldReader r(storage_payload(document, StorageKey::wrapper_key));
  const auto time = r.time();
  const auto address = r.text("address");
  const auto fee = r.u64("txfee");
  return r.finish(UnsignedStorageKey::create(100, time, address, fee));
}

// The value of a storage kind read as its table says (after `storagekey` and `key`).
template <class Value>
Value storage_value(FieldReader& r, std::string_view label) {
  const Json& source = r.source();
  // Going through `take` keeps the value in line with its neighbours: after a failed `key` it is
  // not looked at, and its own failure skips `address` and the fee.
  return r.take([&]() -> Result<Value> {
    const Json* member = stored_member(source, "value");
    // This branch has to stand before the unsigned one: `std::is_unsigned_v<bool>` is true, so a
    // bool would otherwise be read as a number.
    if constexpr (std::is_same_v<Value, bool>) {
      if (member == nullptr || !member->is_boolean()) return fail(std::string("Missing or invalid storage bool value."));
      return member->get<bool>();
    } else if constexpr (std::is_same_v<Value, std::string>) {
      return json_str(source, "value");
    } else if constexpr (std::is_same_v<Value, UInt128>) {
      // A JSON integer covers values up to 18446744073709551615; anything larger has to be stored
      // as text and takes the path below.
      if (auto number = stored_non_negative(member)) return UInt128{*number};
      // Separates two failures: an absent member, a negative number or a fraction gets the general
      // message, while a text that does not parse gets the u128 message.
      if (member == nullptr || !member->is_string()) return fail(missing_or_invalid("value"));
      if (auto parsed = read_u128_field(source, "value")) return *parsed;
      return fail(std::string("Missing or invalid storage u128 value."));
    } else if constexpr (std::is_unsigned_v<Value>) {
      // Only JSON integers pass, read at 64 bits and then narrowed. For u8, 255 is kept and 256
      // gives "Missing or invalid value."
      auto number = payload_u64(source, "value");
      if (!number) return fail(number.error());
      if (*number > std::numeric_limits<Value>::max()) return fail(missing_or_invalid("value"));
      return static_cast<Value>(*number);
    } else {
      auto number = payload_i128(source, "value");
      if (!number) return fail(number.error());
      // Signed values are read at 128 bits first, so a readable number that does not fit gets a
      // message of its own. For i8, -128 and 127 pass and 128 gives "Storage i8 value is out of
      // range." For i128 there is nothing left to narrow.
      if constexpr (!std::is_same_v<Value, Int128>) {
        if (*number < std::numeric_limits<Value>::min() || *number > std::numeric_limits<Value>::max()) {
          return fail("Storage " + std::string(label) + " value is out of range.");
        }
      }
      return static_cast<Value>(*number);
    }
  });
}

// Reads the twelve storage value kinds with one body: `Signed` supplies the wrapper key and,
// through its unsigned record, the value's type. That type selects the branch in `storage_value`
// and decides whether `previous` is read.
template <class Signed>
Result<SavedRecord> storage_value_kind(const Json& document, std::uint8_t txtype, std::string_view label) {
  using Record = typename Signed::UnsignedRecord;
  using Value = typename Record::value_type;
  FieldReader r(storage_payload(document, Signed::wrapper_key));
  const auto time = r.time();
  const auto storagekey = r.text("storagekey");
  const auto key = r.text("key");
  const auto value = storage_value<Value>(r, label);
  const auto address = r.text("address");
  if constexpr (std::is_same_v<Value, std::string>) {
    // Only string records carry `previous`. It is read ahead of the fee, so a file lacking both is
    // reported for `previous`.
    const auto previous = r.text("previous");
    const auto fee = r.u64("txfee");
    return r.finish(Record::create(txtype, time, storagekey, key, value, address, previous, fee));
  } else {
    const auto fee = r.u64("txfee");
    return r.finish(Record::create(txtype, time, storagekey, key, value, address, fee));
  }
}

Result<SavedRecord> read_kind(std::uint8_t txtype, const Json& document) {
  switch (txtype) {
    case 2: return transfer(document);
    case 3: return create_token(document);
    case 4: return create_nft(document);
    case 5: return marketing(document);
    case 6: return swap(document);
    case 7: return loan(document);
    case 8: return loan_payment(document);
    case 9: return collateral_claim(document);
    case 10: return burn(document);
    case 11: return issue_token(document);
    case 12: return vanity_address(document);
    case 100: return storage_key(document);
    // Number, type and label must agree on each of these lines: the number is passed to `create`,
    // the type sets the wrapper key and the value's range, and the label shows up only in the
    // range message of the signed kinds.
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
    // Reached by 0, 1, 13 to 99 and 113 to 255. A missing or malformed kind does not get here, as
    // `read_saved_record` has already failed with the kind's own message.
    default: return fail(std::string(kUnsupportedImportKindText));
  }
}

// A field's value in the review: integers as decimal text.
template <class T>
Json review_value(const T& value) {
  // Bools are taken out first because they also count as unsigned; the last branch would turn true
  // into the text "1".
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    return decimal_text(value);
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else {
    return std::to_string(static_cast<unsigned long long>(value));
  }
}

// Has the length and alphabet of a real signature, which is all the trial build needs. The text is
// built on first use and shared by reference afterwards.
const std::string& placeholder_signature() {
  static const std::string text(1332, '0');
  return text;
}

}  // namespace

// The generic lambda compiles only if every type in the variant has a `txtype` member, so a record
// type added there needs one too.
std::uint8_t SavedRecord::txtype() const {
  return std::visit([](const auto& record) { return record.txtype; }, value);
}

// Computed from the fields on each call and not cached, so it follows a changed record, at the
// price of hashing again.
std::string SavedRecord::hash() const {
  return std::visit([](const auto& record) { return transaction_hash(record); }, value);
}

bool SavedRecord::two_party() const {
  const std::uint8_t kind = txtype();
  return kind == 6 || kind == 7;
}

Result<std::uint8_t> read_saved_kind(const Json& document) { return json_u8(document, "txtype"); }

// The kind is settled first because it alone decides which keys are read; no field is touched when
// it fails.
Result<SavedRecord> read_saved_record(const Json& document) {
  auto txtype = read_saved_kind(document);
  if (!txtype) return fail(txtype.error());
  return read_kind(*txtype, document);
}

// An absent key leaves its text empty and is no error, so an unsigned file passes. A JSON null
// counts as present and is refused like other non-text values.
Result<SavedSignatures> read_saved_signatures(const Json& document, const SavedRecord& record) {
  SavedSignatures signatures;
  const bool two_party = record.two_party();
  const std::string_view first_key = two_party ? "signature1" : "signature";
  if (const Json* first = stored_member(document, first_key); first != nullptr) {
    if (!first->is_string()) return fail(missing_or_invalid(first_key));
    signatures.first = first->get<std::string>();
  }
  if (two_party) {
    if (const Json* second = stored_member(document, "signature2"); second != nullptr) {
      if (!second->is_string()) return fail(missing_or_invalid("signature2"));
      // Trimming makes a blank second signature, such as two spaces, equal to an absent one. The
      // first signature gets no such treatment, so white space around it stays for later form
      // checks to see.
      signatures.second = std::string(trim_white_space(second->get_ref<const std::string&>()));
    }
  }
  return signatures;
}

// The result is for display and cannot be read back: even the kind becomes text, "2" for a
// transfer, while `read_saved_kind` accepts only a JSON integer.
Json saved_record_review_json(const SavedRecord& record) {
  return std::visit(
      [](const auto& unsigned_record) {
        using Record = std::remove_cvref_t<decltype(unsigned_record)>;
        // The fold over the comma operator runs left to right, so members are added in the order
        // in which `fields()` lists them.
        Json json = Json::object();
        std::apply(
            [&](const auto&... field) {
              ((json[std::string(field.key)] = review_value(unsigned_record.*field.member)), ...);
            },
            Record::fields());
        return json;
      },
      record.value);
}

// Puts the given signatures in without checking them: a swap not yet signed by its second party
// gets an empty `signature2`. For one-party kinds `signatures.second` is ignored.
Json saved_record_signed_json(const SavedRecord& record, const SavedSignatures& signatures) {
  Json json = std::visit([](const auto& unsigned_record) { return flat_signed_fields(unsigned_record); }, record.value);
  // Recomputed from the record, so the hash sent belongs to the fields sent, whatever hash the
  // file held.
  json["hash"] = record.hash();
  if (record.two_party()) {
    json["signature1"] = signatures.first;
    json["signature2"] = signatures.second;
  } else {
    json["signature"] = signatures.first;
  }
  return json;
}

// Runs the real request writer and throws the bytes away, so the answer follows the writer's own
// rules. It says nothing about actual signatures; both slots are filled so that one-party and
// two-party kinds can share the call.
Status check_saved_record_sendable(const SavedRecord& record) {
  const Json json = saved_record_signed_json(record, {placeholder_signature(), placeholder_signature()});
  auto bytes = create_transaction_bytes(json);
  if (!bytes) return fail("Failed to build broadcast request", bytes.error());
  return {};
}

}  // namespace qv
