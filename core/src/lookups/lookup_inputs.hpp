// Checks of what a user gives a lookup before any node is asked. Each answers the text to
// send (trimmed; letter case kept) or the sentence that refuses it.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// 64 hexadecimal digits after trimming: "Invalid transaction id: Odd number of digits",
// "Invalid transaction id: Invalid character '<c>' at position <n>", or "Transaction id must
// decode to 32 bytes.".
Result<std::string> checked_transaction_id(std::string_view text);

// 64 hexadecimal digits after trimming, else "Contract hash must be a 32-byte hex string.".
Result<std::string> checked_contract_hash(std::string_view text);

// One or more ASCII digits after trimming (leading zeros kept, no range check), else
// "Campaign ID must be a whole number.".
Result<std::string> checked_campaign_id(std::string_view text);

}  // namespace qv
