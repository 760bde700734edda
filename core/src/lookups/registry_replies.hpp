// The replies that describe the chain's tokens and NFTs, read by fixed layouts.
//
// Token list (request 31): records of 79 bytes back to back, no count: ticker (15, space
// padded), origin transaction id as text (64). NFT list (request 32): records of 60 bytes:
// origin id (32), name (15, space padded), series (u32), ownership byte, remaining supply
// (u64); integers little-endian. Token details (request 35): the creator's 22-byte address at
// 47 and the cap-policy byte at 81, nothing else read. Text fields are read as UTF-8 with
// U+FFFD for invalid sequences and trimmed of white space; NUL bytes stay. A record with a
// blank name is left out. The lists come back in reply order (the commands sort them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "lookups/lookup_records.hpp"

namespace qv {

inline constexpr std::size_t kTokenListRecordSize = 79;
inline constexpr std::size_t kNftListRecordSize = 60;

Result<std::vector<TokenListItemView>> parse_token_list_response(std::span<const std::uint8_t> payload);
Result<std::vector<NftListItemView>> parse_nft_list_response(std::span<const std::uint8_t> payload);

// What a token-details reply says about issuing more of the token.
struct TokenDetailsReply {
  std::string creator;         // short address
  std::uint8_t cap_policy = 0;  // 1: hard cap
};

// After the node-error check: "Token details response was truncated before creator." (68
// bytes or fewer), "Token details response contained an invalid creator.", "Token details
// response was truncated before cap policy." (81 bytes or fewer). Longer replies are fine.
Result<TokenDetailsReply> parse_token_details_reply(std::span<const std::uint8_t> payload);

struct IssueEligibility {
  bool eligible = false;
  std::string reason;
};

// Only the creator may issue more, and only without a hard cap; addresses compared trimmed
// and byte for byte. The creator test comes first.
IssueEligibility issue_token_eligibility(const TokenDetailsReply& details, std::string_view wallet_address);

}  // namespace qv
