/*
 * Checks the pure text helpers behind the metadata and picture cache, with no server or files
 * involved. They strip IPFS prefixes, join a path to a gateway, turn a name and number into a
 * folder name, build the record handed to the page, and gather the keys to keep. Results and error
 * texts are compared exactly.
 */
#include "wallet_app/ipfs_path.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(IpfsPathTest, PrefixesGoOnePerPassUntilNothingChanges) {
  const struct {
    const char* text;
    const char* bare;
  } cases[] = {
      {"ipfs://ipfs/bafy", "bafy"},     {"/ipfs/ipfs://bafy", "bafy"},          {"ipfs:", ""},
      {"ipfs", "ipfs"},
      {"IPFS://bafy", "IPFS://bafy"},
      {" bafy/dir/a.json ", "bafy/dir/a.json"},
      {"ipfs:///bafy?x=1", "bafy?x=1"}, {" ipfs:/ipfs/ ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_ipfs_path(c.text), c.bare) << c.text;
}

TEST(IpfsPathTest, GatewayUrls) {
  EXPECT_EQ(gateway_url_for_ipfs_path(" https://gw.example/ipfs/// ", "ipfs://bafy").value(),
            "https://gw.example/ipfs/bafy");
  // An empty gateway text means the public default, not an error.
  EXPECT_EQ(gateway_url_for_ipfs_path("", "ipfs://bafy").value(), "https://ipfs.io/ipfs/bafy");
  // No /ipfs/ folder is added to a gateway that lacks one.
  EXPECT_EQ(gateway_url_for_ipfs_path("http://127.0.0.1:8080", "/ipfs/bafy/meta.json").value(),
            "http://127.0.0.1:8080/bafy/meta.json");
  // A full URL is used as it stands, but only after the gateway has been checked.
  EXPECT_EQ(gateway_url_for_ipfs_path("https://gw.example/ipfs/", " https://host/meta.json ").value(),
            "https://host/meta.json");
  EXPECT_EQ(gateway_url_for_ipfs_path("ftp://gw.example/", "https://host/meta.json").error(),
            "IPFS gateway must start with http:// or https://.");
  // The scheme is compared with its case, so capitals are refused.
  EXPECT_EQ(gateway_url_for_ipfs_path("HTTPS://gw.example/", "bafy").error(),
            "IPFS gateway must start with http:// or https://.");
  EXPECT_EQ(gateway_url_for_ipfs_path("https://gw.example/ipfs/", "ipfs://").error(),
            "IPFS metadata path cannot be empty.");
}

TEST(IpfsPathTest, CacheKeysAreOnePlainFolderName) {
  // The name is trimmed and lowercased, then joined to the number by an underscore.
  EXPECT_EQ(validate_nft_cache_key("  Dragon\t", 7).value(), "dragon_7");
  EXPECT_EQ(validate_nft_cache_key("a-b_C9", 4294967295u).value(), "a-b_c9_4294967295");
  // The second name holds a no-break space, so trimming has to know more than ASCII white space.
  for (const std::string& name : std::vector<std::string>{"", " \xC2\xA0 "}) {
    EXPECT_EQ(validate_nft_cache_key(name, 1).error(), "NFT cache name cannot be empty.");
  }
  // Dots and slashes could lead out of the cache folder. The last name needs its length given, or
  // it would end at the zero byte.
  const std::vector<std::string> unsupported = {"two words", "a.b", "..", "a/b", "caf\xC3\xA9", std::string("a\0b", 3)};
  for (const std::string& name : unsupported) {
    EXPECT_EQ(validate_nft_cache_key(name, 1).error(), "NFT cache name contains unsupported characters.") << name;
  }
}

TEST(IpfsPathTest, RecordViewsLabelOnlyRasterPicturesWithTheirOwnType) {
  // Four bytes encode to eight base64 characters, the last two of them padding.
  const std::vector<std::uint8_t> picture = {0x89, 'P', 'N', 'G'};
  const auto url_for = [&](std::optional<std::string> type) {
    return nft_cache_record_from_parts(Json::object(), Json::array(), picture, type).image_data_url.value();
  };
  EXPECT_EQ(url_for("image/webp"), "data:image/webp;base64,iVBORw==");
  EXPECT_EQ(url_for("image/jpeg"), "data:image/jpeg;base64,iVBORw==");
  // Types must match exactly: a parameter, capitals or an empty text all fall back to the PNG
  // label, while the bytes stay the same.
  for (const char* type : {"image/svg+xml", "text/html", "image/png; x", "IMAGE/GIF", ""}) {
    EXPECT_EQ(url_for(type), "data:image/png;base64,iVBORw==") << type;
  }
  EXPECT_EQ(url_for(std::nullopt), "data:image/png;base64,iVBORw==");

  // Without a picture the type is ignored and no data URL is made.
  const auto without = nft_cache_record_from_parts(Json("d"), Json(3), std::nullopt, "image/webp");
  EXPECT_FALSE(without.image_data_url);
  EXPECT_EQ(without.detail, Json("d"));
  EXPECT_EQ(without.metadata, Json(3));
}

TEST(IpfsPathTest, KeepKeysAreTrimmedLowercasedAndBlanksDropped) {
  // The first two entries become the same key, so five inputs leave two keys.
  const auto keys = collect_nft_keep_keys({" Dragon_7", "dragon_7", "  ", "", "X_1"});
  EXPECT_EQ(keys, (std::unordered_set<std::string>{"dragon_7", "x_1"}));
  EXPECT_TRUE(collect_nft_keep_keys({" ", "\t"}).empty());
}

}  // namespace
}  // namespace qv
