// The core settings file: lookup, required keys, defaults, number rules and path expansion.
#include "config/settings.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <map>
#include <sstream>

#include "config/network_paths.hpp"
#include "config/base_coin.hpp"
#include "config/settings_location.hpp"
#include "support/stub_programs.hpp"
#include "support/temporary_folder.hpp"

namespace qv {
namespace {

using testing::TemporaryFolder;

// The starting point for most tests below, which change one line of it at a time. It has the
// required keys and leaves out optional ones such as THREADS, LOG_PATH and VALIDATOR, so that
// defaults show. Some lines are decoys: PIGGYBACK1 and NODE_1 must not be read as nodes, nor
// [Postgres] as the database section.
const char* const kComplete =
    "[Paths]\n"
    "BLOCK_PATH = \"/data/blocks\"\n"
    "TORRENT_PATH = \"/data/torrents/\"\n"
    "DB_PATH = \"db\"\n"
    "WALLET_PATH = \"/data/wallets\"\n"
    "WALLET_NAME = \"gui.wallet\"\n"
    "BALANCE_SHEET = \"~/sheet\"\n"
    "[Settings]\n"
    "PUBLIC_IP = \"203.0.113.7\"\n"
    "RPC_PORT = \"50050\"\n"
    "TESTNET_RPC_PORT = \"50053\"\n"
    "OUTGOING_CONNECTIONS = \"8\"\n"
    "INCOMING_CONNECTIONS = \"+16\"\n"
    "[Piggyback]\n"
    "PIGGYBACK_1 = \"10.0.0.1:50050\"\n"
    "piggyback_2 = \"10.0.0.2:50050\"\n"
    "PIGGYBACK_ = \"bare\"\n"
    "PIGGYBACK1 = \"no underscore\"\n"
    "NODE_1 = \"other prefix\"\n"
    "[Postgres]\n"
    "user = \"main\"\n"
    "[Postgres-Testnet]\n"
    "user = \"node\"\n"
    "dbname = \"chain\"\n";

// `text` with the line of `key` replaced by `line` (removed when `line` is empty), or with
// `line` added to `section` when the key is not there.
std::string edited(std::string text, const std::string& key, const std::string& line,
                   const std::string& section = "[Settings]") {
  std::istringstream in(text);
  // The newline in front and the " =" behind tie the match to a whole key at the start of a line,
  // so RPC_PORT is not found inside TESTNET_RPC_PORT.
  const bool present = text.find("\n" + key + " =") != std::string::npos;
  std::string out, current;
  while (std::getline(in, current)) {
    // Every line with this key goes, whatever its section: editing "user" changes both Postgres
    // sections.
    if (current.rfind(key + " =", 0) == 0) {
      if (!line.empty()) out += line + "\n";
      continue;
    }
    out += current + "\n";
    // A new key goes directly below its section header. If the text has no such header, nothing is
    // added.
    if (current == section && !present && !line.empty()) out += line + "\n";
  }
  return out;
}

class SettingsFile : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so a test can load several texts in turn. Relative paths
  // in them resolve against the "node" folder that holds it.
  Result<Settings> load(const std::string& text) { return Settings::load_file(folder.write("node/settings.ini", text)); }
  std::string node_folder() const { return (folder / "node").string(); }
  TemporaryFolder folder{"qv-settings"};
};

TEST_F(SettingsFile, ReadsEveryKeyWithDefaultsAndExpansion) {
  ::setenv("HOME", "/home/tester", 1);
  auto settings = load(kComplete);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->block_path, "/data/blocks");
  EXPECT_EQ(settings->torrent_path, "/data/torrents/");
  // A relative path is taken from the folder of the settings file, not from the working folder.
  EXPECT_EQ(settings->db_path, node_folder() + "/db");
  EXPECT_EQ(settings->wallet_name, "gui.wallet");
  EXPECT_EQ(settings->balance_sheet, "/home/tester/sheet");
  // LOG_PATH is absent, so this is the default. It is joined as text, which is why the "./" stays
  // in the result.
  EXPECT_EQ(settings->log_path, node_folder() + "/./logs");
  EXPECT_EQ(settings->log_level, "info");
  EXPECT_EQ(settings->public_ip, "203.0.113.7");
  EXPECT_EQ(settings->listen_ip, "0.0.0.0");
  EXPECT_EQ(settings->rpc_port, "50050");
  EXPECT_EQ(settings->threads, 1);
  EXPECT_FALSE(settings->validator);
  EXPECT_EQ(settings->outgoing_connections, 8);
  // The file has "+16": a leading plus is accepted.
  EXPECT_EQ(settings->incoming_connections, 16);
  EXPECT_EQ(settings->storage_lookup_fee_per_byte, 0u);
  // The prefix matches in any case, and PIGGYBACK_ with nothing after it counts too. The expected
  // list follows the order of the lines in the file.
  EXPECT_EQ(settings->piggyback_nodes, (std::vector<std::string>{"10.0.0.1:50050", "10.0.0.2:50050", "bare"}));
  EXPECT_EQ(settings->postgres_host, "127.0.0.1");
  EXPECT_EQ(settings->postgres_port, 5432);
  EXPECT_EQ(settings->postgres_user, "node");  // the main network's section is not read
  // An absent password stays unset, which is not the same as an empty one.
  EXPECT_FALSE(settings->postgres_password.has_value());
  EXPECT_EQ(settings->postgres_dbname, "chain");
}

