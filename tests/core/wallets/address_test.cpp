/*
 * Checks how an address moves between its text and byte forms, and how a public key is accepted
 * and turned into an address. The text is 40 hexadecimal digits, a dot and a network suffix; the
 * bytes are the 20 decoded ones, the dot and a network number. Keys come from a search that alters
 * two bytes until the digest passes or misses the network's rule as asked, so one helper feeds
 * both the accepting and the refusing checks. A refused conversion shows as a result that tests
 * false.
 */
#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/ripemd160.hpp"
#include "common/skein.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// Lowercase because hex_encode output is compared with it directly; the 40 digits stand for 20
// bytes.
constexpr std::string_view kBody = "00112233445566778899aabbccddeeff01234567";

// An 897-byte key with the FN-DSA header whose Skein-256 digest starts with the network's
// key-rule byte (or, with `passes` false, with any other byte).
std::vector<std::uint8_t> key_with_rule(bool passes) {
  std::vector<std::uint8_t> key(kPublicKeySize, 0x5C);
  key[0] = kPublicKeyHeaderByte;
  // The return is the only way out. The two counter bytes give 65536 different keys; with an
  // evenly spread digest byte a passing key takes about 256 tries, and a failing one is found
  // almost at once.
  for (std::uint32_t counter = 0;; ++counter) {
    key[1] = static_cast<std::uint8_t>(counter);
    key[2] = static_cast<std::uint8_t>(counter >> 8);
    if ((skein_256_digest(key)[0] == kNetworkKeyRuleByte) == passes) return key;
  }
}

TEST(ShortAddress, TextToBytesAndBack) {
  const std::string lower = std::string(kBody) + ".vqzt";
  const auto bytes = Wallet::short_address_to_bytes(lower);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(hex_encode(std::span<const std::uint8_t>(*bytes).first(20)), kBody);
  // The dot is stored in the byte form too, at index 20, just before the network number: 2 for the
  // vqzt suffix, 1 for vqz.
  EXPECT_EQ((*bytes)[20], 0x2E);
  EXPECT_EQ((*bytes)[21], 2);
  EXPECT_EQ(Wallet::bytes_to_short_address(*bytes), lower);

  std::string upper = "00112233445566778899AABBCCDDEEFF01234567.VQZT";
  // Case is lost on the way to bytes, so both spellings give equal bytes and the text made from
  // them is lowercase.
  EXPECT_EQ(Wallet::short_address_to_bytes(upper), bytes);
  EXPECT_EQ(Wallet::normalize_to_short_address(upper), lower);

  const auto main_network = Wallet::short_address_to_bytes(std::string(kBody) + ".VQZ");
  ASSERT_TRUE(main_network);
  EXPECT_EQ((*main_network)[21], 1);
  EXPECT_EQ(Wallet::bytes_to_short_address(*main_network), std::string(kBody) + ".vqz");
}

TEST(ShortAddress, RefusedTexts) {
  const std::string body(kBody);
  for (const std::string& text : std::initializer_list<std::string>{
           body + ".Vqzt", body + ".vQZ",                 // mixed-case suffix
           body + ".btc", body + ".", body,               // other suffix, none, no dot
           body.substr(1) + ".vqzt", body + "0.vqzt",     // 39 and 41 digits
           " " + body + ".vqzt", body + ".vqzt ",         // surrounding space
           "0011223344556677.899aabbccddeeff0123456.vqzt",  // split at the last dot
           body.substr(0, 39) + "g.vqzt",
           std::string(),
       }) {
    EXPECT_FALSE(Wallet::short_address_to_bytes(text)) << text;
  }
}

