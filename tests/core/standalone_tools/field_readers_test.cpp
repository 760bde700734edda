// The small readers and encoders the payload writer is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

using namespace transaction_fixtures;

TEST(FieldReaders, TransactionType) {
  struct Case {
    const char* json;
    std::optional<std::uint8_t> expected;
  };
  // 258 is 256 + 2: cut to a byte it would pass as type 2, so its row expects no type at all.
  const std::vector<Case> cases = {
      {R"({"txtype":2})", 2},
      // The top level wins over a wrapper.
      {R"({"txtype":101,"unsigned_storageu8":{"txtype":102}})", 101},
      // Wrappers are tried in a fixed order, not in the order of the text.
      {R"({"unsigned_storageu8":{"txtype":102},"unsigned_storagekey":{"txtype":100}})", 100},
      // A wrapper without a usable type is skipped.
      {R"({"unsigned_storagekey":{"txtype":"100"},"unsigned_storagei128":{"txtype":112}})", 112},
      {R"({"txtype":"101"})", std::nullopt},
      {R"({"unsigned_storage":{"txtype":"107"}})", std::nullopt},
      {R"({"txtype":258})", std::nullopt},
      {R"({"txtype":2.0})", std::nullopt},
      {R"([2])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_transaction_type(Json::parse(c.json)), c.expected);
  }
}

TEST(FieldReaders, U32WithFallback) {
  // An unusable timestamp falls through to time here, and having both is no error; payload_u32
  // refuses in both situations.
  EXPECT_EQ(read_u32_field(Json::parse(R"({"timestamp":-1,"time":7})"), "timestamp", "time"), 7u);
  EXPECT_EQ(read_u32_field(Json::parse(R"({"timestamp":4,"time":7})"), "timestamp", "time"), 4u);
  EXPECT_EQ(read_u32_field(Json::parse(R"({"timestamp":4294967295})"), "timestamp", "time"), 4294967295u);
  // Out of range is unusable, never the low bits.
  EXPECT_EQ(read_u32_field(Json::parse(R"({"timestamp":4294967301})"), "timestamp", "time"), std::nullopt);
  EXPECT_EQ(read_u32_field(Json::parse(R"({"time":"7"})"), "timestamp", "time"), std::nullopt);
}

TEST(FieldReaders, StoragePayload) {
  const Json wrapped = Json::parse(R"({"unsigned_storageu8":{"txtype":102},"txtype":9})");
  EXPECT_EQ(storage_payload(wrapped, "unsigned_storageu8"), Json::parse(R"({"txtype":102})"));
  // Addresses are compared to show that, without the wrapper, the very object passed in comes back
  // by reference. The result must therefore not be used after its argument is gone.
  EXPECT_EQ(&storage_payload(wrapped, "unsigned_storage"), &wrapped);
  const Json not_an_object = Json::parse("[1]");
  EXPECT_EQ(&storage_payload(not_an_object, "unsigned_storage"), &not_an_object);
}

TEST(FieldReaders, U128) {
  struct Case {
    const char* value;
    std::optional<UInt128> expected;
  };
  // The first number is 2^128 - 1 and the second is one more. Text may have outer spaces, a plus
  // sign and leading zeros; exponents, inner spaces and a minus sign are refused.
  const std::vector<Case> cases = {
      {R"(" +340282366920938463463374607431768211455 ")", kUInt128Max},
      {R"("340282366920938463463374607431768211456")", std::nullopt},
      {"5", 5},
      {"18446744073709551615", UInt128{18446744073709551615u}},
      {R"("0007")", 7},
      {"-5", std::nullopt},
      {"5.0", std::nullopt},
      {R"("-1")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("1 2")", std::nullopt},
      {R"("1e3")", std::nullopt},
      {R"("")", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto result = read_u128_field(Json::parse(std::string(R"({"value":)") + c.value + "}"), "value");
    // Presence is compared first and values only when both exist, so a mismatch fails here without
    // reading an empty optional.
    EXPECT_EQ(result.has_value(), c.expected.has_value());
    if (result && c.expected) {
      EXPECT_EQ(decimal_text(*result), decimal_text(*c.expected));
    }
  }
  EXPECT_EQ(read_u128_field(Json::parse("{}"), "value"), std::nullopt);
}

TEST(FieldReaders, I128) {
  struct Case {
    const char* value;
    std::optional<Int128> expected;
  };
  // Bare numbers cover -2^63 to 2^63 - 1, and wider values must come as text. The lowest 64-bit
  // value is written as -9223372036854775807 - 1 because the literal 9223372036854775808 does not
  // fit a signed 64-bit integer.
  const std::vector<Case> cases = {
      {"-5", -5},
      {"9223372036854775807", Int128{9223372036854775807}},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", Int128{-9223372036854775807 - 1}},
      {R"("-170141183460469231731687303715884105728")", kInt128Min},
      {R"(" 170141183460469231731687303715884105727 ")", kInt128Max},
      {R"("170141183460469231731687303715884105728")", std::nullopt},
      {R"("-170141183460469231731687303715884105729")", std::nullopt},
      {R"("+12")", 12},
      {R"("-")", std::nullopt},
      {R"("--1")", std::nullopt},
      {"1.5", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto result = read_i128_field(Json::parse(std::string(R"({"value":)") + c.value + "}"), "value");
    EXPECT_EQ(result.has_value(), c.expected.has_value());
    if (result && c.expected) {
      EXPECT_EQ(decimal_text(*result), decimal_text(*c.expected));
    }
  }
}

TEST(FieldReaders, PreviousHash) {
  // Parity is checked before length: 63 digits are reported as odd, while 62 decode to 31 bytes
  // and miss the required 32. An empty text has even parity too, so it also fails on length.
  EXPECT_EQ(validate_previous_hash(std::string(63, '0')).error(), "Invalid previous string hash: Odd number of digits");
  EXPECT_EQ(validate_previous_hash(std::string(62, '0')).error(), "Invalid previous string hash length");
  EXPECT_EQ(validate_previous_hash("").error(), "Invalid previous string hash length");
  // 64 characters, so parity passes and the bad character is reported, with positions counted from
  // 0.
  EXPECT_EQ(validate_previous_hash(std::string(63, '0') + "x").error(),
            "Invalid previous string hash: Invalid character 'x' at position 63");
  const auto bytes = validate_previous_hash(kHash);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(hex_encode(*bytes), kHash);
}

TEST(FieldReaders, CommonPrefixAndSuffix) {
  // The layout is 1 byte of type, 4 of time, 32 of storage hash and 50 of key, 87 in all. Type 102
  // is 66 in hexadecimal, and 258 is 0x0102, written low byte first as 02010000.
  const auto prefix = common_prefix_bytes(102, 258, kStorageHash, kKey);
  ASSERT_TRUE(prefix.has_value());
  ASSERT_EQ(prefix->size(), 87u);
  EXPECT_EQ(hex_encode(std::span(*prefix).first(37)), "6602010000" + kStorageHash);
  EXPECT_EQ(std::string(prefix->begin() + 37, prefix->end()), kKey);

  // These three calls pin the order of checks: key length, then hexadecimal digits, then decoded
  // length. The first call has a bad hash as well, yet only the key is reported.
  EXPECT_EQ(common_prefix_bytes(102, 1, "zz", kKey.substr(1)).error(), "Invalid storage value key length");
  EXPECT_EQ(common_prefix_bytes(102, 1, "zz", kKey).error(), "Invalid storage key hash: Invalid character 'z' at position 0");
  EXPECT_EQ(common_prefix_bytes(102, 1, "00", kKey).error(), "Invalid storage key byte length");

  // The layout is 22 bytes of address, 8 for the number and 666 of signature, 696 in all.
  const auto suffix = common_suffix_bytes(kSender, 0x0102, kSignature);
  ASSERT_TRUE(suffix.has_value());
  ASSERT_EQ(suffix->size(), 696u);
  // These ten bytes straddle two fields: the last two of the address, 2e02, then 0x0102 with its
  // low byte first.
  EXPECT_EQ(hex_encode(std::span(*suffix).subspan(20, 10)), "2e020201000000000000");
  EXPECT_EQ(common_suffix_bytes("               alice.vqzt", 0, kSignature).error(),
            "Invalid storage value short address");
  EXPECT_EQ(common_suffix_bytes(kSender, 0, "0").error(), "Invalid storage value signature hex: Odd number of digits");
  // A signature is 666 bytes; an empty or short one is refused rather than shifting nothing.
  EXPECT_EQ(common_suffix_bytes(kSender, 0, "").error(), "Invalid signature length");
}

}  // namespace
}  // namespace qv