TEST_F(SettingsFile, ThreadRule) {
  // The expected messages show the order of the checks. 257 breaks both rules and gets the
  // multiple-of-4 message, so that rule comes before the range; 0 and 260 are multiples of 4 and
  // fail only on the range. 65536 does not fit the integer type and fails while the number is
  // being read.
  const std::map<std::string, std::string> cases = {
      {"1", ""}, {"2", ""}, {"4", ""}, {"8", ""}, {"256", ""}, {"+8", ""},
      {"0", "THREADS must be between 1 and 256"}, {"260", "THREADS must be between 1 and 256"},
      {"3", "THREADS must be 1, 2, or a multiple of 4"}, {"6", "THREADS must be 1, 2, or a multiple of 4"},
      {"257", "THREADS must be 1, 2, or a multiple of 4"}, {"65536", "number too large to fit in target type"},
      {"", "cannot parse integer from empty string"}, {"four", "invalid digit found in string"},
  };
  for (const auto& [value, error] : cases) {
    auto settings = load(edited(kComplete, "THREADS", "THREADS = \"" + value + "\""));
    if (error.empty()) {
      ASSERT_TRUE(settings) << value << ": " << settings.error();
      // stoi also takes a leading plus, so "+8" compares as 8.
      EXPECT_EQ(settings->threads, std::stoi(value));
    } else {
      ASSERT_FALSE(settings) << value;
      EXPECT_EQ(settings.error(), error) << value;
    }
  }
  // The thread rule is checked before the paths.
  auto both = load(edited(edited(kComplete, "THREADS", "THREADS = 3"), "BLOCK_PATH", ""));
  EXPECT_EQ(both.error(), "THREADS must be 1, 2, or a multiple of 4");
}

TEST_F(SettingsFile, StorageLookupFeeInAtomicUnits) {
  // One coin is 100000000 units, so 0.5 gives 50000000. Fractions of a unit are rounded: 1e-9 is a
  // tenth of a unit and gives 0, 0.000000005 is half a unit and gives 1. Values too large for 64
  // bits, infinity included, stop at the largest one, and NaN gives 0. A minus sign is refused
  // even before zero.
  const std::vector<std::pair<std::string, Result<std::uint64_t>>> cases = {
      {"0.5", 50000000u},
      {"1e-9", 0u},
      {"0.000000005", 1u},
      {"+2", 200000000u},
      {" 1.25 ", 125000000u},
      {"1e30", 18446744073709551615u},
      {"inf", 18446744073709551615u},
      {"NaN", 0u},
      {"-0", fail(std::string("decimal coin value cannot be negative"))},
      {"-1", fail(std::string("decimal coin value cannot be negative"))},
      {"abc", fail(std::string("invalid float literal"))},
      {"1,5", fail(std::string("invalid float literal"))},
      {"0x10", fail(std::string("invalid float literal"))},
      {"", fail(std::string("cannot parse float from empty string"))},
  };
  for (const auto& [text, expected] : cases) {
    // Whole results are compared, so a row can expect a value or an error text.
    EXPECT_EQ(Settings::parse_decimal_coin_units(text), expected) << text;
  }
  auto settings = load(edited(kComplete, "STORAGE_LOOKUP_FEE_PER_BYTE", "STORAGE_LOOKUP_FEE_PER_BYTE = \"0.5\""));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->storage_lookup_fee_per_byte, 50000000u);
}

