/*
 * Prepares node requests and decodes the replies. Before a request, the node's text becomes a
 * socket address, by a time-limited name lookup if needed, and the active wallet's keys are copied
 * together with their session generation. Afterwards each parser turns a little-endian payload
 * into a view: it settles the length first, then reads fields at fixed offsets through small
 * helpers that check nothing themselves. A new field or parser therefore has to keep the order of
 * length check, then read.
 */
#include "wallet_app/shared_rpc.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/decimal.hpp"
#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "common/os_error.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "wallet_app/ipfs_path.hpp"
#include "wallet_app/wallet_state.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// --- Node addressing ---

namespace {

// The outcome of one name lookup, shared between the caller and the thread doing it: the
// caller may give up waiting, the thread then finishes on its own and drops its share.
struct NameLookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Only a placeholder until `finished` is set, so read it after checking that flag, under the
  // mutex.
  Result<SocketAddress> address = fail(std::string());
};

Result<SocketAddress> first_address_of(const std::string& host) {
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are accepted; fixing the socket type keeps the resolver from
  // listing the same address once per type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    // For `EAI_SYSTEM` the cause is in `errno`, so it has to be read before another call can
    // change it.
    const std::string reason = status == EAI_SYSTEM ? last_os_error_text() : std::string(::gai_strerror(status));
    return fail("Unable to resolve broadcast node", reason);
  }
  std::optional<SocketAddress> first;
  for (const addrinfo* entry = found; entry != nullptr && !first; entry = entry->ai_next) {
    // Entries that do not convert are passed over and the first that does wins. No service name
    // was given to the lookup, so the port is still to be filled in by `active_broadcast_socket`.
    first = SocketAddress::from_sockaddr(entry->ai_addr, entry->ai_addrlen);
  }
  ::freeaddrinfo(found);
  if (!first) return fail(std::string("Broadcast node did not resolve to an address."));
  return *first;
}

