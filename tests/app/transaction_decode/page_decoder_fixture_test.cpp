// The payloads the page's own decoder is tested on (tests/frontend) come from here: one
// signed transaction of every kind the wallet writes, turned into bytes by the wallet's
// payload writer and decoded by the back end's decoder. The file holds both, so the page's
// test compares its decoding with the back end's on the same bytes. This test keeps the file
// true to the writer and the decoder; QV_WRITE_PAGE_DECODER_FIXTURE=1 writes it afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"

namespace qv::test {
namespace {

using namespace qv::transaction_fixtures;

const std::filesystem::path kFixture = std::filesystem::path(QV_TEST_DATA_DIR) / "page_decoder" / "payloads.json";

// Every kind once, some at the edges of their ranges, with markup in a text field.
std::vector<std::pair<std::string, Json>> signed_transactions() {
  Json transfer = transaction_fixtures::transfer();
  transfer["value"] = 18446744073709551615u;
  transfer["coin"] = padded("<b>x</b>&", 15);
  Json swap = transaction_fixtures::swap();
  swap["value1"] = 9007199254740993u;
  std::vector<std::pair<std::string, Json>> kinds = {
      {"transfer", transfer},
      {"create_token", create_token()},
      {"create_nft", create_nft()},
      {"marketing", marketing()},
      {"swap", swap},
      {"loan_contract", loan_contract()},
      {"contract_payment", contract_payment()},
      {"collateral_claim", collateral_claim()},
      {"burn", burn()},
      {"issue_token", issue_token()},
      {"vanity_address", vanity_address()},
      {"storage_key", storage_key()},
      {"storage_string", storage_string()},
      {"delete_key", delete_key()},
  };
  const std::vector<std::pair<std::uint8_t, Json>> values = {
      {101, true},
      {102, 255},
      {103, 65535},
      {104, 4294967295u},
      {105, 18446744073709551615u},
      {106, "340282366920938463463374607431768211455"},
      {108, -128},
      {109, -32768},
      {110, -2147483647 - 1},
      {111, -9223372036854775807 - 1},
      {112, "-170141183460469231731687303715884105728"},
  };
  for (const auto& [type, value] : values) kinds.emplace_back("storage_" + std::to_string(type), storage_value(type, value));
  return kinds;
}

std::string fixture_text() {
  Json entries = Json::array();
  for (const auto& [kind, transaction] : signed_transactions()) {
    const Result<PayloadBytes> bytes = create_transaction_bytes(parsed(transaction));
    EXPECT_TRUE(bytes) << kind << ": " << (bytes ? "" : bytes.error());
    if (!bytes) continue;
    const Result<Json> decoded = decode_transaction_json(*bytes);
    EXPECT_TRUE(decoded) << kind << ": " << (decoded ? "" : decoded.error());
    if (!decoded) continue;
    entries.push_back(Json{{"kind", kind}, {"bytes", hex_encode(*bytes)}, {"decoded", *decoded}});
  }
  return entries.dump(1) + "\n";
}

TEST(PageDecoderFixture, HoldsWhatTheWriterAndTheDecoderMakeOfEveryKind) {
  const std::string expected = fixture_text();
  if (const char* write = std::getenv("QV_WRITE_PAGE_DECODER_FIXTURE"); write && std::string(write) == "1") {
    std::filesystem::create_directories(kFixture.parent_path());
    std::ofstream(kFixture, std::ios::binary) << expected;
  }
  std::ifstream in(kFixture, std::ios::binary);
  ASSERT_TRUE(in) << kFixture << " is missing; run this test with QV_WRITE_PAGE_DECODER_FIXTURE=1";
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), expected) << "the writer or the decoder changed; rewrite with QV_WRITE_PAGE_DECODER_FIXTURE=1";
}

}  // namespace
}  // namespace qv::test
