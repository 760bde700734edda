// IPFS paths, gateway URLs and the NFT cache's entry names and records.
#include <gtest/gtest.h>

#include <vector>

#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/ipfs_path.hpp"

namespace qv {
namespace {

// Checks the IPFS and NFT cache helpers with fixed inputs and exact outputs, with no node or
// wallet behind them. Paths are stripped of their prefixes and joined to a gateway, while cache
// names become keys, stored parts become a record with a data URL, and lists of keys become a set.
// The tests share no state and can run in any order.
TEST(IpfsPath, OnePrefixPerPassUntilNothingChanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"ipfs://ipfs/bafyCID", "bafyCID"},
      {" /ipfs/ipfs://bafyCID ", "bafyCID"},
      {"ipfs:", ""},
      {"ipfs", "ipfs"},
      {"IPFS://bafyCID", "IPFS://bafyCID"},
      {"bafyCID/picture 1.png?x=1", "bafyCID/picture 1.png?x=1"},
      {"ipfs:// ipfs://bafy", " ipfs://bafy"},  // white space is trimmed once, before the passes
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(normalize_ipfs_path(text), path) << text;
}

TEST(GatewayUrl, JoinsGatewayAndPath) {
  struct Case {
    std::string gateway, path, expected;  // expected: URL, or "!" and the error
  };
  const std::string default_gateway = kDefaultIpfsGateway;
  // A path that is already a full URL replaces the gateway, yet the gateway is still checked, as
  // the ftp row shows.
  const Case cases[] = {
      {"https://gw.example/ipfs///", "ipfs://bafyCID", "https://gw.example/ipfs/bafyCID"},
      {"  http://127.0.0.1:8080 ", "/ipfs/bafyCID/1.json", "http://127.0.0.1:8080/bafyCID/1.json"},
      {"", "bafyCID", default_gateway + "bafyCID"},
      {"https://gw.example/ipfs/", " https://other.example/m.json ", "https://other.example/m.json"},
      {"ftp://gw.example/", "https://other.example/m.json", "!IPFS gateway must start with http:// or https://."},
      {"HTTPS://gw.example/", "bafy", "!IPFS gateway must start with http:// or https://."},
      {"javascript:alert(1)//", "bafy", "!IPFS gateway must start with http:// or https://."},
      {"https://gw.example/", "ipfs://", "!IPFS metadata path cannot be empty."},
      {"https://gw.example/", "   ", "!IPFS metadata path cannot be empty."},
  };
  for (const Case& c : cases) {
    auto url = gateway_url_for_ipfs_path(c.gateway, c.path);
    EXPECT_EQ(url ? *url : "!" + url.error(), c.expected) << c.gateway << " " << c.path;
  }
}

TEST(NftCacheKey, OnlySafeNameCharacters) {
  EXPECT_EQ(validate_nft_cache_key("  Space-Cats_2 ", 7).value(), "space-cats_2_7");
  EXPECT_EQ(validate_nft_cache_key("a", 4294967295u).value(), "a_4294967295");
  EXPECT_EQ(validate_nft_cache_key(" \t", 1).error(), "NFT cache name cannot be empty.");
  for (const char* bad : {"space cats", "cat.png", "..", "../x", "a/b", "caf\xC3\xA9", "a\\b"}) {
    EXPECT_EQ(validate_nft_cache_key(bad, 1).error(), "NFT cache name contains unsupported characters.") << bad;
  }
  // The explicit length keeps the zero byte, where a plain literal would end after the a.
  EXPECT_EQ(validate_nft_cache_key(std::string("a\0b", 3), 1).error(), "NFT cache name contains unsupported characters.");
}

TEST(NftCacheRecord, PictureAsADataUrl) {
  // The first three bytes encode to aGkh and the lone 0xFF to /w==, which covers both the slash of
  // the standard alphabet and the padding.
  const std::vector<std::uint8_t> picture = {'h', 'i', '!', 0xFF};
  const std::span<const std::uint8_t> bytes(picture);
  const Json detail = {{"nft_name", "cat"}};
  const Json metadata = Json::parse(R"({"image":"ipfs://x","z":[1,2]})");

  // A type that is not an image falls back to image/png; so does a missing one further down.
  NftCacheRecordView record = nft_cache_record_from_parts(detail, metadata, bytes, "text/html");
  EXPECT_EQ(record.image_data_url, "data:image/png;base64,aGkh/w==");
  EXPECT_EQ(record.detail, detail);
  EXPECT_EQ(record.metadata, metadata);
  EXPECT_EQ(nft_cache_record_from_parts(detail, metadata, bytes, "image/webp").image_data_url,
            "data:image/webp;base64,aGkh/w==");
  EXPECT_EQ(nft_cache_record_from_parts(detail, metadata, bytes, std::nullopt).image_data_url,
            "data:image/png;base64,aGkh/w==");
  // An empty span is a picture of zero bytes and still gets its prefix, whereas std::nullopt gives
  // no URL.
  EXPECT_EQ(nft_cache_record_from_parts(detail, metadata, std::span<const std::uint8_t>(), "image/gif").image_data_url,
            "data:image/gif;base64,");
  EXPECT_FALSE(nft_cache_record_from_parts(detail, Json(), std::nullopt, "image/gif").image_data_url.has_value());
}

TEST(NftKeepKeys, TrimmedLoweredAndDeduplicated) {
  const std::vector<std::string> keys = {" Cat_1 ", "cat_1", "", "  ", "DOG_2"};
  EXPECT_EQ(collect_nft_keep_keys(keys), (std::unordered_set<std::string>{"cat_1", "dog_2"}));
  const std::vector<std::string> blanks = {"", " \n"};
  EXPECT_TRUE(collect_nft_keep_keys(blanks).empty());
}

}  // namespace
}  // namespace qv
