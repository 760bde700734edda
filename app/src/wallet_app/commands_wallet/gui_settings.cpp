/*
 * Translates between the text of settings.ini and the `GuiSettingsView` shown on the page. Reading
 * makes sure the file exists, loads its text, adds the separately read node list and fills the
 * gaps with defaults. Saving goes the other way: the values are checked and quoted, then three
 * sections are rewritten inside the current text while the other sections keep their lines.
 * `gui_settings_from_text` and `apply_gui_settings` work on text alone; the functions around them
 * do the file access, and saves take turns on one mutex. A view sent by the page as JSON is
 * decoded at the end of the file.
 */
#include "wallet_app/commands_wallet/gui_settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "common/text.hpp"
#include "common/user_file.hpp"
#include "common/utf8.hpp"
#include "wallet_app/command_args.hpp"
#include "wallet_app/wallet_files/ini_text.hpp"
#include "wallet_app/wallet_files/node_list.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

const char* const kDefaultIpfsGateway = "https://ipfs.io/ipfs/";

namespace {

constexpr std::string_view kReadFailure = "Unable to read GUI settings.ini";
constexpr std::string_view kWriteFailure = "Unable to write GUI settings.ini";

// Bounded like every file the user names: a FIFO, a device, a folder or a huge file fails
// with the system's text instead of hanging or exhausting memory.
Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_user_file(path);
  if (!bytes) return fail(kReadFailure, bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return fail(kReadFailure, "stream did not contain valid UTF-8");
  return text;
}

std::string entry_line(const IniEntry& entry) {
  std::string line = entry.key;
  // Pads the key to 20 columns so that the equals signs line up: WALLET_PATH has 11 characters and
  // gets 9 spaces. A longer key, such as AUTO_LOAD_TRUSTED_NFT_IMAGES with 28, is written whole.
  // The value goes out as given, so it must already be quoted.
  if (line.size() < 20) line.append(20 - line.size(), ' ');
  return line + " = " + entry.value;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

void append_missing_section(std::vector<std::string>& output, std::string_view section,
                            const std::vector<IniEntry>& entries) {
  // A blank line sets the new section apart, unless the text already ends with one. Empty output
  // gets it too, so the header then stands on the second line.
  if (output.empty() || !trim_white_space(output.back()).empty()) output.emplace_back();
  output.push_back(std::string("[").append(section).append("]"));
  for (const IniEntry& entry : entries) output.push_back(entry_line(entry));
}

// Paths come from the user's environment or the executable's folder; the page only shows
// them, so bytes that are not UTF-8 become U+FFFD.
std::string path_as_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

// A saved value must come back unchanged and stay on its own line. Reading strips every
// quote at either end of a value (files written by hand rely on that), so a value that
// begins or ends with a single quote would come back shorter.
Status check_saved_value(std::string_view key, std::string_view value) {
  for (const char c : value) {
    // Where `char` is signed, the bytes of non-ASCII UTF-8 are negative and would count as control
    // characters; the cast lets them through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"') {
      return fail("Settings value for " + std::string(key) +
                  " cannot contain line breaks, control characters or double quotes.");
    }
  }
  // Only the two ends matter: "Bob's" is accepted, "'Bob" is not.
  if (!value.empty() && (value.front() == '\'' || value.back() == '\'')) {
    return fail("Settings value for " + std::string(key) + " cannot begin or end with a single quote.");
  }
  return {};
}

}  // namespace

Result<GuiSettingsText> read_gui_settings_text() {
  // Must run before the file is read, so that a first start finds a file instead of failing on a
  // missing one.
  if (auto ensured = ensure_gui_settings_file(); !ensured) return tl::unexpected(ensured.error());
  auto path = gui_settings_path();
  if (!path) return tl::unexpected(path.error());
  auto text = read_text_file(*path);
  if (!text) return tl::unexpected(text.error());
  return GuiSettingsText{*path, std::move(*text)};
}

