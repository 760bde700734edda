// The GUI's part of settings.ini: reading it into GuiSettingsView and saving the settings
// page back into the file.
//
// Saving edits the `Paths` section key by key (the core settings beside the GUI's three keys
// survive) and replaces the `Piggyback` and `GUI` sections whole; comments, unknown
// sections and every other line stay where they are. Saves and first-start creation are
// serialised in the process and written through a temporary file and a rename.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ini_reader.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The built-in IPFS gateway URL used when the file names none.
extern const char* const kDefaultIpfsGateway;

// The located settings file and its whole text (made sure of first, created when missing).
struct GuiSettingsText {
  std::filesystem::path path;
  std::string text;
};
Result<GuiSettingsText> read_gui_settings_text();

// The command and operation `read_gui_settings`.
Result<GuiSettingsView> read_gui_settings();

// GuiSettingsView as `text` holds it (`settings_path` set from `path`); `nodes` is the
// ordered node list.
GuiSettingsView gui_settings_from_text(std::string_view text, const std::vector<BroadcastNodeView>& nodes,
                                       const std::filesystem::path& path);

// The command `save_gui_settings`.
Status save_gui_settings(const GuiSettingsView& settings);

// The text of the settings file after saving `settings` into `text`. Refuses a value with
// a line break, another control character or a double quote, or one that begins or ends
// with a single quote: such values could not be read back as written.
Result<std::string> apply_gui_settings(std::string_view text, const GuiSettingsView& settings);

// A folder named `folder_name` beside the folder that `base_path` names, as text with '/'
// separators; `folder_name` alone when `base_path` is blank.
std::string default_storage_path(std::string_view base_path, std::string_view folder_name);

// A value between double quotes, backslashes turned into '/'.
std::string quote_ini_value(std::string_view value);

// The listed keys of `section` set to the new values where they stand (each entry's value is
// already quoted); missing ones appended at the end of the section, or a new section at the
// end of the text.
std::string replace_ini_keys(std::string_view text, std::string_view section, const std::vector<IniEntry>& entries);

// The body of `section` replaced by the entries (header written as `section`).
std::string replace_ini_section(std::string_view text, std::string_view section, const std::vector<IniEntry>& entries);

// The argument `settings` of `save_gui_settings`: an object with all eleven keys, or an
// array of the eleven values in field order. Answers the refusal reason otherwise.
Result<GuiSettingsView> gui_settings_view_from_json(const Json& value);

}  // namespace qv
