// Decoding of the binary transaction payload that a node hands back for a transaction id.
//
// `decode_transaction_json` turns one payload (type code in byte 0, then the kind's fixed
// fields) into the document form of the transaction's signed record: an ordered object whose
// first key wraps the unsigned record (`unsigned_transfer`, `unsigned_storageu8`, ...,
// `unsigned` for genesis and rewards) followed by the signature fields. It reads the
// borrowed bytes only, keeps no state and never throws: every failure is one of the texts
//   "Transaction payload was empty."
//   "Unknown transaction type: <code>"
//   "Failed to decode <kind> transaction: <reader message>"
//   "Failed to serialize decoded transaction: <error>"
// which callers show to the user unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

Result<Json> decode_transaction_json(std::span<const std::uint8_t> payload);

// The whole payload length (type code included) of every transaction of `type_code` that the
// decoder reads, or nothing for a code it refuses. Every kind has one fixed length, so a
// reader of a stream can tell from the first byte where the transaction ends.
std::optional<std::size_t> transaction_payload_length(std::uint8_t type_code);

}  // namespace qv
