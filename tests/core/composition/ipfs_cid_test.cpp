/*
 * Checks which texts count as an IPFS content identifier. The accepted list writes one digest in
 * several bases and adds a digest of the largest size, the middle test puts paths and a scheme in
 * front, and the refused list changes the length, alphabet, version or base.
 */
#include "composition/ipfs_cid.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// One content identifier (SHA2-256 of "hello", codec dag-pb) in several text forms.
constexpr const char* kVersion0 = "QmRN6wdp1S2A5EtjW9A3M1vKSBuQQGcgvuhoMUoEz4iiT5";
// In version 1 the first character names the base, here b for lowercase base32; version 0 has no
// such prefix and is bare base58.
constexpr const char* kBase32 = "bafybeibm6jg3ux5qumhcn2b3flc3tyu6dmlb4xa7u5bf44yegnrjhc4yeq";

TEST(IpfsContentIdentifier, AcceptsVersion0AndVersion1InTheCommonBases) {
  // The leading character selects the base: b and B are base32, z is base58, f hexadecimal, m and
  // u base64, k base36.
  const char* accepted[] = {
      kVersion0,
      kBase32,
      "BAFYBEIBM6JG3UX5QUMHCN2B3FLC3TYU6DMLB4XA7U5BF44YEGNRJHC4YEQ",
      "zdj7WYTMK4sruVkwxCfEt7fDPkt4Q6r7p2poE7L2HBuoWHcd1",
      "f017012202cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824",
      "mAXASICzyTbpfsKMOJug7KsW54p4bFh5cH6dCXnMEM2KTi5gk",
      "uAXASICzyTbpfsKMOJug7KsW54p4bFh5cH6dCXnMEM2KTi5gk",
      "k2jmtxshftbvrdof1z3qg5p2h3ikoogqns7mwkrp24dbii8uaksgjg2s",
      // an identity multihash of 64 bytes, the largest digest taken
      "bafkqaqaaaebagbafaydqqcikbmga2dqpcaireeyuculbogazdinryhi6d4qccirdeqssmjzifevcwlbnfyxtamjsgm2dknrxha4tuoz4hu7d6",
  };
  for (const char* text : accepted) EXPECT_TRUE(is_ipfs_content_identifier(text)) << text;
}

TEST(IpfsContentIdentifier, ParsesOnlyWhatFollowsTheFirstIpfsPath) {
  EXPECT_TRUE(is_ipfs_content_identifier(std::string("https://gateway.example/ipfs/") + kVersion0));
  EXPECT_TRUE(is_ipfs_content_identifier(std::string("/ipfs/") + kBase32));
  // The rest of the text after the marker must be the identifier, so a file name behind it makes
  // the whole text fail.
  EXPECT_FALSE(is_ipfs_content_identifier(std::string("/ipfs/") + kBase32 + "/metadata.json"));
  EXPECT_FALSE(is_ipfs_content_identifier("https://gateway.example/ipfs/"));
  // There is no "/ipfs/" in this text, so nothing is cut off and the scheme itself is refused.
  EXPECT_FALSE(is_ipfs_content_identifier(std::string("ipfs://") + kVersion0));
}

TEST(IpfsContentIdentifier, RefusesTextsThatAreNoIdentifier) {
  std::string version0_bad_char = kVersion0;
  // The length stays at 46 characters, so it is the alphabet and not the size that decides.
  version0_bad_char[10] = '0';  // not in base58
  const std::string refused[] = {
      "",
      "hello",
      std::string(kVersion0).substr(0, 45),
      std::string(kVersion0) + "a",
      version0_bad_char,
      std::string(kBase32).substr(0, std::string(kBase32).size() - 1),          // digest one byte short
      "bajybeibm6jg3ux5qumhcn2b3flc3tyu6dmlb4xa7u5bf44yegnrjhc4yeq",            // version 2
      "bafkqaqiaaebagbafaydqqcikbmga2dqpcaireeyuculbogazdinryhi6d4qccirdeqssmjzifevcwlbnfyxtamjsgm2dknrxha4tuoz4hu7d6qa",  // 65
      std::string(kBase32) + "=",
      "xafybeibm6jg3ux5qumhcn2b3flc3tyu6dmlb4xa7u5bf44yegnrjhc4yeq",            // no such base
      std::string(1 << 20, 'z'),
      std::string(kBase32).insert(5, 1, '\0'),
  };
  for (const std::string& text : refused) EXPECT_FALSE(is_ipfs_content_identifier(text)) << text.substr(0, 80);
}

}  // namespace
}  // namespace qv
