// A WebKitWebDriver session that drives the real wallet executable in its own Xvfb display.
//
// The harness starts Xvfb (display number chosen by Xvfb itself), then WebKitWebDriver on a
// free loopback port, and opens a session whose browser binary is the wallet started with
// --automation. Every request has a time limit and the destructor ends the session and the
// two helper processes it started, so a failing test never hangs or leaves them behind.
// Every time limit given here, and the driver's page-load and script limits, is stretched by
// QV_TEST_TIME_SCALE (support/test_time.hpp).
//
// The page is drawn in WebKit's compositing mode, as for users: with compositing switched
// off, the driver's screenshot waits for a repaint that a busy machine may not deliver.
// Later page tests build on this class.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "support/xvfb_display.hpp"

namespace qv::testing {

class WebDriverSession {
 public:
  // Starts `executable` with --automation; `home` becomes its HOME. Answers once the start
  // page has loaded and its bridge is in place.
  static Result<WebDriverSession*> start(const std::filesystem::path& executable, const std::filesystem::path& home);
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // The driver's "value" member of the answer, or the driver's error message.
  Result<Json> command(const std::string& method, const std::string& path, const Json& body = Json::object(),
                       std::chrono::seconds timeout = std::chrono::seconds(30));

  Result<Json> execute(const std::string& script, const Json& arguments = Json::array());
  // The script ends by calling its last argument with the result.
  Result<Json> execute_async(const std::string& script, const Json& arguments = Json::array());
  Result<Json> navigate(const std::string& url);
  Result<std::string> current_url();
  // Polls `script` (a synchronous script returning a value) until it answers `expected`.
  bool wait_for(const std::string& script, const Json& expected, std::chrono::milliseconds limit);
  // The driver's screenshot of the page, written as PNG.
  Status save_screenshot(const std::filesystem::path& file);
  // The driver's id of this session, for commands under /session/<id>/.
  const std::string& id() const { return session_; }
  // The X display the window is shown on (":<n>"), for tests that look past the page.
  const std::string& display_name() const;
  // The process the driver started as the browser (the wallet, or a script that execs it),
  // or -1 when it could not be told. Ending the session waits until it has ended.
  pid_t browser_pid() const { return browser_; }

 private:
  WebDriverSession() = default;
  void stop();

  std::unique_ptr<XvfbDisplay> display_;
  pid_t driver_ = -1;
  pid_t browser_ = -1;
  int port_ = 0;
  std::string session_;
};

}  // namespace qv::testing
