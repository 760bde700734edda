#include "platform/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/https_server.hpp"
#include "support/stub_programs.hpp"

namespace qv {
namespace {

// The kind `refused_address_kind` gives the numeric address `text` (IPv4 or IPv6).
std::optional<std::string> kind_of(const std::string& text) {
  sockaddr_in v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    const auto kind = refused_address_kind(&v4, sizeof v4);
    return kind ? std::optional<std::string>(*kind) : std::nullopt;
  }
  sockaddr_in6 v6{};
  EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
  v6.sin6_family = AF_INET6;
  const auto kind = refused_address_kind(&v6, sizeof v6);
  return kind ? std::optional<std::string>(*kind) : std::nullopt;
}

TEST(OutsideDestinations, LocalPrivateAndSharedRangesAreRefusedToTheirEdges) {
  const struct {
    const char* address;
    std::optional<std::string> kind;
  } cases[] = {
      {"8.8.8.8", std::nullopt},
      {"0.1.2.3", "unspecified"},
      {"127.255.0.1", "loopback"},
      {"169.254.169.254", "link-local"},
      {"239.1.1.1", "multicast"},
      {"9.255.255.255", std::nullopt},
      {"10.0.0.0", "private"},
      {"10.255.255.255", "private"},
      {"11.0.0.0", std::nullopt},
      {"172.15.255.255", std::nullopt},
      {"172.16.0.0", "private"},
      {"172.31.255.255", "private"},
      {"172.32.0.0", std::nullopt},
      {"192.167.255.255", std::nullopt},
      {"192.168.0.1", "private"},
      {"192.168.255.255", "private"},
      {"192.169.0.0", std::nullopt},
      {"100.63.255.255", std::nullopt},
      {"100.64.0.0", "shared"},
      {"100.127.255.255", "shared"},
      {"100.128.0.0", std::nullopt},
      {"2001:db8::1", std::nullopt},
      {"::", "unspecified"},
      {"::1", "loopback"},
      {"fe80::1", "link-local"},
      {"ff02::1", "multicast"},
      {"fbff:ffff::1", std::nullopt},
      {"fc00::", "private"},
      {"fd12:3456:789a::1", "private"},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "private"},
      {"fe00::1", std::nullopt},
      // IPv4-mapped addresses count as the IPv4 address they carry.
      {"::ffff:8.8.8.8", std::nullopt},
      {"::ffff:127.0.0.1", "loopback"},
      {"::ffff:169.254.1.1", "link-local"},
      {"::ffff:0.0.0.0", "unspecified"},
      {"::ffff:224.0.0.1", "multicast"},
      {"::ffff:10.1.2.3", "private"},
      {"::ffff:172.20.0.1", "private"},
      {"::ffff:192.168.1.1", "private"},
      {"::ffff:100.100.100.100", "shared"},
      {"::ffff:172.32.0.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_of(c.address), c.kind) << c.address;
}

// The check sits where the socket is opened, so nothing is sent to such an address, and a
// URL under the trusted prefix skips it.
TEST(OutsideDestinations, AnOutsideUrlToThePrivateNetworkIsRefusedBeforeItConnects) {
  HttpRequestOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  options.refuse_local_destinations = true;
  const struct {
    const char* url;
    const char* refusal;
  } cases[] = {
      {"http://192.168.1.1/admin", "Refused to connect to 192.168.1.1: private addresses are not fetched for outside URLs."},
      {"https://10.0.0.138:8443/", "Refused to connect to 10.0.0.138: private addresses are not fetched for outside URLs."},
      {"http://100.64.0.1/", "Refused to connect to 100.64.0.1: shared addresses are not fetched for outside URLs."},
      {"http://[fd00::1]/", "Refused to connect to fd00::1: private addresses are not fetched for outside URLs."},
      {"http://[::ffff:172.16.0.1]/", "Refused to connect to ::ffff:172.16.0.1: private addresses are not fetched for outside URLs."},
  };
  for (const auto& c : cases) {
    const auto response = http_fetch(c.url, options);
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().text, c.refusal);
    EXPECT_FALSE(response.error().while_preparing);
  }
  // Under the prefix the address is not judged: the same URL then fails on the unreachable
  // port (or the time limit), never by refusal.
  options.trusted_url_prefix = "http://127.0.0.1:1/";
  const auto trusted = http_fetch("http://127.0.0.1:1/x", options);
  ASSERT_FALSE(trusted);
  EXPECT_EQ(trusted.error().text.find("Refused to connect to"), std::string::npos) << trusted.error().text;
}

// A proxy from the environment is never used: every request goes to its own server, and
// the destination check judges that server's address, not the proxy's. The proxy is on
// loopback, which curl would not exempt by itself.
TEST(ProxyEnvironment, RequestsGoStraightToTheirServerWhateverTheEnvironmentNames) {
  testing::HttpsServer proxy(testing::HttpsServer::Scheme::http);
  testing::HttpsServer server(testing::HttpsServer::Scheme::http);
  server.answer("/document", {200, "direct"});
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> environment;
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
    environment.emplace_back(std::make_unique<testing::ScopedEnvironment>(name, "http://127.0.0.1:" + proxy.port()));
  }
  environment.emplace_back(std::make_unique<testing::ScopedEnvironment>("no_proxy", std::nullopt));
  environment.emplace_back(std::make_unique<testing::ScopedEnvironment>("NO_PROXY", std::nullopt));

  HttpRequestOptions options;
  options.timeout = std::chrono::milliseconds(10000);
  const auto response = http_fetch(server.url("/document"), options);
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->body, "direct");

  // An outside URL to the private network is refused for its own address (through the proxy
  // the check saw only the proxy's loopback socket).
  options.refuse_local_destinations = true;
  const auto refused = http_fetch("http://10.255.255.1/router", options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Refused to connect to 10.255.255.1: private addresses are not fetched for outside URLs.");
  EXPECT_EQ(proxy.requested_paths(), std::vector<std::string>());
}

}  // namespace
}  // namespace qv
