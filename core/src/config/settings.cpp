/*
 * Finds the settings file, reads it and turns its text into a checked `Settings` value. `load`
 * picks the path from the command line, the recorded path or the fixed places and passes it to
 * `load_file`. That checks the two required sections first, then converts the keys and returns at
 * the first failure, so a caller gets either a complete record or one error. Relative folders go
 * through `expand`, which ties them to the settings file's own folder.
 */
#include "config/settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/c_locale.hpp"
#include "common/decimal.hpp"
#include "common/ini_reader.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "config/command_line.hpp"
#include "config/settings_location.hpp"

namespace qv {

namespace {

constexpr std::string_view kSystemSettingsFile = "/etc/quorvantelis/settings.ini";

// Looks at the entry itself without following a link, so a dangling symlink counts as present.
// When the status cannot be determined, for instance because a parent folder may not be searched,
// the answer is false.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// A non-empty HOME decides alone: if it is not valid UTF-8 there is no home folder, and the
// password database is not asked. That database is used when HOME is unset or empty.
std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    if (is_valid_utf8(std::string_view(home))) return std::string(home);
    return std::nullopt;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` returns -1 when the system states no limit, hence the fixed size as a fallback.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  if (!is_valid_utf8(std::string_view(found->pw_dir))) return std::nullopt;
  // `pw_dir` points into `buffer`, so the text must be copied before the function returns.
  return std::string(found->pw_dir);
}

// The node-list key test: the key upper-cased must start with "PIGGYBACK_". Only the ten
// prefix characters matter; besides ASCII letters, the dotless i (U+0131) upper-cases to 'I'.
bool is_node_list_key(std::string_view key) {
  static constexpr std::string_view prefix = "PIGGYBACK_";
  std::size_t position = 0;
  for (const char expected : prefix) {
    if (position >= key.size()) return false;
    // The dotless i takes two bytes where the prefix has one character, so the position in the key
    // is tracked apart from the prefix loop.
    if (expected == 'I' && key.substr(position, 2) == "\xC4\xB1") {
      position += 2;
      continue;
    }
    if (ascii_to_upper(key[position]) != expected) return false;
    ++position;
  }
  return true;
}

// `missing` is overwritten on every call, so a caller must test it before the next one. A key that
// is present with an empty value is not missing.
std::string required_text(const IniDocument& document, std::string_view section, std::string_view key,
                          bool& missing) {
  auto value = document.value(section, key);
  missing = !value.has_value();
  return value ? std::string(*value) : std::string();
}

// The fallback stands in for an absent key; a present but empty value is returned as empty.
std::string text_or(const IniDocument& document, std::string_view section, std::string_view key,
                    std::string_view fallback) {
  auto value = document.value(section, key);
  return std::string(value ? *value : fallback);
}

Result<bool> parse_boolean(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return fail(std::string("provided string was not `true` or `false`"));
}

// Syntax of a decimal floating-point literal: optional sign, then "inf", "infinity" or
// "nan" in any case, or digits with an optional fraction and exponent.
bool is_float_literal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity") ||
      equals_ignoring_ascii_case(text, "nan")) {
    return true;
  }
  std::size_t position = 0;
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." fails.
  std::size_t digits = 0;
  while (position < text.size() && is_ascii_digit(text[position])) ++position, ++digits;
  if (position < text.size() && text[position] == '.') {
    ++position;
    while (position < text.size() && is_ascii_digit(text[position])) ++position, ++digits;
  }
  if (digits == 0) return false;
  if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
    ++position;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
    // An exponent mark needs digits of its own: "1e5" passes, "1e" and "1e+" do not.
    std::size_t exponent_digits = 0;
    while (position < text.size() && is_ascii_digit(text[position])) ++position, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return position == text.size();
}

}  // namespace

std::string join_path_text(std::string_view first, std::string_view second) {
  if (!second.empty() && second.front() == '/') return std::string(second);
  std::string result(first);
  // The separator is added even when the second part is empty: "/data" and "" give "/data/".
  if (!result.empty() && result.back() != '/') result.push_back('/');
  result.append(second);
  return result;
}

std::string settings_folder_of(const std::filesystem::path& settings_file) {
  // Trailing slashes go first because `parent_path` would otherwise strip just the slash: "/a/b/"
  // must give "/a", not "/a/b".
  std::string text = settings_file.string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return ".";
  return std::filesystem::path(text).parent_path().string();
}

std::string Settings::expand(std::string_view text, std::string_view settings_folder) {
  std::string expanded(text);
  // `substr(1)` keeps the slash, so with the home folder "/home/u", "~/blocks" becomes
  // "/home/u/blocks". A form such as "~bob/x" is not expanded, and without a known home folder
  // "~/x" stays as it is; both are then joined under the settings folder like any relative path.
  if (text == "~" || text.substr(0, 2) == "~/") {
    if (auto home = home_folder()) expanded = *home + std::string(text.substr(1));
  }
  if (!expanded.empty() && expanded.front() == '/') return expanded;
  return join_path_text(settings_folder, expanded);
}

Result<std::uint64_t> Settings::parse_decimal_coin_units(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return fail(std::string("cannot parse float from empty string"));
  if (!is_float_literal(trimmed)) return fail(std::string("invalid float literal"));
  const double value = parse_double_in_c_locale(std::string(trimmed));
  // Testing the sign bit instead of comparing with zero refuses a negative zero too. It comes
  // before the NaN test, so a NaN with its sign bit set is an error and not 0.
  if (std::signbit(value)) return fail(std::string("decimal coin value cannot be negative"));
  if (std::isnan(value)) return 0;
  // One coin is 100,000,000 units: "0.5" gives 50,000,000, and "0.000000004" gives 0.4, which
  // rounds to 0.
  const double units = std::round(value * 100000000.0);
  // 2^64 is exactly representable; everything from there up saturates.
  if (units >= 18446744073709551616.0) return std::uint64_t{18446744073709551615u};
  // The cast is defined here because the value is not negative, not NaN and below 2^64; infinity
  // has already saturated above.
  return static_cast<std::uint64_t>(units);
}

Result<std::filesystem::path> locate_core_settings_file(std::span<const std::string> arguments,
                                                        const std::optional<std::filesystem::path>& recorded_path) {
  if (auto flag = config_flag_path(arguments)) {
    if (!*flag) return fail(flag->error());
    return std::filesystem::path(**flag);
  }
  if (recorded_path) return *recorded_path;
  std::error_code error;
  std::filesystem::path working = std::filesystem::current_path(error);
  // An unreadable working folder does not end the search; the relative "." takes its place.
  if (error) working = ".";
  if (path_exists(working / "settings.ini")) return working / "settings.ini";
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && path_exists(executable.parent_path() / "settings.ini")) return executable.parent_path() / "settings.ini";
  // Returned without an existence check, so an absent file shows up as a read failure in
  // `load_file`.
  return std::filesystem::path(kSystemSettingsFile);
}

Result<Settings> Settings::load() {
  auto path = locate_core_settings_file(process_arguments(), settings_path_override());
  if (!path) return fail(path.error());
  return load_file(*path);
}

Result<Settings> Settings::load_file(const std::filesystem::path& settings_file) {
  auto document = read_ini_file(settings_file);
  if (!document) return fail(document.error());
  const IniDocument& ini = *document;
  const std::string folder = settings_folder_of(settings_file);

  const IniSection* piggyback = ini.section("Piggyback");
  if (piggyback == nullptr) return fail(std::string("Piggyback section not found"));
  if (ini.section("Postgres-Testnet") == nullptr) return fail(std::string("Postgres-Testnet section not found"));

  Settings settings;
  for (const IniEntry& entry : piggyback->entries) {
    if (is_node_list_key(entry.key)) settings.piggyback_nodes.push_back(entry.value);
  }

  auto threads = parse_decimal<std::uint16_t>(text_or(ini, "Settings", "THREADS", "1"));
  if (!threads) return fail(threads.error());
  // 1 and 2 are exempt from the multiple-of-4 rule. 3 fails that rule, while 0 and 260 satisfy it
  // and are caught by the range check that follows.
  if (*threads != 1 && *threads != 2) {
    if (*threads % 4 != 0) return fail(std::string("THREADS must be 1, 2, or a multiple of 4"));
    if (*threads == 0 || *threads > 256) return fail(std::string("THREADS must be between 1 and 256"));
  }
  settings.threads = *threads;

  struct PathKey {
    std::string_view key;
    std::string Settings::*field;
    bool expand;
  };
  // The table order decides which missing key is reported first. WALLET_NAME is left unexpanded
  // because it is a name that is joined under the wallet folder later.
  static constexpr PathKey path_keys[] = {
      {"BLOCK_PATH", &Settings::block_path, true},   {"TORRENT_PATH", &Settings::torrent_path, true},
      {"DB_PATH", &Settings::db_path, true},         {"WALLET_PATH", &Settings::wallet_path, true},
      {"WALLET_NAME", &Settings::wallet_name, false}, {"BALANCE_SHEET", &Settings::balance_sheet, true},
  };
  for (const PathKey& entry : path_keys) {
    bool missing = false;
    std::string value = required_text(ini, "Paths", entry.key, missing);
    if (missing) return fail(std::string(entry.key) + " not found");
    settings.*entry.field = entry.expand ? expand(value, folder) : value;
  }
  // For a settings folder "/etc/q" the default becomes "/etc/q/./logs", since the join does not
  // normalise.
  settings.log_path = expand(text_or(ini, "Paths", "LOG_PATH", "./logs"), folder);

  settings.log_level = text_or(ini, "Settings", "LOG_LEVEL", "info");
  // PUBLIC_IP wins whenever the key exists, even with an empty value; IP is consulted just when it
  // is absent.
  if (auto value = ini.value("Settings", "PUBLIC_IP")) {
    settings.public_ip = std::string(*value);
  } else if (auto fallback = ini.value("Settings", "IP")) {
    settings.public_ip = std::string(*fallback);
  } else {
    return fail(std::string("PUBLIC_IP not found"));
  }
  settings.listen_ip = text_or(ini, "Settings", "LISTEN_IP", "0.0.0.0");
  bool missing = false;
  settings.rpc_port = required_text(ini, "Settings", "RPC_PORT", missing);
  if (missing) return fail(std::string("RPC_PORT not found"));
  settings.testnet_rpc_port = required_text(ini, "Settings", "TESTNET_RPC_PORT", missing);
  if (missing) return fail(std::string("TESTNET_RPC_PORT not found"));
  auto validator = parse_boolean(text_or(ini, "Settings", "VALIDATOR", "false"));
  if (!validator) return fail(validator.error());
  settings.validator = *validator;
  // Neither count has a default, so a missing key fails the load; the 8-bit fields hold at most
  // 255.
  for (auto [key, field] : {std::pair{std::string_view("OUTGOING_CONNECTIONS"), &Settings::outgoing_connections},
                            std::pair{std::string_view("INCOMING_CONNECTIONS"), &Settings::incoming_connections}}) {
    auto value = ini.value("Settings", key);
    if (!value) return fail(std::string(key) + " not found");
    auto count = parse_decimal<std::uint8_t>(*value);
    if (!count) return fail(count.error());
    settings.*field = *count;
  }
  // Without the key the fee stays 0, but a value that cannot be parsed fails the whole load.
  if (auto fee = ini.value("Settings", "STORAGE_LOOKUP_FEE_PER_BYTE")) {
    auto units = parse_decimal_coin_units(*fee);
    if (!units) return fail(units.error());
    settings.storage_lookup_fee_per_byte = *units;
  }

  settings.postgres_host = text_or(ini, "Postgres-Testnet", "host", "127.0.0.1");
  auto port = parse_decimal<std::uint16_t>(text_or(ini, "Postgres-Testnet", "port", "5432"));
  if (!port) return fail(port.error());
  settings.postgres_port = *port;
  settings.postgres_user = required_text(ini, "Postgres-Testnet", "user", missing);
  if (missing) return fail(std::string("postgres user not set"));
  // The password is optional: an absent key leaves the field unset, which stays distinct from an
  // empty password.
  if (auto password = ini.value("Postgres-Testnet", "password")) settings.postgres_password = SecretString(*password);
  settings.postgres_dbname = required_text(ini, "Postgres-Testnet", "dbname", missing);
  if (missing) return fail(std::string("postgres dbname not set"));
  return settings;
}

}  // namespace qv
