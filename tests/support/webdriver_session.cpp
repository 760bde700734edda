/*
 * Drives a browser through WebKitWebDriver's HTTP interface. start() brings up a display, the
 * driver and a session in that order, then waits for the start page. Page requests go through
 * command(), which sends one HTTP request and turns the answer into a value or an error text;
 * their paths contain session_, so they need a session that is still open. stop() takes everything
 * down in reverse and uses /proc to see when the browser has ended.
 */
#include "support/webdriver_session.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "support/test_time.hpp"

extern char** environ;

namespace qv::testing {
namespace {

// The address keeps port 0, so bind lets the kernel choose a free port and getsockname reads the
// number back. The socket is closed so that the driver can listen there.
int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The processes whose parent is `parent` (the fourth field of /proc/<pid>/stat).
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or `)`, so fields are read
    // after the last `)`. From `42 (a b) S 7` the scan takes state S and parent 7. A process that
    // ended since the listing gives empty text and is skipped.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent_pid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent_pid) == 2 && parent_pid == parent) {
      children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
  }
  return children;
}

// Whether `pid` has ended: gone, or a zombie nobody has reaped yet (its files are closed).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  char state = 0;
  // A stat file that cannot be read leaves close at npos, which counts as gone. That test comes
  // first so that npos is not used as an offset.
  return close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c", &state) != 1 || state == 'Z';
}

// libcurl may deliver one answer in several pieces, so each is appended. Returning a count other
// than the one received would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The `!!` turns the bridge object into a plain boolean, which start() can compare with true.
constexpr const char* kStartPageReady =
    "return document.readyState === 'complete' && location.protocol === 'qv:' && "
    "!!(window.__QV__ && window.__QV__.core);";

}  // namespace

Result<WebDriverSession*> WebDriverSession::start(const std::filesystem::path& executable,
                                                  const std::filesystem::path& home) {
  // On success the caller owns this pointer and must delete it. Each failure below deletes it, and
  // the destructor then stops whatever had been started by that point.
  auto* session = new WebDriverSession();
  auto display = XvfbDisplay::start();
  if (!display) {
    delete session;
    return tl::unexpected(display.error());
  }
  session->display_ = std::move(*display);
  session->port_ = free_loopback_port();
  // The browser is started by the driver, not from here, so its display and home are set through
  // the driver's environment.
  session->driver_ = spawn({"WebKitWebDriver", "--port=" + std::to_string(session->port_), "--host=127.0.0.1"},
                           environment_with({"DISPLAY=" + session->display_->name(), "HOME=" + home.string(),
                                             "ASAN_OPTIONS=detect_leaks=0"}),
                           nullptr);
  if (session->driver_ < 0) {
    delete session;
    return fail("WebKitWebDriver did not start");
  }
  bool ready = false;
  const auto ready_by = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (!ready && std::chrono::steady_clock::now() < ready_by) {
    // Until the driver listens, the request fails and is tried again after a short pause.
    ready = session->command("GET", "/status", Json(), std::chrono::seconds(2)).has_value();
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The driver takes these limits in milliseconds, which is what scaled() returns: with a factor
  // of 3, the page-load limit of 3 s is sent as 9000.
  Json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"timeouts", {{"pageLoad", scaled(std::chrono::seconds(3)).count()},
                        {"script", scaled(std::chrono::seconds(20)).count()}}},
          {"webkitgtk:browserOptions", {{"binary", executable.string()}, {"args", {"--automation"}}}}}}}}};
  auto created = ready ? session->command("POST", "/session", capabilities, std::chrono::seconds(60))
                       : Result<Json>(fail("WebKitWebDriver did not answer"));
  if (!created || !created->contains("sessionId")) {
    const std::string error = created ? created->dump() : created.error();
    delete session;
    return fail("no session: " + error);
  }
  session->session_ = (*created)["sessionId"].get<std::string>();
  const std::vector<pid_t> browsers = children_of(session->driver_);
  // With no child or several, the browser cannot be told apart; browser_ then stays -1 and stop()
  // does not wait for it.
  if (browsers.size() == 1) session->browser_ = browsers.front();
  // The session may answer before the start page has loaded; a script run meanwhile would
  // run in a document about to be replaced and never finish.
  if (!session->wait_for(kStartPageReady, true, std::chrono::seconds(30))) {
    delete session;
    return fail("the start page did not load");
  }
  return session;
}

