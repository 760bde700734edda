// The per-wallet local stores that the page composes and reads itself: the transaction
// cache, the history index (its head "index.json" and its sealed segments
// "index-000001.json" ...) and its numbered record files, the address book and the storage
// labels. The back end does not interpret them: a writer checks that the text is one JSON
// value and stores that value pretty-printed; a reader answers the file's text unchanged
// once it is known to be UTF-8, or the store's default text when the file does not exist.
//
// Every store file is replaced atomically, so a reader never sees half a file, also after a
// crash during a write; files are written 0600 and the history folder is made 0700. Each
// store is ordered by its one-holder lock of `WalletState` (history, address book, storage
// labels), taken before the path is resolved. The path is resolved for the call's session: a
// call that waited for its lock while the active wallet was switched or locked answers
// "Wallet RPC request was cancelled by wallet state change." and touches no file. A writer
// reads and lays out its text before it takes the lock, so the lock is held only for the path
// and the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/command_args.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// The `segment` argument of the two index commands: which sealed segment of the history index
// a call reads or writes (absent or null: the head, "index.json").
struct TransactionIndexSegment {
  // 1 to `kLastTransactionIndexSegment` (app_paths.hpp); 0 for a value that names none.
  std::uint32_t number = 0;
};

// Takes every value: one that is no whole number from 1 to 999999 (text, a fraction, 0, a
// negative or larger number) is kept as segment 0, which the index commands refuse with their
// own message before they touch anything.
template <>
struct ArgumentDecoder<TransactionIndexSegment> {
  static Result<TransactionIndexSegment> decode(const Json& value);
};

Result<JsonText> read_local_transaction_cache(CallSession call);
Status write_local_transaction_cache(CallSession call, std::string_view cache_json);

// With a segment, its file in the history folder instead of "index.json", under the same lock
// and with the same messages. A segment that names none is refused first: "Transaction index
// segment must be a whole number from 1 to 999999.".
Result<JsonText> read_local_transaction_index(CallSession call,
                                              std::optional<TransactionIndexSegment> segment = std::nullopt);
Status write_local_transaction_index(CallSession call, std::string_view index_json,
                                     std::optional<TransactionIndexSegment> segment = std::nullopt);

Result<JsonText> read_local_transaction_record(CallSession call, std::string_view file_name);
Status write_local_transaction_record(CallSession call, std::string_view file_name, std::string_view record_json);

Result<JsonText> read_address_book(CallSession call);
Status write_address_book(CallSession call, std::string_view address_book_json);

Result<JsonText> read_storage_labels(CallSession call);
Status write_storage_labels(CallSession call, std::string_view storage_labels_json);

}  // namespace qv
