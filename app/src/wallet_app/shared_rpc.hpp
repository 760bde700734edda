// What every command that asks a node shares: the node address from the page's
// "host:port" text, the active wallet's part in a request, the test for a node's error
// text, and the parsers that turn reply payloads into the records the page shows.
//
// The parsers are pure functions of the payload. Texts in fixed-width fields are read as
// UTF-8 with U+FFFD for invalid sequences and trimmed of white space; counts in a reply are
// only promises, checked against the bytes actually present (in 64 bits) before anything is
// read or reserved.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "lookups/node_reply.hpp"
#include "standalone_tools/connections/socket_address.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// --- Node addressing ---

// One socket address for the page's node text: an IPv4 or bracketed IPv6 socket address as
// it stands, else a host (or unbracketed IP) and a port split at the last ':' and resolved
// by the system; the first address listed is used.
// A name lookup that takes longer than `lookup_limit` (10 s, like connecting) fails with
// "Unable to resolve broadcast node: name lookup timed out".
inline constexpr std::chrono::milliseconds kNameLookupLimit{10000};
Result<SocketAddress> active_broadcast_socket(std::string_view node);
Result<SocketAddress> active_broadcast_socket(std::string_view node, std::chrono::milliseconds lookup_limit);

// Copies of the active wallet's short address and handshake keys, with the session
// generation read in the same holding of the session lock.
Result<WalletRpcParts> active_wallet_rpc_parts(WalletState& state);

// What a command that asks a node needs before it queues its request.
struct NodeRequestTarget {
  SocketAddress node;
  WalletRpcParts parts;
};

// `active_broadcast_socket` and then `active_wallet_rpc_parts`, failing with the first one's
// text.
Result<NodeRequestTarget> node_request_target(WalletState& state, std::string_view broadcast_node);

// --- Replies ---

// `parse_error_response` and `reply_text` come from lookups/node_reply.hpp.

// A fixed-width text field: lossy UTF-8, white space trimmed; zero bytes stay.
std::string parse_marketing_text(std::span<const std::uint8_t> bytes);

// The u32 or u64 at `cursor`, which moves past it.
Result<std::uint32_t> read_network_u32(std::span<const std::uint8_t> payload, std::size_t& cursor);
Result<std::uint64_t> read_network_u64(std::span<const std::uint8_t> payload, std::size_t& cursor);

Result<NetworkInfoView> parse_network_info_response(std::span<const std::uint8_t> payload);
Result<std::vector<BalanceView>> parse_balance_response(std::span<const std::uint8_t> payload);
Result<std::vector<LatestAddressTransactionView>> parse_latest_transaction_response(
    std::span<const std::uint8_t> payload);
Result<MarketingCampaignView> parse_marketing_campaign_response(std::span<const std::uint8_t> payload);
Result<std::vector<TokenCatalogItemView>> parse_token_catalog_response(std::span<const std::uint8_t> payload);
Result<NftDetailsView> parse_nft_details_response(std::span<const std::uint8_t> payload);

// The metadata location of an NFT from its IPFS reference and series.
std::string nft_metadata_uri(std::string_view item_ipfs, std::uint32_t series);

}  // namespace qv
