// HTTP(S) GET with libcurl: certificate and host name always verified, one total time limit
// per request (connecting, sending and receiving the whole answer), and a cap on the body
// size so that a server cannot make the wallet buffer without bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace qv {

struct HttpRequestOptions {
  std::chrono::milliseconds timeout{15000};
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  // Extra trusted CA certificates (PEM) on top of the system store; tests hand their own CA.
  std::optional<std::filesystem::path> extra_ca_file;
  // Only http and https are followed; redirects are followed up to this count.
  long max_redirects = 5;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // as the server sent it, empty when absent
  std::string body;          // raw bytes
};

// Fails with curl's error text ("Timeout was reached", ...) or "Response body exceeds <n>
// bytes."; any HTTP status is a response, not a failure.
Result<HttpResponse> http_get(const std::string& url, const HttpRequestOptions& options);

}  // namespace qv