WebDriverSession::~WebDriverSession() { stop(); }

const std::string& WebDriverSession::display_name() const { return display_->name(); }

// Works after a start that failed part-way and when called twice: a part that was not made is
// skipped, and each field is reset once its part has ended.
void WebDriverSession::stop() {
  // The session is closed first because the request needs a running driver. Its result is ignored,
  // as the processes are ended in any case.
  if (!session_.empty()) {
    (void)command("DELETE", "/session/" + session_, Json(), std::chrono::seconds(15));
    session_.clear();
  }
  end_process(driver_);
  driver_ = -1;
  display_.reset();
  // The wallet ends with its display; the next session on the same data starts only once it
  // has (it holds the data's lock until then). One that outlives the wait is killed.
  if (browser_ > 0) {
    // The browser is the driver's child, not ours, so waitpid cannot wait for it and its state is
    // polled instead.
    const auto wait = [this] {
      const auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
      while (!ended(browser_) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return ended(browser_);
    };
    // SIGKILL returns before the process is gone, hence the second wait.
    if (!wait()) {
      ::kill(browser_, SIGKILL);
      (void)wait();
    }
    browser_ = -1;
  }
}

Result<Json> WebDriverSession::command(const std::string& method, const std::string& path, const Json& body,
                                       std::chrono::seconds timeout) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("curl failed");
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  std::string answer;
  // CURLOPT_POSTFIELDS keeps only a pointer, so this string must live until the transfer is done.
  const std::string text = body.is_null() ? std::string() : body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(scaled(timeout).count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // the driver is on loopback, whatever proxy the environment names
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  // With exceptions off, text that is not JSON gives a discarded value, which fails the object
  // test below.
  const Json parsed = Json::parse(answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("value")) return fail("bad driver answer: " + answer);
  const Json& value = parsed["value"];
  // An answer whose value is `{"error":"timeout","message":"too slow"}` becomes the error
  // `timeout: too slow`.
  if (value.is_object() && value.contains("error")) {
    return fail(value["error"].get<std::string>() + ": " + value.value("message", std::string()));
  }
  if (path == "/session") return parsed["value"];
  return value;
}

Result<Json> WebDriverSession::execute(const std::string& script, const Json& arguments) {
  return command("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", arguments}});
}

// The driver's script limit of 20 s is shorter than the default request limit of 30 s, and both
// are scaled alike, so a script that never calls back should end as a driver error before curl
// gives up.
Result<Json> WebDriverSession::execute_async(const std::string& script, const Json& arguments) {
  return command("POST", "/session/" + session_ + "/execute/async", {{"script", script}, {"args", arguments}});
}

Result<Json> WebDriverSession::navigate(const std::string& url) {
  return command("POST", "/session/" + session_ + "/url", {{"url", url}});
}

Result<std::string> WebDriverSession::current_url() {
  auto url = command("GET", "/session/" + session_ + "/url", Json());
  if (!url) return tl::unexpected(url.error());
  return url->is_string() ? url->get<std::string>() : url->dump();
}

// A failed script counts as not yet true and is tried again. The limit is checked only between
// tries, so a slow script can run past it, and a limit of 0 answers false without running the
// script.
bool WebDriverSession::wait_for(const std::string& script, const Json& expected, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    auto value = execute(script);
    if (value && *value == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

Status WebDriverSession::save_screenshot(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  auto shot = command("GET", "/session/" + session_ + "/screenshot", Json(), std::chrono::seconds(10));
  if (!shot) return fail("no screenshot: " + shot.error());
  // The image arrives as Base64 text; an answer of another type is treated like one that does not
  // decode.
  const auto png = shot->is_string() ? base64_decode(shot->get<std::string>()) : std::nullopt;
  if (!png) return fail("no screenshot: the driver answered " + shot->dump().substr(0, 200));
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Flushing here brings out write errors that would otherwise stay hidden in the buffer until the
  // stream closes.
  if (!out.flush()) return fail("screenshot not written: " + file.string());
  return {};
}

}  // namespace qv::testing
