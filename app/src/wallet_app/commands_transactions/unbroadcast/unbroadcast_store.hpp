// The folder of unbroadcast transactions: signed transactions kept as "<hash>.json" until
// the user reviews, co-signs or sends them.
//
// The folder is the GUI settings' `unbroadcast_transactions_path`, used as it stands and
// created with its missing parents by every operation that needs it. A saved file holds the
// signed transaction JSON pretty-printed (two-space indentation, keys in insertion order,
// non-ASCII as UTF-8, no newline at the end) and is written whole through the atomic helper,
// so a crash never leaves half a transaction behind; saving the same hash again replaces it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The folder, created when missing: the GUI settings' error text, or "Unable to create
// unbroadcast transaction directory: <os error>".
Result<std::filesystem::path> unbroadcast_dir();

// The pretty text a saved file holds, or the JSON writer's complaint (text that is not UTF-8).
Result<std::string> unbroadcast_file_text(const Json& transaction);

// Writes `transaction` as "<trimmed hash>.json" and answers the review of the written file
// for `active_address`. "Transaction hash could not be created." (before anything else when
// `hash` is not a non-blank string), the folder's errors, "Failed to serialize transaction:
// <error>", "Failed to save transaction: <os error>".
Result<UnbroadcastTransactionReview> save_json_unbroadcast_transaction(Json transaction,
                                                                       std::optional<std::string> active_address);

}  // namespace qv
