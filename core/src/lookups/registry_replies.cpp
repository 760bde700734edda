/*
 * Decodes fixed-layout binary replies into token and NFT records and decides whether a wallet may
 * issue more of a token. Each reader looks for the node's error text before it tests a length,
 * since an error text would otherwise be refused for its size and its message lost. The details
 * reader supplies the creator and cap policy that issue_token_eligibility then judges.
 */
#include "lookups/registry_replies.hpp"

#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "common/text.hpp"
#include "lookups/node_reply.hpp"
#include "wallets/wallet.hpp"

namespace qv {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kDetailsCreatorOffset = 47;
constexpr std::size_t kDetailsCapOffset = 81;

}  // namespace

Result<std::vector<TokenListItemView>> parse_token_list_response(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  // An empty reply passes and gives an empty list. Whole records also guarantee that every subspan
  // below stays inside the payload.
  if (payload.size() % kTokenListRecordSize != 0) {
    return fail(std::string("Token list response had an unexpected byte length."));
  }
  std::vector<TokenListItemView> items;
  items.reserve(payload.size() / kTokenListRecordSize);  // from the bytes present, not a count
  for (std::size_t offset = 0; offset < payload.size(); offset += kTokenListRecordSize) {
    const Bytes record = payload.subspan(offset, kTokenListRecordSize);
    std::string ticker = reply_text(record.first(15));
    if (ticker.empty()) continue;
    items.push_back(TokenListItemView{std::move(ticker), reply_text(record.subspan(15, 64))});
  }
  return items;
}

Result<std::vector<NftListItemView>> parse_nft_list_response(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  if (payload.size() % kNftListRecordSize != 0) {
    return fail(std::string("NFT list response had an unexpected byte length."));
  }
  std::vector<NftListItemView> items;
  items.reserve(payload.size() / kNftListRecordSize);
  for (std::size_t offset = 0; offset < payload.size(); offset += kNftListRecordSize) {
    const Bytes record = payload.subspan(offset, kNftListRecordSize);
    // The name is read first, so a blank record is skipped before its other fields are converted.
    std::string name = reply_text(record.subspan(32, 15));
    if (name.empty()) continue;
    NftListItemView item;
    item.nft_name = std::move(name);
    item.origin_txid = hex_encode(record.first(32));
    // The offsets add up from the field widths: 32 bytes of id and 15 of name put the series at
    // 47, its 4 bytes put the ownership at 51, and the 8-byte supply from 52 ends the record at
    // 60.
    item.series = load_little_endian<std::uint32_t>(record.data() + 47);
    item.ownership_type = record[51];
    item.remaining_supply = std::to_string(load_little_endian<std::uint64_t>(record.data() + 52));
    items.push_back(std::move(item));
  }
  return items;
}

Result<TokenDetailsReply> parse_token_details_reply(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  // The address fills bytes 47 to 68, so at least 69 bytes are needed; 47 + 21 = 68 is still one
  // short.
  if (payload.size() <= kDetailsCreatorOffset + 21) {
    return fail(std::string("Token details response was truncated before creator."));
  }
  auto creator = Wallet::bytes_to_short_address(payload.subspan(kDetailsCreatorOffset, 22));
  if (!creator) return fail(std::string("Token details response contained an invalid creator."));
  // Reading index 81 needs 82 bytes. A shorter reply with a bad address has already answered the
  // creator error.
  if (payload.size() <= kDetailsCapOffset) {
    return fail(std::string("Token details response was truncated before cap policy."));
  }
  return TokenDetailsReply{std::move(*creator), payload[kDetailsCapOffset]};
}

IssueEligibility issue_token_eligibility(const TokenDetailsReply& details, std::string_view wallet_address) {
  if (trim_white_space(details.creator) != trim_white_space(wallet_address)) {
    return {false, "Only the original token creator can issue more tokens."};
  }
  // Only the value 1 refuses; every other policy byte allows issuing.
  if (details.cap_policy == 1) return {false, "This token has a hard cap and cannot issue more tokens."};
  return {true, "Additional issuance is allowed."};
}

}  // namespace qv
