// Wallet file names and the key image of a wallet file.
//
// A wallet name typed by the user becomes "<name>.wallet", where <name> holds only ASCII
// letters, digits, spaces, ".", "-" and "_": it can never name a folder or leave the wallet
// folder. The name shown for a wallet is its whole file name, extension included.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kWalletExtension = ".wallet";

// "<name>.wallet" for a typed wallet name (white space around it and one ".wallet" suffix
// removed), or "Wallet name cannot be empty.", "Wallet name cannot contain folders or path
// separators.", "Wallet name can only use letters, numbers, spaces, dots, dashes, and
// underscores." or, when the file name would exceed 255 bytes, "Wallet name is too long (at
// most 248 characters).".
Result<std::string> normalize_wallet_filename(std::string_view name);

// The last component of `path` (trailing separators and "." components do not count), or
// "Wallet path does not contain a valid filename." when there is none, it is "..", or it
// is not UTF-8.
Result<std::string> wallet_name_from_path(const std::filesystem::path& path);

// The `private_key` member of the wallet file at `path` exactly as stored, or absent when the
// file cannot be read or parsed or the member is blank. Never fails.
std::optional<std::string> saved_private_key_image(const std::filesystem::path& path);

}  // namespace qv
