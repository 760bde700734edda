/*
 * Converts one text-held field, choosing the cursor call by the field's rule. The header's
 * `read_field` comes here for std::string members, and a false result ends the fold in
 * `from_bytes`, which then returns `error`.
 */
#include "wallet_app/transaction_decode/payload_reader.hpp"

namespace qv::transaction_decode::reader_detail {

bool read_text_field(PayloadCursor& cursor, const FieldLayout& field, std::string& out, std::string& error) {
  Result<std::string> converted;
  switch (field.rule) {
    case FieldRule::text:
      out = cursor.read_text(field.width);
      return true;
    case FieldRule::hex:
      out = cursor.read_hex(field.width);
      return true;
    case FieldRule::strict_text:
      converted = cursor.read_strict_text(field.width, field.message);
      break;
    case FieldRule::short_address:
      converted = cursor.read_short_address(field.message);
      break;
    case FieldRule::vanity_address:
      converted = cursor.read_vanity_address(field.message);
      break;
    case FieldRule::number:
    case FieldRule::boolean:
      // Refused at compile time for text members (layout_fits).
      error = "Invalid transaction layout";
      return false;
  }
  // The three rules that can refuse bytes meet here. The cursor has already passed the field
  // either way, but `out` changes on success alone.
  if (!converted) {
    error = std::move(converted.error());
    return false;
  }
  out = std::move(*converted);
  return true;
}

}  // namespace qv::transaction_decode::reader_detail
