// Data-storage kinds 100 to 113: documents, value rules (every width, both signs, the
// 128-bit values as decimal text) and the field key rules of values and deletions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/transaction_decode/decode_expectations.hpp"

namespace qv::test {
namespace {

// Assembles payloads field by field and compares the decoded JSON with literal values,
// independently of the wallet's writer. `value_payload` builds the layout shared by the value
// kinds, leaving the type code, value bytes and field key to the caller. Kinds 100 and 113 carry
// no value and are built directly, while 107 has an extra hash between address and fee. Payload
// sizes are asserted before the documents, so a builder mistake shows up as a wrong size and not
// as a decoding error. This key is the default wherever the key itself is not under test.
const std::string kFieldKey = pad("colour", 50);

// A value payload of kind `code` whose value field holds `value_bytes`.
std::vector<std::uint8_t> value_payload(std::uint8_t code, std::vector<std::uint8_t> value_bytes,
                                        std::string_view key = kFieldKey) {
  // Type code 1, time 4, hash 32 and key 50 put the value at offset 87. Address 22, fee 8 and
  // signature 666 follow, so the total is 783 bytes plus the value. The key goes in as raw bytes,
  // which lets a test pass one that is not UTF-8; it must be 50 bytes long or the length check
  // refuses the payload.
  return PayloadBuilder(code)
      .u32(1700000001)
      .hash(0x5e)
      .raw({key.begin(), key.end()})
      .raw(std::move(value_bytes))
      .address(0x42)
      .u64(120)
      .signature(0x9c)
      .bytes();
}

// The shortest storage layout, with neither field key nor value: 1 + 4 + 22 + 8 + 666 = 701 bytes.
// Network byte 1 has to come back as the "vqz" suffix.
TEST(DecodeStorage, StorageKey) {
  const auto payload = PayloadBuilder(100).u32(9).address(0x42, 1).u64(25).signature(0x77).bytes();
  ASSERT_EQ(payload.size(), 701u);
  expect_document(payload, Json{{"unsigned_storagekey",
                                 {{"txtype", 100}, {"time", 9}, {"address", address_text("42", "vqz")}, {"txfee", 25}}},
                                {"signature", repeated("77", 666)}});
}

// One value byte on top of the 783 fixed ones gives 784. The byte 0xff has to read as the JSON
// number 255, not as -1 or a text.
TEST(DecodeStorage, ScalarValueDocument) {
  const auto payload = value_payload(102, {0xff});
  ASSERT_EQ(payload.size(), 784u);
  expect_document(payload, Json{{"unsigned_storageu8",
                                 {{"txtype", 102},
                                  {"time", 1700000001},
                                  {"storagekey", repeated("5e", 32)},
                                  {"key", kFieldKey},
                                  {"value", 255},
                                  {"address", address_text("42")},
                                  {"txfee", 120}}},
                                {"signature", repeated("9c", 666)}});
}

// Sixteen value bytes give 783 + 16 = 799. All bits set is 2^128 - 1, beyond any 64-bit JSON
// number, so the expected value is a string.
TEST(DecodeStorage, WideValuesAreDecimalText) {
  const auto payload = value_payload(106, std::vector<std::uint8_t>(16, 0xff));
  ASSERT_EQ(payload.size(), 799u);
  expect_document(payload, Json{{"unsigned_storageu128",
                                 {{"txtype", 106},
                                  {"time", 1700000001},
                                  {"storagekey", repeated("5e", 32)},
                                  {"key", kFieldKey},
                                  {"value", "340282366920938463463374607431768211455"},
                                  {"address", address_text("42")},
                                  {"txfee", 120}}},
                                {"signature", repeated("9c", 666)}});
}

// Every value kind: its wrapper key and how its value bytes read.
TEST(DecodeStorage, ValueRulesOfEveryKind) {
  auto bytes = [](std::initializer_list<std::uint8_t> list) { return std::vector<std::uint8_t>(list); };
  auto fill = [](std::size_t count, std::uint8_t byte) { return std::vector<std::uint8_t>(count, byte); };
  std::vector<std::uint8_t> smallest_i128(16, 0);
  // Values are little-endian, so index 15 is the most significant byte. 0x80 there sets only the
  // sign bit, which is -2^127.
  smallest_i128[15] = 0x80;
  std::vector<std::uint8_t> largest_i128(16, 0xff);
  // Every bit except the sign bit, which is 2^127 - 1.
  largest_i128[15] = 0x7f;
  std::vector<std::uint8_t> two_pow_64(16, 0);
  // Byte 8 is the lowest byte of the upper half, so this is 2^64. Swapped halves would read as 1,
  // and a lost upper half as 0.
  two_pow_64[8] = 1;
  struct Case {
    std::uint8_t code;
    const char* wrapper;
    std::vector<std::uint8_t> value;
    Json expected;
  };
  // Multi-byte rows use unequal bytes where the order matters: 0x34, 0x12 must read as 0x1234. The
  // same byte 0xff appears as 255 for kind 102 and as -1 for kind 108, which separates the
  // unsigned readings from the signed ones.
  const std::vector<Case> cases = {
      {101, "unsigned_storagebool", bytes({0}), false},
      {101, "unsigned_storagebool", bytes({1}), true},
      {102, "unsigned_storageu8", bytes({0}), 0},
      {102, "unsigned_storageu8", bytes({0xff}), 255},
      {103, "unsigned_storageu16", bytes({0x34, 0x12}), 0x1234},
      {103, "unsigned_storageu16", fill(2, 0xff), 65535},
      {104, "unsigned_storageu32", bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678},
      {104, "unsigned_storageu32", fill(4, 0xff), 4294967295u},
      {105, "unsigned_storageu64", fill(8, 0xff), 18446744073709551615ULL},
      {106, "unsigned_storageu128", fill(16, 0), "0"},
      {106, "unsigned_storageu128", two_pow_64, "18446744073709551616"},
      {106, "unsigned_storageu128", fill(16, 0xff), "340282366920938463463374607431768211455"},
      {108, "unsigned_storagei8", bytes({0xff}), -1},
      {108, "unsigned_storagei8", bytes({0x80}), -128},
      {108, "unsigned_storagei8", bytes({0x7f}), 127},
      {109, "unsigned_storagei16", bytes({0x00, 0x80}), -32768},
      {109, "unsigned_storagei16", bytes({0xff, 0x7f}), 32767},
      {110, "unsigned_storagei32", bytes({0x00, 0x00, 0x00, 0x80}), -2147483648LL},
      {110, "unsigned_storagei32", bytes({0xfe, 0xff, 0xff, 0xff}), -2},
      {111, "unsigned_storagei64", bytes({0, 0, 0, 0, 0, 0, 0, 0x80}), INT64_MIN},
      {111, "unsigned_storagei64", bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}), INT64_MAX},
      {112, "unsigned_storagei128", fill(16, 0), "0"},
      {112, "unsigned_storagei128", fill(16, 0xff), "-1"},
      {112, "unsigned_storagei128", smallest_i128, "-170141183460469231731687303715884105728"},
      {112, "unsigned_storagei128", largest_i128, "170141183460469231731687303715884105727"},
      {112, "unsigned_storagei128", two_pow_64, "18446744073709551616"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.expected.dump());
    const Result<Json> decoded = decode_transaction_json(value_payload(c.code, c.value));
    ASSERT_TRUE(decoded) << decoded.error();
    // The wrapper and the signature, nothing else. The wrapper must come first, since the next
    // check takes the first entry's key.
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ(decoded->begin().key(), c.wrapper);
    EXPECT_EQ((*decoded)[c.wrapper]["txtype"], c.code);
    // Comparing the serialized forms tells the text "0" from the number 0, and true from 1.
    const Json& value = (*decoded)[c.wrapper]["value"];
    EXPECT_EQ(value.dump(), c.expected.dump());  // same JSON type, not only the same number
  }
}

