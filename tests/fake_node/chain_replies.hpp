// The node's replies to the wallet's chain lookups, laid out as a node sends them, for tests
// that give the wallet a chain to look at: balances, tokens, NFTs, a token's details, address
// history and the "key = value" text replies (a loan contract). Integers are little-endian,
// texts padded with spaces to their field's width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_node/fake_node.hpp"

namespace qv::testing {

// `text` followed by spaces up to `width` bytes.
void append_padded(Bytes& out, std::string_view text, std::size_t width);

struct BalanceRow {
  std::string asset;
  std::uint32_t series = 0;
  std::uint64_t amount = 0;
};
// Request 23: asset (15), series (u32), amount (u64) per row.
Bytes balances_reply(const std::vector<BalanceRow>& rows);

// Request 31: ticker (15) and origin transaction id as text (64) per token.
Bytes token_list_reply(const std::vector<std::string>& tickers);

struct NftRow {
  std::string name;
  std::uint32_t series = 0;
  std::uint8_t ownership = 0;  // 0 indivisible, 1 fractional
  std::uint64_t remaining = 0;
};
// Request 32: origin id (32), name (15), series (u32), ownership (u8), remaining supply (u64).
Bytes nft_list_reply(const std::vector<NftRow>& rows);

// Request 35: the creator's 22-byte address at 47 and the cap-policy byte at 81 (1: hard cap).
Bytes token_details_reply(std::string_view creator_short_address, bool hard_cap);

struct HistoryEntry {
  Bytes txid;  // 32 bytes
  std::uint32_t block = 0;
  Bytes transaction;  // the binary transaction
};
// Requests 44 and 46: a count, then per entry txid, block, length, transaction and an empty
// list of miner earnings.
Bytes history_reply(const std::vector<HistoryEntry>& entries);

// A text reply of "key = value" lines, as the loan contract lookup (request 33) answers.
Bytes key_value_reply(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace qv::testing
