/*
 * Pins the exact JSON text that the view records turn into, so key order, nulls, number forms and
 * escapes cannot shift unnoticed. The tests build a record, pass it through the encode helper and
 * compare whole strings or chosen pieces. Input that must fail goes to encode_command_result
 * directly, since the helper counts an error as a test failure. The printable backup takes a
 * separate path, encode_command_answer, whose result is read through view().
 */
#include "wallet_app/views.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

// An error is recorded without stopping the test, and the empty text returned in its place then
// fails the caller's comparison too. The streamed error() is evaluated only when the check fails,
// so it is not read on success.
std::string encode(const auto& value) {
  auto text = encode_command_result(value);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

TEST(ViewsTest, AppStatusIsTheConstantObjectInKeyOrder) {
  EXPECT_EQ(encode(app_status()), R"({"app_name":"Quorvantelis Wallet","network":"testnet","bridge":"ready"})");
}

TEST(ViewsTest, OptionalFieldsAreWrittenAsNullNeverLeftOut) {
  WalletView wallet{"alice", "ab.vqzt", "00", std::nullopt, "/w/alice.wallet", std::nullopt};
  EXPECT_EQ(encode(wallet),
            R"({"wallet_name":"alice","short_address":"ab.vqzt","short_address_hex":"00","vanity_address":null,)"
            R"("wallet_path":"/w/alice.wallet","private_key_image":null})");
  MarketingCampaignRowView row;
  row.status = "Confirmed";
  row.txid = "t";
  // rfind with position 0 can match only at the start, so 0 means the row begins with this text.
  // The keys after "time" are left open.
  EXPECT_EQ(encode(row).rfind(R"({"status":"Confirmed","txid":"t","block_height":null,"time":0,)", 0), 0u);
  EXPECT_EQ(encode(std::optional<WalletView>()), "null");
}

TEST(ViewsTest, LargeAmountsAreDecimalTextAndOnlyNetworkFeesAreNumbers) {
  // 18446744073709551615 is far above 2^53, up to which a double holds every integer exactly, so a
  // reader that parses numbers as doubles would round it unless it came as text.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(encode(std::vector<BalanceView>{{"vqzt", 0, std::to_string(kMax)}}),
            R"([{"asset":"vqzt","nft_series":0,"balance":"18446744073709551615"}])");
  NetworkInfoView info;
  info.largest_tx_fee = kMax;
  // The closing brace in the searched text also requires the fee to be the last key of its object.
  EXPECT_NE(encode(info).find(R"("largest_tx_fee":18446744073709551615})"), std::string::npos);
  EXPECT_EQ(encode(std::vector<BalanceView>{}), "[]");
}

TEST(ViewsTest, BytesAreArraysOfNumbersAndNestedRecordsKeepTheirOrder) {
  // 255 would show up as -1 if the bytes were written as signed values, and 0 would cut the list
  // if they were handled as C text.
  LatestAddressTransactionView view{"id", 7, 3, {1, 0, 255}, {{2, "vqzt", 0, "10"}}};
  EXPECT_EQ(encode(view),
            R"({"txid":"id","block_height":7,"transaction_type":3,"transaction_bytes":[1,0,255],)"
            R"("miner_earnings":[{"earning_type":2,"asset":"vqzt","nft_series":0,"amount":"10"}]})");
}

TEST(ViewsTest, TextEscapesFollowTheAnswerRules) {
  const std::string text = std::string("q\" b\\ /\b\t\n\f\r") + '\x01' + '\x1f' + '\x7f' + "\xc3\xa9";
  EXPECT_EQ(encode(WalletListItem{"n", text}),
            "{\"wallet_name\":\"n\",\"wallet_path\":\"q\\\" b\\\\ /\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa9\"}");
}

TEST(ViewsTest, ReviewsCarryTheListKeysThenTheTransactionDocument) {
  UnbroadcastTransactionReview review;
  review.file_name = "h.json";
  // "z" stands before "a" so that an object type that sorts its keys would fail the comparison.
  review.transaction = Json::parse(R"({"z":1,"a":[true]})");
  SavedLoanOfferView offer{review, "/u/h.json"};
  EXPECT_EQ(encode(offer),
            R"({"review":{"file_name":"h.json","transaction_type":0,"type_name":"","txid":null,"summary":"",)"
            R"("status":"","status_message":"","can_sign":false,"can_broadcast":false,"record":null,"signatures":{},)"
            R"("transaction":{"z":1,"a":[true]}},)"
            R"("file_path":"/u/h.json"})");
}

TEST(ViewsTest, JsonTextTravelsAsAStringAndInvalidUtf8Fails) {
  EXPECT_EQ(encode(JsonText{R"({"a":1})"}), R"("{\"a\":1}")");
  EXPECT_EQ(encode_command_result(), "null");
  // The byte 0xff cannot occur in valid UTF-8, so the answer must be an error and not damaged
  // text.
  EXPECT_FALSE(encode_command_result(std::string("\xff")).has_value());
}

// The backup record carries both keys: it is written straight into the wiping type, with the
// same keys, order and escapes as every other record.
TEST(ViewsTest, ThePrintableBackupIsWrittenInOrderWithTheCommonEscapes) {
  const WalletPrintBackupView view{"w\"1", "ab.vqzt", std::nullopt, "0a0b", SecretString(std::string_view("ff00")),
                                   SecretString(std::string_view("key \"\\\n\x01\xc3\xa9"))};
  const auto text = encode_command_answer(view);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->view(), R"({"wallet_name":"w\"1","short_address":"ab.vqzt","vanity_address":null,"public_key":"0a0b",)"
                          R"("private_key":"ff00","encryption_key":"key \"\\\n\u0001)" "\xc3\xa9\"}");
  // Parsing the text back proves that the escapes restore the original key, not only that they
  // look as expected.
  EXPECT_EQ(Json::parse(text->view())["encryption_key"], "key \"\\\n\x01\xc3\xa9");
  WalletPrintBackupView with_vanity = view;
  with_vanity.vanity_address = "alice";
  EXPECT_NE(encode_command_answer(with_vanity)->view().find(R"("vanity_address":"alice")"), std::string_view::npos);
  with_vanity.encryption_key = SecretString(std::string_view("\xff"));
  EXPECT_FALSE(encode_command_answer(with_vanity).has_value());
}

}  // namespace
}  // namespace qv
