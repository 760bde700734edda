// The review of a saved transaction: its kind, a one-line summary, its hash, the record the
// file was read into and a signing status telling whether it can be sent as it stands.
// Reviews never fail: every defect of the stored JSON becomes a status.
//
// The file is read by the one reader of stored files (`read_saved_record`): the review shows
// that record, and the status is "invalid" for a file it refuses (the reader's sentence), for
// a record that breaks its kind's rules as validation applies them (an expired offer, a fee
// below its minimum, ...), for a file whose name is not its record's hash and for a record the
// request writer would not send as it stands. Then the stored hash must be the record's
// ("invalid_hash"), and the signatures tell who must still sign.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "saved_transactions/document_rules.hpp"
#include "saved_transactions/saved_record.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The display name of a transaction type ("Burn", "Data Storage U8", ...; "Unknown").
std::string_view unbroadcast_type_name(std::uint8_t transaction_type);

// The one-line summary of a record: amounts as coins with 8 decimals, tickers trimmed
// ("1.00000000 VQZT for 100.00000000 abc"; "Loan 1000.00000000 VQZT against 10.00000000 VQZT
// collateral from <lender> to <borrower>").
std::string unbroadcast_summary(const SavedRecord& record);

// An atomic amount as coins with 8 decimals ("12.34000000").
std::string coin_amount_text(std::uint64_t atomic);

// "The file name does not match the transaction hash inside it."
inline constexpr std::string_view kFileNameHashMismatchText =
    "The file name does not match the transaction hash inside it.";

// The review of `transaction` saved as `file_name`, seen by the wallet of `active_address`,
// with the rules judged in `context` (the clock and the base coin).
UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address,
                                                      const Result<DocumentContext>& context);

// The same in the context of this moment (`current_document_context`).
UnbroadcastTransactionReview build_unbroadcast_review(std::string file_name, Json transaction,
                                                      const std::optional<std::string>& active_address);

}  // namespace qv
