// The steps that both private-key imports share.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// Makes the wallet file at `wallet_file_path` for `private_key_text` (white space around it
// removed, letter case kept) encrypted with `wallet_key`, and reads it back as an unlock
// would. The file is created only when nothing has that name at that moment, complete or
// not at all, mode 0600.
Result<Wallet> import_private_key_file(std::string_view wallet_key, std::string_view private_key_text,
                                       const std::filesystem::path& wallet_file_path);

// The private key text carried by the key-image file at `image_path` under `wallet_key`.
// Only a regular file of at most 16 MiB is read.
Result<SecretString> private_key_from_png_image(const std::filesystem::path& image_path, std::string_view wallet_key);

}  // namespace qv
