// HTTP(S) GET with libcurl: certificate and host name always verified, one total time limit
// per request (connecting, sending and receiving the whole answer, over every redirect), and
// a cap on the body size, checked while the body streams in, so that a server cannot make
// the wallet buffer without bound. No request goes through a proxy, whatever the environment
// names (http_proxy, https_proxy, all_proxy): each connects to its own server.
//
// Redirects are followed one at a time, each on a fresh connection and checked again like
// the first URL: only http and https, at most `max_redirects`. With
// `refuse_local_destinations`, an outside URL may not connect to a loopback, link-local,
// unspecified, multicast, private (10/8, 172.16/12, 192.168/16, fc00::/7) or shared
// (100.64/10) address (IPv4-mapped IPv6 addresses count as their IPv4 address); the address
// is checked where the connection is opened, after name resolution, so a name that resolves
// to such an address is refused too. Not outside: a URL under `trusted_url_prefix` (the
// user's gateway), and a redirect that such a URL, or one of its own redirects, makes to the
// gateway's host or a name below it (a gateway at localhost answering from
// <cid>.ipfs.localhost).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "common/result.hpp"

namespace qv {

struct HttpRequestOptions {
  std::chrono::milliseconds timeout{15000};
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  // Extra trusted CA certificates (PEM) on top of the system store; tests hand their own CA.
  std::optional<std::filesystem::path> extra_ca_file;
  // Only http and https are followed; redirects are followed up to this count.
  long max_redirects = 5;
  // For URLs that come from outside (documents, the chain) rather than from the user.
  bool refuse_local_destinations = false;
  // URLs that begin with this text are the user's own choice and skip the address check.
  std::optional<std::string> trusted_url_prefix;
  // A body over `max_body_bytes` answers a response with `body_exceeded` set (and no body)
  // instead of failing.
  bool report_oversized_body = false;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // as the server sent it, empty when absent
  std::string body;          // raw bytes
  bool body_exceeded = false;
};

// Why a request failed, and whether the response head had already arrived (the failure
// then happened while the body was read).
struct HttpFailure {
  std::string text;
  bool while_reading_body = false;
  // No request was made: the client could not be built ("Unable to create HTTP client.", or
  // a CA file that cannot be read).
  bool while_preparing = false;
};

// Fails with curl's error text ("Timeout was reached", ...), "Response body exceeds <n>
// bytes.", the refusal of a redirect or destination, or a client that cannot be built; any
// HTTP status is a response.
tl::expected<HttpResponse, HttpFailure> http_fetch(const std::string& url, const HttpRequestOptions& options);

// The same with the failure as its text.
Result<HttpResponse> http_get(const std::string& url, const HttpRequestOptions& options);

// Whether a connection to this address is refused for outside URLs: the name of its kind
// ("loopback", "link-local", "unspecified", "multicast", "private", "shared"), or absent for
// an address that may be used. `address` is a sockaddr_in or sockaddr_in6.
std::optional<std::string_view> refused_address_kind(const void* address, std::size_t length);

}  // namespace qv