TEST_F(SettingsFile, RequiredKeysAndSectionsEachHaveTheirMessage) {
  // Each key is removed on its own while the rest stays complete, so the message can only come
  // from that key. For user and dbname the error speaks of postgres instead of the key's own name.
  const std::vector<std::pair<std::string, std::string>> missing_keys = {
      {"BLOCK_PATH", "BLOCK_PATH not found"},     {"TORRENT_PATH", "TORRENT_PATH not found"},
      {"DB_PATH", "DB_PATH not found"},           {"WALLET_PATH", "WALLET_PATH not found"},
      {"WALLET_NAME", "WALLET_NAME not found"},   {"BALANCE_SHEET", "BALANCE_SHEET not found"},
      {"PUBLIC_IP", "PUBLIC_IP not found"},       {"RPC_PORT", "RPC_PORT not found"},
      {"TESTNET_RPC_PORT", "TESTNET_RPC_PORT not found"},
      {"OUTGOING_CONNECTIONS", "OUTGOING_CONNECTIONS not found"},
      {"INCOMING_CONNECTIONS", "INCOMING_CONNECTIONS not found"},
      {"user", "postgres user not set"},          {"dbname", "postgres dbname not set"},
  };
  for (const auto& [key, error] : missing_keys) EXPECT_EQ(load(edited(kComplete, key, "")).error(), error) << key;

  // Section names are matched with their case, unlike the keys inside this section.
  std::string lower = kComplete;
  lower.replace(lower.find("[Piggyback]"), 11, "[piggyback]");
  EXPECT_EQ(load(lower).error(), "Piggyback section not found");
  // The [Postgres] section is still in the text with a user of its own, but it does not stand in
  // for the missing one.
  std::string no_testnet_db = kComplete;
  no_testnet_db.replace(no_testnet_db.find("[Postgres-Testnet]"), 18, "[Postgres-Main]");
  EXPECT_EQ(load(no_testnet_db).error(), "Postgres-Testnet section not found");

  // A missing [Paths] section has no message of its own; the first key looked up in it is reported
  // instead.
  std::string no_paths = kComplete;
  no_paths.replace(no_paths.find("[Paths]"), 7, "[Other]");
  EXPECT_EQ(load(no_paths).error(), "BLOCK_PATH not found");
}

TEST_F(SettingsFile, ValueRulesOfSingleKeys) {
  // IP is read when PUBLIC_IP is absent. A PUBLIC_IP that is present but empty, as in the next
  // case, is kept as it is.
  auto ip_only = load(edited(kComplete, "PUBLIC_IP", "IP = \"198.51.100.1\""));
  ASSERT_TRUE(ip_only) << ip_only.error();
  EXPECT_EQ(ip_only->public_ip, "198.51.100.1");
  EXPECT_EQ(load(edited(kComplete, "PUBLIC_IP", "PUBLIC_IP = \"\""))->public_ip, "");
  // The port is kept as text, and loading does not check that it is a number.
  EXPECT_EQ(load(edited(kComplete, "RPC_PORT", "RPC_PORT = \"letters\""))->rpc_port, "letters");
  EXPECT_EQ(load(edited(kComplete, "VALIDATOR", "VALIDATOR = \"True\"")).error(),
            "provided string was not `true` or `false`");
  EXPECT_TRUE(load(edited(kComplete, "VALIDATOR", "VALIDATOR = \"true\""))->validator);
  // One more than an 8-bit count can hold.
  EXPECT_EQ(load(edited(kComplete, "OUTGOING_CONNECTIONS", "OUTGOING_CONNECTIONS = \"256\"")).error(),
            "number too large to fit in target type");
  // The port is read as an unsigned number, so the minus is an invalid digit and not a range
  // error.
  EXPECT_EQ(load(edited(kComplete, "port", "port = \"-1\"", "[Postgres-Testnet]")).error(),
            "invalid digit found in string");
  auto password = load(edited(kComplete, "password", "password = \"s3cret\"", "[Postgres-Testnet]"));
  // The second half is evaluated only if the load succeeded, so a failed load ends the test here
  // without touching a value that is not there.
  ASSERT_TRUE(password && password->postgres_password);
  EXPECT_EQ(password->postgres_password->view(), "s3cret");
  // Present with an empty value counts as present: the folder with a trailing "/".
  EXPECT_EQ(load(edited(kComplete, "BLOCK_PATH", "BLOCK_PATH = \"\""))->block_path, node_folder() + "/");
  // The numbering may have gaps: the nodes after a missing PIGGYBACK_1 are still read.
  auto without_first = load(edited(kComplete, "PIGGYBACK_1", "", "[Piggyback]"));
  ASSERT_TRUE(without_first) << without_first.error();
  EXPECT_EQ(without_first->piggyback_nodes, (std::vector<std::string>{"10.0.0.2:50050", "bare"}));
}

