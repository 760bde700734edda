// Two small replies: a contract's collateral status (request 49) and a transaction looked up
// by id (request 17).
#pragma once

#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace qv {

// After the node-error check, exactly one byte: 0 not claimed, 1 claimed; anything else is
// "Collateral status response was invalid.".
Result<bool> parse_collateral_status_reply(std::span<const std::uint8_t> payload);

// The block height (bytes 0-3, little-endian) and the binary transaction that follows it.
struct TransactionLookupReply {
  std::uint32_t block_height = 0;
  std::span<const std::uint8_t> transaction;  // into the reply; at least one byte
};

// After the node-error check, more than 4 bytes, else "Transaction lookup response had an
// unexpected byte length.".
Result<TransactionLookupReply> parse_transaction_lookup_reply(std::span<const std::uint8_t> payload);

}  // namespace qv
