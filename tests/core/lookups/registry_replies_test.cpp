// Byte layouts of the token list, NFT list and token details replies.
#include <gtest/gtest.h>

#include <vector>

#include "common/little_endian.hpp"
#include "lookups/registry_replies.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The two addresses differ in their first digit alone, so a comparison that skipped it would take
// one for the other.
constexpr std::string_view kCreator = "0123456789abcdef0123456789abcdef01234567.vqzt";
constexpr std::string_view kOther = "1123456789abcdef0123456789abcdef01234567.vqzt";

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes exactly width bytes whatever the text's length: longer text is cut and shorter text is
// filled up with pad. The record sizes below depend on this.
void append_field(Bytes& out, std::string_view text, std::size_t width, char pad = ' ') {
  Bytes field(width, static_cast<std::uint8_t>(pad));
  std::copy_n(text.begin(), std::min(width, text.size()), field.begin());
  out.insert(out.end(), field.begin(), field.end());
}

// The pad applies to the ticker alone; the origin is filled with spaces. The widths add up to 15 +
// 64 = 79 bytes.
Bytes token_record(std::string_view ticker, std::string_view origin, char pad = ' ') {
  Bytes record;
  append_field(record, ticker, 15, pad);
  append_field(record, origin, 64);
  return record;
}

TEST(TokenListReply, RecordsOfSeventyNineBytes) {
  Bytes reply = token_record("gold", "11aa");
  // A record without a ticker is dropped from the list even though it has an origin, and the
  // records behind it must still be read from the right offset.
  const Bytes blank = token_record("", "ignored");
  reply.insert(reply.end(), blank.begin(), blank.end());
  const Bytes nul = token_record("nul", "22bb", '\0');
  reply.insert(reply.end(), nul.begin(), nul.end());
  // The byte FF cannot occur in UTF-8 and comes back as the replacement character U+FFFD, while
  // the blanks around the origin are trimmed.
  const Bytes bad = token_record("\xff" "x", " 33cc ");
  reply.insert(reply.end(), bad.begin(), bad.end());

  auto items = parse_token_list_response(reply);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 3u);  // the blank ticker is left out
  EXPECT_EQ((*items)[0].ticker, "gold");
  EXPECT_EQ((*items)[0].origin_txid, "11aa");
  EXPECT_EQ((*items)[1].ticker, std::string("nul") + std::string(12, '\0'));  // NUL is not white space
  EXPECT_EQ((*items)[2].ticker, "\xEF\xBF\xBDx");
  EXPECT_EQ((*items)[2].origin_txid, "33cc");
  // Zero bytes are zero whole records, so an empty reply is an empty list and no error.
  EXPECT_TRUE(parse_token_list_response({})->empty());

  // None of these sizes is a multiple of 79. The filler 'a' keeps the bytes from reading as an
  // error text.
  for (std::size_t size : {78u, 80u, 1u}) {
    EXPECT_EQ(parse_token_list_response(Bytes(size, 'a')).error(), "Token list response had an unexpected byte length.")
        << size;
  }
  // This text is 24 bytes long, which is no whole record either, so an error message has to be
  // recognized before the length is judged.
  EXPECT_EQ(parse_token_list_response(text_bytes(" error: list unavailable")).error(), "error: list unavailable");
}

// Lays out 32 raw origin bytes, a 15-byte name, a 4-byte series, one ownership byte and an 8-byte
// supply: 60 bytes in all. Unlike the token record, the origin is binary here and the parser turns
// it into hex text.
Bytes nft_record(std::string_view name, std::uint32_t series, std::uint8_t ownership, std::uint64_t supply) {
  Bytes record(32, 0xAB);
  append_field(record, name, 15);
  append_little_endian<std::uint32_t>(record, series);
  record.push_back(ownership);
  append_little_endian<std::uint64_t>(record, supply);
  return record;
}

