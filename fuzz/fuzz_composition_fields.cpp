// The field checks of the transaction forms, the storage field parsers and the IPFS content
// identifier test on arbitrary text, with the promises each makes about what it accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/compact_json.hpp"
#include "common/text.hpp"
#include "composition/ipfs_cid.hpp"
#include "composition/storage_fields.hpp"
#include "composition/transaction_fields.hpp"
#include "fuzz_check.hpp"
#include "wallet_app/vanity_fields.hpp"

namespace {

using qv::fuzzing::check;

// The decimal digits an accepted number must have been typed as: one optional sign, then
// leading zeros allowed.
bool same_number(std::string_view typed, const std::string& canonical) {
  typed = qv::trim_white_space(typed);
  // The sign is split off the canonical text so that both sides are compared as bare digits.
  const bool negative = !canonical.empty() && canonical.front() == '-';
  std::string_view digits = negative ? std::string_view(canonical).substr(1) : std::string_view(canonical);
  if (!typed.empty() && (typed.front() == '+' || typed.front() == '-')) {
    // The signs must agree except for zero, where "-0" may be read as "0".
    if ((typed.front() == '-') != negative && digits != "0") return false;
    typed.remove_prefix(1);
  } else if (negative) {
    return false;
  }
  while (typed.size() > 1 && typed.front() == '0') typed.remove_prefix(1);
  // The loop above keeps the last character, so "+007" becomes "7" and "000" becomes "0" rather
  // than nothing.
  return typed == digits;
}

// Runs either the required or the optional variant. A refusal must carry the label it was given,
// and an accepted value must have the exact width.
void fixed_field(std::string_view text, std::size_t width, bool optional) {
  const auto padded = optional ? qv::padded_optional_fixed_field(text, width, "Label")
                               : qv::padded_fixed_field(text, width, "Label");
  if (!padded) {
    check(padded.error().starts_with("Label "));
    return;
  }
  check(padded->size() == width && qv::is_ascii(*padded));
  // Padding may add only outer white space, so both sides agree once trimmed.
  check(qv::trim_white_space(*padded) == qv::trim_white_space(text));
}

void asset_field(std::string_view text) {
  if (const auto ticker = qv::padded_token_ticker(text)) {
    check(ticker->size() == 15);
    const std::string_view name = qv::trim_white_space(*ticker);
    check(name.size() >= 3 && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
          }));
    // Using the trimmed length as an offset also proves that the name starts at position 0: with a
    // leading space, the name's last character would be found here. The fill must be spaces, not
    // other white space.
    check(ticker->find_first_not_of(' ', name.size()) == std::string::npos);
  }
  if (const auto coin = qv::padded_coin_field(text, "VQZT           ")) check(coin->size() == 15);
  if (const auto ad = qv::padded_marketing_ad_type(text)) {
    // The types share a width of six, hence the two spaces after "text".
    check(*ad == "banner" || *ad == "social" || *ad == "text  ");
  }
}

void storage_fields(std::string_view text) {
  // Both validators promise the same output form, so one loop tests whichever results were
  // accepted.
  for (const auto& hash : {qv::validate_storage_key_hash(text), qv::validate_storage_previous_hash(text)}) {
    if (!hash) continue;
    check(hash->size() == 64 && hash->find_first_not_of("0123456789abcdef") == std::string::npos);
  }
  if (const auto value = qv::padded_storage_string_value(text)) check(value->size() == qv::kStorageStringSize);
  (void)qv::parse_storage_bool(text);
  // Each parser from here on is checked by printing its value and comparing that with the typed
  // digits, so a wrapped or truncated number shows up as a mismatch.
  if (const auto v = qv::parse_atomic_u64(text, "L")) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_u8(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_u16(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_u32(text)) check(same_number(text, std::to_string(*v)));
  // std::to_string has no 128-bit overload, so the wide types are printed by decimal_text.
  if (const auto v = qv::parse_storage_u128(text)) check(same_number(text, qv::decimal_text(*v)));
  if (const auto v = qv::parse_storage_i8(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_i16(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_i32(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_i64(text)) check(same_number(text, std::to_string(*v)));
  if (const auto v = qv::parse_storage_i128(text)) check(same_number(text, qv::decimal_text(*v)));
}

void content_identifier(std::string_view text) {
  const bool accepted = qv::is_ipfs_content_identifier(text);
  // Only what follows the first "/ipfs/" is judged, so a gateway prefix changes nothing.
  if (text.find("/ipfs/") == std::string_view::npos) {
    // Text with its own marker is left out because the prefix would change what is judged: alone,
    // only the part after its marker counts, but behind the prefix the whole text would.
    check(qv::is_ipfs_content_identifier("https://gateway.example/ipfs/" + std::string(text)) == accepted);
  }
  if (accepted) check(!text.empty());
}

void vanity_name(std::string_view text) {
  // Forty characters plus the five of ".vqzt"; built once and reused for later inputs.
  static const std::string test_network_address = std::string(40, 'a') + ".vqzt";
  const auto vanity = qv::vanity_address_for_wallet(text, test_network_address);
  if (!vanity) return;
  // The suffix takes 5 of the 25 characters, leaving a fixed 20 for the name. The display form
  // drops the padding, so "Alice", if accepted, must show as "alice.vqzt".
  check(vanity->size() == 25 && vanity->ends_with(".vqzt"));
  check(qv::display_vanity_address(*vanity) == qv::ascii_lowercase(qv::trim_white_space(text)) + ".vqzt");
}

}  // namespace

// Each group gets the same whole input, and the two fixed_field calls cover the required and the
// optional variant at different widths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fixed_field(text, 40, false);
  fixed_field(text, 100, true);
  asset_field(text);
  storage_fields(text);
  content_identifier(text);
  vanity_name(text);
  return 0;
}
