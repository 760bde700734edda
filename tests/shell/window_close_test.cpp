// Closing the window ends the process at once with status 0, even while a command waits on a
// node that never answers and another on a file dialog that never closes: running tasks are
// dropped, nothing is waited for. The dialog never ends, so a window that waited for its
// commands would never end either: the test times nothing, it waits for the end with a
// generous bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "fake_node/fake_node.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"
#include "support/webdriver_session.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowCloseTest, ClosingTheWindowEndsTheProcessWhileARequestStalls) {
  const fs::path folder = fs::temp_directory_path() / ("qv-window-close-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  // The driver starts this script as the browser; it records how the wallet ended.
  const fs::path status_file = folder / "exit-status";
  const fs::path wrapper = folder / "wallet";
  testing::write_file_text(wrapper, "#!/bin/sh\n\"" + std::string(QV_WALLET_EXECUTABLE) + "\" \"$@\"\necho $? > \"" +
                                        status_file.string() + ".part\"\nmv \"" + status_file.string() + ".part\" \"" +
                                        status_file.string() + "\"\n");
  ::chmod(wrapper.c_str(), 0755);

  testing::write_file_text(folder / "settings.ini", "[Paths]\n[GUI]\n");
  testing::ScopedEnvironment settings("SETTINGS_PATH", (folder / "settings.ini").string());
  // The dialog program found first on the wallet's PATH: it notes its process and never ends.
  const fs::path dialog_pid = folder / "dialog-pid";
  fs::create_directories(folder / "bin");
  testing::write_file_text(folder / "bin" / "zenity",
                           "#!/bin/sh\necho $$ > \"" + dialog_pid.string() + "\"\nexec /bin/sleep 3600\n");
  ::chmod((folder / "bin" / "zenity").c_str(), 0755);
  const char* path = std::getenv("PATH");
  testing::ScopedEnvironment programs("PATH", (folder / "bin").string() + (path ? std::string(":") + path : ""));
  testing::FakeNode node;
  node.set_handshake(testing::HandshakeScenario::stall);
  auto started = testing::WebDriverSession::start(wrapper, folder / "home");
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<testing::WebDriverSession> session(*started);

  auto created = session->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    window.__QV__.core.invoke('create_wallet', { network: 'testnet', walletName: 'close', walletKey: 'k' })
        .then(() => done('created'), (error) => done(error));
  )JS");
  ASSERT_EQ(created.value_or(Json()), "created");
  // A request that stalls at the silent node (its handshake waits 10 s), never awaited.
  ASSERT_TRUE(session->execute("window.__QV__.core.invoke('network_info', { broadcastNode: arguments[0] }); return 1;",
                               Json::array({node.address()})));
  // A file dialog that stays open, never awaited.
  ASSERT_TRUE(session->execute("window.__QV__.core.invoke('select_private_key_image', { network: 'testnet' }); return 1;"));
  const auto until = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + testing::scaled(20s);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return node.connection_count() > 0; }));
  ASSERT_TRUE(until([&] { return fs::exists(dialog_pid) && !testing::read_file_text(dialog_pid).empty(); }));

  (void)session->execute("window.close(); return 1;");
  const bool ended = until([&] { return fs::exists(status_file); });
  const pid_t dialog = static_cast<pid_t>(std::atol(testing::read_file_text(dialog_pid).c_str()));
  if (dialog > 0) ::kill(dialog, SIGKILL);
  ASSERT_TRUE(ended) << "the process was still running after the window closed: its commands were waited for";
  EXPECT_EQ(testing::read_file_text(status_file), "0\n");
  session.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv
