// The binary payload of every kind: length and each field at its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

using namespace transaction_fixtures;

// Checks the byte layout produced by create_transaction_bytes, one test per transaction type or
// special input rule. A Payload sends a fixture through parsed and the writer, keeps the resulting
// bytes and reads numbers, text, hex or addresses back at fixed offsets. Tests first assert the
// total length and then compare fields, because the fields are packed without gaps and one wrong
// width shifts whatever follows. A refused transaction is reported by the constructor and leaves
// an empty payload, which the length assertion then stops at.
class Payload {
 public:
  explicit Payload(const Json& transaction) {
    auto bytes = create_transaction_bytes(parsed(transaction));
    // ADD_FAILURE records the failure and carries on. The fatal GoogleTest macros return from the
    // function and so can't be used in a constructor.
    if (!bytes) ADD_FAILURE() << "refused: " << bytes.error();
    if (bytes) bytes_ = std::move(*bytes);
  }
  std::size_t size() const { return bytes_.size(); }
  // Reads a T at any byte offset, aligned or not. An overrun is reported and gives T{} instead of
  // reading beyond the buffer: 8 bytes at offset 743 of a 750-byte payload would end at 751. The
  // reported failure matters because T{} could equal an expected 0.
  template <class T>
  T at(std::size_t offset) const {
    EXPECT_LE(offset + sizeof(T), bytes_.size());
    return offset + sizeof(T) <= bytes_.size() ? load_little_endian<T>(bytes_.data() + offset) : T{};
  }
  std::string text(std::size_t offset, std::size_t length) const {
    // No failure is recorded here; the marker is returned so that the caller's comparison fails
    // and shows the reason.
    if (offset + length > bytes_.size()) return "<past the end>";
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  // length counts bytes, so the expected string has twice as many digits. On an overrun the digits
  // are those of the marker from text.
  std::string hex(std::size_t offset, std::size_t length) const { return hex_encode(text(offset, length)); }
  // Turns the 22 stored bytes back into address text, so a test can compare with the same constant
  // that went into the JSON.
  std::string address(std::size_t offset) const {
    const auto bytes = text(offset, 22);
    // The span only points into the local string, which must therefore outlive this call. The cast
    // is needed because the string holds char and the wallet takes unsigned bytes.
    const auto address = Wallet::bytes_to_short_address(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // A failed conversion becomes a text that matches no fixture address, so the comparison fails
    // without a separate check.
    return address.value_or("<not a short address>");
  }

 private:
  // Stays empty when the writer refuses the transaction.
  std::vector<std::uint8_t> bytes_;
};

TEST(TransactionPayload, Transfer) {
  const Payload p(transfer());
  // 1 + 4 + 8 + 15 + 4 + 22 + 22 + 8 + 666 = 750, which leaves no room for the hash member. ASSERT
  // ends the test on a mismatch, since the offsets below would then mean little.
  ASSERT_EQ(p.size(), 750u);
  // Type 2, time 258 and value 1 open the payload.
  EXPECT_EQ(p.hex(0, 13), "02020100000100000000000000");
  EXPECT_EQ(p.text(13, 15), kBaseCoin);
  EXPECT_EQ(p.at<std::uint32_t>(28), 7u);
  EXPECT_EQ(p.address(32), kSender);
  EXPECT_EQ(p.address(54), kReceiver);
  EXPECT_EQ(p.at<std::uint64_t>(76), 1000u);
  EXPECT_EQ(p.hex(84, 666), kSignature);
}

TEST(TransactionPayload, TransferTimeAndOptionalSeries) {
  auto with_time = transfer();
  // With no timestamp, the writer takes the time member instead.
  with_time.erase("timestamp");
  with_time["time"] = 9;
  EXPECT_EQ(Payload(with_time).at<std::uint32_t>(1), 9u);
  // When both are given, timestamp wins: 258 is written and 9 is ignored.
  auto both = transfer();
  both["time"] = 9;
  EXPECT_EQ(Payload(both).at<std::uint32_t>(1), 258u);
  // The series may be left out and is then written as 0. The fixture's own value is 7, so the 0
  // can't come from there.
  auto without_series = transfer();
  without_series.erase("nft_series");
  EXPECT_EQ(Payload(without_series).at<std::uint32_t>(28), 0u);
}

TEST(TransactionPayload, CreateToken) {
  const Payload p(create_token());
  // 1 + 4 + 22 + 15 + 8 + 1 + 8 + 666 = 725.
  ASSERT_EQ(p.size(), 725u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 3);
  EXPECT_EQ(p.at<std::uint32_t>(1), 1700000001u);
  EXPECT_EQ(p.address(5), kSender);
  EXPECT_EQ(p.text(27, 15), kToken);
  EXPECT_EQ(p.at<std::uint64_t>(42), 500000000000u);
  EXPECT_EQ(p.at<std::uint8_t>(50), 1);
  EXPECT_EQ(p.at<std::uint64_t>(51), 100000000u);
  EXPECT_EQ(p.hex(59, 666), kSignature);
}

TEST(TransactionPayload, CreateNft) {
  const Payload p(create_nft());
  ASSERT_EQ(p.size(), 922u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 4);
  EXPECT_EQ(p.address(5), kSender);
  // Series and ownership type take one byte each, which puts the name at 29.
  EXPECT_EQ(p.at<std::uint8_t>(27), 1);
  EXPECT_EQ(p.at<std::uint8_t>(28), 0);
  EXPECT_EQ(p.text(29, 15), kToken);
  EXPECT_EQ(p.text(44, 100), padded("bafyitem", 100));
  EXPECT_EQ(p.at<std::uint32_t>(144), 10u);
  EXPECT_EQ(p.text(148, 100), padded("a picture", 100));
  EXPECT_EQ(p.at<std::uint64_t>(248), 5000u);
  EXPECT_EQ(p.hex(256, 666), kSignature);
}

TEST(TransactionPayload, Marketing) {
  const Payload p(marketing());
  ASSERT_EQ(p.size(), 861u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 5);
  EXPECT_EQ(p.at<std::uint64_t>(5), 42u);
  EXPECT_EQ(p.text(13, 6), "text  ");
  EXPECT_EQ(p.text(19, 40), padded("wallet", 40));
  EXPECT_EQ(p.text(59, 100), padded("front page", 100));
  // Reading this as a signed byte would give -56 instead of 200.
  EXPECT_EQ(p.at<std::uint8_t>(159), 200);
  EXPECT_EQ(p.at<std::uint8_t>(160), 7);
  EXPECT_EQ(p.at<std::uint16_t>(161), 65535);
  EXPECT_EQ(p.at<std::uint16_t>(163), 1234);
  EXPECT_EQ(p.address(165), kSender);
  EXPECT_EQ(p.at<std::uint64_t>(187), 10u);
  EXPECT_EQ(p.hex(195, 666), kSignature);
}

TEST(TransactionPayload, Swap) {
  const Payload p(swap());
  // Each side has a 15-byte coin, a 4-byte series and an 8-byte value, 27 bytes in all, so the
  // sides start at 9 and 36. As with transfers, the hash isn't written.
  ASSERT_EQ(p.size(), 1471u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 6);
  EXPECT_EQ(p.at<std::uint32_t>(1), 1700000004u);
  EXPECT_EQ(p.at<std::uint32_t>(5), 1700003604u);
  EXPECT_EQ(p.text(9, 15), kBaseCoin);
  EXPECT_EQ(p.at<std::uint32_t>(24), 0u);
  EXPECT_EQ(p.at<std::uint64_t>(28), 100u);
  EXPECT_EQ(p.text(36, 15), kToken);
  EXPECT_EQ(p.at<std::uint32_t>(51), 3u);
  EXPECT_EQ(p.at<std::uint64_t>(55), 1u);
  EXPECT_EQ(p.address(63), kSender);
  EXPECT_EQ(p.address(85), kReceiver);
  EXPECT_EQ(p.at<std::uint64_t>(107), 11u);
  EXPECT_EQ(p.at<std::uint64_t>(115), 12u);
  EXPECT_EQ(p.at<std::uint64_t>(123), 2000u);
  EXPECT_EQ(p.at<std::uint64_t>(131), 3000u);
  // Both signatures close the payload: 139 + 666 = 805, and 805 + 666 = 1471.
  EXPECT_EQ(p.hex(139, 666), kSignature);
  EXPECT_EQ(p.hex(805, 666), kOtherSignature);
}

TEST(TransactionPayload, LoanContract) {
  const Payload p(loan_contract());
  ASSERT_EQ(p.size(), 1492u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 7);
  EXPECT_EQ(p.at<std::uint32_t>(1), 1700000005u);
  EXPECT_EQ(p.text(5, 15), kBaseCoin);
  EXPECT_EQ(p.at<std::uint64_t>(20), 1000000u);
  EXPECT_EQ(p.address(28), kSender);
  EXPECT_EQ(p.text(50, 21), kCollateral);
  EXPECT_EQ(p.at<std::uint64_t>(71), 1u);
  EXPECT_EQ(p.address(79), kReceiver);
  EXPECT_EQ(p.text(101, 1), "m");
  EXPECT_EQ(p.at<std::uint8_t>(102), 12);
  EXPECT_EQ(p.at<std::uint64_t>(103), 90000u);
  EXPECT_EQ(p.at<std::uint8_t>(111), 2);
  EXPECT_EQ(p.at<std::uint64_t>(112), 50000u);
  EXPECT_EQ(p.at<std::uint64_t>(120), 7000u);
  // The 64 hex digits of the hash become 32 raw bytes, so the first signature starts at 160.
  EXPECT_EQ(p.hex(128, 32), kHash);
  EXPECT_EQ(p.hex(160, 666), kSignature);
  EXPECT_EQ(p.hex(826, 666), kOtherSignature);

  // collateral_value is accepted in place of collateral_amount and lands at the same offset. 77
  // differs from the fixture's 1, so a leftover amount would be noticed.
  auto by_value = loan_contract();
  by_value.erase("collateral_amount");
  by_value["collateral_value"] = 77;
  EXPECT_EQ(Payload(by_value).at<std::uint64_t>(71), 77u);
}

TEST(TransactionPayload, ContractPayment) {
  const Payload p(contract_payment());
  ASSERT_EQ(p.size(), 781u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 8);
  EXPECT_EQ(p.at<std::uint64_t>(5), 90000u);
  EXPECT_EQ(p.hex(13, 32), kContractHash);
  EXPECT_EQ(p.address(45), kReceiver);
  EXPECT_EQ(p.at<std::uint64_t>(67), 900u);
  EXPECT_EQ(p.at<std::uint64_t>(75), 100u);
  EXPECT_EQ(p.hex(83, 32), kHash);
  EXPECT_EQ(p.hex(115, 666), kSignature);

  // A missing tip still takes its eight bytes, as zero. If the field were dropped, the fee of 100
  // would move to offset 67 and be read here.
  auto without_tip = contract_payment();
  without_tip.erase("tip");
  EXPECT_EQ(Payload(without_tip).at<std::uint64_t>(67), 0u);
}

TEST(TransactionPayload, CollateralClaim) {
  const Payload p(collateral_claim());
  ASSERT_EQ(p.size(), 733u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 9);
  EXPECT_EQ(p.at<std::uint32_t>(1), 1700000007u);
  EXPECT_EQ(p.hex(5, 32), kContractHash);
  EXPECT_EQ(p.address(37), kSender);
  EXPECT_EQ(p.at<std::uint64_t>(59), 100u);
  EXPECT_EQ(p.hex(67, 666), kSignature);
}

TEST(TransactionPayload, Burn) {
  const Payload p(burn());
  ASSERT_EQ(p.size(), 728u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 10);
  EXPECT_EQ(p.address(5), kSender);
  EXPECT_EQ(p.text(27, 15), kToken);
  EXPECT_EQ(p.at<std::uint32_t>(42), 4u);
  EXPECT_EQ(p.at<std::uint64_t>(46), 25u);
  EXPECT_EQ(p.at<std::uint64_t>(54), 400u);
  EXPECT_EQ(p.hex(62, 666), kSignature);
}

TEST(TransactionPayload, IssueToken) {
  const Payload p(issue_token());
  ASSERT_EQ(p.size(), 724u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 11);
  EXPECT_EQ(p.address(5), kSender);
  EXPECT_EQ(p.text(27, 15), kToken);
  EXPECT_EQ(p.at<std::uint64_t>(42), 18446744073709551615u);
  // A zero fee is still written in full, which keeps the signature at 58.
  EXPECT_EQ(p.at<std::uint64_t>(50), 0u);
  EXPECT_EQ(p.hex(58, 666), kSignature);
}

TEST(TransactionPayload, VanityAddress) {
  const Payload p(vanity_address());
  ASSERT_EQ(p.size(), 723u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 12);
  EXPECT_EQ(p.address(5), kSender);
  // The 25-character text shrinks to 22 bytes: the leading spaces, the name and the dot are kept,
  // and the letters after the dot become the single byte 2.
  EXPECT_EQ(p.text(27, 22), std::string("               alice.") + '\x02');
  EXPECT_EQ(p.at<std::uint64_t>(49), 99u);
  EXPECT_EQ(p.hex(57, 666), kSignature);
}

TEST(TransactionPayload, StorageKey) {
  const Payload p(storage_key());
  ASSERT_EQ(p.size(), 701u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 100);
  EXPECT_EQ(p.at<std::uint32_t>(1), 1700000011u);
  EXPECT_EQ(p.address(5), kSender);
  EXPECT_EQ(p.at<std::uint64_t>(27), 500u);
  EXPECT_EQ(p.hex(35, 666), kSignature);
}

// The eleven scalar values share one layout; only the value's width and bytes differ.
TEST(TransactionPayload, StorageScalarValues) {
  // value_hex holds the expected bytes in payload order, and half its length is the width of the
  // value field.
  struct Case {
    std::uint8_t type;
    Json value;
    std::string value_hex;
  };
  // Values are little-endian and negatives are two's complement: 513 is 0x0201 and gives 01 02, -2
  // gives fe ff. Types 106 and 112 are 16 bytes wide, so their extremes are passed as decimal
  // strings, while small values may be plain numbers; the last case also shows that surrounding
  // spaces are accepted. The lowest 64-bit value is written as a subtraction because its positive
  // counterpart doesn't fit a signed literal.
  const std::vector<Case> cases = {
      {101, true, "01"},
      {101, false, "00"},
      {102, 255, "ff"},
      {103, 513, "0102"},
      {104, 4294967295u, "ffffffff"},
      {105, 18446744073709551615u, "ffffffffffffffff"},
      {106, "340282366920938463463374607431768211455", std::string(32, 'f')},
      {106, 5, "05" + std::string(30, '0')},
      {108, -128, "80"},
      {108, "-5", "fb"},
      {109, -2, "feff"},
      {110, 2147483647, "ffffff7f"},
      {111, -9223372036854775807 - 1, "0000000000000080"},
      {112, -1, std::string(32, 'f')},
      {112, " -170141183460469231731687303715884105728 ", std::string(30, '0') + "80"},
  };
  for (const auto& c : cases) {
    // All cases share the checks below, so the trace names the value that failed. A failed ASSERT
    // returns from the test and skips the remaining cases.
    SCOPED_TRACE(c.value.dump());
    const Payload p(storage_value(c.type, c.value));
    const std::size_t width = c.value_hex.size() / 2;
    // The fixed fields add up to 1 + 4 + 32 + 50 + 22 + 8 + 666 = 783; an 8-byte value makes 791.
    ASSERT_EQ(p.size(), 783u + width);
    EXPECT_EQ(p.at<std::uint8_t>(0), c.type);
    EXPECT_EQ(p.at<std::uint32_t>(1), 1700000012u);
    EXPECT_EQ(p.hex(5, 32), kStorageHash);
    EXPECT_EQ(p.text(37, 50), kKey);
    EXPECT_EQ(p.hex(87, width), c.value_hex);
    // Everything after the value moves by its width, so the address is at 88 for one byte and at
    // 103 for sixteen.
    EXPECT_EQ(p.address(87 + width), kSender);
    EXPECT_EQ(p.at<std::uint64_t>(109 + width), 3u);
    EXPECT_EQ(p.hex(117 + width, 666), kSignature);
  }
}

TEST(TransactionPayload, StorageString) {
  const Payload p(storage_string());
  // 783 fixed bytes, 180 for the text and 32 for previous make 995.
  ASSERT_EQ(p.size(), 995u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 107);
  EXPECT_EQ(p.hex(5, 32), kStorageHash);
  EXPECT_EQ(p.text(37, 50), kKey);
  EXPECT_EQ(p.text(87, 180), kText);
  EXPECT_EQ(p.address(267), kSender);
  // previous sits between the address and the fee, a field the scalar layout doesn't have.
  EXPECT_EQ(p.hex(289, 32), std::string(64, '0'));
  EXPECT_EQ(p.at<std::uint64_t>(321), 3u);
  EXPECT_EQ(p.hex(329, 666), kSignature);
}

TEST(TransactionPayload, DeleteKey) {
  const Payload p(delete_key());
  // The same layout as a scalar value of width 0: the address directly follows the key.
  ASSERT_EQ(p.size(), 783u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 113);
  EXPECT_EQ(p.hex(5, 32), kStorageHash);
  EXPECT_EQ(p.text(37, 50), kKey);
  EXPECT_EQ(p.address(87), kSender);
  EXPECT_EQ(p.at<std::uint64_t>(109), 3u);
  EXPECT_EQ(p.hex(117, 666), kSignature);
}

// Storage members are read from the wrapper object when there is one, the signature always
// from the top level.
TEST(TransactionPayload, StorageMembersInsideTheWrapper) {
  const Json flat = storage_value(102, 9);
  Json wrapped = {{"signature", kSignature}};
  Json inner = flat;
  // Leaves the top-level signature as the only one, so the writer has to find it there.
  inner.erase("signature");
  wrapped["unsigned_storageu8"] = inner;
  // A decoy: if the writer took the key from the top level, the comparison at offset 37 would
  // fail.
  wrapped["key"] = "a top-level member that is not read";
  const Payload p(wrapped);
  // 783 fixed bytes plus one for the value, the same as for the flat form.
  ASSERT_EQ(p.size(), 784u);
  EXPECT_EQ(p.at<std::uint8_t>(0), 102);
  EXPECT_EQ(p.text(37, 50), kKey);
  EXPECT_EQ(p.at<std::uint8_t>(87), 9);
}

TEST(TransactionPayload, Governance) {
  const Payload key(proposal_key());
  ASSERT_EQ(key.size(), 733u);
  EXPECT_EQ(key.at<std::uint8_t>(0), 200);
  EXPECT_EQ(key.hex(5, 32), kHash);
  EXPECT_EQ(key.address(37), kSender);
  EXPECT_EQ(key.at<std::uint64_t>(59), 6u);
  EXPECT_EQ(key.hex(67, 666), kSignature);

  const Payload vote(proposal_vote());
  // One byte more than the proposal key payload, for the vote between address and fee.
  ASSERT_EQ(vote.size(), 734u);
  EXPECT_EQ(vote.at<std::uint8_t>(0), 201);
  EXPECT_EQ(vote.hex(5, 32), kHash);
  EXPECT_EQ(vote.address(37), kSender);
  EXPECT_EQ(vote.at<std::uint8_t>(59), 1);
  EXPECT_EQ(vote.at<std::uint64_t>(60), 6u);
  EXPECT_EQ(vote.hex(68, 666), kSignature);

  const Payload activation(activation_vote());
  // 32 bytes of development hash and 100 of location are added to the 734 of a proposal vote.
  ASSERT_EQ(activation.size(), 866u);
  EXPECT_EQ(activation.at<std::uint8_t>(0), 202);
  EXPECT_EQ(activation.hex(5, 32), kHash);
  EXPECT_EQ(activation.hex(37, 32), kContractHash);
  EXPECT_EQ(activation.text(69, 100), padded("https://example.org/plan", 100));
  EXPECT_EQ(activation.address(169), kSender);
  EXPECT_EQ(activation.at<std::uint8_t>(191), 0);
  EXPECT_EQ(activation.at<std::uint64_t>(192), 6u);
  EXPECT_EQ(activation.hex(200, 666), kSignature);
}

}  // namespace
}  // namespace qv
