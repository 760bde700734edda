// The one-pass pretty form of plain store documents: wherever it answers, its text is the
// reader's and writer's (parse, then to_pretty_json) byte for byte; it declines the rest.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"

namespace qv {
namespace {

// The slow path the stores take when the quick one declines.
std::optional<std::string> reader_and_writer(std::string_view text) {
  auto document = parse_json_document(text);
  if (!document) return std::nullopt;
  try {
    return to_pretty_json(*document);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::string nested(std::size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(QuickPrettyJson, PlainDocumentsGetTheWritersForm) {
  std::string many_keys = "{";
  for (int i = 0; i < 40; ++i) many_keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  many_keys += "}";
  const std::string cases[] = {
      "{}",
      "[]",
      " \t\r\n{ \n } ",
      "[ ]",
      "0",
      "-7",
      "true",
      "\"top\"",
      "null",
      R"({"version":1,"count":2,"ids":["ab","cd"]})",
      R"({ "b" : [ 1 , [ ] , { } , [ [ false ] ] ] , "a" : { "z" : null , "y" : true } })",
      // Key order is kept, not sorted.
      R"({"z":1,"a":2,"m":{"b":[],"a":{}}})",
      "[999999999999999999,-999999999999999999,100000000000000000]",
      // Text the writer copies: UTF-8 of every length, DEL, slash, quotes' neighbours.
      "[\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"\xF0\x9F\x90\x89\",\"\x7F\",\"a/b\",\"'\",\"\"]",
      many_keys,
      nested(512, ""),
      nested(512, "1"),
  };
  for (const std::string& text : cases) {
    const auto quick = quick_pretty_json(text);
    ASSERT_TRUE(quick.has_value()) << text.substr(0, 80);
    EXPECT_EQ(*quick, reader_and_writer(text)) << text.substr(0, 80);
  }
}

TEST(QuickPrettyJson, DeclinesWhatItDoesNotRebuild) {
  std::string duplicate_among_many = "{";
  for (int i = 0; i < 30; ++i) duplicate_among_many += "\"k" + std::to_string(i) + "\":0,";
  duplicate_among_many += "\"k3\":1}";
  const std::string cases[] = {
      // Valid documents outside the plain form.
      R"(["a\"b"])",
      R"(["\u00e9"])",
      R"(["a\/b"])",
      "[1.5]",
      "[1e3]",
      "[1E3]",
      "[-0]",
      "[1000000000000000000]",
      "[-1000000000000000000]",
      R"({"a":1,"a":2})",
      duplicate_among_many,
      "\xEF\xBB\xBF{}",
      // Texts the reader refuses.
      "",
      " ",
      "[1,]",
      "{\"a\":1,}",
      "[01]",
      "[-]",
      "{\"a\" 1}",
      "{1:2}",
      "[\"open",
      "[1",
      "{}{}",
      "{} x",
      "tru",
      "nul",
      "[\"a\x01\"]",
      "[\"\xC0\x80\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      std::string("[\"a\0b\"]", 7),
      std::string("[1]\0", 4),
      nested(513, ""),
      nested(513, "1"),
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(quick_pretty_json(text).has_value()) << text.substr(0, 80);
  }
}

// Random documents in the plain form, written compact and pretty, and then damaged one byte
// at a time: whatever the quick pass answers, the reader and the writer answer too.
TEST(QuickPrettyJson, AgreesWithTheReaderOnRandomAndDamagedDocuments) {
  std::mt19937 random(20240611);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> words = {"", "a", "id", "caf\xC3\xA9", "\xF0\x9F\x90\x89", "x y", "0"};
  std::function<Json(int)> make = [&](int depth) -> Json {
    switch (depth > 3 ? pick(4) : pick(6)) {
      case 0:
        return Json(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
      case 1:
        return Json(static_cast<std::int64_t>(random()) - 2147483648LL);
      case 2:
        return pick(2) ? Json(true) : Json(nullptr);
      case 3:
        return Json(static_cast<std::uint64_t>(random()) * 100000000ULL);
      case 4: {
        Json array = Json::array();
        for (int i = pick(5); i > 0; --i) array.push_back(make(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (int i = pick(20); i > 0; --i) object["k" + std::to_string(pick(40))] = make(depth + 1);
        return object;
      }
    }
  };
  int answered_damaged = 0;
  for (int round = 0; round < 300; ++round) {
    const Json document = make(0);
    for (const std::string& text : {document.dump(), document.dump(2), document.dump(3)}) {
      const auto quick = quick_pretty_json(text);
      ASSERT_TRUE(quick.has_value()) << text;
      ASSERT_EQ(*quick, to_pretty_json(document)) << text;
      std::string damaged = text;
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(damaged.size())));
      const char bytes[] = {'"', ',', ':', '[', ']', '{', '}', '1', '-', '.', '\\', ' ', '\x80', 'e', '\0'};
      switch (pick(3)) {
        case 0:
          damaged.erase(at, 1);
          break;
        case 1:
          damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), bytes[pick(sizeof bytes)]);
          break;
        default:
          damaged[at] = bytes[pick(sizeof bytes)];
          break;
      }
      if (const auto quick_damaged = quick_pretty_json(damaged)) {
        ++answered_damaged;
        ASSERT_EQ(quick_damaged, reader_and_writer(damaged)) << damaged;
      }
    }
  }
  // Some damage leaves a valid plain document (a digit more, a space): those were compared.
  EXPECT_GT(answered_damaged, 0);
}

}  // namespace
}  // namespace qv
