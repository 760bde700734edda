/*
 * Runs the metadata fetch against a small web server inside the test process and compares the JSON
 * value or the exact error text that comes back. A test first registers answers by path, then
 * adjusts the gateway or the fetch options held by the fixture if it needs to, and then fetches.
 * The server's record of requested paths shows which requests really went out, so a refusal before
 * connecting can be told from a failed reply. The later tests cover redirects, certificate checks
 * and time limits.
 */
#include "wallet_app/commands_network_cache/ipfs_metadata.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/https_server.hpp"

namespace qv {
namespace {

using testing::HttpsServer;

class IpfsMetadataTest : public ::testing::Test {
 protected:
  IpfsMetadataTest() {
    // Long enough that a slow machine does not fail the ordinary tests; the timing test lowers it
    // to 1000 ms.
    fetch_.timeout = std::chrono::milliseconds(15000);
    // The client has to know the test server's certificate authority, or the https fetches fail as
    // the last test shows.
    fetch_.extra_ca_file = HttpsServer::ca_file();
  }
  Result<Json> fetch(const std::string& path) { return fetch_ipfs_metadata_with(path, gateway_, fetch_); }

  // Declared before gateway_, whose initializer asks it for a URL.
  HttpsServer server_{HttpsServer::Scheme::http};
  // The doubled slash at the end is deliberate: it must collapse when the path is joined, so that
  // the first request is for /ipfs/bafy.
  std::string gateway_ = server_.url("/ipfs//");
  MetadataFetch fetch_;
};

// A JSON string document of exactly `size` bytes.
std::string json_string_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'm') + "\""; }

TEST_F(IpfsMetadataTest, DocumentsComeThroughTheGatewayAsJsonValues) {
  server_.answer("/ipfs/bafy", {200, R"({"name":"Dragon","image":"ipfs://pic","a":1})", "application/json"});
  // White space around the value and a media type that is not JSON must not matter; the body alone
  // decides whether it parses.
  server_.answer("/ipfs/bafy/text", {200, " \"just text\" ", "text/html"});
  server_.answer("/ipfs/bafy/number", {200, "42"});
  const auto document = fetch("ipfs://bafy");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->dump(), R"({"name":"Dragon","image":"ipfs://pic","a":1})");
  // The leading space and the /ipfs/ prefix both go before the path is joined to the gateway.
  EXPECT_EQ(fetch(" /ipfs/bafy/text").value(), Json("just text"));
  EXPECT_EQ(fetch("bafy/number").value(), Json(42));
  EXPECT_EQ(server_.requested_paths().front(), "/ipfs/bafy");

  EXPECT_EQ(fetch("ipfs://").error(), "IPFS metadata path cannot be empty.");
  // A full URL does not need the gateway, yet a bad gateway text is still refused.
  EXPECT_EQ(fetch_ipfs_metadata_with(server_.url("/ipfs/bafy"), "ftp://gw", fetch_).error(),
            "IPFS gateway must start with http:// or https://.");
}

// A byte order mark outranks the charset: read as Latin-1, the UTF-8 mark would become three
// characters before the bracket and the parse would fail. The UTF-16 bodies contain zero bytes, so
// they are built with their length of 8: two for the mark and two for each of three characters.
// Some literals are split so that a hex or octal escape does not swallow the character after it.
TEST_F(IpfsMetadataTest, TheTextIsDecodedByItsCharsetBeforeItIsParsed) {
  const struct {
    const char* name;
    std::string body;
    std::string content_type;
    Json expected;
  } cases[] = {
      {"invalid UTF-8 is replaced", "\"a\xFF" "b\"", "application/json", "a\xEF\xBF\xBD" "b"},
      {"latin-1 charset", "\"caf\xE9\"", "application/json; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"quoted charset", "\"caf\xE9\"", "text/plain;Charset=\"latin1\"", "caf\xC3\xA9"},
      {"unknown charset is UTF-8", "\"caf\xC3\xA9\"", "application/json; charset=no-such-set", "caf\xC3\xA9"},
      {"UTF-8 mark", "\xEF\xBB\xBF[1]", "application/json; charset=ISO-8859-1", Json::array({1})},
      {"UTF-16LE mark", std::string("\xFF\xFE[\0" "2\0]\0", 8), "text/plain", Json::array({2})},
      {"UTF-16BE mark", std::string("\xFE\xFF\0[\0" "3\0]", 8), "text/plain", Json::array({3})},
  };
  for (const auto& c : cases) {
    // The same path is answered anew on each turn, so the cases rely on the latest answer
    // replacing the one before it.
    server_.answer("/ipfs/doc", {200, c.body, c.content_type});
    const auto document = fetch("doc");
    ASSERT_TRUE(document) << c.name << ": " << document.error();
    EXPECT_EQ(*document, c.expected) << c.name;
  }
}

TEST_F(IpfsMetadataTest, SizesStatusesAndFaultsGiveTheirTexts) {
  server_.answer("/ipfs/exact", {200, json_string_of_size(kMetadataTextLimit)});
  server_.answer("/ipfs/over", {200, json_string_of_size(kMetadataTextLimit + 1)});
  // Latin-1 doubles in UTF-8: under the raw cap, over the text limit once decoded.
  server_.answer("/ipfs/grows", {200, "\"" + std::string(600000, '\xE9') + "\"", "text/plain; charset=latin1"});
  // Blank text would be a parse error if it were read to its end, so the size message shows that
  // the size is judged first.
  server_.answer("/ipfs/huge", {200, std::string(20'000'000, ' ')});
  server_.answer("/ipfs/missing", {404, "not here"});
  server_.answer("/ipfs/broken", {200, "{\"a\":"});
  // Nesting this deep has to end as a parse error and not exhaust the stack.
  server_.answer("/ipfs/deep", {200, std::string(100000, '[') + std::string(100000, ']')});

  // The body is exactly at the limit and is accepted; its two quotes are not part of the string,
  // hence the 2 less.
  EXPECT_EQ(fetch("exact").value().get<std::string>().size(), kMetadataTextLimit - 2);
  EXPECT_EQ(fetch("over").error(), "NFT metadata response is too large.");
  EXPECT_EQ(fetch("grows").error(), "NFT metadata response is too large.");
  EXPECT_EQ(fetch("huge").error(), "NFT metadata response is too large.");
  EXPECT_EQ(fetch("missing").error(),
            "NFT metadata gateway returned an error: HTTP status 404 for url (" + server_.url("/ipfs/missing") + ")");
  // The broken body has five characters, so its unexpected end is reported at column 6.
  EXPECT_EQ(fetch("broken").error(),
            "NFT metadata was not valid JSON: parse error at line 1, column 6: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal");
  EXPECT_TRUE(fetch("deep").error().starts_with("NFT metadata was not valid JSON: ")) << fetch("deep").error();
}

TEST_F(IpfsMetadataTest, UrlsFromTheChainMayNotReachLocalAddresses) {
  // Answered with a good document, so that a fetch that did get through would succeed and be
  // noticed.
  server_.answer("/meta.json", {200, "{}"});
  // Another host than the gateway's (127.0.0.1) is an outside URL, though it is loopback too.
  server_.answer("/ipfs/away", HttpsServer::Reply(302, "", "")
                                   .with_header("Location", "http://127.0.0.2:" + server_.port() + "/meta.json"));
  // Redirects to itself without end, so only the limit on redirects can stop it.
  server_.answer("/ipfs/loop", HttpsServer::Reply(307, "", "").with_header("Location", "/ipfs/loop"));
  const std::string refused =
      "Failed to fetch NFT metadata: Refused to connect to 127.0.0.1: loopback addresses are not fetched for outside "
      "URLs.";
  // The URL has the gateway's own host, but it was given in full and not as a path under the
  // gateway, so it gets no trust from that.
  EXPECT_EQ(fetch(server_.url("/meta.json")).error(), refused);
  EXPECT_EQ(fetch("away").error(),
            "Failed to fetch NFT metadata: Refused to connect to 127.0.0.2: loopback addresses are not fetched for "
            "outside URLs.");
  EXPECT_EQ(fetch("loop").error(), "Failed to fetch NFT metadata: Maximum (5) redirects followed");
  // One request for the first step of "away", and six for "loop": the original and five followed
  // redirects.
  EXPECT_EQ(server_.requested_paths().size(), 1u + 6u);  // the refused URLs never reached the server
}

// A local gateway that answers each document from a subdomain of its own name (as local IPFS
// daemons do) is followed there; its trust covers its own host and the names below it only.
TEST_F(IpfsMetadataTest, TheGatewaysOwnRedirectsWithinItsHostAreTrusted) {
  const std::string port = server_.port();
  const std::string cid = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";
  // Named by host name and not by number, because the redirect below leads to a subdomain of
  // localhost.
  gateway_ = "http://localhost:" + port + "/ipfs/";
  server_.answer("/ipfs/" + cid,
                 HttpsServer::Reply(301, "", "").with_header("Location", "http://" + cid + ".ipfs.localhost:" + port + "/"));
  // The subdomain leads to the same server, which picks its answer by path, so the document is
  // registered at the root.
  server_.answer("/", {200, R"({"name":"Dragon"})", "application/json"});
  // The target lies outside /ipfs/ but on the same host: trust goes by host, not by folder.
  server_.answer("/ipfs/same", HttpsServer::Reply(302, "", "").with_header("Location", "/elsewhere/doc"));
  server_.answer("/elsewhere/doc", {200, "[1]"});
  // The root has a good answer, so a failure here can only come from the host being refused.
  server_.answer("/ipfs/other", HttpsServer::Reply(302, "", "").with_header("Location", server_.url("/")));

  const auto document = fetch("ipfs://" + cid);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->dump(), R"({"name":"Dragon"})");
  EXPECT_EQ(fetch("same").value(), Json::array({1}));
  // 127.0.0.1 is where localhost leads, but not the gateway's name.
  const auto other = fetch("other");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(),
            "Failed to fetch NFT metadata: Refused to connect to 127.0.0.1: loopback addresses are not fetched for "
            "outside URLs.");
}

