// The application's folders and the names of a wallet's side files.
//
// Wallets live under <home>/gui-wallets/<network>/ and each wallet keeps its local stores
// beside its own file, named by the 44 hexadecimal digits of its 22-byte address. These
// functions only compute paths: they never create, read or write anything.
//
// The side-file paths are resolved for one call (`CallSession`, wallet_state.hpp): a call
// asked before the active wallet was last set or cleared gets "Wallet RPC request was
// cancelled by wallet state change." instead of a path, so a command that waited (for its
// one-holder lock, a download) never finds the next wallet's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// <home>/gui-wallets, where <home> is HOME, or USERPROFILE when HOME is not set at all.
// Neither set: "Unable to resolve user home directory.".
Result<std::filesystem::path> gui_wallet_root();

// The wallet root joined with "mainnet" or "testnet".
Result<std::filesystem::path> app_wallet_dir(GuiNetwork network);

// A history record file name: exactly eight ASCII digits and ".json" once trimmed, so it
// can never name anything outside the history folder. Answers the trimmed name.
Result<std::string> validate_transaction_record_file(std::string_view file_name);

// The file of one sealed segment of the history index, beside "index.json": "index-" and the
// number in six digits ("index-000001.json"). Numbers other than 1 to
// `kLastTransactionIndexSegment` answer "Transaction index segment must be a whole number from
// 1 to 999999.". No record file name is ever a segment's.
inline constexpr std::uint32_t kLastTransactionIndexSegment = 999999;
Result<std::string> transaction_index_segment_file(std::uint32_t segment);

// Side files of the active wallet, beside its wallet file, named by <hex>, the 44 lowercase
// hexadecimal digits of its 22-byte address. Each copies what it needs under the session
// lock (`lock_session_of_call`) and does no file work. Errors: "Wallet session lock was
// poisoned.", "Wallet RPC request was cancelled by wallet state change.", "No wallet is
// loaded.", and "Active wallet short address is invalid." for the <hex> names.
Result<std::filesystem::path> active_wallet_cache_path(const CallSession& call);          // <hex>.address_transactions.json
Result<std::filesystem::path> active_wallet_history_dir(const CallSession& call);         // <hex>.address_transactions
Result<std::filesystem::path> active_wallet_nft_dir(const CallSession& call);             // <hex>_nfts
Result<std::filesystem::path> active_wallet_storage_labels_path(const CallSession& call);  // <hex>.storage_labels.json
// address_book.json, shared by every wallet whose file lies in the same folder.
Result<std::filesystem::path> active_wallet_address_book_path(const CallSession& call);

}  // namespace qv
