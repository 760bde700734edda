// Every way a payload is refused, with the exact error text, and which failure wins when a
// payload has several.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/transaction_decode/decode_expectations.hpp"
#include "app/transaction_decode/sample_payloads.hpp"

namespace qv::test {
namespace {

TEST(DecodeRejection, EmptyAndUnknownTypes) {
  EXPECT_EQ(decode_error({}), "Transaction payload was empty.");
  for (const int code : {13, 14, 50, 99, 114, 150, 199, 200, 201, 202, 203, 255}) {
    // Whatever follows the code, even a layout the writer knows (200 to 202).
    for (const std::size_t rest : {0, 1, 749, 2000}) {
      std::vector<std::uint8_t> payload(1 + rest, 0x2e);
      payload[0] = static_cast<std::uint8_t>(code);
      EXPECT_EQ(decode_error(payload), "Unknown transaction type: " + std::to_string(code));
    }
  }
}

TEST(DecodeRejection, EveryKindDecodesItsSampleAndRefusesAnyOtherLength) {
  for (const DecodedKindFacts& kind : decoded_kinds()) {
    SCOPED_TRACE(static_cast<int>(kind.type_code));
    const std::vector<std::uint8_t> sample = sample_payload(kind.type_code);
    EXPECT_EQ(decode_error(sample), "<decoded>");

    const std::string byte_count = std::string(kind.error_prefix) + "Invalid Byte Count";
    // The length is checked before anything else: one short (the sample's last byte cut),
    // one long (a byte added), the type code alone, and far too long.
    std::vector<std::uint8_t> short_payload(sample.begin(), sample.end() - 1);
    std::vector<std::uint8_t> long_payload = sample;
    long_payload.push_back(0);
    std::vector<std::uint8_t> huge_payload = sample;
    huge_payload.resize(sample.size() * 3, 0xff);
    for (const auto& payload : {short_payload, long_payload, huge_payload, std::vector<std::uint8_t>{kind.type_code}}) {
      EXPECT_EQ(decode_error(payload), byte_count) << payload.size();
    }
  }
}

TEST(DecodeRejection, AddressFieldsNeedTheDotAndANetworkByte) {
  for (const AddressFieldFacts& field : address_fields()) {
    SCOPED_TRACE(std::to_string(field.type_code) + " at " + std::to_string(field.offset));
    const std::string expected = std::string(kind_facts(field.type_code).error_prefix) + field.message;
    struct Corruption {
      std::size_t index;  // within the 22 bytes
      std::uint8_t byte;
    };
    for (const Corruption corruption : {Corruption{21, 0}, Corruption{21, 3}, Corruption{21, 0xff},
                                        Corruption{20, ','}, Corruption{20, 0}}) {
      std::vector<std::uint8_t> payload = sample_payload(field.type_code);
      payload[field.offset + corruption.index] = corruption.byte;
      EXPECT_EQ(decode_error(payload), expected);
    }
    // Network byte 1 is the other network, not an error.
    std::vector<std::uint8_t> other_network = sample_payload(field.type_code);
    other_network[field.offset + 21] = 1;
    EXPECT_EQ(decode_error(other_network), "<decoded>");
  }
}

TEST(DecodeRejection, TheFirstBadFieldInLayoutOrderIsReported) {
  // Two bad addresses: the earlier one is named.
  for (const auto& [code, first, second] : std::vector<std::tuple<int, std::size_t, std::size_t>>{
           {2, 32, 54}, {6, 63, 85}, {7, 28, 79}, {12, 5, 27}}) {
    std::vector<std::uint8_t> payload = sample_payload(static_cast<std::uint8_t>(code));
    payload[first + 21] = 3;
    payload[second + 21] = 3;
    std::string first_message;
    for (const AddressFieldFacts& field : address_fields()) {
      if (field.type_code == code && field.offset == first) first_message = field.message;
    }
    EXPECT_EQ(decode_error(payload), kind_facts(static_cast<std::uint8_t>(code)).error_prefix + first_message);
  }

  // A bad bool value is found before the bad address after it.
  std::vector<std::uint8_t> bad_bool = sample_payload(101);
  bad_bool[87] = 2;
  EXPECT_EQ(decode_error(bad_bool), "Failed to decode storage bool transaction: Invalid storage bool value");
  bad_bool[87 + 1 + 21] = 3;
  EXPECT_EQ(decode_error(bad_bool), "Failed to decode storage bool transaction: Invalid storage bool value");

  // A deletion's field key must be UTF-8, and is judged before its owner address.
  std::vector<std::uint8_t> bad_key = sample_payload(113);
  bad_key[37 + 10] = 0xff;
  EXPECT_EQ(decode_error(bad_key), "Failed to decode storage delete transaction: Invalid delete key bytes");
  bad_key[87 + 21] = 0;
  EXPECT_EQ(decode_error(bad_key), "Failed to decode storage delete transaction: Invalid delete key bytes");
}

TEST(DecodeRejection, BoolValueIsOnlyZeroOrOne) {
  for (int byte = 0; byte <= 255; ++byte) {
    std::vector<std::uint8_t> payload = sample_payload(101);
    payload[87] = static_cast<std::uint8_t>(byte);
    const Result<Json> decoded = decode_transaction_json(payload);
    if (byte <= 1) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ((*decoded)["unsigned_storagebool"]["value"], byte == 1);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), "Failed to decode storage bool transaction: Invalid storage bool value");
    }
  }
}

}  // namespace
}  // namespace qv::test
