// Round trip through the wallet's own payload writer: random valid records of every kind
// the wallet writes are turned into flat signed transaction JSON, written as a payload by
// `create_transaction_bytes`, and decoded again. The decoded document must hold exactly the
// record's members, in the record's order, with the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "app/transaction_decode/decode_expectations.hpp"
#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/delete_key.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/marketing.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "common/compact_json.hpp"
#include "common/hex.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv::test {
namespace {

// Drives random records through the writer and the decoder and compares the result member by
// member. For each kind, `round_trip` seeds one `RandomRecords` engine, which fills the unsigned
// members and then the signed texts. The record types' own `fields()` and `texts()` tuples decide
// which members exist and in what order, so filling, flattening and checking all walk the same
// lists. `text_field` tells the generator how each text must look, because the comparison is exact
// and a text of the wrong width could not come back unchanged.
enum class TextKind { short_address, vanity_address, hash, signature, padded_text };

struct TextField {
  TextKind kind;
  std::size_t width = 0;  // padded texts only
};

// What each text member holds, by its key: the fixed widths of the payload format.
TextField text_field(std::string_view key) {
  // Whole keys are compared, so "vanity_address" is not caught by "address" here and reaches its
  // own case below.
  for (const std::string_view address : {"sender", "receiver", "creator", "advertiser", "sender1", "sender2", "lender",
                                         "borrower", "address"}) {
    if (key == address) return {TextKind::short_address};
  }
  if (key == "vanity_address") return {TextKind::vanity_address};
  for (const std::string_view hash : {"contract_hash", "storagekey", "previous", "hash"}) {
    if (key == hash) return {TextKind::hash};
  }
  // A prefix match, so numbered signature keys share this case.
  if (key.starts_with("signature")) return {TextKind::signature};
  struct Width {
    std::string_view key;
    std::size_t width;
  };
  // Widths count bytes, not characters: a three-byte character uses three of a ticker's 15.
  for (const Width& field : {Width{"coin", 15}, Width{"ticker", 15}, Width{"ticker1", 15}, Width{"ticker2", 15},
                             Width{"loan_coin", 15}, Width{"nft_name", 15}, Width{"item_ipfs", 100}, Width{"desc", 100},
                             Width{"displayed", 100}, Width{"keyword", 40}, Width{"ad_type", 6}, Width{"collateral", 21},
                             Width{"payment_period", 1}, Width{"key", 50}, Width{"value", 180}}) {
    if (key == field.key) return {TextKind::padded_text, field.width};
  }
  // Records a failure and carries on, since a function that returns a value cannot use a fatal
  // assertion. A text member with a new key needs an entry above before its kind can pass.
  ADD_FAILURE() << "no width known for " << key;
  return {TextKind::padded_text, 1};
}

// Source of all random values. Every draw advances the one engine, so adding, removing or
// reordering a draw changes every value after it for the same seed.
class RandomRecords {
 public:
  explicit RandomRecords(std::uint64_t seed) : engine_(seed) {}

  template <typename T>
  T integer() {
    // Tested first because bool would otherwise fall into the general integer branch; the lowest
    // bit of one draw decides.
    if constexpr (std::is_same_v<T, bool>) {
      return (engine_() & 1) != 0;
    } else if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
      // Often the edges, where the sign and the carry between halves matter.
      switch (engine_() % 4) {
        case 0: return std::is_same_v<T, Int128> ? static_cast<T>(kInt128Min) : static_cast<T>(0);
        case 1: return std::is_same_v<T, Int128> ? static_cast<T>(kInt128Max) : static_cast<T>(kUInt128Max);
        // Two 64-bit draws make one 128-bit value, the first shifted up into the high half. Half
        // of the switch's four outcomes land here, the other half on the minimum or maximum.
        default: return static_cast<T>((static_cast<UInt128>(engine_()) << 64) | engine_());
      }
    } else {
      // One draw in four gives an edge, and a second draw picks which; for unsigned types the
      // minimum is 0.
      if (engine_() % 4 == 0) return engine_() % 2 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
      // The cast keeps the low bits, so an 8-bit member takes the last byte of the draw.
      return static_cast<T>(engine_());
    }
  }