TEST(SettingsExpansion, HomeAbsoluteAndRelativePaths) {
  // The tilde cases depend on HOME, so it is pinned to a known value first.
  testing::ScopedEnvironment home("HOME", "/home/tester");
  EXPECT_EQ(Settings::expand("~", "/srv/node"), "/home/tester");
  EXPECT_EQ(Settings::expand("~/blocks", "/srv/node"), "/home/tester/blocks");
  EXPECT_EQ(Settings::expand("/var/blocks", "/srv/node"), "/var/blocks");
  EXPECT_EQ(Settings::expand("blocks", "/srv/node"), "/srv/node/blocks");
  // Only "~" alone or before a slash means the home folder. Another user's "~other" is treated as
  // an ordinary relative name.
  EXPECT_EQ(Settings::expand("~other/x", "/srv/node"), "/srv/node/~other/x");
  // With no folder there is no slash in front; adding one would turn the name into an absolute
  // path.
  EXPECT_EQ(Settings::expand("blocks", ""), "blocks");
  // The expected folder is looked up for the user running the test, so the case holds on any
  // machine.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string database_home = user->pw_dir;
  for (const std::optional<std::string>& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    testing::ScopedEnvironment other_home("HOME", value);  // empty or unset: the user database's home folder
    EXPECT_EQ(Settings::expand("~/x", "/srv/node"), database_home + "/x");
  }

  EXPECT_EQ(settings_folder_of("/etc/quorvantelis/settings.ini"), "/etc/quorvantelis");
  // A bare file name gives an empty folder, which expand() above leaves out of the result. A path
  // without a file name gives "." instead.
  EXPECT_EQ(settings_folder_of("settings.ini"), "");
  EXPECT_EQ(settings_folder_of("/"), ".");
  EXPECT_EQ(settings_folder_of(""), ".");
}

TEST(SettingsLookup, CommandLineThenRecordedPathThenWorkingFolder) {
  TemporaryFolder folder{"qv-lookup"};
  const std::vector<std::string> with_config = {"--verbose", "--config", "/x/settings.ini", "--config", "/y"};
  // The first --config wins, both over a later one and over the recorded path.
  EXPECT_EQ(*locate_core_settings_file(with_config, std::filesystem::path("/recorded.ini")), "/x/settings.ini");
  const std::vector<std::string> dangling = {"--config"};
  // A flag with nothing after it is an error; the search does not move on to the next place.
  EXPECT_EQ(locate_core_settings_file(dangling, std::nullopt).error(), "--config flag requires a path");
  const std::vector<std::string> joined = {"--config=/x/settings.ini"};
  // The joined form is not recognised; a recorded path is used even when nothing is there.
  EXPECT_EQ(*locate_core_settings_file(joined, folder / "missing.ini"), folder / "missing.ini");

  // The working folder belongs to the whole process, so it is remembered here and put back at the
  // end for the tests that follow.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // The working folder counts only once settings.ini exists in it. Before that some other path is
  // returned, and the test does not pin which.
  EXPECT_NE(*locate_core_settings_file({}, std::nullopt), folder / "settings.ini");
  folder.write("settings.ini", "");
  EXPECT_EQ(*locate_core_settings_file({}, std::nullopt), folder / "settings.ini");
  std::filesystem::current_path(previous);
}

