/*
 * Each check trims the user's text, tests the trimmed view and returns an owned copy of that same
 * view, so what was tested is exactly what gets sent.
 */
#include "lookups/lookup_inputs.hpp"

#include <algorithm>

#include "common/hex.hpp"
#include "common/text.hpp"

namespace qv {

Result<std::string> checked_transaction_id(std::string_view text) {
  const std::string_view id = trim_white_space(text);
  auto bytes = hex_decode(id);
  if (!bytes) return fail("Invalid transaction id", bytes.error());
  // The length is tested after decoding, so a bad character is reported before a wrong length.
  if (bytes->size() != 32) return fail(std::string("Transaction id must decode to 32 bytes."));
  return std::string(id);
}

Result<std::string> checked_contract_hash(std::string_view text) {
  const std::string_view hash = trim_white_space(text);
  if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), is_hex_digit)) {
    return fail(std::string("Contract hash must be a 32-byte hex string."));
  }
  return std::string(hash);
}

Result<std::string> checked_campaign_id(std::string_view text) {
  const std::string_view campaign = trim_white_space(text);
  // all_of is true for an empty range, so an empty text needs its own test.
  if (campaign.empty() || !std::all_of(campaign.begin(), campaign.end(), is_ascii_digit)) {
    return fail(std::string("Campaign ID must be a whole number."));
  }
  return std::string(campaign);
}

}  // namespace qv
