// The review of a saved transaction: its kind, a one-line summary, its hash and a signing
// status telling whether it can be sent as it stands. Reviews never fail: every defect of
// the stored JSON becomes a status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The display name of a transaction type ("Burn", "Data Storage U8", ...; "Unknown").
std::string_view unbroadcast_type_name(std::uint8_t transaction_type);

// The one-line summary of a stored transaction of `transaction_type`.
std::string unbroadcast_summary(const Json& transaction, std::uint8_t transaction_type);

// The review of `transaction` saved as `file_name`, seen by the wallet of `active_address`.
UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address);

}  // namespace qv
