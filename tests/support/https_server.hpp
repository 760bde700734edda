// A loopback HTTPS server for tests: 127.0.0.1 on a free port, with the test certificate
// (CN localhost, SAN localhost and 127.0.0.1) issued by tests/data/tls/test_ca.pem. Each
// path answers a scripted status and body; every request is recorded.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

class HttpsServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };

  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void answer(const std::string& path, Reply reply);
  // "https://127.0.0.1:<port><path>".
  std::string url(const std::string& path) const;
  std::vector<std::string> requested_paths() const;

  static std::filesystem::path ca_file();

 private:
  void serve();

  int listener_ = -1;
  int port_ = 0;
  void* context_ = nullptr;  // SSL_CTX
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace qv::testing
