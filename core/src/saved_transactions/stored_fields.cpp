/*
 * Looks up members of a stored JSON object and converts them to the exact types the records need,
 * giving either a value or a message that names the key. The readers share two steps:
 * `stored_member` finds the member without copying it, and a type check follows that refuses what
 * does not fit instead of rounding or truncating it. On top of them, two functions rebuild whole
 * swap and loan records and return at the first field that fails.
 */
#include "saved_transactions/stored_fields.hpp"

#include <limits>

#include "common/text.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

// The integer member kept in `T` only when it fits.
template <class T>
Result<T> unsigned_member(const Json* member, std::string_view key) {
  // A null `member` yields no number, so an absent key and an unfit value end in the same message.
  const auto number = stored_non_negative(member);
  // The range is tested before the cast, which would otherwise wrap silently: for `std::uint8_t`,
  // 255 passes, while 256 would become 0.
  if (!number || *number > std::numeric_limits<T>::max()) return fail(missing_or_invalid(key));
  return static_cast<T>(*number);
}

// The member under `key`, or under `fallback_key` when `key` is absent, with the key it
// stands under; refused when both are present.
struct Spelled {
  // Null when neither spelling is present. `key` is a view of the caller's text and must not
  // outlive it.
  const Json* member = nullptr;
  std::string_view key;
};

Result<Spelled> spelled_member(const Json& value, std::string_view key, std::string_view fallback_key) {
  const Json* first = stored_member(value, key);
  // With equal keys the second lookup is skipped; it would find the same member again and report
  // it as a clash with itself.
  const Json* second = fallback_key == key ? nullptr : stored_member(value, fallback_key);
  if (first != nullptr && second != nullptr) return fail(both_spellings_present(key, fallback_key));
  if (first == nullptr && second != nullptr) return Spelled{second, fallback_key};
  return Spelled{first, key};
}

}  // namespace

