// The `WalletView` that describes one wallet to the page, and path texts for answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/views.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// A path as answer text: its bytes as UTF-8, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The view of a wallet from its name, its file's path text and its addresses. The key image
// is read again from the file (absent when it cannot be had); `short_address_hex` is the
// 44-digit 22-byte form, empty when the short address does not convert.
WalletView wallet_view_of(std::string wallet_name, std::string wallet_path, const std::string& short_address,
                          const std::optional<std::string>& vanity_address);

// `wallet_view` for an unlocked wallet, which the caller keeps.
WalletView wallet_view(std::string wallet_name, std::string wallet_path, const Wallet& wallet);

}  // namespace qv
