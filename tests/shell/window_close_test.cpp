// Closing the window ends the process at once with status 0, even while a command waits on a
// node that never answers: running tasks are dropped, nothing is waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "fake_node/fake_node.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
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
  for (int i = 0; i < 100 && node.connection_count() == 0; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GT(node.connection_count(), 0u);

  const auto closing = std::chrono::steady_clock::now();
  (void)session->execute("window.close(); return 1;");
  while (!fs::exists(status_file) && std::chrono::steady_clock::now() - closing < 5s) std::this_thread::sleep_for(20ms);
  const auto elapsed = std::chrono::steady_clock::now() - closing;
  ASSERT_TRUE(fs::exists(status_file)) << "the process was still running 5 s after the window closed";
  EXPECT_EQ(testing::read_file_text(status_file), "0\n");
  // The stalled request alone would keep it 10 s; anything near that means it was waited for.
  EXPECT_LT(elapsed, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
  session.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv
