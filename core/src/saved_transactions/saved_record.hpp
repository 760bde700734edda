// The one reader of a stored transaction file: the kind and every field of its unsigned
// record, read by the rules of `stored_fields.hpp`. Everything that looks at a saved or
// imported file works on this record: the review and its rows, the list's summary, the
// validation (`document_rules.hpp`), the co-signature and the broadcast, whose signed JSON
// is laid out from the record (`saved_record_signed_json`), never taken from the file.
//
// Accepted kinds: 2 to 12 and 100 to 112, the kinds this wallet's own save and offer
// commands write. Storage kinds read their fields from the record nested under the kind's
// wrapper key ("unsigned_storageu8", ...) when the file has one, else from the top level.
// The parse is linear in the file's size: each key is looked up once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/marketing.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kUnsupportedImportKindText =
    "This wallet currently imports transfer, create-token, create-NFT, marketing, swap, loan, loan-payment, "
    "collateral-claim, burn, issue-token, vanity-address, and data-storage transactions only.";

using SavedRecordValue =
    std::variant<UnsignedTransferTransaction, UnsignedCreateTokenTransaction, UnsignedCreateNftTransaction,
                 UnsignedMarketingTransaction, UnsignedSwapTransaction, UnsignedLoanContractTransaction,
                 UnsignedContractPaymentTransaction, UnsignedCollateralClaimTransaction, UnsignedBurnTransaction,
                 UnsignedIssueTokenTransaction, UnsignedVanityAddressTransaction, UnsignedStorageKey,
                 UnsignedStorageBool, UnsignedStorageU8, UnsignedStorageU16, UnsignedStorageU32, UnsignedStorageU64,
                 UnsignedStorageU128, UnsignedStorageString, UnsignedStorageI8, UnsignedStorageI16,
                 UnsignedStorageI32, UnsignedStorageI64, UnsignedStorageI128>;

// A stored file's unsigned record.
struct SavedRecord {
  SavedRecordValue value;

  std::uint8_t txtype() const;
  // The record's transaction hash (64 lowercase hexadecimal digits).
  std::string hash() const;
  // Swaps and loan contracts: "signature1" and "signature2"; every other kind "signature".
  bool two_party() const;
  friend bool operator==(const SavedRecord&, const SavedRecord&) = default;
};

// The kind: "Missing or invalid txtype." unless the top-level "txtype" is a plain integer
// from 0 to 255.
Result<std::uint8_t> read_saved_kind(const Json& document);

// The record, or the first failure: the kind's, `kUnsupportedImportKindText` for a kind
// outside the accepted ones, then the first failing field's ("Missing or invalid
// nft_series1.", "timestamp and time cannot both be present.", "Missing or invalid storage
// bool value.", "Storage i8 value is out of range.", ...).
Result<SavedRecord> read_saved_record(const Json& document);

// The record for the review: one member per record field in field order ("txtype" first),
// every integer as its exact decimal text, a bool as a JSON bool, every text as hashed.
Json saved_record_review_json(const SavedRecord& record);

// The signatures a broadcast carries: "signature" (or "signature1") and, for two-party
// kinds, "signature2".
struct SavedSignatures {
  std::string first;
  std::string second;
};

// The stored signatures as validation and the broadcast take them: "signature" or
// "signature1" exactly as stored, "signature2" trimmed (blank or absent: not signed yet);
// absent texts are empty. A signature key holding another JSON type: "Missing or invalid
// <key>.".
Result<SavedSignatures> read_saved_signatures(const Json& document, const SavedRecord& record);

// The signed JSON the request writer takes for `record`: "txtype", "timestamp" (the
// record's time, whatever the record calls it), the other fields in record order (signed and
// 128-bit integers as decimal text), "hash" (the record's), then the signatures. The writer
// turns it into the same bytes as the file this wallet wrote for the record.
Json saved_record_signed_json(const SavedRecord& record, const SavedSignatures& signatures);

// Whether the request writer turns the record into a payload as it stands (placeholder
// signatures): "Failed to build broadcast request: <the writer's error>" otherwise.
Status check_saved_record_sendable(const SavedRecord& record);

}  // namespace qv
