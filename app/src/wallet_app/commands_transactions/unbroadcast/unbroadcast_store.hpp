// The folder of unbroadcast transactions: signed transactions kept as "<hash>.json" until
// the user reviews, co-signs or sends them.
//
// The folder is the GUI settings' `unbroadcast_transactions_path`, used as it stands and
// created with its missing parents by every operation that needs it. A saved file holds the
// signed transaction JSON pretty-printed (two-space indentation, keys in insertion order,
// non-ASCII as UTF-8, no newline at the end) and is written whole through the atomic helper,
// so a crash never leaves half a transaction behind; saving the same hash again replaces it.
//
// Every name that reaches the folder passes `validate_unbroadcast_file_name`, so no name
// (from the page, or a hash brought in from elsewhere) can reach outside it. Files are read
// only when they are regular files of at most 16 MiB: a pipe, a device or a huge file
// planted in the folder is skipped by the listing and refused by the other readers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// The largest saved transaction read (16 MiB); the largest real one is a few kilobytes.
inline constexpr std::size_t kUnbroadcastFileLimit = 16 * 1024 * 1024;

// The text of a transaction file, or why it cannot be had: not a regular file (a pipe is
// never waited on), above the limit, not UTF-8 (the OS text, or the reader's).
Result<std::string> read_transaction_text(const std::filesystem::path& path);

// The active wallet's short address, the viewer of a review; none when no wallet is loaded
// (the reason is not shown).
std::optional<std::string> active_address_or_none(WalletState& state);

// The trimmed name, or "Transaction filename cannot be empty.", "Transaction filename cannot
// contain path separators." ('/', '\\' or ".." anywhere), "Transaction filename must end with
// .json." (any ASCII case), "Path cannot contain a NUL byte.".
Result<std::string> validate_unbroadcast_file_name(std::string_view file_name);

// A saved file read back: where it lives (to rewrite or remove it) and its JSON value.
struct StoredUnbroadcastTransaction {
  std::filesystem::path path;
  Json transaction;
};

// The name's checks, the folder's errors, "Unable to read unbroadcast transaction: <error>"
// (missing, not a regular file, above 16 MiB, not UTF-8), "Unable to parse unbroadcast
// transaction JSON: <reader's error with line and column>".
Result<StoredUnbroadcastTransaction> read_unbroadcast_json(std::string_view file_name);

// Every readable "*.json" (any case) file of the folder that holds one JSON value, reviewed
// for the active wallet (none when no wallet is loaded), sorted by the names' bytes. Other
// entries, the atomic writer's temporaries among them, are skipped. "Unable to read
// unbroadcast transaction directory: <error>", "Unable to read unbroadcast transaction
// entry: <error>".
Result<std::vector<UnbroadcastTransactionListItem>> list_unbroadcast_transactions(WalletState& state);

// The review of one saved file under its trimmed name; `read_unbroadcast_json`'s errors.
Result<UnbroadcastTransactionReview> load_unbroadcast_transaction(WalletState& state, std::string file_name);

// Removes one saved file (never a folder; a link itself, never its target): the name's
// checks, the folder's errors, "Unable to delete unbroadcast transaction: <error>" (a
// missing file included).
Status delete_unbroadcast_transaction(std::string file_name);

// The folder, created when missing: the GUI settings' error text, or "Unable to create
// unbroadcast transaction directory: <os error>".
Result<std::filesystem::path> unbroadcast_dir();

// The pretty text a saved file holds, or the JSON writer's complaint (text that is not UTF-8).
Result<std::string> unbroadcast_file_text(const Json& transaction);

// Writes `transaction` as "<trimmed hash>.json" and answers the review of the written file
// for `active_address`. "Transaction hash could not be created." (before anything else when
// `hash` is not a non-blank string), the name's checks (before the folder is touched), the
// folder's errors, "Failed to serialize transaction:
// <error>", "Failed to save transaction: <os error>".
Result<UnbroadcastTransactionReview> save_json_unbroadcast_transaction(Json transaction,
                                                                       std::optional<std::string> active_address);

}  // namespace qv
