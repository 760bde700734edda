#include "common/json_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_oracle.hpp"

namespace qv {
namespace {

using namespace std::string_literals;

using testing::general_reader;
using testing::same_json_exactly;

std::string many_keys(int count, int from = 0) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += (text.empty() ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text;
}

// "{<members>}", built by appending (gcc 12 warns falsely on "{" + a temporary string).
std::string object_text(const std::string& members) {
  std::string text = "{";
  text += members;
  text += '}';
  return text;
}

TEST(JsonParse, ReadsEveryTextAsTheGeneralReaderDoes) {
  const std::vector<std::string> texts = {
      R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
      R"( { "n" : -0 , "f" : 3.0 , "e" : 1E+2 , "big" : 18446744073709551615, "neg": -9223372036854775808 } )",
      R"({"over":18446744073709551616,"tiny":1e-400,"u":7,"i":-7})",
      R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","\u0000"])",
      "\xEF\xBB\xBF{\"bom\":1}",
      // Key order is the text's.
      R"({"z":1,"a":2,"m":{"b":[],"a":{}}})",
      // Repeated keys, in small objects and in indexed ones.
      R"({"k":1,"k":2,"j":3})",
      R"({"k":{"x":[1,2]},"j":0,"k":"last"})",
      R"({"k":"first","k":{"nested":{"k":1,"k":2}}})",
      R"({"":1,"":2,"a":{"":3}})",
      object_text(many_keys(20) + ",\"k3\":\"again\",\"k19\":null,\"new\":1"),
      object_text(many_keys(300) + "," + many_keys(300, 150)),
      // Keys that share their first eight bytes and differ after them.
      R"({"abcdefgh1":1,"abcdefgh2":2,"abcdefgh1":3,"abcdefghij":4,"abcdefgh":5})",
      "[]", "{}", "\"text\"", "0", "[[[[{}]]]]",
      // The reader takes a NUL byte outside a string for the end of the text.
      "[1]\0 ignored"s,
  };
  for (const std::string& text : texts) {
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_TRUE(same_json_exactly(*parsed, Json::parse(text))) << text;
  }
}

// A key given again keeps the place of its first occurrence and takes its last value.
TEST(JsonParse, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
  EXPECT_EQ(parse_json(R"({"a":1,"b":2,"a":{"x":1},"c":3,"a":[4]})")->dump(), R"({"a":[4],"b":2,"c":3})");
  // The same past the size at which an object's keys are indexed.
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    expected += (i ? ",\"k" : "{\"k") + std::to_string(i) + "\":" + (i == 0 ? "-1" : i == 5 ? "\"five\"" : std::to_string(i));
  }
  EXPECT_EQ(parse_json(object_text(many_keys(30) + ",\"k5\":\"five\",\"k0\":-1"))->dump(), expected + "}");
}

TEST(JsonParse, RefusesWithTheGeneralReadersDescription) {
  const std::vector<std::string> texts = {
      "", " ", "{", "[1,]", "{\"a\"}", "{\"a\":1,}", "01", "1.", "-", "+1", "1e", "tru", "[1] 2", "{} {}",
      "\"a", "\"\\x\"", "\"\\ud800\"", "\"tab\there\"", "\"\xff\"", "{1:2}", "[1e999]", "{\"a\":1 \"b\":2}",
      "{\n  \"a\": }", "[\"a\0b\"]"s, object_text(many_keys(40) + ","),
  };
  for (const std::string& text : texts) {
    const auto parsed = parse_json(text);
    const auto expected = general_reader(text);
    ASSERT_FALSE(expected) << ::testing::PrintToString(text);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(text);
    EXPECT_EQ(parsed.error(), expected.error()) << ::testing::PrintToString(text);
  }
  // The texts users see, with line and column.
  EXPECT_EQ(parse_json("{\n  \"a\": }").error(),
            "parse error at line 2, column 8: syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
            "literal");
  EXPECT_EQ(parse_json("[1e999]").error(), "number overflow parsing '1e999'");
}

// Large objects and deep nesting cost no more than their size: 100,000 keys in the text's
// order with their repeats folded, and 100,000 levels without recursion.
TEST(JsonParse, LargeObjectsAndDeepNesting) {
  constexpr int kKeys = 100000;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i) {
    // Keys in an order no sort gives, every tenth one given a second time further on.
    const int n = (i * 7919) % kKeys;
    text += (i ? ",\"" : "\"") + std::to_string(n) + "\":" + std::to_string(i);
    if (i % 10 == 0 && i > 0) text += ",\"" + std::to_string((i - 10) * 7919 % kKeys) + "\":\"again\"";
  }
  text += "}";
  const auto parsed = parse_json(text);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), static_cast<std::size_t>(kKeys));
  int i = 0;
  for (const auto& [key, value] : parsed->items()) {
    ASSERT_EQ(key, std::to_string((i * 7919) % kKeys));
    // Each repeated key's last value: "again", except for the last ten that were not repeated.
    if (i % 10 == 0 && i + 10 < kKeys) {
      ASSERT_EQ(value, "again") << key;
    } else {
      ASSERT_EQ(value, i) << key;
    }
    ++i;
  }

  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const auto nested = parse_json(deep);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->size(), 1u);
  EXPECT_FALSE(parse_json(std::string(100000, '[')));
}

// Values move into the object as it grows and when it is taken: a string is never copied,
// so no copy of a secret in it is left behind in freed memory.
TEST(JsonParse, ObjectBuilderMovesValuesWithoutCopyingThem) {
  JsonObjectBuilder builder;
  builder.member("secret") = Json(std::string(64, 's'));
  const char* bytes = builder.member("secret").get_ref<const std::string&>().data();
  for (int i = 0; i < 1000; ++i) builder.member(std::to_string(i)) = i;
  EXPECT_EQ(builder.member("secret").get_ref<const std::string&>().data(), bytes);
  EXPECT_EQ(builder.size(), 1001u);
  const Json object = builder.take();
  EXPECT_EQ(object.begin().key(), "secret");
  EXPECT_EQ(object.begin()->get_ref<const std::string&>().data(), bytes);
  EXPECT_EQ(object.size(), 1001u);
}

}  // namespace
}  // namespace qv
