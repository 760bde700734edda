#include "platform/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/os_error.hpp"

namespace qv {
namespace {

bool global_init_once() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

constexpr std::string_view kNoClient = "Unable to create HTTP client.";

struct BodySink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

// The system store plus the test CA: curl's CAINFO replaces the default bundle, so a test
// CA is handed through CAINFO while CAPATH keeps the system's hashed certificate folder.
CURLcode set_trust(CURL* curl, const HttpRequestOptions& options) {
  if (!options.extra_ca_file) return CURLE_OK;
  if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_CAINFO, options.extra_ca_file->c_str()); code != CURLE_OK) {
    return code;
  }
  return curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
}

// The client's trust must be readable before any request is made: a CA file that cannot be
// opened is a client that cannot be built, not a failure of the URL.
std::optional<std::string> unreadable_trust(const HttpRequestOptions& options) {
  if (!options.extra_ca_file) return std::nullopt;
  const int file = ::open(options.extra_ca_file->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return "Unable to read CA file " + options.extra_ca_file->string() + ": " + last_os_error_text();
  ::close(file);
  return std::nullopt;
}

struct DestinationCheck {
  bool active = false;
  std::string refusal;
};

std::string address_text(const curl_sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address->family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address->addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address->family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  }
  return text;
}

// Every socket curl opens passes here, after resolution and before connecting.
curl_socket_t open_checked_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* check = static_cast<DestinationCheck*>(user);
  if (check->active) {
    if (const auto kind = refused_address_kind(&address->addr, address->addrlen)) {
      check->refusal = "Refused to connect to " + address_text(address) + ": " + std::string(*kind) +
                       " addresses are not fetched for outside URLs.";
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool is_http_url(std::string_view url) {
  const auto lower_starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c = url[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  return lower_starts("http://") || lower_starts("https://");
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
  HttpResponse response;
  std::optional<std::string> location;
};

HttpFailure preparing_failure(std::string text) {
  HttpFailure failure{std::move(text), false};
  failure.while_preparing = true;
  return failure;
}

// One request on a client of its own. `trusted`: the URL is the user's gateway or one of its
// own redirects, and skips the destination check.
tl::expected<Hop, HttpFailure> fetch_one(const std::string& url, const HttpRequestOptions& options,
                                         std::chrono::milliseconds remaining, bool trusted) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return tl::unexpected(preparing_failure(std::string(kNoClient)));
  CURL* curl = handle.get();

  Hop hop;
  BodySink sink{&hop.response.body, options.max_body_bytes};
  DestinationCheck check;
  check.active = options.refuse_local_destinations && !trusted;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  // The client's own settings: one that does not take is a client that cannot be built.
  CURLcode set = CURLE_OK;
  const auto option = [&](CURLoption name, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(curl, name, value);
  };
  option(CURLOPT_HTTPGET, 1L);
  option(CURLOPT_NOSIGNAL, 1L);
  option(CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  option(CURLOPT_SSL_VERIFYPEER, 1L);
  option(CURLOPT_SSL_VERIFYHOST, 2L);
  option(CURLOPT_PROTOCOLS_STR, "http,https");
  option(CURLOPT_FOLLOWLOCATION, 0L);
  // Never through a proxy: curl would take one from http_proxy, https_proxy or all_proxy, and
  // the destination check would then judge the proxy's address instead of the server's.
  option(CURLOPT_PROXY, "");
  option(CURLOPT_WRITEFUNCTION, &write_body);
  option(CURLOPT_WRITEDATA, &sink);
  option(CURLOPT_ERRORBUFFER, error_buffer);
  option(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  option(CURLOPT_OPENSOCKETFUNCTION, &open_checked_socket);
  option(CURLOPT_OPENSOCKETDATA, &check);
  if (set == CURLE_OK) set = set_trust(curl, options);
  if (set != CURLE_OK) {
    return tl::unexpected(preparing_failure(std::string("Unable to create HTTP client: ") + curl_easy_strerror(set)));
  }
  // A URL the client cannot take fails like any other request.
  if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()); code != CURLE_OK) {
    return tl::unexpected(HttpFailure{curl_easy_strerror(code), false});
  }

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.response.status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
    hop.response.content_type = content_type;
  }
  const bool head_arrived = hop.response.status != 0;
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    if (options.report_oversized_body && head_arrived && !is_redirect(hop.response.status)) {
      hop.response.body.clear();
      hop.response.body_exceeded = true;
      return hop;
    }
    return tl::unexpected(
        HttpFailure{"Response body exceeds " + std::to_string(options.max_body_bytes) + " bytes.", head_arrived});
  }
  if (code != CURLE_OK) {
    std::string text = !check.refusal.empty()       ? check.refusal
                       : error_buffer[0] != '\0' ? std::string(error_buffer)
                                                 : std::string(curl_easy_strerror(code));
    return tl::unexpected(HttpFailure{std::move(text), head_arrived});
  }
  if (is_redirect(hop.response.status)) {
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      hop.location = location;
    }
  }
  return hop;
}