// getaddrinfo has no time limit of its own, and a resolver that never answers would hold the
// command (and the node queue behind it) for as long as the system's retries last.
Result<SocketAddress> first_address_within(const std::string& host, std::chrono::milliseconds limit) {
  auto lookup = std::make_shared<NameLookup>();
  try {
    // The thread may outlive this call, so it holds its own share of the lookup and its own copy
    // of the host name; a reference to either would dangle after a time-out. The slow lookup runs
    // before the mutex is taken, so the waiting caller can still wake at its limit.
    std::thread([lookup, host] {
      auto address = first_address_of(host);
      std::lock_guard lock(lookup->mutex);
      lookup->address = std::move(address);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    return fail("Unable to resolve broadcast node", os_error_text(error.code().value()));
  }
  std::unique_lock lock(lookup->mutex);
  // The predicate catches a lookup that finished before the wait began, and keeps a spurious
  // wake-up from passing for an answer.
  if (!lookup->done.wait_for(lock, limit, [&] { return lookup->finished; })) {
    return fail("Unable to resolve broadcast node", "name lookup timed out");
  }
  return lookup->address;
}

}  // namespace

Result<SocketAddress> active_broadcast_socket(std::string_view node) {
  return active_broadcast_socket(node, kNameLookupLimit);
}

Result<SocketAddress> active_broadcast_socket(std::string_view node, std::chrono::milliseconds lookup_limit) {
  const std::string_view text = trim_white_space(node);
  if (text.empty()) return fail(std::string("Broadcast node cannot be empty."));
  // A literal address and port is used as it stands and starts no lookup thread.
  if (auto direct = SocketAddress::parse(text)) return *direct;

  // The last colon separates the port, and both sides are trimmed: "seed : 4000" gives host "seed"
  // and port 4000.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail(std::string("Broadcast node must include host and port."));
  // Parsed before the lookup, so a bad port fails at once and does not first wait for the
  // resolver.
  auto port = parse_decimal<std::uint16_t>(trim_white_space(text.substr(colon + 1)));
  if (!port) return fail("Invalid broadcast node port", port.error());
  auto address = first_address_within(std::string(trim_white_space(text.substr(0, colon))), lookup_limit);
  if (!address) return address;
  address->port = *port;
  return address;
}

Result<WalletRpcParts> active_wallet_rpc_parts(WalletState& state) {
  auto guard = state.session.lock();
  if (!guard) return fail(guard.error());
  // A reference into the guarded session, valid only while `guard` lives. The result is therefore
  // built from copies, which the caller can keep after the lock is gone.
  const std::optional<ActiveWallet>& active = **guard;
  if (!active) return fail(std::string(kNoWalletLoadedText));
  WalletRpcParts parts;
  parts.short_address = active->wallet.short_address;
  parts.public_key = active->wallet.public_key;
  parts.private_key = active->wallet.private_key;
  // Read while the wallet cannot change: these keys belong to exactly this generation.
  parts.generation = state.scheduler.session_generation.load();
  return parts;
}

Result<NodeRequestTarget> node_request_target(WalletState& state, std::string_view broadcast_node) {
  // The lookup can take as long as its limit, so it comes before the session lock is taken. It
  // also means that the keys and generation are read after that wait, and a wallet change during
  // it does not leave the request with outdated ones.
  auto node = active_broadcast_socket(broadcast_node);
  if (!node) return fail(node.error());
  auto parts = active_wallet_rpc_parts(state);
  if (!parts) return fail(parts.error());
  return NodeRequestTarget{*node, std::move(*parts)};
}

// --- Replies ---

namespace {

using Bytes = std::span<const std::uint8_t>;

// Each size is the sum of the field widths that its parser reads: a balance record is 15 + 4 + 8 =
// 27 bytes, a miner earning 1 + 15 + 4 + 8 = 28. A changed field width moves the later offsets and
// the size together.
constexpr std::size_t kBalanceRecordSize = 27;
constexpr std::size_t kLatestEntryHeadSize = 40;
constexpr std::size_t kMinerEarningSize = 28;
constexpr std::size_t kMarketingHeadSize = 44;
constexpr std::size_t kMarketingRowSize = 201;
constexpr std::size_t kTokenCatalogRowSize = 102;
constexpr std::size_t kNftDetailsHeadSize = 199;
constexpr std::size_t kNftHistoryEntrySize = 109;

// Gets a bare pointer and so cannot notice the end of the payload: the caller must already know
// that `offset + sizeof(T)` bytes are there. The same holds for the `subspan` calls in the helpers
// below.
template <typename T>
T at(Bytes bytes, std::size_t offset) {
  return load_little_endian<T>(bytes.data() + offset);
}

// Text keeps every digit of a 64-bit value, where a double is exact only up to 2^53.
std::string decimal(std::uint64_t value) { return std::to_string(value); }

std::string hash_at(Bytes bytes, std::size_t offset) { return hex_encode(bytes.subspan(offset, 32)); }

// An address field; the empty text when it does not convert.
std::string address_at(Bytes bytes, std::size_t offset) {
  return Wallet::bytes_to_short_address(bytes.subspan(offset, 22)).value_or(std::string());
}

// An address field that may be all zeros for "none".
std::string optional_address_at(Bytes bytes, std::size_t offset) {
  const Bytes field = bytes.subspan(offset, 22);
  for (const std::uint8_t byte : field) {
    if (byte != 0) return address_at(bytes, offset);
  }
  return std::string();
}

std::string text_at(Bytes bytes, std::size_t offset, std::size_t width) {
  return parse_marketing_text(bytes.subspan(offset, width));
}

// The balance record's asset: zero characters trimmed at both ends first, then white space.
std::string asset_text(Bytes field) {
  std::string text = utf8_lossy(field);
  std::string_view view = text;
  while (!view.empty() && view.front() == '\0') view.remove_prefix(1);
  while (!view.empty() && view.back() == '\0') view.remove_suffix(1);
  // `view` points into the local `text`, so the result must be copied out. A field of " ABC "
  // followed by zeros loses the zeros above and the spaces here, leaving "ABC".
  return std::string(trim_white_space(view));
}

std::string_view nft_action_name(std::uint8_t code) {
  static constexpr std::string_view names[] = {"Unknown",     "Create",       "Transfer",
                                               "Swap",        "Loan Locked",  "Loan Payment",
                                               "Collateral Claimed", "Loan Issued", "Burned"};
  // The code is the position in the table, so a new name belongs at the end; one put in the middle
  // would rename all codes after it. Codes 0 to 8 have entries, and 9 or more gives "Unknown".
  return code < std::size(names) ? names[code] : names[0];
}

std::string_view marketing_status_name(std::uint8_t code) {
  if (code == 0) return "Pending";
  if (code == 1) return "Mined";
  return "Unknown";
}

}  // namespace

std::string parse_marketing_text(std::span<const std::uint8_t> bytes) { return reply_text(bytes); }

Result<std::uint32_t> read_network_u32(std::span<const std::uint8_t> payload, std::size_t& cursor) {
  auto value = read_little_endian<std::uint32_t>(payload, cursor);
  if (!value) return fail(std::string("Network info response ended while reading u32."));
  // Moves on only after a successful read, so the caller can chain reads without keeping offsets.
  cursor += 4;
  return *value;
}

Result<std::uint64_t> read_network_u64(std::span<const std::uint8_t> payload, std::size_t& cursor) {
  auto value = read_little_endian<std::uint64_t>(payload, cursor);
  if (!value) return fail(std::string("Network info response ended while reading u64."));
  cursor += 8;
  return *value;
}

Result<NetworkInfoView> parse_network_info_response(std::span<const std::uint8_t> payload) {
  // The test reads backwards: a result without a value means that the payload was an error reply,
  // and its text becomes this call's failure.
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  const std::size_t n = payload.size();
  // The fixed fields take 12 bytes in front and 28 at the back, so 40 bytes or fewer leave no room
  // for a wallet prefix. Such a reply is taken as a message from the node if it has any text.
  if (n <= 40) {
    std::string text = reply_text(payload);
    if (!text.empty()) return fail(std::move(text));
    return fail(std::string("Network info response had an unexpected byte length."));
  }
  NetworkInfoView view;
  view.version = payload[0];
  view.network = text_at(payload, 1, 7);
  view.time = at<std::uint32_t>(payload, 8);
  // The prefix has no length field: it is whatever lies between the two fixed parts, and the
  // fields after it are addressed from the end. With n = 44 it is the 4 bytes at 12 to 15, and the
  // height follows at 16.
  view.wallet_prefix = text_at(payload, 12, n - 40);
  view.height = at<std::uint32_t>(payload, n - 28);
  view.next_block_difficulty = at<std::uint64_t>(payload, n - 24);
  view.total_block_transactions = at<std::uint32_t>(payload, n - 16);
  // The last 12 bytes are a 4-byte count and an 8-byte fee, so the cursor goes from n - 12 to n -
  // 8 and ends at n.
  std::size_t cursor = n - 12;
  auto mempool = read_network_u32(payload, cursor);
  if (!mempool) return fail(mempool.error());
  view.total_mempool_transactions = *mempool;
  auto largest_fee = read_network_u64(payload, cursor);
  if (!largest_fee) return fail(largest_fee.error());
  view.largest_tx_fee = *largest_fee;
  return view;
}

Result<std::vector<BalanceView>> parse_balance_response(std::span<const std::uint8_t> payload) {
  std::vector<BalanceView> balances;
  // No bytes at all is a valid reply, for an address that holds nothing, and not an error.
  if (payload.empty()) return balances;
  // Records carry no count, so the length alone tells how many there are: 54 bytes are two
  // records, while 55 cannot be split and are tried as text.
  if (payload.size() % kBalanceRecordSize != 0) {
    // A node's text reply (an error included) reaches the user unchanged.
    std::string text = reply_text(payload);
    if (!text.empty()) return fail(std::move(text));
    return fail("Balance response had an unexpected byte length: " + std::to_string(payload.size()));
  }
  balances.reserve(payload.size() / kBalanceRecordSize);
  for (std::size_t offset = 0; offset < payload.size(); offset += kBalanceRecordSize) {
    const Bytes record = payload.subspan(offset, kBalanceRecordSize);
    balances.push_back(BalanceView{asset_text(record.subspan(0, 15)), at<std::uint32_t>(record, 15),
                                   decimal(at<std::uint64_t>(record, 19))});
  }
  return balances;
}

Result<std::vector<LatestAddressTransactionView>> parse_latest_transaction_response(
    std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  if (payload.size() < 4) return fail(std::string("Latest transaction response had an unexpected byte length."));
  // Entries vary in length, so this count cannot be held against the payload size up front. Each
  // entry is checked as it is reached, and a count of 0 is good only if nothing follows it.
  const std::uint32_t count = at<std::uint32_t>(payload, 0);
  std::size_t cursor = 4;
  std::vector<LatestAddressTransactionView> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t left = payload.size() - cursor;
    if (left < kLatestEntryHeadSize) return fail(std::string("Latest transaction response entry was truncated."));
    LatestAddressTransactionView entry;
    entry.txid = hash_at(payload, cursor);
    entry.block_height = at<std::uint32_t>(payload, cursor + 32);
    const std::uint32_t length = at<std::uint32_t>(payload, cursor + 36);
    cursor += kLatestEntryHeadSize;
    // Compared with what is left and not as `cursor + length`, so the sum cannot overflow. The
    // cursor never passes the end, so the subtraction cannot wrap either.
    if (length > payload.size() - cursor) return fail(std::string("Latest transaction payload was truncated."));
    // Has to come before the type is read from the first byte of the transaction.
    if (length == 0) return fail(std::string("Latest transaction payload was empty."));
    const Bytes transaction = payload.subspan(cursor, length);
    entry.transaction_bytes.assign(transaction.begin(), transaction.end());
    entry.transaction_type = transaction[0];
    cursor += length;
    if (payload.size() - cursor < 4) return fail(std::string("Latest transaction miner earnings count was truncated."));
    const std::uint32_t earnings = at<std::uint32_t>(payload, cursor);
    cursor += 4;
    // Multiplied in 64 bits: 153391690 earnings need 4294967320 bytes, which 32 bits would cut to
    // 24 and let through. Passing this check also bounds the `reserve` below by the size of the
    // payload.
    if (static_cast<std::uint64_t>(earnings) * kMinerEarningSize > payload.size() - cursor) {
      return fail(std::string("Latest transaction miner earnings were truncated."));
    }
    entry.miner_earnings.reserve(earnings);
    for (std::uint32_t e = 0; e < earnings; ++e, cursor += kMinerEarningSize) {
      entry.miner_earnings.push_back(MinerEarningView{payload[cursor], text_at(payload, cursor + 1, 15),
                                                      at<std::uint32_t>(payload, cursor + 16),
                                                      decimal(at<std::uint64_t>(payload, cursor + 20))});
    }
    entries.push_back(std::move(entry));
  }
  // Bytes left over mean that the count and the entries disagree, so the whole reply is refused.
  if (cursor != payload.size()) return fail(std::string("Latest transaction response had trailing bytes."));
  return entries;
}

