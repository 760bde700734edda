// The application's folders and the names of a wallet's side files.
//
// Wallets live under <home>/gui-wallets/<network>/ and each wallet keeps its local stores
// beside its own file, named by the 44 hexadecimal digits of its 22-byte address. These
// functions only compute paths: they never create, read or write anything.
#pragma once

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

}  // namespace qv
