// Loan contracts as a node describes them: key=value lines, one block per contract.
//
// A request-code-37 reply lists every contract of an address, each block opened by a header
// line "contract_<anything>:"; a request-code-33 reply is one contract's lines without a
// header. Lines are split at line feeds (a carriage return before one belongs to it) and
// trimmed; a field line is cut at its first "=" into a trimmed key and value, and a later
// key replaces an earlier one. The readers are pure and answer either every contract or the
// first error: never a partial list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "lookups/lookup_records.hpp"

namespace qv {

// One contract's keys and values, exactly as cut (trimmed, case kept).
using ContractFields = std::unordered_map<std::string, std::string>;

// The contracts of a request-code-37 reply in block order (not sorted). A reply beginning
// "error:" answers the node's text; bytes that are not UTF-8 answer "Loan contract response
// was not valid UTF-8."; a faulty block answers the error of `loan_contract_view`.
Result<std::vector<LoanContractView>> parse_contract_list(std::span<const std::uint8_t> reply);

// The one contract of a request-code-33 reply: every line holding "=" goes into one map.
// Bytes that are not UTF-8 answer "Loan contract response was not valid UTF-8." before the
// node-error check (the list checks the other way round), so "error: \xff" is refused as
// not UTF-8.
Result<ContractFields> parse_single_contract_fields(std::span<const std::uint8_t> reply);

// One contract's view. The payments come first (payment_1_txid, payment_2_txid, ... up to
// the first gap), then the required keys in a fixed order; the first missing or invalid key
// is the answer: "Loan contract response is missing <key>." or "Loan contract response has
// invalid <key>.".
Result<LoanContractView> loan_contract_view(ContractFields fields);

// The value of `key` unchanged (an empty value included), or the missing-key error.
Result<std::string> required_contract_field(const ContractFields& fields, std::string_view key);

// `required_contract_field` read by the contract number rule.
Result<std::uint64_t> parse_contract_u64(const ContractFields& fields, std::string_view key);

// The contract number rule: an optional single "+", then decimal digits (leading zeros
// allowed), at most 18446744073709551615; nothing else.
std::optional<std::uint64_t> parse_contract_number(std::string_view text);

}  // namespace qv
