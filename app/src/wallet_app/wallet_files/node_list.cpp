/*
 * Extracts broadcast nodes from settings text and puts them in a fixed order.
 * parse_piggyback_nodes collects the usable keys first, then sorts them, then drops neighbours
 * with equal addresses, so the sort decides which addresses become neighbours.
 * read_piggyback_nodes supplies the text from the settings file and passes a read failure on
 * unchanged.
 */
#include "wallet_app/wallet_files/node_list.hpp"

#include <algorithm>
#include <limits>

#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/wallet_files/ini_text.hpp"

namespace qv {
namespace {

// Doubles as the largest accepted number, so a label ending in _4294967295 sorts together with
// labels that have no number.
constexpr std::uint32_t kUnnumbered = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kNodePrefix = "PIGGYBACK_";

bool has_node_prefix(std::string_view key) {
  // The size test makes the substring exactly as long as the prefix. Case is ignored, so
  // "piggyback_2" counts too.
  return key.size() >= kNodePrefix.size() && equals_ignoring_ascii_case(key.substr(0, kNodePrefix.size()), kNodePrefix);
}

// Strips every leading and trailing `quote`.
std::string_view strip_quote(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

}  // namespace

std::uint32_t piggyback_sort_index(std::string_view label) {
  const std::size_t underscore = label.rfind('_');
  if (underscore == std::string_view::npos) return kUnnumbered;
  std::string_view digits = trim_white_space(label.substr(underscore + 1));
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kUnnumbered;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kUnnumbered;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot overflow however long the digit run is.
    if (value > kUnnumbered) return kUnnumbered;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<BroadcastNodeView> parse_piggyback_nodes(std::string_view text) {
  std::vector<BroadcastNodeView> nodes;
  bool inside = false;
  for (const std::string_view raw_line : ini_lines(text)) {
    const std::string_view line = trim_white_space(raw_line);
    if (line.empty() || ini_is_comment(line)) continue;
    if (const auto name = ini_header_name(line)) {
      inside = equals_ignoring_ascii_case(*name, "Piggyback");
      continue;
    }
    if (!inside) continue;
    const auto key_line = ini_key_line(line);
    if (!key_line || key_line->key.empty() || !has_node_prefix(key_line->key)) continue;
    std::string_view address = trim_white_space(key_line->value);
    // The second trim removes spaces that stood inside the quotes: "\" host \"" becomes "host". A
    // value of quotes alone ends up empty and is skipped below.
    address = trim_white_space(strip_quote(strip_quote(address, '"'), '\''));
    if (address.empty()) continue;
    nodes.push_back(BroadcastNodeView{std::string(key_line->key), std::string(address)});
  }
  // Comparing numbers puts PIGGYBACK_2 before PIGGYBACK_10, which byte order would reverse. Labels
  // with equal numbers, such as _1 and _01, fall back to byte order.
  std::stable_sort(nodes.begin(), nodes.end(), [](const BroadcastNodeView& a, const BroadcastNodeView& b) {
    const std::uint32_t index_a = piggyback_sort_index(a.label);
    const std::uint32_t index_b = piggyback_sort_index(b.label);
    if (index_a != index_b) return index_a < index_b;
    return a.label < b.label;
  });
  // std::unique compares neighbours only and keeps the first of a run. Addresses A, A, B become A,
  // B, while A, B, A stay as they are.
  const auto last = std::unique(nodes.begin(), nodes.end(), [](const BroadcastNodeView& a, const BroadcastNodeView& b) {
    return a.address == b.address;
  });
  nodes.erase(last, nodes.end());
  return nodes;
}

Result<std::vector<BroadcastNodeView>> read_piggyback_nodes() {
  auto text = read_gui_settings_text();
  if (!text) return tl::unexpected(text.error());
  return parse_piggyback_nodes(text->text);
}

Result<std::vector<BroadcastNodeView>> list_broadcast_nodes() { return read_piggyback_nodes(); }

}  // namespace qv