  std::string text(const TextField& field) {
    switch (field.kind) {
      case TextKind::short_address:
        // 20 bytes become 40 hex digits, followed by the suffix of one network or the other, so
        // both network bytes are exercised.
        return hex_encode(bytes(20)) + (engine_() % 2 ? ".vqzt" : ".vqz");
      case TextKind::vanity_address: {
        // Between 1 and 20 letters, with the padding on the left: 3 letters follow 17 spaces. The
        // name is 20 bytes before its suffix whatever the draw.
        const std::size_t letters = 1 + engine_() % 20;
        std::string name(20 - letters, ' ');
        for (std::size_t i = 0; i < letters; ++i) name.push_back(static_cast<char>('a' + engine_() % 26));
        return name + (engine_() % 2 ? ".vqzt" : ".vqz");
      }
      case TextKind::hash:
        return hex_encode(bytes(32));
      case TextKind::signature:
        // 666 bytes give 1332 hex digits.
        return hex_encode(bytes(666));
      case TextKind::padded_text:
        return padded_text(field.width);
    }
    return {};
  }

 private:
  std::vector<std::uint8_t> bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(engine_());
    return out;
  }

  // Valid UTF-8 of exactly `width` bytes: printable ASCII, JSON's special characters,
  // control bytes, two- and three-byte characters, then the usual space padding.
  std::string padded_text(std::size_t width) {
    // The NUL piece states its length, because a view built from the bare literal would end at the
    // terminator and be empty.
    static constexpr std::string_view kPieces[] = {"a", "Z", "7", " ", "\"", "\\", "/", "\t", std::string_view("\0", 1),
                                                   "\x7f", "\xc3\xa9", "\xe2\x82\xac"};
    std::string out;
    // Ranges from 0 to `width` inclusive, so wholly blank and completely filled texts both occur.
    const std::size_t length = engine_() % (width + 1);
    while (out.size() < length) {
      const std::string_view piece = kPieces[engine_() % std::size(kPieces)];
      // Stops instead of cutting a character in half, which would make the text invalid UTF-8.
      // With a length of 10 and 8 bytes written, a three-byte piece ends the loop and the padding
      // starts at byte 8.
      if (out.size() + piece.size() > length) break;
      out.append(piece);
    }
    out.resize(width, ' ');
    return out;
  }

  std::mt19937_64 engine_;
};

// Fills a record from its field list. The first field is split off as the type code, so `fields()`
// must begin with it; the rest are drawn in list order by the comma fold, which runs left to
// right.
template <typename Unsigned>
Unsigned random_unsigned(RandomRecords& random, std::uint8_t type_code) {
  Unsigned record{};
  std::apply(
      [&](const auto& txtype, const auto&... field) {
        record.*txtype.member = type_code;
        (
            [&] {
              // `member` is a reference, so its type is stripped before the comparison; otherwise
              // no string member would be recognised.
              auto& member = record.*field.member;
              using T = std::remove_cvref_t<decltype(member)>;
              if constexpr (std::is_same_v<T, std::string>) {
                member = random.text(text_field(field.key));
              } else {
                member = random.template integer<T>();
              }
            }(),
            ...);
      },
      Unsigned::fields());
  return record;
}

// Used for both the writer's input and the expected values, so the two agree on the form of
// 128-bit numbers by construction. The literal decimal texts are pinned in the storage tests.
template <typename T>
Json json_value(const T& value) {
  if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    return decimal_text(value);
  } else {
    return value;
  }
}

// The flat signed transaction JSON the composing commands hand to the writer: the unsigned
// members at the top level (the time under "timestamp"), then the signed texts.
template <typename Signed>
Json flat_transaction_json(const Signed& record) {
  Json flat = Json::object();
  std::apply(
      [&](const auto&... field) {
        ((flat[field.key == "time" ? std::string("timestamp") : std::string(field.key)] =
              json_value(record.unsigned_transaction.*field.member)),
         ...);
      },
      Signed::UnsignedRecord::fields());
  // The signed texts share the top level with the unsigned members, so a key present in both lists
  // would overwrite the earlier value.
  std::apply([&](const auto&... text) { ((flat[std::string(text.key)] = record.*text.member), ...); }, Signed::texts());
  return flat;
}

