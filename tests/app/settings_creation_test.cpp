/*
 * Runs ensure_gui_settings_file_at and lookup_public_ip_from_services in throwaway folders and
 * checks what reaches the disk. A test scripts the replies with server_.answer, passes the order
 * of services to ask, makes the call, then reads the file back or compares the error text. The
 * fixture members carry this setup from step to step. HOME points into the same folder, so the
 * runtime folder is created there too and goes away in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings_location.hpp"
#include "support/https_server.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/wallet_files/ini_text.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "support/file_text.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;

// First-start creation against a loopback HTTPS server that the test CA vouches for.
class SettingsCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    folder_ = fs::temp_directory_path() / ("qv-settings-create-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A settings.ini left by an aborted run with the same process id would count as an existing
    // file, and creation would then do nothing.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
    // The app folder is not created here, so a successful first start also shows that the call
    // makes the missing parent folder.
    path_ = folder_ / "app" / "settings.ini";
    services_.extra_ca_file = testing::HttpsServer::ca_file();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Replaces the whole service list, keeping the given order. "dead" becomes port 1 on loopback,
  // where nothing is expected to listen; other entries are paths on server_.
  void ask(std::initializer_list<std::string> paths) {
    services_.urls.clear();
    for (const std::string& path : paths) {
      services_.urls.push_back(path == "dead" ? std::string("https://127.0.0.1:1/") : server_.url(path));
    }
  }

  testing::HttpsServer server_;
  IpEchoServices services_;
  fs::path folder_;
  fs::path path_;
};

TEST_F(SettingsCreationTest, FirstUsableAnswerFillsTheTemplate) {
  server_.answer("/second", {200, "  203.0.113.7\n"});
  server_.answer("/third", {200, "198.51.100.1"});
  ask({"dead", "/second", "/third"});
  ASSERT_TRUE(ensure_gui_settings_file_at(path_, services_).has_value());
  // /third has a valid address ready but is not asked, because the search stops at the first
  // usable answer.
  EXPECT_EQ(server_.requested_paths(), std::vector<std::string>{"/second"});

  const std::string text = read_file_text(path_);
  EXPECT_EQ(ini_value(text, "Settings", "PUBLIC_IP"), "203.0.113.7");
  const std::string runtime = (folder_ / "home" / "gui-wallets" / "gui-runtime").string();
  EXPECT_EQ(ini_value(text, "Paths", "BLOCK_PATH"), runtime + "/blocks");
  EXPECT_TRUE(fs::is_directory(runtime));
  // Only the runtime folder is made; the block folder is merely named in the file.
  EXPECT_FALSE(fs::exists(runtime + "/blocks"));
  // Creation also makes the new file the process-wide settings path.
  EXPECT_EQ(settings_path_override(), path_);

  // The database password is random per file and never shown to anyone but the owner.
  const auto password = ini_value(text, "Postgres", "password");
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->size(), 32u);
  EXPECT_EQ(password->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ini_value(text, "Postgres-Testnet", "password"), password);
  struct stat info {};
  ::stat(path_.c_str(), &info);
  // The mask drops the file type bits that st_mode carries besides the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  fs::remove(path_);
  ASSERT_TRUE(ensure_gui_settings_file_at(path_, services_).has_value());
  EXPECT_NE(ini_value(read_file_text(path_), "Postgres", "password"), password);
}

// The first three replies have status 200 but are not a bare address, so the search moves on. The
// 404 reply is taken, with its line end trimmed and its upper-case letters kept.
TEST_F(SettingsCreationTest, AnyStatusCountsButOnlyAnAddressDoes) {
  server_.answer("/name", {200, "host.example"});
  server_.answer("/page", {200, "<html>1.2.3.4</html>"});
  server_.answer("/empty", {200, ""});
  server_.answer("/v6", {404, "2001:DB8::1\r\n"});
  ask({"/name", "/page", "/empty", "/v6"});
  ASSERT_TRUE(ensure_gui_settings_file_at(path_, services_).has_value());
  EXPECT_EQ(ini_value(read_file_text(path_), "Settings", "PUBLIC_IP"), "2001:DB8::1");
}

TEST_F(SettingsCreationTest, NoAnswerWritesNoFile) {
  server_.answer("/bad", {200, "not an address"});
  ask({"dead", "/bad"});
  EXPECT_EQ(ensure_gui_settings_file_at(path_, services_).error(), "Unable to determine public IP from any service.");
  EXPECT_FALSE(fs::exists(path_));
  // The runtime folder is made even when the address lookup fails; only the settings file is held
  // back.
  EXPECT_TRUE(fs::is_directory(folder_ / "home" / "gui-wallets" / "gui-runtime"));
}

// Both lookups use the same URL and reply and differ only in the extra CA, so the first failure
// can only come from the certificate check.
TEST_F(SettingsCreationTest, AServerOutsideTheTrustedCertificatesIsNotAsked) {
  server_.answer("/ip", {200, "203.0.113.7"});
  ask({"/ip"});
  services_.extra_ca_file.reset();
  EXPECT_EQ(lookup_public_ip_from_services(services_).error(), "Unable to determine public IP from any service.");
  services_.extra_ca_file = testing::HttpsServer::ca_file();
  EXPECT_EQ(lookup_public_ip_from_services(services_).value(), "203.0.113.7");
}

TEST_F(SettingsCreationTest, AnExistingFileIsNeverRewritten) {
  fs::create_directories(path_.parent_path());
  { std::ofstream(path_) << ""; }
  // With only a dead service listed, any lookup would end in an error, so success shows that an
  // existing path returns before one is needed. A folder at that path counts as existing too.
  ask({"dead"});
  ASSERT_TRUE(ensure_gui_settings_file_at(path_, services_).has_value());
  EXPECT_EQ(read_file_text(path_), "");
  fs::remove(path_);
  fs::create_directories(path_);
  EXPECT_TRUE(ensure_gui_settings_file_at(path_, services_).has_value());
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsCreationTest, AnUnwritableFolderFailsWithTheWriteText) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fs::create_directories(path_.parent_path());
  // Read and search rights still let the call see that settings.ini is absent, while creating it
  // is refused. The address lookup has to succeed first, or its error would hide the write error.
  fs::permissions(path_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  server_.answer("/ip", {200, "203.0.113.7"});
  ask({"/ip"});
  EXPECT_EQ(ensure_gui_settings_file_at(path_, services_).error(),
            "Unable to write GUI settings.ini: Permission denied (os error 13)");
  // Gives the rights back for TearDown. The check above is an EXPECT, so this line runs even when
  // the texts differ.
  fs::permissions(path_.parent_path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace qv