// The URL's host as curl reads it (user info and port apart), small letters; absent for a
// URL without one.
std::optional<std::string> url_host(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string text(host);
  curl_free(host);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.empty()) return std::nullopt;
  return text;
}

bool is_address_literal(const std::string& host) {
  in_addr v4{};
  return host.starts_with('[') || ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// `host` is `gateway` or, for a gateway named by a host name, a name below it.
bool host_within(const std::optional<std::string>& host, const std::string& gateway) {
  if (!host) return false;
  if (*host == gateway) return true;
  return !is_address_literal(gateway) && host->size() > gateway.size() + 1 && host->ends_with(gateway) &&
         (*host)[host->size() - gateway.size() - 1] == '.';
}

}  // namespace

std::optional<std::string_view> refused_address_kind(const void* address, std::size_t length) {
  const auto* family = static_cast<const sockaddr*>(address);
  std::uint32_t v4 = 0;
  bool is_v4 = false;
  if (family->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    v4 = ntohl(static_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    is_v4 = true;
  } else if (family->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const in6_addr& v6 = static_cast<const sockaddr_in6*>(address)->sin6_addr;
    const std::uint8_t* b = v6.s6_addr;
    static constexpr std::uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped_prefix, 12) == 0) {
      v4 = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15];
      is_v4 = true;
    } else {
      if (IN6_IS_ADDR_UNSPECIFIED(&v6)) return "unspecified";
      if (IN6_IS_ADDR_LOOPBACK(&v6)) return "loopback";
      if (IN6_IS_ADDR_LINKLOCAL(&v6)) return "link-local";
      if (IN6_IS_ADDR_MULTICAST(&v6)) return "multicast";
      if ((b[0] & 0xFE) == 0xFC) return "private";  // fc00::/7, unique local
      return std::nullopt;
    }
  } else {
    return "unspecified";  // no address family the client should ever connect with
  }
  if (!is_v4) return std::nullopt;
  if ((v4 >> 24) == 0) return "unspecified";       // 0.0.0.0/8
  if ((v4 >> 24) == 127) return "loopback";        // 127.0.0.0/8
  if ((v4 >> 16) == 0xA9FE) return "link-local";   // 169.254.0.0/16
  if ((v4 >> 28) == 0xE) return "multicast";       // 224.0.0.0/4
  if ((v4 >> 24) == 10) return "private";          // 10.0.0.0/8
  if ((v4 >> 20) == 0xAC1) return "private";       // 172.16.0.0/12
  if ((v4 >> 16) == 0xC0A8) return "private";      // 192.168.0.0/16
  if ((v4 >> 22) == (100u << 2 | 1u)) return "shared";  // 100.64.0.0/10
  return std::nullopt;
}

tl::expected<HttpResponse, HttpFailure> http_fetch(const std::string& url, const HttpRequestOptions& options) {
  if (!global_init_once()) return tl::unexpected(preparing_failure(std::string(kNoClient)));
  if (auto unreadable = unreadable_trust(options)) return tl::unexpected(preparing_failure(std::move(*unreadable)));
  const std::optional<std::string> gateway_host =
      options.trusted_url_prefix ? url_host(*options.trusted_url_prefix) : std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  std::string current = url;
  bool trusted = false;
  for (long redirects = 0;; ++redirects) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return tl::unexpected(HttpFailure{"Timeout was reached", false});
    // The gateway's trust passes to its own redirects within its host and the names below it
    // (a gateway that answers by subdomain); any other hop is an outside URL.
    const bool under_prefix = options.trusted_url_prefix && current.starts_with(*options.trusted_url_prefix);
    trusted = under_prefix || (trusted && gateway_host && host_within(url_host(current), *gateway_host));
    auto hop = fetch_one(current, options, remaining, trusted);
    if (!hop) {
      // Once a request has been made, a client that fails for a redirect fails the fetch.
      if (redirects > 0) hop.error().while_preparing = false;
      return tl::unexpected(std::move(hop.error()));
    }
    if (!hop->location) return std::move(hop->response);
    if (redirects >= options.max_redirects) {
      return tl::unexpected(HttpFailure{"Maximum (" + std::to_string(options.max_redirects) + ") redirects followed",
                                        false});
    }
    if (!is_http_url(*hop->location)) {
      return tl::unexpected(HttpFailure{"Refused a redirect to a URL that is not http or https.", false});
    }
    current = std::move(*hop->location);
  }
}

Result<HttpResponse> http_get(const std::string& url, const HttpRequestOptions& options) {
  auto response = http_fetch(url, options);
  if (!response) return fail(std::move(response.error().text));
  return std::move(*response);
}

}  // namespace qv
