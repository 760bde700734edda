// The bridge under load, in the real window: answers that arrive long after the page stopped
// waiting for them, a page reloaded while its calls are still running, the window closed with
// answers on their way, and one very large call beside small ones. The wallet runs through a
// script that keeps its standard error and its exit status, so a crash, an abort or a
// sanitizer report of the window process shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "fake_node/fake_node.hpp"
#include "shell/page_window.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"
#include "support/webdriver_session.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {
namespace {

using testing::scaled;

// The script that runs `body` (the body of an async function that may use `invoke(name,
// args)` and `args`, the script's first argument) in the page and answers what it returns.
std::string in_page(const std::string& body) {
  return R"JS(
    const done = arguments[arguments.length - 1];
    const args = arguments[0];
    const invoke = (name, value) => window.__QV__.core.invoke(name, value);
    (async () => {)JS" +
         body + R"JS(})().then(done, (error) => done('script failed: ' + String(error)));
  )JS";
}

// Starts calls that each wait on the node and does not wait for them: the page gives up on a
// call after `giveUpMs`, as the dashboard does, and counts the answers that come later.
constexpr const char* kStartCalls = R"JS(
  window.stress = window.stress || { gaveUp: 0, late: 0, answered: 0 };
  const stress = window.stress;
  const call = (name, value) => {
    let waiting = true;
    setTimeout(() => { if (waiting) { waiting = false; stress.gaveUp++; } }, args.giveUpMs);
    const settle = () => { if (waiting) { waiting = false; stress.answered++; } else { stress.late++; } };
    invoke(name, value).then(settle, settle);
  };
  for (let i = 0; i < args.rounds; ++i) {
    call('lookup_address_vanity', { broadcastNode: args.node, address: `bad${i}/x` });
    call('check_vanity_address_availability', { broadcastNode: args.node, vanityName: `name${i}` });
    call('get_active_wallet_balances', { broadcastNode: args.node });
  }
  return 3 * args.rounds;
)JS";

class BridgeStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("qv-bridge-stress-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
    const fs::path settings = folder_ / "settings.ini";
    testing::write_file_text(settings, replace_all(gui_settings_template((folder_ / "home").string(), "203.0.113.7", "pw"),
                                                   kDefaultBroadcastNode, node_.address()));
    settings_.emplace("SETTINGS_PATH", settings.string());
    // The driver starts this script as the browser.
    const fs::path wrapper = folder_ / "wallet";
    testing::write_file_text(wrapper, "#!/bin/sh\n\"" + std::string(QV_WALLET_EXECUTABLE) + "\" \"$@\" 2>\"" +
                                          errors_file().string() + "\"\necho $? > \"" + status_file().string() +
                                          ".part\"\nmv \"" + status_file().string() + ".part\" \"" +
                                          status_file().string() + "\"\n");
    ::chmod(wrapper.c_str(), 0755);
    auto started = testing::WebDriverSession::start(wrapper, folder_ / "home");
    ASSERT_TRUE(started) << started.error();
    session_.reset(*started);
  }
  void TearDown() override {
    session_.reset();
    settings_.reset();
    fs::remove_all(folder_);
  }

  fs::path errors_file() const { return folder_ / "wallet-errors"; }
  fs::path status_file() const { return folder_ / "exit-status"; }

  Json run(const std::string& body, const Json& args = Json::object()) {
    auto answer = session_->execute_async(in_page(body), Json::array({args}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }
  Json invoke(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kInvoke, Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }
  void expect_answering(const std::string& when) {
    EXPECT_EQ(invoke("get_app_status").value("bridge", Json()), "ready") << when;
  }

  // Closes the window and answers the wallet's exit status ("" when it did not end in time).
  std::string close_window() {
    (void)session_->execute("window.close(); return 1;");
    const auto closing = std::chrono::steady_clock::now();
    while (!fs::exists(status_file()) && std::chrono::steady_clock::now() - closing < scaled(10s)) {
      std::this_thread::sleep_for(20ms);
    }
    return fs::exists(status_file()) ? testing::read_file_text(status_file()) : std::string();
  }
  // The lines of the wallet's standard error that report a fault.
  std::string fault_reports() const {
    std::istringstream lines(fs::exists(errors_file()) ? testing::read_file_text(errors_file()) : std::string());
    std::string found;
    for (std::string line; std::getline(lines, line);) {
      for (const char* mark : {"Sanitizer", "runtime error:", "panic", "Segmentation fault", "Aborted"}) {
        if (line.find(mark) != std::string::npos) {
          found += line + "\n";
          break;
        }
      }
    }
    return found;
  }

  testing::FakeNode node_;
  fs::path folder_;
  std::optional<testing::ScopedEnvironment> settings_;
  std::unique_ptr<testing::WebDriverSession> session_;
};

// Each address the request writer refuses costs the node a handshake and a step of back-off
// (2, 5, 10, then 20 s), so the calls queue up and most answers come after the page gave up.
// The quiet spell (25 s without a message) gives the web engine time to let go of the script
// context the messages came in, as a page waiting on slow calls does; the next calls then come
// in a new one while answers of the first are still on their way.
TEST_F(BridgeStressTest, LateAnswersAReloadAndAClosingWindowWithCallsPending) {
  const Json created = invoke("create_wallet", {{"network", "testnet"}, {"walletName", "stress"}, {"walletKey", "k"}});
  ASSERT_FALSE(created.contains("error")) << created.dump();
  const Json calls = {{"node", node_.address()}, {"rounds", 8}, {"giveUpMs", 1000}};

  EXPECT_EQ(run(kStartCalls, calls), 24);
  std::this_thread::sleep_for(25s);
  const Json first = run("return window.stress;");
  EXPECT_GT(first.value("gaveUp", 0), 0) << first.dump();
  EXPECT_GT(first.value("late", 0), 0) << "no answer came after the page gave up: " << first.dump();
  expect_answering("after the late answers");

  // More calls while the first ones still come back: now in a context the engine made anew.
  EXPECT_EQ(run(kStartCalls, calls), 24);
  std::this_thread::sleep_for(20s);
  // A new page while the old one's calls still wait on the node.
  ASSERT_TRUE(session_->execute("location.reload(); return 1;"));
  ASSERT_TRUE(session_->wait_for("return !!(window.__QV__ && !window.stress);", true, scaled(20s)));
  expect_answering("after the reload");

  // The window closes while the new page's calls wait.
  EXPECT_EQ(run(kStartCalls, calls), 24);
  std::this_thread::sleep_for(2s);
  expect_answering("before closing");
  EXPECT_EQ(close_window(), "0\n") << "the window process did not end cleanly\n" << fault_reports();
  EXPECT_EQ(fault_reports(), "");
}

// The large call is parsed and run off the window's thread: small calls keep being answered
// while it is read, and it settles. Its text is made here and sent through the page's bridge. Each round
// posts it and makes small calls one after another until it has settled, counting the ones
// answered while it was still in flight; were it read on the window's thread, no small call
// could be answered before it. A busy machine may let one round's large call settle before
// any small call came back, so a few rounds are tried. How long the calls take is measured
// by the benchmark bench_bridge_load.
TEST_F(BridgeStressTest, ACallOfAHundredThousandKeysLeavesSmallCallsAnswering) {
  std::string message = R"({"command":"read_gui_settings","payload":{)";
  for (int i = 0; i < 100000; ++i) message += (i == 0 ? "\"key" : ",\"key") + std::to_string(i) + "\":" + std::to_string(i);
  message += "}}";
  // Far above what the call takes on a loaded machine (well under a second), and within the
  // driver's limit for one script.
  const auto settle_limit = scaled(15s);
  const char* round = R"JS(
    const deadline = performance.now() + args.limitMs;
    // Sent through the page's bridge, which posts the same text again.
    const { command, payload } = JSON.parse(args.message);
    let settled = null;
    invoke(command, payload)
        .then(() => 'answered', (error) => String(error))
        .then((how) => { settled = how; });
    let inFlight = 0;
    let unanswered = false;
    while (settled === null && performance.now() < deadline) {
      const small = await Promise.race([invoke('get_app_status', {}).then(() => true),
                                       new Promise((resolve) => setTimeout(resolve, deadline - performance.now(), false))]);
      if (!small) unanswered = true;
      else if (settled === null) ++inFlight;
    }
    return { settled, inFlight, unanswered };
  )JS";
  Json seen;
  for (int attempt = 0; attempt < 5; ++attempt) {
    seen = run(round, {{"limitMs", settle_limit.count()}, {"message", message}});
    ASSERT_TRUE(seen.is_object()) << seen.dump();
    ASSERT_EQ(seen["unanswered"], false) << "a small call was not answered within " << settle_limit.count() << " ms";
    ASSERT_FALSE(seen["settled"].is_null()) << "the large call had not settled after " << settle_limit.count() << " ms";
    EXPECT_EQ(seen["settled"], "answered") << seen.dump();
    if (seen.value("inFlight", 0) > 0) break;
  }
  EXPECT_GT(seen.value("inFlight", 0), 0) << "no small call was answered while the large one was in flight: " << seen.dump();
  expect_answering("after the large call");
}

}  // namespace
}  // namespace qv
