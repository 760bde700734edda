/*
 * Checks how single fields and whole swap and loan records are read back from stored JSON. The
 * cases parse literal text, call a reader, and compare either the value or the exact error
 * message, which names the field at fault. Scalar readers come first; the later tests send similar
 * bad values through rebuild_swap and rebuild_loan. Those tests start from a complete object and
 * change it step by step, so a later check can depend on fields erased earlier.
 */
#include "saved_transactions/stored_fields.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/compact_json.hpp"

namespace qv {
namespace {

// Values as a file holds them: parsed from text, so integers are held as the reader holds them.
Json parsed(std::string_view text) { return Json::parse(text); }

TEST(StoredFields, IntegersAreTakenOnlyAsTheyStandWithinTheirField) {
  struct Case {
    const char* value;
    // Empty means the read must fail. The branch below tests presence, not value, so the row
    // expecting 0 still takes the success path.
    std::optional<int> u8;
  };
  const Case cases[] = {
      {"7", 7},        {"255", 255},     {"0", 0},          {"256", {}},  {"300", {}},
      {"-1", {}},      {"7.5", {}},      {"7.0", {}},       {"1e2", {}},  {"7E0", {}},
      {"\"7\"", {}},   {"null", {}},     {"true", {}},      {"[7]", {}},  {"{}", {}},
      {"18446744073709551616", {}},
  };
  for (const Case& c : cases) {
    // The value is spliced in unquoted, so 7.0 and 1e2 reach the parser as written; a row meant as
    // text carries its own quotes.
    const Json object = parsed(std::string(R"({"n":)") + c.value + "}");
    const auto read = json_u8(object, "n");
    if (c.u8) {
      ASSERT_TRUE(read) << c.value;
      EXPECT_EQ(*read, *c.u8) << c.value;
    } else {
      ASSERT_FALSE(read) << c.value;
      EXPECT_EQ(read.error(), "Missing or invalid n.");
    }
  }
  EXPECT_EQ(json_u8(parsed("{}"), "n").error(), "Missing or invalid n.");
  EXPECT_EQ(json_u8(parsed("[7]"), "n").error(), "Missing or invalid n.");
  // 70000 is 65536 + 4464, so cutting it to 16 bits would give 4464 instead of a refusal.
  EXPECT_FALSE(json_u16(parsed(R"({"n":70000})"), "n"));
  EXPECT_EQ(json_u16(parsed(R"({"n":65535})"), "n").value(), 65535);
  EXPECT_FALSE(json_u32(parsed(R"({"n":4294967296})"), "n"));
  EXPECT_EQ(payload_u64(parsed(R"({"n":18446744073709551615})"), "n").value(), 18446744073709551615u);
  EXPECT_FALSE(payload_u64(parsed(R"({"n":1e3})"), "n"));
  EXPECT_FALSE(payload_u32(parsed(R"({"t":4294967301})"), "t", "t"));
}

TEST(StoredFields, ASecondSpellingStandsInOnlyWhereTheFirstIsAbsent) {
  EXPECT_EQ(payload_u32(parsed(R"({"time":100})"), "timestamp", "time").value(), 100u);
  EXPECT_EQ(payload_u32(parsed(R"({"timestamp":100})"), "timestamp", "time").value(), 100u);
  EXPECT_EQ(payload_u32(parsed("{}"), "timestamp", "time").error(), "Missing or invalid timestamp.");
  // Present and unusable: refused, never passed over for the second spelling.
  for (const char* value : {"\"9\"", "1893456000.0", "4294967303", "-1", "null", "1e9"}) {
    EXPECT_EQ(payload_u32(parsed(std::string(R"({"timestamp":)") + value + "}"), "timestamp", "time").error(),
              "Missing or invalid timestamp.")
        << value;
    // The message names the spelling that was found, so here it says time, not timestamp.
    EXPECT_EQ(payload_u32(parsed(std::string(R"({"time":)") + value + "}"), "timestamp", "time").error(),
              "Missing or invalid time.")
        << value;
  }
  // Both spellings: refused whatever they hold.
  for (const char* text : {R"({"timestamp":5,"time":5})", R"({"timestamp":1893456000.0,"time":5})",
                           R"({"time":5,"timestamp":"9"})"}) {
    // 1893456000.0 and "9" are unusable on their own, yet the clash is what gets reported, so it
    // is checked before the values.
    EXPECT_EQ(payload_u32(parsed(text), "timestamp", "time").error(), "timestamp and time cannot both be present.")
        << text;
  }
}

TEST(StoredFields, SignedWideValuesComeAsIntegersOrDecimalText) {
  // -2^127 is too wide for an integer literal, so its digits come from decimal_text.
  const std::string lowest = decimal_text(kInt128Min);
  struct Case {
    std::string json;
    std::optional<Int128> value;
  };
  // A bare number stops at 2^63 - 1; one more is refused bare but accepted as text, which reaches
  // up to 2^127 - 1. Outer spaces and a plus sign are allowed in text, inner spaces are not.
  const Case cases[] = {
      {"-5", Int128{-5}},
      {"\"  " + lowest + " \"", kInt128Min},
      {"9223372036854775807", Int128{9223372036854775807}},
      {"9223372036854775808", std::nullopt},
      {"\"9223372036854775808\"", Int128{9223372036854775807} + 1},
      {"\"+12\"", Int128{12}},
      {"\"-\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"1 2\"", std::nullopt},
      {"\"170141183460469231731687303715884105728\"", std::nullopt},
      {"1.5", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = payload_i128(parsed(R"({"v":)" + c.json + "}"), "v");
    if (c.value) {
      ASSERT_TRUE(read) << c.json;
      EXPECT_TRUE(*read == *c.value) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), "Missing or invalid v.");
    }
  }
}

TEST(StoredFields, TextsAreKeptAsStoredOrTrimmedWhenOptional) {
  const Json object = parsed(R"({"s":"  x ","n":5,"z":null})");
  EXPECT_EQ(json_str(object, "s").value(), "  x ");
  EXPECT_EQ(optional_string(object, "s"), "x");
  // A number or null under an optional text reads as empty, while json_str reports an error for
  // the same number.
  EXPECT_EQ(optional_string(object, "n"), "");
  EXPECT_EQ(optional_string(object, "z"), "");
  EXPECT_EQ(json_str(object, "n").error(), "Missing or invalid n.");
}

// Base object for the swap tests. It has an empty signature1 and no signature2, and rebuild_swap
// still succeeds on it.
Json stored_swap() {
  return parsed(R"({"txtype":6,"timestamp":100,"offer_expiration":200,"ticker1":"VQZT           ",
    "nft_series1":3,"value1":1,"ticker2":"abc            ","nft_series2":4,"value2":2,"sender1":"a",
    "sender2":"b","tip1":0,"tip2":0,"txfee1":100000000,"txfee2":100000000,"hash":"h","signature1":""})");
}

