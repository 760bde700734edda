// The configured broadcast nodes: the `Piggyback` section of settings.ini, one
// PIGGYBACK_<n> key per node, read into an ordered list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The number after the label's last '_' (an optional '+', digits, at most 4294967295,
// white space around it ignored); 4294967295 for a label without a usable number.
std::uint32_t piggyback_sort_index(std::string_view label);

// The nodes of every `Piggyback` section of `text`, ordered by sort index, then label bytes
// (stable), with a node dropped when its address equals its neighbour's before it.
std::vector<BroadcastNodeView> parse_piggyback_nodes(std::string_view text);

// Makes sure the settings file exists, reads it and answers its node list.
Result<std::vector<BroadcastNodeView>> read_piggyback_nodes();

// The command `list_broadcast_nodes`.
Result<std::vector<BroadcastNodeView>> list_broadcast_nodes();

}  // namespace qv