Result<MarketingCampaignView> parse_marketing_campaign_response(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  if (payload.size() < kMarketingHeadSize) return fail(std::string("Marketing campaign response was truncated."));
  const std::uint32_t count = at<std::uint32_t>(payload, 40);
  // An exact match, so every row read below is complete: two rows need 44 + 2 * 201 = 446 bytes.
  // The product is 64-bit, as the count may be any 32-bit number.
  if (payload.size() != kMarketingHeadSize + static_cast<std::uint64_t>(count) * kMarketingRowSize) {
    return fail(std::string("Marketing campaign response had an unexpected byte length."));
  }
  MarketingCampaignView view;
  view.rows.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Bytes row = payload.subspan(kMarketingHeadSize + i * kMarketingRowSize, kMarketingRowSize);
    MarketingCampaignRowView entry;
    entry.status = marketing_status_name(row[0]);
    entry.txid = hash_at(row, 1);
    // Height 0 stands for no block, so the field stays unset.
    if (const std::uint32_t height = at<std::uint32_t>(row, 33); height != 0) entry.block_height = height;
    entry.time = at<std::uint32_t>(row, 37);
    entry.campaign = decimal(at<std::uint64_t>(row, 41));
    entry.ad_type = text_at(row, 49, 6);
    entry.keyword = text_at(row, 55, 40);
    entry.displayed = text_at(row, 95, 100);
    entry.impression = row[195];
    entry.click = row[196];
    entry.impression_value = at<std::uint16_t>(row, 197);
    entry.click_value = at<std::uint16_t>(row, 199);
    view.rows.push_back(std::move(entry));
  }
  // The totals are the node's own figures from the head; they are not added up from the rows and
  // may differ from such a sum.
  view.total_records = decimal(at<std::uint64_t>(payload, 0));
  view.total_impressions = decimal(at<std::uint64_t>(payload, 8));
  view.total_clicks = decimal(at<std::uint64_t>(payload, 16));
  view.total_impression_value = decimal(at<std::uint64_t>(payload, 24));
  view.total_click_value = decimal(at<std::uint64_t>(payload, 32));
  return view;
}