TEST(ShortAddress, RefusedByteForms) {
  auto bytes = *Wallet::short_address_to_bytes(std::string(kBody) + ".vqzt");
  // The two numbers next to the valid 1 and 2, and the largest byte.
  for (std::uint8_t network : {0, 3, 0xFF}) {
    auto copy = bytes;
    copy[21] = network;
    EXPECT_FALSE(Wallet::bytes_to_short_address(copy)) << int{network};
  }
  auto no_dot = bytes;
  no_dot[20] = ',';
  EXPECT_FALSE(Wallet::bytes_to_short_address(no_dot));
  // The byte form is exactly 22 bytes long: 21 and 23 are both refused.
  EXPECT_FALSE(Wallet::bytes_to_short_address(std::span<const std::uint8_t>(bytes).first(21)));
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  EXPECT_FALSE(Wallet::bytes_to_short_address(longer));
}

TEST(NetworkKeyRule, AcceptsOnlyFullSizeKeysWithHeaderAndRuleByte) {
  const auto good = key_with_rule(true);
  EXPECT_TRUE(Wallet::has_valid_public_key_bytes(good));
  EXPECT_FALSE(Wallet::has_valid_public_key_bytes(key_with_rule(false)));
  EXPECT_FALSE(Wallet::has_valid_public_key_bytes({}));
  // One byte short of the 897 that a key must have; the copy below is one byte too long.
  EXPECT_FALSE(Wallet::has_valid_public_key_bytes(std::span<const std::uint8_t>(good).first(896)));
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(Wallet::has_valid_public_key_bytes(longer));
  auto header = good;
  header[0] = 0x0A;
  EXPECT_FALSE(Wallet::has_valid_public_key_bytes(header));
}

TEST(NetworkKeyRule, DerivesTheAddressFromTheDigests) {
  const auto key = key_with_rule(true);
  const auto bytes = Wallet::public_key_bytes_to_short_address_bytes(key);
  ASSERT_TRUE(bytes);
  // The address body is the RIPEMD-160 digest of the key's Skein-256 digest, not of the key
  // itself.
  const Ripemd160Digest body = ripemd160_hash_bytes(skein_256_digest(key));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), bytes->begin()));
  EXPECT_EQ((*bytes)[20], '.');
  EXPECT_EQ((*bytes)[21], kTestNetworkByte);
  EXPECT_EQ(Wallet::bytes_to_short_address(*bytes), hex_encode(body) + ".vqzt");
  // A key that misses the rule yields no address at all, so the derivation makes the same check as
  // has_valid_public_key_bytes.
  EXPECT_FALSE(Wallet::public_key_bytes_to_short_address_bytes(key_with_rule(false)));
}

TEST(NetworkKeyRule, NormalizesSavedKeyTexts) {
  const auto key = key_with_rule(true);
  const std::string text = hex_encode(key);
  EXPECT_EQ(Wallet::normalize_saved_public_key_bytes(text), key);
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Wallet::normalize_saved_public_key_bytes(upper), key);
  // A leading 02 is accepted and dropped: 2 digits plus 2 * 897 make the 1796 characters checked
  // below.
  EXPECT_EQ(Wallet::normalize_saved_public_key_bytes("02" + text), key);
  EXPECT_EQ(("02" + text).size(), 1796u);

  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes("03" + text));
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes("0" + text));
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes(text.substr(0, text.size() - 1) + "g"));
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes(hex_encode(key_with_rule(false))));
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes("02" + hex_encode(key_with_rule(false))));
  // The prefix is dropped at most once; what is left here still has two digits too many.
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes("0202" + text));
  EXPECT_FALSE(Wallet::normalize_saved_public_key_bytes(""));
}

TEST(NetworkKeyRule, TickerLabels) {
  EXPECT_EQ(Wallet::map_byte_to_wallet(2), "VQZT");
  EXPECT_EQ(Wallet::map_byte_to_wallet(1), "VQZ");
  // A number that belongs to no network gives an empty label, not an error.
  EXPECT_EQ(Wallet::map_byte_to_wallet(0), "");
  EXPECT_EQ(Wallet::map_byte_to_wallet(3), "");
}

}  // namespace
}  // namespace qv
