/*
 * Checks the JSON text of a saved wallet in both directions: the exact layout written, the forms
 * accepted on reading, and the exact message and position for each refusal. The reader is given
 * the whole text at once and answers with a wallet or an error string, so the tables pair an input
 * with one of the two. Further tests move special bytes through a long string, nest an unknown
 * member deeply, and repeat the same readings under a locale with a decimal comma, where the
 * results must not change.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/json_parse.hpp"
#include "common/os_error.hpp"
#include "config/settings.hpp"
#include "support/decimal_comma_locale.hpp"
#include "wallets/saved_wallet.hpp"

namespace {

using qv::SavedWallet;

TEST(SavedWalletText, IsThePrettyObjectWithNullVanityAndNoFinalLineBreak) {
  const SavedWallet wallet{"ab.vqzt", std::nullopt, "09ff", "iVBO\"\\\x01"};
  EXPECT_EQ(wallet.to_wallet_file_text(),
            "{\n"
            "  \"short_address\": \"ab.vqzt\",\n"
            "  \"vanity_address\": null,\n"
            "  \"public_key\": \"09ff\",\n"
            "  \"private_key\": \"iVBO\\\"\\\\\\u0001\"\n"
            "}");
  // With a name present the member is a string and no longer null, and it must survive being read
  // back.
  const SavedWallet with_vanity{"ab.vqzt", "name.vqzt", "09ff", "x"};
  EXPECT_NE(with_vanity.to_wallet_file_text().find("\"vanity_address\": \"name.vqzt\",\n"), std::string::npos);
  const auto back = SavedWallet::from_json(with_vanity.to_wallet_file_text());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->vanity_address, "name.vqzt");
  EXPECT_EQ(back->private_key, "x");
}

TEST(SavedWalletReader, AcceptsTheObjectAndArrayForms) {
  struct Case {
    const char* text;
    std::optional<std::string> vanity;
  };
  // Members may come in any order, and unknown ones are skipped whatever their value. Names are
  // matched by exact case, so "Short_Address":1 is an unknown member and its number is no type
  // error. A vanity address that is absent and one that is null both read as no value. The array
  // form goes by position: short address, vanity address, public key, private key.
  const Case cases[] = {
      {R"({"short_address":"s","public_key":"p","private_key":"k"})", std::nullopt},
      {R"({"short_address":"s","vanity_address":null,"public_key":"p","private_key":"k"})", std::nullopt},
      {" \r\n\t{\"private_key\":\"k\",\"public_key\":\"p\",\"vanity_address\":\"v\",\"short_address\":\"s\"}\n ", "v"},
      {R"({"Short_Address":1,"short_address":"s","extra":{"a":[1,-2.5e3,{"b":null}],"c":"\u00e9\n"},)"
       R"("public_key":"p","private_key":"k","more":[]})",
       std::nullopt},
      {R"(["s",null,"p","k"])", std::nullopt},
      {R"([ "s" , "v" , "p" , "k" ])", "v"},
  };
  for (const auto& c : cases) {
    const auto wallet = SavedWallet::from_json(std::string_view(c.text));
    ASSERT_TRUE(wallet) << c.text << ": " << wallet.error();
    EXPECT_EQ(wallet->short_address, "s");
    EXPECT_EQ(wallet->public_key, "p");
    EXPECT_EQ(wallet->private_key, "k");
    EXPECT_EQ(wallet->vanity_address, c.vanity) << c.text;
  }
  const auto escaped = SavedWallet::from_json(std::string_view(
      R"({"short_address":"a\"\\\/\b\f\n\r\t\u0041\ud83d\ude00","public_key":"p","private_key":"k"})"));
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(escaped->short_address, "a\"\\/\b\f\n\r\tA\xF0\x9F\x98\x80");
}

TEST(SavedWalletReader, RefusesWithTheReadersMessageAndPosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"{\n  \"short_address\": \"a\",\n  \"public_key\": \"b\"\n}", "missing field `private_key` at line 4 column 1"},
      {"{}", "missing field `short_address` at line 1 column 2"},
      {R"({"private_key":"k"})", "missing field `short_address` at line 1 column 19"},
      {R"({"short_address":"a","public_key":"b","public_key":"c","private_key":"d"})",
       "duplicate field `public_key` at line 1 column 50"},
      {R"(["a",null,"b"])", "invalid length 3, expected struct SavedWallet with 4 elements at line 1 column 14"},
      {R"([])", "invalid length 0, expected struct SavedWallet with 4 elements at line 1 column 2"},
      {R"(["a",null,"b","c","d"])", "trailing characters at line 1 column 19"},
      {R"(["a",null,"b","c",])", "trailing comma at line 1 column 19"},
      {R"("abc")", "invalid type: string \"abc\", expected struct SavedWallet at line 1 column 5"},
      {R"("a\"b\n")", "invalid type: string \"a\\\"b\\n\", expected struct SavedWallet at line 1 column 8"},
      {"5", "invalid type: integer `5`, expected struct SavedWallet at line 1 column 1"},
      {"-12", "invalid type: integer `-12`, expected struct SavedWallet at line 1 column 3"},
      {"1.5", "invalid type: floating point `1.5`, expected struct SavedWallet at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected struct SavedWallet at line 1 column 3"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected struct SavedWallet at line 1 column 20"},
      {"-0", "invalid type: floating point `-0.0`, expected struct SavedWallet at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct SavedWallet at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected struct SavedWallet at line 1 column 5"},
      {"null", "invalid type: null, expected struct SavedWallet at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {R"({"short_address":1})", "invalid type: integer `1`, expected a string at line 1 column 18"},
      {R"({"short_address":null})", "invalid type: null, expected a string at line 1 column 21"},
      {R"({"vanity_address":["v"]})", "invalid type: sequence, expected a string at line 1 column 18"},
      {R"({"public_key":{}})", "invalid type: map, expected a string at line 1 column 14"},
      {R"({"short_address":"a","public_key":"b","private_key":"c"} x)", "trailing characters at line 1 column 58"},
      {R"({"short_address":"a",})", "trailing comma at line 1 column 22"},
      {R"({"short_address":"a" "b"})", "expected `,` or `}` at line 1 column 22"},
      {R"({"short_address" "a"})", "expected `:` at line 1 column 18"},
      {R"({1:"a"})", "key must be a string at line 1 column 2"},
      {R"({"short_address":"a)", "EOF while parsing a string at line 1 column 19"},
      {"{\"short_address\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
      {R"({"short_address":"\x"})", "invalid escape at line 1 column 20"},
      {R"({"short_address":"\u12"})", "invalid escape at line 1 column 24"},
      {R"({"short_address":"\u12)", "EOF while parsing a string at line 1 column 22"},
      {R"({"short_address":"\u12g4"})", "invalid escape at line 1 column 24"},
      {R"({"short_address":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 24"},
      {R"({"short_address":"\ud800x"})", "unexpected end of hex escape at line 1 column 25"},
      {"{\"short_address\":\"\xff\"}", "invalid unicode code point at line 1 column 20"},
      {R"({"short_address")", "EOF while parsing an object at line 1 column 16"},
      {R"({"short_address":"a")", "EOF while parsing an object at line 1 column 20"},
      {R"({"extra":[1,]})", "expected value at line 1 column 13"},
      {R"({"extra":{"a" 1}})", "expected `:` at line 1 column 15"},
      {R"({"extra":[1 2]})", "expected `,` or `]` at line 1 column 13"},
      {R"({"extra":[)", "EOF while parsing a list at line 1 column 10"},
      {"0.000125", "invalid type: floating point `0.000125`, expected struct SavedWallet at line 1 column 8"},
      {R"({"extra":{"a":1)", "EOF while parsing an object at line 1 column 15"},
  };
  for (const auto& c : cases) {
    const auto wallet = SavedWallet::from_json(std::string_view(c.text));
    // Stops at the first text that is wrongly accepted, since there would be no error to compare.
    ASSERT_FALSE(wallet) << c.text;
    EXPECT_EQ(wallet.error(), c.message) << c.text;
  }
}

// Plain runs of a string are taken eight bytes at a time: a quote, an escape, a control
// character or a byte that is no UTF-8 must be found at every offset of a long text.
TEST(SavedWalletReader, LongStringsAreReadExactlyAtEveryOffset) {
  const std::string head = R"({"short_address":")";
  const std::string tail = R"(","public_key":"b","private_key":"c"})";
  // Twenty offsets put the special byte at each place within an eight-byte step at least twice,
  // including places after one or two full steps.
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string before(at, 'a');
    // The filler shrinks as the offset grows, so the plain letters always number 19 and only the
    // position of the special byte changes.
    const std::string after(19 - at, 'z');
    // In the raw literal these are two escapes, for a quote and a backslash, so the value gains
    // two characters.
    const auto escaped = SavedWallet::from_json(head + before + R"(\"\\)" + after + tail);
    ASSERT_TRUE(escaped) << at;
    EXPECT_EQ(escaped->short_address, before + "\"\\" + after);
    // Here the closing quote itself is the byte to be found at this offset, and offset 0 gives an
    // empty string.
    const auto shorter = SavedWallet::from_json(head + before + tail);
    ASSERT_TRUE(shorter) << at;
    EXPECT_EQ(shorter->short_address, before);
    const auto control = SavedWallet::from_json(head + before + "\t" + after + tail);
    ASSERT_FALSE(control);
    // A control character is reported where it stands. The head is 18 bytes long, so at offset 0
    // the column is 19.
    EXPECT_EQ(control.error(), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                   std::to_string(head.size() + at + 1));
    const auto foreign = SavedWallet::from_json(head + before + "\xff" + after + tail);
    ASSERT_FALSE(foreign);
    // Bad UTF-8 is reported at the closing quote, not at the bad byte, so the column is the same
    // for each offset: 19 letters, the bad byte and the quote come after the head.
    EXPECT_EQ(foreign.error(), "invalid unicode code point at line 1 column " + std::to_string(head.size() + 21));
  }
}

TEST(SavedWalletReader, DeepNestingInAnUnknownMemberIsSkippedWithoutRecursion) {
  std::string text = R"({"short_address":"s","public_key":"p","private_key":"k","deep":)";
  // A reader that called itself for each of the 100000 levels could exhaust the stack. The
  // brackets balance, so the text is valid and must be accepted.
  text += std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(SavedWallet::from_json(std::string_view(text)));
}

// The window runs under the user's locale (setlocale(LC_ALL, "")): in a German one "2.5" would
// read as 2 and system errors would come in German. Every text is the same as under "C".
TEST(SavedWalletReader, ReadsNumbersAndWritesTextsAsUnderCInADecimalCommaLocale) {
  // Each file is refused, and its message depends on how the number was read: 2.5 must be quoted
  // back in full, and 1.5e400 must be found out of range.
  const std::vector<std::string> files = {
      R"({"short_address":"s","vanity_address":2.5,"public_key":"p","private_key":"k"})",
      R"({"short_address":"s","vanity_address":1.5e400,"public_key":"p","private_key":"k"})",
      R"({"short_address":"s","vanity_address":-0.125e-2,"public_key":"p","private_key":"k"})",
      "1.5e-400",  // below the range: zero
  };
  // Gathers seven answers in a fixed order, which the indexes below rely on: four reader errors at
  // 0 to 3, the system error text at 4, the coin amount at 5 and the JSON dump at 6.
  const auto texts = [&files] {
    std::vector<std::string> answered;
    for (const std::string& file : files) answered.push_back(SavedWallet::from_json(file).error());
    answered.push_back(qv::os_error_text(28));
    const auto amount = qv::Settings::parse_decimal_coin_units("2.5");
    answered.push_back(amount ? std::to_string(*amount) : amount.error());
    const auto parsed = qv::parse_json("[2.5]");
    answered.push_back(parsed ? parsed->dump() : parsed.error());
    return answered;
  };
  // The locale belongs to the whole process, so the reference answers are taken under "C" before
  // the other locale is set.
  std::setlocale(LC_ALL, "C");
  const std::vector<std::string> under_c = texts();
  EXPECT_EQ(under_c[0], "invalid type: floating point `2.5`, expected a string at line 1 column 41");
  EXPECT_EQ(under_c[1], "number out of range at line 1 column 45");
  EXPECT_EQ(under_c[4], "No space left on device (os error 28)");
  EXPECT_EQ(under_c[6], "[2.5]");

  const qv::testing::DecimalCommaLocale german;
  // Stops the test if the locale could not be set up, because equal answers would then prove
  // nothing.
  ASSERT_EQ(german.problem(), "");
  EXPECT_EQ(std::strtod("2.5", nullptr), 2.0);  // what the locale does to a plain parse
  // All seven answers must match, the system error text included, not only the numbers.
  EXPECT_EQ(texts(), under_c);
}

}  // namespace