// The pointer refers into `value` and holds only while that document lives unchanged. Null means
// no such key, or that `value` is not an object; a key holding JSON null gives a non-null pointer,
// which lets callers tell absent from wrong.
const Json* stored_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> stored_non_negative(const Json* member) {
  if (member == nullptr) return std::nullopt;
  // The unsigned form is tested first because `is_number_integer` is true for it as well, and
  // reading a value above the signed 64-bit range as `std::int64_t` would spoil it.
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (member->is_number_integer()) {
    // A non-negative number can also be held in signed form, for instance when code put it there
    // from an `int`. So 5 is accepted either way, while -1 and the fraction 5.0 give nothing.
    const auto signed_value = member->get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

std::string missing_or_invalid(std::string_view key) { return "Missing or invalid " + std::string(key) + "."; }

std::string both_spellings_present(std::string_view key, std::string_view second_key) {
  return std::string(key) + " and " + std::string(second_key) + " cannot both be present.";
}

Result<std::uint8_t> json_u8(const Json& value, std::string_view key) {
  return unsigned_member<std::uint8_t>(stored_member(value, key), key);
}

Result<std::uint16_t> json_u16(const Json& value, std::string_view key) {
  return unsigned_member<std::uint16_t>(stored_member(value, key), key);
}

Result<std::uint32_t> json_u32(const Json& value, std::string_view key) {
  return unsigned_member<std::uint32_t>(stored_member(value, key), key);
}

Result<std::uint64_t> payload_u64(const Json& value, std::string_view key) {
  return unsigned_member<std::uint64_t>(stored_member(value, key), key);
}

// The message names the spelling found: {"time": 4294967296} is one too large and gives "Missing
// or invalid time.", while a document with neither key is reported under `key`.
Result<std::uint32_t> payload_u32(const Json& value, std::string_view key, std::string_view fallback_key) {
  auto spelled = spelled_member(value, key, fallback_key);
  if (!spelled) return fail(spelled.error());
  return unsigned_member<std::uint32_t>(spelled->member, spelled->member == nullptr ? key : spelled->key);
}

// Takes numbers and texts, unlike the narrower unsigned readers. Fractions, bools and null are
// turned away before `read_i128_field` is asked.
Result<Int128> payload_i128(const Json& value, std::string_view key) {
  const Json* member = stored_member(value, key);
  // A non-negative integer above the signed 64-bit range must be written as a string.
  if (member != nullptr && (member->is_number_integer() || member->is_string())) {
    if (auto found = read_i128_field(value, key)) return *found;
  }
  return fail(missing_or_invalid(key));
}

Result<UInt128> payload_u128(const Json& value, std::string_view key) {
  const Json* member = stored_member(value, key);
  if (member != nullptr && (member->is_number_integer() || member->is_string())) {
    if (auto found = read_u128_field(value, key)) return *found;
  }
  return fail(missing_or_invalid(key));
}

// The text is returned untrimmed, and an empty one passes: these values go into hashed records,
// where a dropped space would change the hash.
Result<std::string> json_str(const Json& value, std::string_view key) {
  const Json* member = stored_member(value, key);
  if (member == nullptr || !member->is_string()) return fail(missing_or_invalid(key));
  return member->get<std::string>();
}

// Absent, wrongly typed and blank all come back as an empty text, so this suits only callers that
// need not tell them apart.
std::string optional_string(const Json& value, std::string_view key) {
  const Json* member = stored_member(value, key);
  if (member == nullptr || !member->is_string()) return {};
  return std::string(trim_white_space(member->get_ref<const std::string&>()));
}

Result<std::uint32_t> optional_series(const Json& value, std::string_view key) {
  const Json* member = stored_member(value, key);
  // Only absence means 0; a series given as null or as the text "1" is still refused below.
  if (member == nullptr) return 0u;
  return unsigned_member<std::uint32_t>(member, key);
}

// The order of the reads decides which message a file with several faults gets, so moving a read
// changes what the user sees.
Result<UnsignedSwapTransaction> rebuild_swap(const Json& stored) {
  auto time = payload_u32(stored, "timestamp", "time");
  if (!time) return fail(time.error());
  auto expiration = json_u32(stored, "offer_expiration");
  if (!expiration) return fail(expiration.error());
  auto ticker1 = json_str(stored, "ticker1");
  if (!ticker1) return fail(ticker1.error());
  auto series1 = optional_series(stored, "nft_series1");
  if (!series1) return fail(series1.error());
  auto value1 = payload_u64(stored, "value1");
  if (!value1) return fail(value1.error());
  auto ticker2 = json_str(stored, "ticker2");
  if (!ticker2) return fail(ticker2.error());
  auto series2 = optional_series(stored, "nft_series2");
  if (!series2) return fail(series2.error());
  auto value2 = payload_u64(stored, "value2");
  if (!value2) return fail(value2.error());
  auto sender1 = json_str(stored, "sender1");
  if (!sender1) return fail(sender1.error());
  auto sender2 = json_str(stored, "sender2");
  if (!sender2) return fail(sender2.error());
  std::uint64_t amounts[4];
  const std::string_view amount_keys[4] = {"tip1", "tip2", "txfee1", "txfee2"};
  // The loop fills `amounts` in key order, and the `create` call relies on it: `amounts[1]` is
  // `tip2` and `amounts[2]` is `txfee1`.
  for (int i = 0; i < 4; ++i) {
    auto amount = payload_u64(stored, amount_keys[i]);
    if (!amount) return fail(amount.error());
    amounts[i] = *amount;
  }
  return UnsignedSwapTransaction::create(6, *time, *expiration, *ticker1, *series1, *value1, *ticker2, *series2,
                                         *value2, *sender1, *sender2, amounts[0], amounts[1], amounts[2], amounts[3]);
}

Result<UnsignedLoanContractTransaction> rebuild_loan(const Json& stored) {
  // Read ahead of the time, so a loan lacking both is reported for its collateral amount.
  // `collateral_value` is accepted as a second spelling, but not beside the first.
  auto collateral = spelled_member(stored, "collateral_amount", "collateral_value");
  if (!collateral) return fail(collateral.error());
  const auto collateral_amount = stored_non_negative(collateral->member);
  // One fixed message covers both spellings here, instead of naming the key as the other readers
  // do.
  if (!collateral_amount) return fail(std::string("Missing or invalid collateral amount."));
  auto time = payload_u32(stored, "timestamp", "time");
  if (!time) return fail(time.error());
  auto loan_coin = json_str(stored, "loan_coin");
  if (!loan_coin) return fail(loan_coin.error());
  auto loan_amount = payload_u64(stored, "loan_amount");
  if (!loan_amount) return fail(loan_amount.error());
  std::string texts[4];
  // The positions matter below: `texts[1]` is the collateral's text and goes in just before its
  // amount, while `texts[2]` and `texts[3]`, borrower and payment period, follow after it.
  const std::string_view text_keys[4] = {"lender", "collateral", "borrower", "payment_period"};
  for (int i = 0; i < 4; ++i) {
    auto text = json_str(stored, text_keys[i]);
    if (!text) return fail(text.error());
    texts[i] = std::move(*text);
  }
  auto payment_number = json_u8(stored, "payment_number");
  if (!payment_number) return fail(payment_number.error());
  auto payment_amount = payload_u64(stored, "payment_amount");
  if (!payment_amount) return fail(payment_amount.error());
  auto grace_period = json_u8(stored, "grace_period");
  if (!grace_period) return fail(grace_period.error());
  auto max_late_value = payload_u64(stored, "max_late_value");
  if (!max_late_value) return fail(max_late_value.error());
  auto txfee = payload_u64(stored, "txfee");
  if (!txfee) return fail(txfee.error());
  return UnsignedLoanContractTransaction::create(7, *time, *loan_coin, *loan_amount, texts[0], texts[1],
                                                 *collateral_amount, texts[2], texts[3], *payment_number,
                                                 *payment_amount, *grace_period, *max_late_value, *txfee);
}

}  // namespace qv