Result<std::vector<TokenCatalogItemView>> parse_token_catalog_response(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  if (payload.size() < 4) return fail(std::string("Token catalog response had an unexpected byte length."));
  const std::uint32_t count = at<std::uint32_t>(payload, 0);
  // Three rows need exactly 4 + 3 * 102 = 310 bytes; a shorter or longer reply is refused before a
  // row is read.
  if (payload.size() != 4 + static_cast<std::uint64_t>(count) * kTokenCatalogRowSize) {
    return fail(std::string("Token catalog response row count did not match payload size."));
  }
  std::vector<TokenCatalogItemView> items;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Bytes row = payload.subspan(4 + i * kTokenCatalogRowSize, kTokenCatalogRowSize);
    TokenCatalogItemView item;
    item.ticker = text_at(row, 0, 15);
    // Rows without a ticker are left out, so the list can be shorter than the count in the reply.
    if (item.ticker.empty()) continue;
    item.origin_txid = hash_at(row, 15);
    item.creator = address_at(row, 47);
    item.created_timestamp = at<std::uint32_t>(row, 69);
    item.initial_supply = decimal(at<std::uint64_t>(row, 73));
    item.current_supply = decimal(at<std::uint64_t>(row, 81));
    item.total_burned = decimal(at<std::uint64_t>(row, 89));
    item.holder_count = at<std::uint32_t>(row, 97);
    item.hard_limit = row[101] == 1;
    items.push_back(std::move(item));
  }
  return items;
}

