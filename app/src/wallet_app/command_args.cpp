/*
 * Turns single JSON values from a call's payload into typed C++ values, or into a refusal text
 * naming what was found and what was expected. Each decoder checks the JSON type before reading,
 * so nothing is coerced: the text "3" is no integer. Mismatch texts are built through
 * describe_json_value, and the list decoder passes each item to the string decoder. No state is
 * kept between calls.
 */
#include "wallet_app/command_args.hpp"

#include "common/text.hpp"

namespace qv {
namespace {

std::string float_text(double value) {
  // Keeps a fraction visible (3.0 rather than 3) as the reader's description does.
  std::string text = Json(value).dump();
  // Only bare digits and a minus sign gain the suffix: "-12" becomes "-12.0", while "1e+30" stays.
  // NaN and infinity dump as "null", which the second test leaves alone.
  if (text.find_first_of(".eE") == std::string::npos && text.find_first_not_of("-0123456789") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    // Dumping through Json adds the quotes and escapes inner ones. The replace handler substitutes
    // invalid UTF-8, where the default strict one would throw.
    case Json::value_t::string:
      // The page's value quoted back, cut so that a huge one is not echoed whole.
      return "string " + Json(excerpt_for_message(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type_reason(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Result<std::string> ArgumentDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return fail(invalid_type_reason(value, "a string"));
  return value.get<std::string>();
}

Result<bool> ArgumentDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type_reason(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint64_t> decode_unsigned_argument(const Json& value, std::uint64_t maximum, std::string_view type_name) {
  // True for signed and unsigned storage alike, but false for 3.0, which is held as a float.
  if (!value.is_number_integer()) return fail(invalid_type_reason(value, type_name));
  // The reader keeps non-negative integers unsigned; a signed one may still be >= 0 when the
  // value was built in code.
  const bool in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= maximum
                                                    : value.get<std::int64_t>() >= 0 &&
                                                          static_cast<std::uint64_t>(value.get<std::int64_t>()) <= maximum;
  // With maximum 255, 300 gives "invalid value: integer `300`, expected u8". The sign is tested
  // before the cast because -1 would wrap to 2^64-1.
  if (!in_range) return fail("invalid value: " + describe_json_value(value) + ", expected " + std::string(type_name));
  return value.is_number_unsigned() ? value.get<std::uint64_t>() : static_cast<std::uint64_t>(value.get<std::int64_t>());
}

Result<std::vector<std::string>> ArgumentDecoder<std::vector<std::string>>::decode(const Json& value) {
  if (!value.is_array()) return fail(invalid_type_reason(value, "a sequence"));
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const Json& item : value) {
    auto text = ArgumentDecoder<std::string>::decode(item);
    // The first bad item refuses the whole list with that item's own reason, without its position;
    // an empty array gives an empty list.
    if (!text) return tl::unexpected(text.error());
    list.push_back(std::move(*text));
  }
  return list;
}

}  // namespace qv
