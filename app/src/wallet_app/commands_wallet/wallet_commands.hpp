// The page's wallet commands: list, create, load and show the active wallet; import from a
// private key text or a key image; pick a wallet file or a key image; back up as text, as
// image or for printing.
//
// Each is a blocking function of typed arguments (the dispatcher decodes the page's JSON)
// that answers a value or the error text shown to the user word for word. Wallet keys,
// names and paths typed by the user are trimmed of Unicode white space before use: the
// trimmed key is the cipher key. Wallet files are created complete or not at all, never
// over an existing name, with mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

Result<std::vector<WalletListItem>> list_wallets(const std::string& network);
Result<WalletView> create_wallet(WalletState& state, const std::string& network, const std::string& wallet_name,
                                 const SecretString& wallet_key);
Result<WalletView> load_wallet(WalletState& state, const std::string& wallet_path, const SecretString& wallet_key);
Result<std::optional<WalletView>> active_wallet(WalletState& state);

Result<WalletView> import_private_key_wallet(WalletState& state, const std::string& network, const std::string& wallet_name,
                                             const SecretString& wallet_key, const SecretString& private_key);
Result<WalletView> import_private_key_image_wallet(WalletState& state, const std::string& network,
                                                   const std::string& wallet_name, const SecretString& wallet_key,
                                                   const std::string& image_path);
Result<std::optional<WalletListItem>> select_wallet_file(const std::string& network);
Result<std::optional<SelectedFile>> select_private_key_image(const std::string& network);

// The saved file's path text, or absent when the user cancelled the save dialog. The wallet
// is read for the call's session, and checked again once the dialog has answered: when the
// wallet was locked or switched meanwhile, nothing is written and the answer is "Wallet RPC
// request was cancelled by wallet state change.". The chosen path is settled as every save
// dialog's (common/save_target.hpp): a path that names a folder is refused, and an added
// ".txt" or ".png" never replaces a file.
Result<std::optional<std::string>> backup_active_wallet_private_key(CallSession call, const SecretString& wallet_key);
Result<std::optional<std::string>> backup_active_wallet_image(CallSession call);
Result<WalletPrintBackupView> printable_wallet_backup(CallSession call, const SecretString& wallet_key);

}  // namespace qv
