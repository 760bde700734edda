// The per-wallet local stores that the page composes and reads itself: the transaction
// cache, the history index and its numbered record files, the address book and the storage
// labels. The back end does not interpret them: a writer checks that the text is one JSON
// value and stores that value pretty-printed; a reader answers the file's text unchanged
// once it is known to be UTF-8, or the store's default text when the file does not exist.
//
// Every store file is replaced atomically, so a reader never sees half a file, also after a
// crash during a write. Each store is ordered by its one-holder lock of `WalletState`
// (history, address book, storage labels), taken before the path is resolved, so a waiting
// command works on the wallet that is active when it gets the lock. A writer reads and lays
// out its text before it takes the lock, so the lock is held only for the path and the file.
#pragma once

#include <string_view>

#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

Result<JsonText> read_local_transaction_cache(WalletState& state);
Status write_local_transaction_cache(WalletState& state, std::string_view cache_json);

Result<JsonText> read_local_transaction_index(WalletState& state);
Status write_local_transaction_index(WalletState& state, std::string_view index_json);

Result<JsonText> read_local_transaction_record(WalletState& state, std::string_view file_name);
Status write_local_transaction_record(WalletState& state, std::string_view file_name, std::string_view record_json);

Result<JsonText> read_address_book(WalletState& state);
Status write_address_book(WalletState& state, std::string_view address_book_json);

Result<JsonText> read_storage_labels(WalletState& state);
Status write_storage_labels(WalletState& state, std::string_view storage_labels_json);

}  // namespace qv
