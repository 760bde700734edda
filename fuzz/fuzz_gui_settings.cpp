// The GUI's part of settings.ini: read from any text, and saved back into it. The input is
// split at NUL bytes (each part UTF-8, as the file and the page's texts are): the file text
// first, then the values of the settings page (paths, default node, gateway, the two
// timeouts, a byte of flags, then saved nodes). Reading never fails; a save that is accepted
// reads back as the value saved, with only the promised changes: paths and nodes trimmed,
// backslashes written as '/', empty folders defaulted beside the wallet folder, the default
// node first in the node list, nodes without repeats. Saving what was read back keeps those
// values, and from then on the text no longer changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/wallet_files/node_list.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace {

using qv::fuzzing::check;

std::string slashed(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

const std::filesystem::path kPath = "/home/user/.config/settings.ini";

qv::GuiSettingsView read_back(std::string_view text) {
  return qv::gui_settings_from_text(text, qv::parse_piggyback_nodes(text), kPath);
}

// What reading `written` must give after `saved` was saved into it.
void check_read_back(const qv::GuiSettingsView& saved, std::string_view written) {
  const qv::GuiSettingsView after = read_back(written);
  // An empty folder is derived from the wallet path as sent (trimmed), before its
  // backslashes are written as '/'.
  const std::string_view sent_wallet_path = qv::trim_white_space(saved.wallet_path);
  const auto folder = [&](std::string_view value, std::string_view name) {
    const std::string_view trimmed = qv::trim_white_space(value);
    return trimmed.empty() ? qv::default_storage_path(sent_wallet_path, name) : slashed(trimmed);
  };
  check(after.wallet_path == slashed(sent_wallet_path));
  check(after.unbroadcast_transactions_path == folder(saved.unbroadcast_transactions_path, "unbroadcast"));
  check(after.address_book_path == folder(saved.address_book_path, "address_book"));
  check(after.ipfs_gateway == slashed(saved.ipfs_gateway));
  check(after.auto_lock_timeout == slashed(saved.auto_lock_timeout));
  check(after.clipboard_clear_timeout == slashed(saved.clipboard_clear_timeout));
  check(after.auto_load_trusted_nft_images == saved.auto_load_trusted_nft_images);
  check(after.require_key_before_signing == saved.require_key_before_signing);

  std::vector<std::string> nodes;
  const auto add = [&](std::string_view candidate) {
    const std::string node = slashed(qv::trim_white_space(candidate));
    if (node.empty()) return;
    for (const std::string& existing : nodes) {
      if (qv::equals_ignoring_ascii_case(existing, node)) return;
    }
    nodes.push_back(node);
  };
  add(saved.default_node);
  for (const std::string& node : saved.saved_nodes) add(node);
  check(after.saved_nodes == nodes);
  check(after.default_node == (nodes.empty() ? std::string(qv::kDefaultBroadcastNode) : nodes.front()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  parts.push_back(std::move(current));
  // The file is read only when it is UTF-8, and the page's values arrive as JSON texts.
  for (const std::string& item : parts) {
    if (!qv::is_valid_utf8(item)) return 0;
  }
  const std::string& text = parts[0];
  const qv::GuiSettingsView before = read_back(text);

  const auto part = [&](std::size_t index) { return index < parts.size() ? parts[index] : std::string(); };
  qv::GuiSettingsView saved = before;
  if (parts.size() > 1) {
    saved.wallet_path = part(1);
    saved.unbroadcast_transactions_path = part(2);
    saved.address_book_path = part(3);
    saved.default_node = part(4);
    saved.ipfs_gateway = part(5);
    saved.auto_lock_timeout = part(6);
    saved.clipboard_clear_timeout = part(7);
    const std::string flags = part(8);
    saved.auto_load_trusted_nft_images = !flags.empty() && (flags[0] & 1) != 0;
    saved.require_key_before_signing = !flags.empty() && (flags[0] & 2) != 0;
    saved.saved_nodes.assign(parts.begin() + std::min<std::size_t>(parts.size(), 9), parts.end());
  }
  const auto written = qv::apply_gui_settings(text, saved);
  if (!written) return 0;
  check_read_back(saved, *written);

  // The settings page saves what it read. The first save may still drop blank lines inside
  // the sections it replaces and write an empty node list's default node out; after that
  // the text stays as it is (but for a line ending in several carriage returns, which each
  // save shortens by the one that ends it).
  const qv::GuiSettingsView after = read_back(*written);
  const auto again = qv::apply_gui_settings(*written, after);
  check(again.has_value());
  check_read_back(after, *again);
  const auto third = qv::apply_gui_settings(*again, read_back(*again));
  check(third.has_value());
  if (again->find("\r\n") == std::string::npos) check(*third == *again);
  return 0;
}