TEST_F(IpfsMetadataTest, AClientThatCannotBeBuiltFailsBeforeAnyRequest) {
  server_.answer("/ipfs/doc", {200, "[]"});
  // The file is read while the client is being built, so the failure belongs to the preparation
  // and not to the fetch.
  fetch_.extra_ca_file = "/nonexistent/ca.pem";
  const auto unprepared = fetch("doc");
  ASSERT_FALSE(unprepared);
  EXPECT_EQ(unprepared.error(),
            "Failed to prepare metadata request: Unable to read CA file /nonexistent/ca.pem: No such file or directory "
            "(os error 2)");
  // The document was ready to be served, so an empty list proves that the fetch stopped before
  // connecting.
  EXPECT_TRUE(server_.requested_paths().empty());
  // The gateway text is checked first.
  EXPECT_EQ(fetch_ipfs_metadata_with("doc", "ftp://gw", fetch_).error(),
            "IPFS gateway must start with http:// or https://.");
}

TEST_F(IpfsMetadataTest, HttpsGatewaysAreVerifiedAndSlowOnesEndInTime) {
  HttpsServer secure;
  secure.answer("/ipfs/doc", {200, "[true]"});
  // The stall of 5 s outlasts the 1 s timeout set below, so this fetch fails while it still waits
  // for the reply.
  secure.answer("/ipfs/stall",
                HttpsServer::Reply(200, "[]", "application/json").stalling(std::chrono::milliseconds(5000)));
  // 4002 bytes at 10 bytes per 50 ms take about 20 s. Each piece comes well within the timeout, so
  // only a limit on the whole exchange can end this one, and it does so while the body is being
  // read.
  secure.answer("/ipfs/trickle", HttpsServer::Reply(200, std::string(4000, ' ') + "[]", "")
                                     .trickling(10, std::chrono::milliseconds(50)));
  gateway_ = secure.url("/ipfs/");
  fetch_.timeout = std::chrono::milliseconds(1000);
  EXPECT_EQ(fetch("doc").value(), Json::array({true}));
  const auto started = std::chrono::steady_clock::now();
  // The second fetch, in the message, runs only if the check fails, so the passing test waits
  // once.
  EXPECT_TRUE(fetch("stall").error().starts_with("Failed to fetch NFT metadata: ")) << fetch("stall").error();
  const auto trickled = fetch("trickle");
  EXPECT_TRUE(trickled.error().starts_with("Failed to read NFT metadata response: ")) << trickled.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // not the 25 s of the replies
  // The same document was fetched above; without the extra authority the server's certificate is
  // no longer accepted.
  fetch_.extra_ca_file.reset();
  EXPECT_TRUE(fetch("doc").error().starts_with("Failed to fetch NFT metadata: ")) << fetch("doc").error();
}

}  // namespace
}  // namespace qv
