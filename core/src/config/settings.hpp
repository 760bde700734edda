// The core settings file, settings.ini: the node installation's folders, node list,
// addresses, ports and database section. The GUI's own keys in the same file are not read
// here.
//
// Every load locates and reads the file afresh; nothing is cached and no file is created.
// The lookup order is: the path after "--config" on the command line; the settings file the
// GUI recorded (or SETTINGS_PATH as the process was started); "settings.ini" in the working
// folder if it exists; "settings.ini" beside the executable if it exists;
// "/etc/quorvantelis/settings.ini". A path named by "--config" or the recorded path is used
// even when nothing is there, so the load then fails instead of reading another file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"

namespace qv {

struct Settings {
  // [Paths]; every path but wallet_name is expanded (see `expand`).
  std::string block_path;
  std::string torrent_path;
  std::string db_path;
  std::string wallet_path;
  std::string wallet_name;
  std::string balance_sheet;
  std::string log_path;
  // [Settings]
  std::string log_level;
  std::string public_ip;
  std::string listen_ip;
  std::string rpc_port;          // kept as written
  std::string testnet_rpc_port;  // kept as written
  std::uint16_t threads = 1;
  bool validator = false;
  std::uint8_t outgoing_connections = 0;
  std::uint8_t incoming_connections = 0;
  std::uint64_t storage_lookup_fee_per_byte = 0;  // atomic units
  // [Piggyback]: the values of the keys whose upper-cased name starts with "PIGGYBACK_".
  std::vector<std::string> piggyback_nodes;
  // [Postgres-Testnet]
  std::string postgres_host;
  std::uint16_t postgres_port = 5432;
  std::string postgres_user;
  std::optional<SecretString> postgres_password;
  std::string postgres_dbname;

  // Locates the settings file for this process and reads it.
  static Result<Settings> load();
  // Reads the given settings file; relative paths in it are expanded beside it.
  static Result<Settings> load_file(const std::filesystem::path& settings_file);

  // "~" or a leading "~/" becomes the home folder; an absolute result stays; anything else is
  // joined under `settings_folder` without normalisation.
  static std::string expand(std::string_view text, std::string_view settings_folder);

  // A decimal coin amount ("0.5", "1e-3") as atomic units, rounded half away from zero and
  // saturated at the u64 range. Read in the "C" number format whatever the user's locale.
  static Result<std::uint64_t> parse_decimal_coin_units(std::string_view text);
};

// The settings file for the given command line and recorded path, by the lookup order above.
Result<std::filesystem::path> locate_core_settings_file(std::span<const std::string> arguments,
                                                        const std::optional<std::filesystem::path>& recorded_path);

// The folder against which relative paths of `settings_file` are expanded: its folder part
// as written, "" for a bare file name, "." for "/" or an empty path.
std::string settings_folder_of(const std::filesystem::path& settings_file);

// Joins two path texts as the platform does: an absolute second part replaces the first, and
// a "/" goes between them unless the first is empty or already ends with one.
std::string join_path_text(std::string_view first, std::string_view second);

}  // namespace qv
