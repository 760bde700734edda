/*
 * Reads two short binary replies, testing for the node's error text before the length so that an
 * error is answered in the node's words.
 */
#include "lookups/lookup_replies.hpp"

#include <string>

#include "common/little_endian.hpp"
#include "lookups/node_reply.hpp"

namespace qv {

Result<bool> parse_collateral_status_reply(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  // The size is tested first, so an empty reply never reaches payload[0].
  if (payload.size() != 1 || payload[0] > 1) return fail(std::string("Collateral status response was invalid."));
  return payload[0] == 1;
}

Result<TransactionLookupReply> parse_transaction_lookup_reply(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  // Exactly 4 bytes would be a height with no transaction after it.
  if (payload.size() <= 4) return fail(std::string("Transaction lookup response had an unexpected byte length."));
  return TransactionLookupReply{load_little_endian<std::uint32_t>(payload.data()), payload.subspan(4)};
}

}  // namespace qv