// The longest storage layout: 783 fixed bytes, 180 of value and 32 for the previous hash make 995.
// An all-zero previous hash is still written out as 64 zero digits instead of being left out, and
// the wrapper key is "unsigned_storage", with no type suffix.
TEST(DecodeStorage, StringValueKeepsPaddingAndPrevious) {
  const std::string value = pad("hello, storage", 180);
  const auto payload = PayloadBuilder(107)
                           .u32(3)
                           .hash(0x01)
                           .text("abc", 50)
                           .raw({value.begin(), value.end()})
                           .address(0x42)
                           .hash(0x00)
                           .u64(4)
                           .signature(0x02)
                           .bytes();
  ASSERT_EQ(payload.size(), 995u);
  expect_document(payload, Json{{"unsigned_storage",
                                 {{"txtype", 107},
                                  {"time", 3},
                                  {"storagekey", repeated("01", 32)},
                                  {"key", pad("abc", 50)},
                                  {"value", value},
                                  {"address", address_text("42")},
                                  {"previous", std::string(64, '0')},
                                  {"txfee", 4}}},
                                {"signature", repeated("02", 666)}});
}

// The value layout without its value, hence exactly 783 bytes.
TEST(DecodeStorage, DeleteKeyDocument) {
  const auto payload =
      PayloadBuilder(113).u32(11).hash(0xa1).text("colour", 50).address(0x42).u64(12).signature(0xb2).bytes();
  ASSERT_EQ(payload.size(), 783u);
  expect_document(payload, Json{{"unsigned_deletekey",
                                 {{"txtype", 113},
                                  {"time", 11},
                                  {"storagekey", repeated("a1", 32)},
                                  {"key", kFieldKey},
                                  {"address", address_text("42")},
                                  {"txfee", 12}}},
                                {"signature", repeated("b2", 666)}});
}