std::string nft_metadata_uri(std::string_view item_ipfs, std::uint32_t series) {
  // A web address is passed through unchanged. The match is case-sensitive, and `substr` on a
  // shorter text just gives what there is.
  if (item_ipfs.substr(0, 7) == "http://" || item_ipfs.substr(0, 8) == "https://") return std::string(item_ipfs);
  const std::string path = normalize_ipfs_path(item_ipfs);
  if (path.empty()) return std::string();
  // Series 0 and paths that already name a JSON file point straight at the metadata. The size test
  // comes first because `size() - 5` would wrap on a shorter path.
  if (series == 0 || (path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0)) return "ipfs://" + path;
  std::string_view folder = path;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return "ipfs://" + std::string(folder) + "/metadata/" + std::to_string(series) + ".json";
}

Result<NftDetailsView> parse_nft_details_response(std::span<const std::uint8_t> payload) {
  if (payload.size() < kNftDetailsHeadSize) return fail(std::string("NFT details response was too short."));
  NftDetailsView view;
  view.nft_name = text_at(payload, 0, 15);
  view.series = at<std::uint32_t>(payload, 15);
  view.genesis_txid = hash_at(payload, 19);
  view.creator = address_at(payload, 51);
  view.item_ipfs = text_at(payload, 73, 100);
  view.current_holder = optional_address_at(payload, 173);
  view.history_count = at<std::uint32_t>(payload, 195);
  // Series 0 keeps the bare name; "Art" with series 3 becomes "Art_3".
  view.asset_name = view.series == 0 ? view.nft_name : view.nft_name + "_" + std::to_string(view.series);
  view.metadata_uri = nft_metadata_uri(view.item_ipfs, view.series);
  // Runs on the bytes present and not on `history_count`, which is passed on as the node sent it.
  // A reply of 467 bytes holds the 199-byte head and two entries of 109; the last 50 bytes are too
  // few for a third and stay unread. The offset moves only past a whole entry, so the subtraction
  // cannot wrap.
  for (std::size_t offset = kNftDetailsHeadSize; payload.size() - offset >= kNftHistoryEntrySize;
       offset += kNftHistoryEntrySize) {
    const Bytes entry = payload.subspan(offset, kNftHistoryEntrySize);
    NftHistoryEntryView history;
    history.txid = hash_at(entry, 0);
    history.block = at<std::uint32_t>(entry, 32);
    history.txtype = entry[36];
    history.action = nft_action_name(entry[37]);
    history.from = optional_address_at(entry, 38);
    history.to = optional_address_at(entry, 60);
    history.received_asset = text_at(entry, 82, 15);
    history.received_series = at<std::uint32_t>(entry, 97);
    history.received_value = decimal(at<std::uint64_t>(entry, 101));
    view.history.push_back(std::move(history));
  }
  return view;
}

}  // namespace qv