TEST(StoredFields, ASwapRebuildsFromItsStoredFields) {
  Json stored = stored_swap();
  // The rebuilt record still has type 6, so the stored number is not copied into it.
  stored["txtype"] = 60;
  auto record = rebuild_swap(stored);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->txtype, 6);
  EXPECT_EQ(record->ticker1, "VQZT           ");
  EXPECT_EQ(record->nft_series1, 3u);

  // An absent series becomes 0, whereas one that is present but unusable is an error, as the loop
  // at the end shows.
  stored.erase("nft_series1");
  stored.erase("timestamp");
  stored["time"] = 150;
  record = rebuild_swap(stored);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->nft_series1, 0u);
  EXPECT_EQ(record->timestamp, 150u);

  stored.erase("value2");
  EXPECT_EQ(rebuild_swap(stored).error(), "Missing or invalid value2.");
  // A present series is read as it stands: no default stands in for a value it cannot take.
  for (const char* value : {"4294967297", "7.0", "\"4\"", "null", "-3", "true"}) {
    // A fresh copy, because stored has lost value2 by now and could fail for that instead.
    Json odd = stored_swap();
    odd["nft_series2"] = parsed(value);
    EXPECT_EQ(rebuild_swap(odd).error(), "Missing or invalid nft_series2.") << value;
  }
}

TEST(StoredFields, ALoanReadsItsCollateralAmountFromOneSpelling) {
  const Json stored = parsed(R"({"timestamp":1,"loan_coin":"VQZT           ","loan_amount":10,"lender":"a",
    "collateral":"c","collateral_value":9,"borrower":"b","payment_period":"d","payment_number":30,
    "payment_amount":5,"grace_period":1,"max_late_value":0,"txfee":300000000})");
  auto record = rebuild_loan(stored);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->collateral_amount, 9u);
  EXPECT_EQ(record->payment_number, 30);
  Json wide = stored;
  // 300 is refused rather than cut to its low byte, 44.
  wide["payment_number"] = 300;
  EXPECT_EQ(rebuild_loan(wide).error(), "Missing or invalid payment_number.");
  Json both = stored;
  both["collateral_amount"] = 9;
  EXPECT_EQ(rebuild_loan(both).error(), "collateral_amount and collateral_value cannot both be present.");
  Json fraction = stored;
  // Erased first, or the two spellings together would be reported as a clash.
  fraction.erase("collateral_value");
  fraction["collateral_amount"] = parsed("9.0");
  EXPECT_EQ(rebuild_loan(fraction).error(), "Missing or invalid collateral amount.");
  // Nearly everything is absent here, yet the collateral amount is named, so it is read ahead of
  // the other missing fields.
  EXPECT_EQ(rebuild_loan(parsed(R"({"loan_coin":"x"})")).error(), "Missing or invalid collateral amount.");
}

}  // namespace
}  // namespace qv