// The default folder is a sibling of the wallet folder, not a child: "/home/u/wallets/" with
// "unbroadcast" gives "/home/u/unbroadcast". "/wallets" gives "/unbroadcast", as does "/" itself,
// which has no parent. A base without a slash, or a blank one, gives the bare folder name, a
// relative path.
std::string default_storage_path(std::string_view base_path, std::string_view folder_name) {
  std::string_view base = trim_white_space(base_path);
  if (base.empty()) return std::string(folder_name);
  std::string result;
  if (base == "/") {
    result = "/" + std::string(folder_name);
  } else {
    std::string_view without_slash = base;
    while (without_slash.size() > 1 && without_slash.back() == '/') without_slash.remove_suffix(1);
    const std::size_t slash = without_slash.rfind('/');
    std::string parent;
    if (slash == std::string_view::npos) {
      parent.clear();
    } else if (slash == 0) {
      parent = "/";
    } else {
      parent = std::string(without_slash.substr(0, slash));
    }
    if (parent.empty()) {
      result = std::string(folder_name);
    } else if (parent.back() == '/') {
      result = parent + std::string(folder_name);
    } else {
      result = parent + "/" + std::string(folder_name);
    }
  }
  // While the parent is sought only '/' separates; backslashes are turned here, so "a\b/c" gives
  // "a/b/unbroadcast". `quote_ini_value` makes the same change, so the default shown equals the
  // value a save writes.
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

GuiSettingsView gui_settings_from_text(std::string_view text, const std::vector<BroadcastNodeView>& nodes,
                                       const std::filesystem::path& path) {
  GuiSettingsView view;
  // The first node of the list counts as the default. `apply_gui_settings` keeps to this by
  // writing the default node first, as PIGGYBACK_1.
  view.default_node = nodes.empty() ? std::string(kDefaultBroadcastNode) : nodes.front().address;
  view.wallet_path = ini_value(text, "Paths", "WALLET_PATH").value_or("");
  // A key that is present but blank is treated like a missing one. The fallback is derived from
  // `view.wallet_path`, so that field must be filled before the first call.
  const auto folder_or_default = [&](std::string_view key, std::string_view folder) {
    auto value = ini_value(text, "Paths", key);
    if (value && !trim_white_space(*value).empty()) return *value;
    return default_storage_path(view.wallet_path, folder);
  };
  view.unbroadcast_transactions_path = folder_or_default("UNBROADCAST_TRANSACTIONS", "unbroadcast");
  view.address_book_path = folder_or_default("ADDRESS_BOOK", "address_book");
  for (const BroadcastNodeView& node : nodes) view.saved_nodes.push_back(node.address);
  view.ipfs_gateway = kDefaultIpfsGateway;
  // The first key present wins, even if its value is empty. A save writes IPFS_GATEWAY alone and
  // replaces the section whole, so the other two names disappear from the file then.
  for (const char* key : {"IPFS_GATEWAY", "METADATA_GATEWAY", "IMAGE_GATEWAY"}) {
    if (auto value = ini_value(text, "GUI", key)) {
      view.ipfs_gateway = std::move(*value);
      break;
    }
  }
  view.auto_load_trusted_nft_images = bool_ini_value(text, "GUI", "AUTO_LOAD_TRUSTED_NFT_IMAGES", false);
  view.auto_lock_timeout = ini_value(text, "GUI", "AUTO_LOCK_TIMEOUT").value_or("15 minutes");
  view.clipboard_clear_timeout = ini_value(text, "GUI", "CLIPBOARD_CLEAR_TIMEOUT").value_or("60 seconds");
  view.require_key_before_signing = bool_ini_value(text, "GUI", "REQUIRE_KEY_BEFORE_SIGNING", true);
  view.settings_path = path_as_text(path);
  return view;
}

Result<GuiSettingsView> read_gui_settings() {
  auto file = read_gui_settings_text();
  if (!file) return tl::unexpected(file.error());
  auto nodes = read_piggyback_nodes();
  // A node list that cannot be read fails the whole call, and with it callers that want just one
  // path, such as `unbroadcast_dir`.
  if (!nodes) return tl::unexpected(nodes.error());
  return gui_settings_from_text(file->text, *nodes, file->path);
}

std::string quote_ini_value(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    // Backslashes become '/', so the only backslash in the result is the one put before an inner
    // double quote: a\b is written as "a/b".
    if (c == '\\') {
      quoted += '/';
    } else if (c == '"') {
      quoted += "\\\"";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Changes single keys and keeps the rest of the section: comments, unknown keys and unmatched
// lines are copied untrimmed. Section and key names match in any ASCII case, so "wallet_path"
// under "[paths]" is found, and its line is then written with the spelling of the entry. A key
// that occurs twice in the section is replaced in both places.
std::string replace_ini_keys(std::string_view text, std::string_view section, const std::vector<IniEntry>& entries) {
  std::vector<std::string> output;
  std::set<std::string> replaced;
  bool inside = false;
  bool found = false;
  // Called where the section ends, at the next header or at the end of the text, because only then
  // is it known which entries had no line. They land after whatever the section already holds, its
  // trailing blank lines included.
  const auto append_unreplaced = [&] {
    for (const IniEntry& entry : entries) {
      if (replaced.count(ascii_lowercase(entry.key)) == 0) output.push_back(entry_line(entry));
    }
  };
  for (const std::string_view raw_line : ini_lines(text)) {
    const std::string_view line = trim_white_space(raw_line);
    if (const auto name = ini_header_name(line)) {
      if (inside && !entries.empty()) append_unreplaced();
      inside = equals_ignoring_ascii_case(*name, section);
      if (inside) found = true;
      output.emplace_back(raw_line);
      continue;
    }
    if (inside && !ini_is_comment(line)) {
      if (const auto key_line = ini_key_line(line)) {
        const IniEntry* match = nullptr;
        for (const IniEntry& entry : entries) {
          if (equals_ignoring_ascii_case(key_line->key, entry.key)) {
            match = &entry;
            break;
          }
        }
        if (match != nullptr) {
          output.push_back(entry_line(*match));
          // Stored in lower case because `append_unreplaced` looks the keys up that way; with
          // another form a replaced key would be added a second time.
          replaced.insert(ascii_lowercase(match->key));
          continue;
        }
      }
    }
    output.emplace_back(raw_line);
  }
  if (inside) append_unreplaced();
  if (!found) append_missing_section(output, section, entries);
  return join_lines(output);
}

// Drops the old body of the section, comments and blank lines included, and writes the entries in
// its place. Numbered keys need this: when three nodes shrink to two, a merge by key would leave
// the old PIGGYBACK_3 behind.
std::string replace_ini_section(std::string_view text, std::string_view section, const std::vector<IniEntry>& entries) {
  std::vector<std::string> output;
  bool inside = false;
  bool written = false;
  bool found = false;
  for (const std::string_view raw_line : ini_lines(text)) {
    const std::string_view line = trim_white_space(raw_line);
    if (const auto name = ini_header_name(line)) {
      if (inside) {
        // The entries go out once, when the first section of this name ends. If the same header
        // comes again later, it is kept but its lines are dropped, so old values there cannot
        // compete with the new ones.
        if (!written) {
          for (const IniEntry& entry : entries) output.push_back(entry_line(entry));
        }
        written = true;
      }
      if (equals_ignoring_ascii_case(*name, section)) {
        output.push_back(std::string("[").append(section).append("]"));
        inside = true;
        found = true;
      } else {
        inside = false;
        output.emplace_back(raw_line);
      }
      continue;
    }
    if (!inside) output.emplace_back(raw_line);
  }
  // The section was the last one in the text, so no later header triggered the write.
  if (inside && !written) {
    for (const IniEntry& entry : entries) output.push_back(entry_line(entry));
  }
  if (!found) append_missing_section(output, section, entries);
  return join_lines(output);
}

Result<std::string> apply_gui_settings(std::string_view text, const GuiSettingsView& settings) {
  // Repeats are judged in the form written (backslashes as '/'), so that two spellings of
  // one address are not both saved.
  std::vector<std::string> nodes;
  const auto add_node = [&](std::string_view candidate) {
    const std::string_view trimmed = trim_white_space(candidate);
    // Blank entries vanish before numbering, so the PIGGYBACK numbers have no gaps.
    if (trimmed.empty()) return;
    std::string node(trimmed);
    std::replace(node.begin(), node.end(), '\\', '/');
    for (const std::string& existing : nodes) {
      if (equals_ignoring_ascii_case(existing, node)) return;
    }
    nodes.push_back(std::move(node));
  };
  // The default goes first so that it becomes PIGGYBACK_1 and is read back as the default. Its
  // repeat in the saved list is then dropped: default "alpha" with saved "ALPHA" and "beta" gives
  // PIGGYBACK_1 = "alpha" and PIGGYBACK_2 = "beta".
  add_node(settings.default_node);
  for (const std::string& node : settings.saved_nodes) add_node(node);

  const std::string wallet_path(trim_white_space(settings.wallet_path));
  // A blank folder is saved as its resolved default, not as blank. From then on the file holds an
  // explicit path, which no longer follows a changed WALLET_PATH.
  const auto folder_or_default = [&](std::string_view value, std::string_view folder) {
    const std::string_view trimmed = trim_white_space(value);
    return trimmed.empty() ? default_storage_path(wallet_path, folder) : std::string(trimmed);
  };
  const std::string unbroadcast = folder_or_default(settings.unbroadcast_transactions_path, "unbroadcast");
  const std::string address_book = folder_or_default(settings.address_book_path, "address_book");

  std::vector<std::pair<std::string, std::string>> paths = {
      {"WALLET_PATH", wallet_path}, {"UNBROADCAST_TRANSACTIONS", unbroadcast}, {"ADDRESS_BOOK", address_book}};
  std::vector<std::pair<std::string, std::string>> piggyback;
  for (std::size_t i = 0; i < nodes.size(); ++i) piggyback.emplace_back("PIGGYBACK_" + std::to_string(i + 1), nodes[i]);
  std::vector<std::pair<std::string, std::string>> gui = {
      {"IPFS_GATEWAY", settings.ipfs_gateway},
      {"AUTO_LOAD_TRUSTED_NFT_IMAGES", settings.auto_load_trusted_nft_images ? "true" : "false"},
      {"AUTO_LOCK_TIMEOUT", settings.auto_lock_timeout},
      {"CLIPBOARD_CLEAR_TIMEOUT", settings.clipboard_clear_timeout},
      {"REQUIRE_KEY_BEFORE_SIGNING", settings.require_key_before_signing ? "true" : "false"},
  };
  const auto quoted_entries = [](const std::vector<std::pair<std::string, std::string>>& plain) -> Result<std::vector<IniEntry>> {
    std::vector<IniEntry> entries;
    for (const auto& [key, value] : plain) {
      // The check has to see the plain value: once quoted, the surrounding double quotes would
      // make it fail. The first bad value ends the work with an error naming its key.
      if (auto checked = check_saved_value(key, value); !checked) return tl::unexpected(checked.error());
      entries.push_back(IniEntry{key, quote_ini_value(value)});
    }
    return entries;
  };
  auto path_entries = quoted_entries(paths);
  if (!path_entries) return tl::unexpected(path_entries.error());
  auto node_entries = quoted_entries(piggyback);
  if (!node_entries) return tl::unexpected(node_entries.error());
  auto gui_entries = quoted_entries(gui);
  if (!gui_entries) return tl::unexpected(gui_entries.error());

  // Reached only when all three groups passed their checks, so the result never mixes new sections
  // with refused ones. Paths is merged key by key and keeps keys unknown to this code; the other
  // two sections are replaced whole and lose theirs.
  std::string result = replace_ini_keys(text, "Paths", *path_entries);
  result = replace_ini_section(result, "Piggyback", *node_entries);
  return replace_ini_section(result, "GUI", *gui_entries);
}

Status save_gui_settings(const GuiSettingsView& settings) {
  if (auto ensured = ensure_gui_settings_file(); !ensured) return tl::unexpected(ensured.error());
  auto path = gui_settings_path();
  if (!path) return tl::unexpected(path.error());
  // One save at a time in this process: a second save reads the first one's result, so
  // neither loses the other's lines.
  std::lock_guard lock(gui_settings_file_mutex());
  auto text = read_text_file(*path);
  if (!text) return tl::unexpected(text.error());
  // Works on the text just read under the lock, not on a remembered copy, so hand edits in other
  // sections survive. A refused value returns before the write and leaves the file as it was.
  auto rewritten = apply_gui_settings(*text, settings);
  if (!rewritten) return tl::unexpected(rewritten.error());
  // Without a mode the replacement keeps the file's permission bits.
  auto written = write_file_atomically(*path, *rewritten);
  if (!written) return fail(kWriteFailure, written.error());
  return {};
}

// Accepts an object with named fields or an array of the same 11 values by position. Extra object
// keys are ignored, and a missing one is an error even where reading the INI file would have a
// default. Only types are checked here; blank, repeated or unwritable values are handled by
// `apply_gui_settings`.
Result<GuiSettingsView> gui_settings_view_from_json(const Json& value) {
  // The order is shared by the array form, the `texts` table and the indexes 4 and 6 tested below,
  // so a new field must be placed alike in all of them and the count 11 raised.
  static constexpr const char* kKeys[] = {"wallet_path",
                                          "unbroadcast_transactions_path",
                                          "address_book_path",
                                          "default_node",
                                          "saved_nodes",
                                          "ipfs_gateway",
                                          "auto_load_trusted_nft_images",
                                          "auto_lock_timeout",
                                          "clipboard_clear_timeout",
                                          "require_key_before_signing",
                                          "settings_path"};
  // Pointers into `value`, not copies; both input forms are brought to this one list so that the
  // decoding below is written once.
  std::vector<const Json*> fields;
  if (value.is_object()) {
    for (const char* key : kKeys) {
      const auto found = value.find(key);
      if (found == value.end()) return fail(std::string("missing field `") + key + "`");
      fields.push_back(&*found);
    }
  } else if (value.is_array()) {
    // The exact length matters because the loop below reads `fields[0]` to `fields[10]` without
    // further checks.
    if (value.size() != 11) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct GuiSettingsView with 11 elements");
    }
    for (const Json& item : value) fields.push_back(&item);
  } else {
    return fail(invalid_type_reason(value, "struct GuiSettingsView"));
  }
  GuiSettingsView view;
  // A null pointer marks a field that is not text: 4 is the list of nodes, 6 and 9 are the flags.
  // `settings_path` is decoded like the others but not used by a save, which asks
  // `gui_settings_path` where to write.
  std::string* texts[] = {&view.wallet_path,   &view.unbroadcast_transactions_path, &view.address_book_path,
                          &view.default_node,  nullptr,                             &view.ipfs_gateway,
                          nullptr,             &view.auto_lock_timeout,             &view.clipboard_clear_timeout,
                          nullptr,             &view.settings_path};
  for (std::size_t i = 0; i < 11; ++i) {
    const Json& field = *fields[i];
    if (texts[i] != nullptr) {
      auto text = ArgumentDecoder<std::string>::decode(field);
      if (!text) return tl::unexpected(text.error());
      *texts[i] = std::move(*text);
    } else if (i == 4) {
      auto list = ArgumentDecoder<std::vector<std::string>>::decode(field);
      if (!list) return tl::unexpected(list.error());
      view.saved_nodes = std::move(*list);
    } else {
      auto flag = ArgumentDecoder<bool>::decode(field);
      if (!flag) return tl::unexpected(flag.error());
      (i == 6 ? view.auto_load_trusted_nft_images : view.require_key_before_signing) = *flag;
    }
  }
  return view;
}

}  // namespace qv
