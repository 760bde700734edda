/*
 * Looks up a payload's first byte in a compile-time table and lets the row found there decode the
 * remaining bytes into JSON. A row pairs a type code with an error prefix, a fixed length and a
 * decode_kind instantiation for one record type. Both public functions go through find_kind, so
 * they accept the same codes. The table is constant, so calls share no mutable state.
 */
#include "wallet_app/transaction_decode/transaction_decode.hpp"

#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "wallet_app/transaction_decode/ledger_layouts.hpp"
#include "wallet_app/transaction_decode/storage_layouts.hpp"

namespace qv {
namespace {

using transaction_decode::PayloadReader;

constexpr std::string_view kSerializeFailure = "Failed to serialize decoded transaction: ";

// One row of kDecodedKinds. rest_length leaves out the type byte. decode is handed the row because
// a plain function pointer carries no state, and it needs the type code and prefix.
struct DecodedKind {
  std::uint8_t type_code;
  std::string_view error_prefix;
  std::size_t rest_length;
  Result<Json> (*decode)(const DecodedKind& kind, std::span<const std::uint8_t> rest);
};

// Reads one kind and converts its record. Nothing thrown below (an allocation failure, a
// JSON library complaint) escapes the decoder: it becomes the serialisation error, and no
// partial value survives.
template <typename Signed>
Result<Json> decode_kind(const DecodedKind& kind, std::span<const std::uint8_t> rest) {
  try {
    Result<Signed> record = PayloadReader<Signed>::from_bytes(kind.type_code, rest);
    // The prefix already ends in a colon and a space, so the reader's message is appended as is.
    if (!record) return fail(std::string(kind.error_prefix) + record.error());
    // The qualified name is looked up where this template is defined, so an overload declared
    // further down would not be considered. The two 128-bit storage records reach the overloads
    // that write decimal text.
    return transaction_decode::decoded_document(*record);
  } catch (const std::exception& error) {
    return fail(std::string(kSerializeFailure) + error.what());
  }
}

// Ties a record type to its reader length and decode function; the code is a separate argument, so
// the table must pair the two correctly.
template <typename Signed>
constexpr DecodedKind kind(std::uint8_t type_code, std::string_view error_prefix) {
  return {type_code, error_prefix, PayloadReader<Signed>::rest_length, &decode_kind<Signed>};
}

// Every type code the decoder reads. The writer also has layouts for 200 to 202
// (governance kinds); nodes do not hand those back for a lookup, so they are refused here
// like any other unknown code.
constexpr std::array kDecodedKinds{
    kind<GenesisTransaction>(0, "Failed to decode genesis transaction: "),
    kind<RewardsTransaction>(1, "Failed to decode rewards transaction: "),
    kind<TransferTransaction>(2, "Failed to decode transfer transaction: "),
    kind<CreateTokenTransaction>(3, "Failed to decode token creation transaction: "),
    kind<CreateNftTransaction>(4, "Failed to decode NFT creation transaction: "),
    kind<MarketingTransaction>(5, "Failed to decode marketing transaction: "),
    kind<SwapTransaction>(6, "Failed to decode swap transaction: "),
    kind<LoanContractTransaction>(7, "Failed to decode loan contract transaction: "),
    kind<ContractPaymentTransaction>(8, "Failed to decode loan payment transaction: "),
    kind<CollateralClaimTransaction>(9, "Failed to decode collateral claim transaction: "),
    kind<BurnTransaction>(10, "Failed to decode burn transaction: "),
    kind<IssueTokenTransaction>(11, "Failed to decode token issue transaction: "),
    kind<VanityAddressTransaction>(12, "Failed to decode vanity transaction: "),
    kind<StorageKey>(100, "Failed to decode storage key transaction: "),
    kind<StorageBool>(101, "Failed to decode storage bool transaction: "),
    kind<StorageU8>(102, "Failed to decode storage u8 transaction: "),
    kind<StorageU16>(103, "Failed to decode storage u16 transaction: "),
    kind<StorageU32>(104, "Failed to decode storage u32 transaction: "),
    kind<StorageU64>(105, "Failed to decode storage u64 transaction: "),
    kind<StorageU128>(106, "Failed to decode storage u128 transaction: "),
    kind<StorageString>(107, "Failed to decode storage string transaction: "),
    kind<StorageI8>(108, "Failed to decode storage i8 transaction: "),
    kind<StorageI16>(109, "Failed to decode storage i16 transaction: "),
    kind<StorageI32>(110, "Failed to decode storage i32 transaction: "),
    kind<StorageI64>(111, "Failed to decode storage i64 transaction: "),
    kind<StorageI128>(112, "Failed to decode storage i128 transaction: "),
    kind<DeleteKey>(113, "Failed to decode storage delete transaction: "),
};

// The codes jump from 12 to 100, so the table is searched rather than indexed. The pointer refers
// to constant data and stays valid; null means a refused code.
const DecodedKind* find_kind(std::uint8_t type_code) {
  for (const DecodedKind& entry : kDecodedKinds) {
    if (entry.type_code == type_code) return &entry;
  }
  return nullptr;
}

}  // namespace

Result<Json> decode_transaction_json(std::span<const std::uint8_t> payload) {
  // Has to precede payload[0], which needs at least one byte.
  if (payload.empty()) return fail("Transaction payload was empty.");
  const std::uint8_t type_code = payload[0];
  const DecodedKind* entry = find_kind(type_code);
  if (entry == nullptr) return fail("Unknown transaction type: " + std::to_string(type_code));
  // A one-byte payload leaves an empty rest, which still goes to the reader.
  return entry->decode(*entry, payload.subspan(1));
}

std::optional<std::size_t> transaction_payload_length(std::uint8_t type_code) {
  const DecodedKind* entry = find_kind(type_code);
  if (entry == nullptr) return std::nullopt;
  // The 1 is the type byte: a rest of 700 bytes gives 701.
  return 1 + entry->rest_length;
}

}  // namespace qv
