// A loopback HTTP(S) server for tests: 127.0.0.1 on a free port, for HTTPS with the test
// certificate (CN localhost, SAN localhost and 127.0.0.1) issued by tests/data/tls/test_ca.pem.
// Each path answers a scripted reply (status, headers, body, and how slowly it is sent);
// every request is recorded. Each connection is served on its own thread, so a reply that
// stalls holds up no other request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::testing {

class HttpsServer {
 public:
  enum class Scheme { http, https };

  struct Reply {
    Reply() = default;
    Reply(int reply_status, std::string reply_body, std::string reply_content_type = "text/plain")
        : status(reply_status), body(std::move(reply_body)), content_type(std::move(reply_content_type)) {}
    // A further header line, such as ("Location", "/next").
    Reply& with_header(std::string name, std::string value) {
      headers.emplace_back(std::move(name), std::move(value));
      return *this;
    }
    // Waits this long before anything is sent (a server that stalls).
    Reply& stalling(std::chrono::milliseconds delay) {
      head_delay = delay;
      return *this;
    }
    // Sends nothing until `opened` is ready (a server the test releases when it chooses).
    Reply& held_until(std::shared_future<void> opened) {
      gate = std::move(opened);
      return *this;
    }
    // Sends the body in pieces of `bytes` with `pause` after each (a trickle).
    Reply& trickling(std::size_t bytes, std::chrono::milliseconds pause) {
      piece_bytes = bytes;
      piece_pause = pause;
      return *this;
    }

    int status = 200;
    std::string body;
    // Sent as the Content-Type header; none when empty.
    std::string content_type = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds head_delay{0};
    std::size_t piece_bytes = 0;  // 0 sends the body at once
    std::chrono::milliseconds piece_pause{0};
    std::shared_future<void> gate;  // none when not valid
  };

  HttpsServer() : HttpsServer(Scheme::https) {}
  explicit HttpsServer(Scheme scheme);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void answer(const std::string& path, Reply reply);
  // "https://127.0.0.1:<port><path>" (or "http://...").
  std::string url(const std::string& path) const;
  // The path of every request received, in order; a connection that sent no whole request
  // head (a browser's speculative connection) is none.
  std::vector<std::string> requested_paths() const;
  // The port it listens on, for URLs that name the server by another host name.
  std::string port() const { return std::to_string(port_); }

  static std::filesystem::path ca_file();

 private:
  void serve();
  void serve_connection(int client);

  Scheme scheme_;
  int listener_ = -1;
  int port_ = 0;
  void* context_ = nullptr;  // SSL_CTX
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requested_;
  std::vector<std::thread> connections_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace qv::testing