// SETTINGS_PATH is read once per process, so each case runs in a freshly started copy of
// this test program.
TEST(SettingsLookupDeathTest, SettingsPathFromTheEnvironment) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The lambda runs inside the EXPECT_EXIT statements, so the variable is set in the child process
  // and this one's environment stays as it was.
  const auto override_for = [](const char* value) {
    ::setenv("SETTINGS_PATH", value, 1);
    return settings_path_override();
  };
  // The exit code carries the verdict out of the child: 0 when the path matched, 1 otherwise.
  EXPECT_EXIT(std::exit(override_for("/x/settings.ini") == std::filesystem::path("/x/settings.ini") ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
  // An empty value is an empty path, and the load fails on it instead of looking elsewhere.
  EXPECT_EXIT(std::exit(override_for("") == std::filesystem::path() &&
                                Settings::load().error() == "No such file or directory (os error 2)"
                            ? 0
                            : 1),
              ::testing::ExitedWithCode(0), "");
  // A value that is not valid UTF-8 counts as no override at all, unlike the empty value above.
  EXPECT_EXIT(std::exit(override_for("/x/\xFF.ini") == std::nullopt ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(NetworkPaths, TestnetFoldersUnderTheConfiguredPathsAndAFixedBaseCoin) {
  TemporaryFolder folder{"qv-network-paths"};
  // The file starts without BLOCK_PATH so that the first calls fail, and is put right later under
  // the same path.
  const auto file = folder.write("settings.ini", edited(kComplete, "BLOCK_PATH", ""));
  // The path is set once for the process; the later steps change only the contents of the file
  // behind it.
  set_settings_path(file);

  // Failures store nothing: the next access derives again.
  EXPECT_EQ(basecoin().error(), "Failed to load settings: BLOCK_PATH not found");
  EXPECT_EQ(block_extension_and_paths().error(), "Failed to load settings: BLOCK_PATH not found");

  // With a complete file the same calls succeed. LOG_PATH is absolute, so it is not joined to the
  // settings folder, but it still gets the network's subfolder.
  folder.write("settings.ini", edited(kComplete, "LOG_PATH", "LOG_PATH = \"/var/log/node\"", "[Paths]"));
  auto paths = block_extension_and_paths();
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->ticker, "VQZT           ");
  // The ticker without its padding, in lower case.
  EXPECT_EQ(paths->block_extension, "vqzt");
  EXPECT_EQ(paths->network, "testnet");
  // TORRENT_PATH ends in a slash in the file, and the joined path must not double it.
  EXPECT_EQ(paths->torrent_folder, "/data/torrents/testnet");
  EXPECT_EQ(paths->wallet_file, "/data/wallets/testnet/gui.wallet");
  EXPECT_EQ(paths->block_folder, "/data/blocks/testnet");
  EXPECT_EQ(paths->db_folder, folder.path().string() + "/db/testnet");
  EXPECT_EQ(paths->log_folder, "/var/log/node/testnet");

  folder.write("settings.ini", edited(kComplete, "WALLET_NAME", "WALLET_NAME = \"/keys/main.wallet\"", "[Paths]"));
  // An absolute wallet name replaces the whole path, so neither WALLET_PATH nor the testnet folder
  // appears in it.
  EXPECT_EQ(block_extension_and_paths()->wallet_file, "/keys/main.wallet");

  ASSERT_EQ(basecoin().value(), "VQZT           ");
  // Removing the file tells the two functions apart: a remembered value survives, while a fresh
  // load has nothing to read.
  std::filesystem::remove(file);
  EXPECT_EQ(basecoin().value(), "VQZT           ");  // fixed for the life of the process
  EXPECT_FALSE(block_extension_and_paths());        // the paths are loaded afresh every call
}

}  // namespace
}  // namespace qv