// Field keys: kept whole in every kind; not UTF-8 is shown as a text in values but refuses
// a deletion.
TEST(DecodeStorage, FieldKeyRules) {
  // The count constructor is needed because a literal would end at its first NUL.
  const std::string nul_key(50, '\0');
  const std::string bad_key = pad("col\xffour", 50);
  // The letter e is written as \x65 because a plain e after \xbc would be read as another hex
  // digit of that escape. The text takes 10 bytes before padding, and the padding must reach 50
  // bytes, not 50 characters.
  const std::string multibyte_key = pad("f\xc3\xbc\x65ld \xe2\x82\xac", 50);

  for (const std::uint8_t code : {101, 107, 112}) {
    // 180 spaces for kind 107, 16 zero bytes for 112 and a single zero for 101, which is a valid
    // false. The value has to be acceptable so that only the key can affect the result.
    std::vector<std::uint8_t> value(code == 107 ? 180 : code == 112 ? 16 : 1, code == 107 ? ' ' : 0);
    auto key_of = [&](const std::string& key) {
      std::vector<std::uint8_t> payload = value_payload(code, value, key);
      // `value_payload` has no previous hash, so 32 zero bytes are inserted ahead of the 8-byte
      // fee and the 666-byte signature, directly after the address. Without them the payload would
      // be 963 bytes instead of 995 and be refused for its length.
      if (code == 107) payload.insert(payload.end() - 8 - 666, 32, 0);  // the previous hash
      const Result<Json> decoded = decode_transaction_json(payload);
      EXPECT_TRUE(decoded) << decoded.error();
      // A failed decode yields an empty string, so the comparison fails too without reading a
      // missing document. The wrapper is taken by position because its key differs from kind to
      // kind.
      return decoded ? decoded->begin().value()["key"].get<std::string>() : std::string();
    };
    EXPECT_EQ(key_of(pad("abc", 50)), pad("abc", 50));
    EXPECT_EQ(key_of(nul_key), nul_key);
    EXPECT_EQ(key_of(multibyte_key), multibyte_key);
    // The payload still decodes: the whole key is replaced by this text, including the readable
    // letters around the bad byte.
    EXPECT_EQ(key_of(bad_key), "Invalid UTF-8 Data");
  }

  // Builds a deletion in which only the key varies. NUL bytes and multi-byte characters are valid
  // UTF-8 and come back unchanged; the stray 0xff is what turns the last payload into an error.
  auto deletion = [](const std::string& key) {
    return PayloadBuilder(113).u32(1).hash(0).raw({key.begin(), key.end()}).address(0x42).u64(1).signature(0).bytes();
  };
  EXPECT_EQ(decode_transaction_json(deletion(nul_key)).value()["unsigned_deletekey"]["key"], nul_key);
  EXPECT_EQ(decode_transaction_json(deletion(multibyte_key)).value()["unsigned_deletekey"]["key"], multibyte_key);
  EXPECT_EQ(decode_error(deletion(bad_key)), "Failed to decode storage delete transaction: Invalid delete key bytes");
}

}  // namespace
}  // namespace qv::test
