/*
 * Each builder fills a byte vector field by field, so a field's place follows from the order and
 * widths of the appends before it; the token details are the exception and write into a zeroed
 * block at fixed offsets. The results are bare payloads, to which the fake node adds its frame
 * when it sends them.
 */
#include "fake_node/chain_replies.hpp"

#include "common/little_endian.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {

// A text longer than `width` is cut there, so the field's size holds either way; "AB" at width 15
// gets 13 spaces.
void append_padded(Bytes& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

// Rows of 15 + 4 + 8 = 27 bytes follow each other without a count.
Bytes balances_reply(const std::vector<BalanceRow>& rows) {
  Bytes reply;
  for (const BalanceRow& row : rows) {
    append_padded(reply, row.asset, 15);
    append_little_endian<std::uint32_t>(reply, row.series);
    append_little_endian<std::uint64_t>(reply, row.amount);
  }
  return reply;
}

Bytes token_list_reply(const std::vector<std::string>& tickers) {
  Bytes reply;
  for (const std::string& ticker : tickers) {
    append_padded(reply, ticker, 15);
    append_padded(reply, std::string(64, 'e'), 64);
  }
  return reply;
}

// One row takes 32 + 15 + 4 + 1 + 8 = 60 bytes.
Bytes nft_list_reply(const std::vector<NftRow>& rows) {
  Bytes reply;
  for (const NftRow& row : rows) {
    reply.insert(reply.end(), 32, 0x33);
    append_padded(reply, row.name, 15);
    append_little_endian<std::uint32_t>(reply, row.series);
    reply.push_back(row.ownership);
    append_little_endian<std::uint64_t>(reply, row.remaining);
  }
  return reply;
}

Bytes token_details_reply(std::string_view creator_short_address, bool hard_cap) {
  Bytes reply(90, 0);
  // A creator text that does not decode leaves its 22 bytes zero.
  if (const auto creator = Wallet::short_address_to_bytes(creator_short_address)) {
    std::copy(creator->begin(), creator->end(), reply.begin() + 47);
  }
  reply[81] = hard_cap ? 1 : 0;
  return reply;
}

Bytes history_reply(const std::vector<HistoryEntry>& entries) {
  Bytes reply;
  append_little_endian<std::uint32_t>(reply, static_cast<std::uint32_t>(entries.size()));
  for (const HistoryEntry& entry : entries) {
    // Copied without padding, so the caller must supply exactly 32 bytes.
    reply.insert(reply.end(), entry.txid.begin(), entry.txid.end());
    append_little_endian<std::uint32_t>(reply, entry.block);
    append_little_endian<std::uint32_t>(reply, static_cast<std::uint32_t>(entry.transaction.size()));
    reply.insert(reply.end(), entry.transaction.begin(), entry.transaction.end());
    append_little_endian<std::uint32_t>(reply, 0);
  }
  return reply;
}

Bytes key_value_reply(const std::vector<std::pair<std::string, std::string>>& fields) {
  // The text opens with an empty line: one field a, 1 gives "\r\na = 1\r\n".
  std::string text = "\r\n";
  for (const auto& [key, value] : fields) text += key + " = " + value + "\r\n";
  return Bytes(text.begin(), text.end());
}

}  // namespace qv::testing