// The decoded document, walked in order beside the record: the wrapper key holding every
// member under its own key (128-bit values as decimal text), then the texts; nothing more.
template <typename Signed>
void expect_record_values(const Json& decoded, const Signed& record) {
  // The size checks are fatal because the walks below advance iterators without testing for the
  // end. Equal sizes plus a matching key at each position also rule out missing, extra and
  // misplaced members.
  ASSERT_EQ(decoded.size(), 1 + std::tuple_size_v<decltype(Signed::texts())>);
  auto entry = decoded.begin();
  ASSERT_EQ(entry.key(), Signed::wrapper_key);
  const Json& members = entry.value();
  ASSERT_EQ(members.size(), std::tuple_size_v<decltype(Signed::UnsignedRecord::fields())>);
  auto member = members.begin();
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              // Non-fatal checks, so one wrong member does not hide the others and the iterator
              // stays in step with the field list.
              EXPECT_EQ(member.key(), field.key);
              EXPECT_EQ(member.value(), json_value(record.unsigned_transaction.*field.member)) << field.key;
              ++member;
            }(),
            ...);
      },
      Signed::UnsignedRecord::fields());
  // Steps past the wrapper; what remains are the signed texts.
  ++entry;
  std::apply(
      [&](const auto&... text) {
        (
            [&] {
              EXPECT_EQ(entry.key(), text.key);
              EXPECT_EQ(entry.value(), record.*text.member);
              ++entry;
            }(),
            ...);
      },
      Signed::texts());
}

template <typename Signed>
void round_trip(std::uint8_t type_code, int count) {
  SCOPED_TRACE(static_cast<int>(type_code));
  // The seed depends only on the type code, for example 0x5eed0002 for transfers, so a kind's
  // records stay the same when other kinds are added or reordered.
  RandomRecords random(0x5eed0000u + type_code);
  for (int i = 0; i < count; ++i) {
    Signed record{};
    // Unsigned members are drawn before the texts; swapping the two statements would produce
    // different records.
    record.unsigned_transaction = random_unsigned<typename Signed::UnsignedRecord>(random, type_code);
    std::apply([&](const auto&... text) { ((record.*text.member = random.text(text_field(text.key))), ...); },
               Signed::texts());

    const Result<PayloadBytes> payload = create_transaction_bytes(flat_transaction_json(record));
    ASSERT_TRUE(payload) << payload.error();
    const Result<Json> decoded = decode_transaction_json(*payload);
    ASSERT_TRUE(decoded) << decoded.error();
    expect_record_values(*decoded, record);
    // Failures inside `expect_record_values` do not leave this function, so they are looked up
    // here. The lookup covers the whole test: once one kind has failed, each later kind still runs
    // but stops after its first record.
    if (testing::Test::HasFailure()) return;
  }
}

// 25 kinds at 40 records each, 1000 round trips in all. The type code is passed beside the record
// type and nothing here ties them together, so each pair has to be kept matching by hand.
TEST(DecodeRoundTrip, EveryWrittenKindDecodesToTheRecordItWasWrittenFrom) {
  constexpr int kRecordsPerKind = 40;
  round_trip<TransferTransaction>(2, kRecordsPerKind);
  round_trip<CreateTokenTransaction>(3, kRecordsPerKind);
  round_trip<CreateNftTransaction>(4, kRecordsPerKind);
  round_trip<MarketingTransaction>(5, kRecordsPerKind);
  round_trip<SwapTransaction>(6, kRecordsPerKind);
  round_trip<LoanContractTransaction>(7, kRecordsPerKind);
  round_trip<ContractPaymentTransaction>(8, kRecordsPerKind);
  round_trip<CollateralClaimTransaction>(9, kRecordsPerKind);
  round_trip<BurnTransaction>(10, kRecordsPerKind);
  round_trip<IssueTokenTransaction>(11, kRecordsPerKind);
  round_trip<VanityAddressTransaction>(12, kRecordsPerKind);
  round_trip<StorageKey>(100, kRecordsPerKind);
  round_trip<StorageBool>(101, kRecordsPerKind);
  round_trip<StorageU8>(102, kRecordsPerKind);
  round_trip<StorageU16>(103, kRecordsPerKind);
  round_trip<StorageU32>(104, kRecordsPerKind);
  round_trip<StorageU64>(105, kRecordsPerKind);
  round_trip<StorageU128>(106, kRecordsPerKind);
  round_trip<StorageString>(107, kRecordsPerKind);
  round_trip<StorageI8>(108, kRecordsPerKind);
  round_trip<StorageI16>(109, kRecordsPerKind);
  round_trip<StorageI32>(110, kRecordsPerKind);
  round_trip<StorageI64>(111, kRecordsPerKind);
  round_trip<StorageI128>(112, kRecordsPerKind);
  round_trip<DeleteKey>(113, kRecordsPerKind);
}

}  // namespace
}  // namespace qv::test