TEST(NftListReply, RecordsOfSixtyBytes) {
  // Series and supply hold the largest values of their widths, so a signed or narrower read would
  // show. The supply is answered as decimal text, which keeps all twenty digits.
  Bytes reply = nft_record("Cat", 0xFFFFFFFFu, 1, 18446744073709551615u);
  const Bytes blank = nft_record("   ", 1, 0, 1);
  reply.insert(reply.end(), blank.begin(), blank.end());
  auto items = parse_nft_list_response(reply);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].nft_name, "Cat");
  EXPECT_EQ((*items)[0].series, 0xFFFFFFFFu);
  std::string origin;
  for (int i = 0; i < 32; ++i) origin += "ab";
  EXPECT_EQ((*items)[0].origin_txid, origin);
  EXPECT_EQ((*items)[0].ownership_type, 1);
  EXPECT_EQ((*items)[0].remaining_supply, "18446744073709551615");
  EXPECT_TRUE(parse_nft_list_response({})->empty());
  for (std::size_t size : {59u, 61u}) {
    EXPECT_EQ(parse_nft_list_response(Bytes(size, 0)).error(), "NFT list response had an unexpected byte length.");
  }
  EXPECT_EQ(parse_nft_list_response(text_bytes("error: busy")).error(), "error: busy");
}

// Builds a reply with the creator at offset 47 and the cap policy at offset 81, with distinct
// filler around them. The last resize either cuts the reply short or adds trailing bytes. The
// creator must be a valid short address, because the conversion result is used without a check.
Bytes token_details(std::string_view creator, std::uint8_t cap, std::size_t size = 82) {
  Bytes reply(47, 'x');
  auto address = Wallet::short_address_to_bytes(creator);
  reply.insert(reply.end(), address->begin(), address->end());
  reply.resize(81, 'y');
  reply.push_back(cap);
  reply.resize(size, 'z');
  return reply;
}

TEST(TokenDetailsReply, CreatorAndCapPolicy) {
  // With size 200 the reply runs on past the cap policy at offset 81, and the extra bytes must not
  // matter.
  auto details = parse_token_details_reply(token_details(kCreator, 1, 200));
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->creator, kCreator);
  EXPECT_EQ(details->cap_policy, 1);

  struct Case {
    Bytes reply;
    std::string error;
  };
  Bytes invalid_creator = token_details(kCreator, 0);
  // Offset 68 is the last of the creator's bytes, which start at 47.
  invalid_creator[68] = 9;  // no network byte
  // The sizes sit on the boundaries: 68 bytes lack the creator's last byte and 69 complete it; 81
  // bytes end just before the cap policy. The 69 zero bytes are also too short for a cap policy,
  // yet the creator is named, so it is checked first.
  const Case cases[] = {
      {Bytes{}, "Token details response was truncated before creator."},
      {Bytes(68, 0), "Token details response was truncated before creator."},
      {Bytes(69, 0), "Token details response contained an invalid creator."},
      {invalid_creator, "Token details response contained an invalid creator."},
      {token_details(kCreator, 0, 69), "Token details response was truncated before cap policy."},
      {token_details(kCreator, 0, 81), "Token details response was truncated before cap policy."},
      {text_bytes("error: unknown token"), "error: unknown token"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_token_details_reply(c.reply).error(), c.error) << c.reply.size();
}

TEST(IssueEligibility, CreatorFirstThenCap) {
  struct Case {
    std::string_view creator;
    std::uint8_t cap;
    std::string_view wallet;
    bool eligible;
    std::string reason;
  };
  // A stranger asking about a capped token hears about the creator and not the cap, which fixes
  // the order of the two checks. Blanks around the wallet address are trimmed, but letter case
  // counts. Cap policy 1 blocks issuance, while 0 and 2 allow it.
  const Case cases[] = {
      {kCreator, 0, kCreator, true, "Additional issuance is allowed."},
      {kCreator, 2, std::string_view(" 0123456789abcdef0123456789abcdef01234567.vqzt "), true,
       "Additional issuance is allowed."},
      {kCreator, 1, kCreator, false, "This token has a hard cap and cannot issue more tokens."},
      {kCreator, 1, kOther, false, "Only the original token creator can issue more tokens."},
      {kCreator, 0, "0123456789ABCDEF0123456789abcdef01234567.vqzt", false,
       "Only the original token creator can issue more tokens."},
  };
  for (const Case& c : cases) {
    const IssueEligibility result = issue_token_eligibility({std::string(c.creator), c.cap}, c.wallet);
    EXPECT_EQ(result.eligible, c.eligible) << c.wallet;
    EXPECT_EQ(result.reason, c.reason) << c.wallet;
  }
}

}  // namespace
}  // namespace qv
