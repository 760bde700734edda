/*
 * Carries out the page's wallet commands on wallet files and the session. Creation and the imports
 * share one path: trim and check the wallet key, settle a free place with new_wallet_place, lock
 * the file, write it, and pass the resulting wallet to activate, which puts it into the session.
 * Loading joins at the lock and only reads. Backups go the other way: they read the active wallet
 * for the call's session, and those with a save dialog check that session again before writing.
 * Failures come back as text, a cancelled dialog as an empty optional.
 */
#include "wallet_app/commands_wallet/wallet_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/atomic_file.hpp"
#include "common/private_folder.hpp"
#include "common/base64.hpp"
#include "common/os_error.hpp"
#include "common/path_text.hpp"
#include "common/save_target.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "lookups/list_orderings.hpp"
#include "platform/dialogs.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallet_app/commands_wallet/wallet_file_lock.hpp"
#include "wallet_app/wallet_files/key_image_import.hpp"
#include "wallet_app/wallet_files/wallet_view.hpp"
#include "wallets/wallet_file.hpp"
#include "wallets/wallet_names.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEmptyWalletKeyText = "Wallet key cannot be empty.";

// True when something is at `path`, symbolic links followed; unreadable metadata counts as
// nothing there.
bool exists_at(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Private to the user: the folder's listing shows the wallet names.
Status create_wallet_folder(const fs::path& folder) {
  if (auto created = create_private_folders(folder); !created) {
    return fail("Unable to create wallet directory", created.error());
  }
  return {};
}

// The network's wallet folder, created when missing.
Result<fs::path> wallet_folder(std::string_view network_text) {
  // Parsed before a path is built, so an unknown network name is refused without a folder being
  // made.
  const auto network = GuiNetwork::parse(network_text);
  if (!network) return tl::unexpected(network.error());
  auto folder = app_wallet_dir(*network);
  if (!folder) return tl::unexpected(folder.error());
  if (auto created = create_wallet_folder(*folder); !created) return tl::unexpected(created.error());
  return folder;
}

std::string already_exists_text(std::string_view file_name) {
  return "A wallet named " + std::string(file_name) + " already exists.";
}

// The checks shared by creation and both imports: the file name, the network's folder
// (created) and a free name in it. Answers the wallet file's path and file name.
struct NewWalletPlace {
  fs::path path;
  std::string file_name;
};
Result<NewWalletPlace> new_wallet_place(std::string_view network, std::string_view wallet_name) {
  // The name is checked before the folder is created, so a refused name leaves no new folder.
  auto file_name = normalize_wallet_filename(wallet_name);
  if (!file_name) return tl::unexpected(file_name.error());
  auto folder = wallet_folder(network);
  if (!folder) return tl::unexpected(folder.error());
  fs::path path = *folder / *file_name;
  // An early answer only: the file lock is not held yet, and the name can be taken before the file
  // is written. create_wallet therefore handles already_exists once more.
  if (exists_at(path)) return fail(already_exists_text(*file_name));
  return NewWalletPlace{std::move(path), std::move(*file_name)};
}

// The last step of create, load and the imports: the view, then the wallet made active.
Result<WalletView> activate(WalletState& state, std::string wallet_name, std::string path, Wallet wallet) {
  // Built before the moves below take the name, path and wallet away.
  WalletView view = wallet_view(wallet_name, path, wallet);
  // For a new wallet the file is already on disk at this point; if the session cannot be set, the
  // error is answered and the file stays.
  if (auto set = state.set_active(ActiveWallet{std::move(wallet_name), std::move(path), std::move(wallet)}); !set) {
    return tl::unexpected(set.error());
  }
  return view;
}

// The extension of a file name: the text after its last ".", none for a name whose only "."
// is its first character.
std::optional<std::string_view> extension_of(std::string_view file_name) {
  // Needs its own case: the last dot is at index 1, which would otherwise yield an empty
  // extension.
  if (file_name == "..") return std::nullopt;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

bool is_wallet_file_name(std::string_view file_name) {
  // "Main.WALLET" passes; ".wallet" does not, since a leading dot starts no extension.
  const auto extension = extension_of(file_name);
  return extension && is_valid_utf8(*extension) && equals_ignoring_ascii_case(*extension, "wallet");
}

// "<wallet name without any trailing .wallet><suffix>".
std::string suggested_backup_name(std::string_view wallet_name, std::string_view suffix) {
  while (wallet_name.ends_with(kWalletExtension)) wallet_name.remove_suffix(kWalletExtension.size());
  // "main.wallet" with the suffix "-private-key.txt" gives "main-private-key.txt".
  return std::string(wallet_name) + std::string(suffix);
}

// Why a text is not standard Base64, in the words the backup's message uses.
std::string base64_complaint(std::string_view text) {
  // Called only after decoding has failed, so there is a cause to name. For "ab*d" the answer is
  // "Invalid symbol 42, offset 2."; the symbol test comes first, so "a*c" is reported by its
  // symbol and not by its length.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!is_ascii_alphanumeric(c) && c != '+' && c != '/' && c != '=') {
      return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(i) + ".";
    }
  }
  if (text.size() % 4 != 0) return "Invalid input length.";
  // What remains has allowed symbols and a length divisible by 4, such as "a=bc" with its sign in
  // the wrong place.
  return "Invalid padding";
}

// Shows an open dialog that starts in the network's wallet folder and turns the answer into a
// Record, which must be an aggregate of a name and a path text in that order. An error, a
// cancelled dialog (empty optional) and a chosen file are three separate answers.
template <typename Record>
Result<std::optional<Record>> pick_file(std::string_view network_text, const dialogs::FileFilter& filter,
                                        std::string_view failure_prefix) {
  const auto network = GuiNetwork::parse(network_text);
  if (!network) return tl::unexpected(network.error());
  const auto root = gui_wallet_root();
  if (!root) return tl::unexpected(root.error());
  const fs::path folder = *root / std::string(network->name());
  if (auto created = create_wallet_folder(folder); !created) return tl::unexpected(created.error());
  const auto answer = dialogs::open_file(folder, filter);
  if (!answer) return fail(std::string(failure_prefix) + answer.error());
  if (!*answer) return std::optional<Record>();
  auto name = wallet_name_from_path(**answer);
  if (!name) return tl::unexpected(name.error());
  return std::optional<Record>(Record{std::move(*name), path_text(**answer)});
}

}  // namespace

Result<std::vector<WalletListItem>> list_wallets(const std::string& network) {
  // Creates a missing folder, so a first start lists no wallets instead of failing.
  auto folder = wallet_folder(network);
  if (!folder) return tl::unexpected(folder.error());
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return fail("Unable to read wallet directory", os_error_text(error.value()));
  std::vector<WalletListItem> items;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return fail("Unable to read wallet entry", os_error_text(error.value()));
    const fs::path path = *folder / entries->path().filename();
    // Only the name decides; no file is decrypted, so the listing needs no wallet key.
    if (!is_wallet_file_name(path.filename().native())) continue;
    auto name = wallet_name_from_path(path);
    if (!name) return tl::unexpected(name.error());
    items.push_back(WalletListItem{std::move(*name), path_text(path)});
  }
  // A failed increment can leave the iterator at its end, which stops the loop before the test
  // inside it runs; this check keeps a partial list from being answered as complete.
  if (error) return fail("Unable to read wallet entry", os_error_text(error.value()));
  // Stable, so names that the comparison calls equal keep the order the folder gave them.
  std::stable_sort(items.begin(), items.end(), [](const WalletListItem& a, const WalletListItem& b) {
    return compare_names_case_insensitive(a.wallet_name, b.wallet_name) < 0;
  });
  return items;
}

Result<WalletView> create_wallet(WalletState& state, const std::string& network, const std::string& wallet_name,
                                 const SecretString& wallet_key) {
  // The trimmed view points into wallet_key and is the cipher key both for writing and for the
  // read-back, so a space typed after the key makes no difference.
  const std::string_view key = trim_white_space(wallet_key.view());
  if (key.empty()) return fail(std::string(kEmptyWalletKeyText));
  auto place = new_wallet_place(network, wallet_name);
  if (!place) return tl::unexpected(place.error());
  std::string path = path_text(place->path);

  Wallet template_wallet;
  template_wallet.encryption_key = SecretString(key);
  auto created = Wallet::create_wallet(template_wallet);
  if (!created) return tl::unexpected(created.error());
  // A failed write leaves nothing behind and is answered with its own error (a full disk, a
  // read-only folder), not with the read-back that would then fail.
  const auto file_lock = lock_wallet_file(path);
  const auto written = SavedWallet::create_wallet_file(created->saved, path);
  if (!written) return fail("Wallet creation failed: " + written.error());
  // The name was free in new_wallet_place and has been taken since; the answer is the same as for
  // the early check.
  if (*written == CreateOutcome::already_exists) return fail(already_exists_text(place->file_name));
  // The wallet made active is the one read back from disk, which shows that the stored file opens
  // with this key before the user relies on it.
  auto unlocked = Wallet::private_key_from_wallet(key, path);
  if (!unlocked) return fail("Wallet creation failed: " + unlocked.error());
  return activate(state, std::move(place->file_name), std::move(path), std::move(*unlocked));
}

Result<WalletView> load_wallet(WalletState& state, const std::string& wallet_path, const SecretString& wallet_key) {
  const std::string path(trim_white_space(wallet_path));
  const std::string_view key = trim_white_space(wallet_key.view());
  if (path.empty()) return fail("Wallet path cannot be empty.");
  if (key.empty()) return fail(std::string(kEmptyWalletKeyText));
  const auto file = path_from_text(path);
  if (!file) return tl::unexpected(file.error());
  if (!exists_at(*file)) return fail("Wallet file was not found.");
  // Keeps the read from falling between the steps of another holder of the lock, such as the
  // vanity address rewrite.
  const auto file_lock = lock_wallet_file(*file);
  auto unlocked = Wallet::private_key_from_wallet(key, *file);
  if (!unlocked) return fail("Wallet loading failed: " + unlocked.error());
  auto name = wallet_name_from_path(*file);
  if (!name) return tl::unexpected(name.error());
  return activate(state, std::move(*name), path, std::move(*unlocked));
}

// Copies only the displayed fields while the lock is held and builds the view after its release;
// the private key is not copied. No active wallet is a normal answer, an empty optional, and not
// an error.
Result<std::optional<WalletView>> active_wallet(WalletState& state) {
  std::string name;
  std::string path;
  std::string short_address;
  std::optional<std::string> vanity_address;
  {
    auto session = state.session.lock();
    if (!session) return tl::unexpected(session.error());
    const auto& active = **session;
    if (!active) return std::optional<WalletView>();
    name = active->wallet_name;
    path = active->wallet_path;
    short_address = active->wallet.short_address;
    vanity_address = active->wallet.vanity_address;
  }
  return std::optional<WalletView>(wallet_view_of(std::move(name), std::move(path), short_address, vanity_address));
}

Result<WalletView> import_private_key_wallet(WalletState& state, const std::string& network, const std::string& wallet_name,
                                             const SecretString& wallet_key, const SecretString& private_key) {
  const std::string_view key = trim_white_space(wallet_key.view());
  if (key.empty()) return fail(std::string(kEmptyWalletKeyText));
  auto place = new_wallet_place(network, wallet_name);
  if (!place) return tl::unexpected(place.error());
  std::string path = path_text(place->path);
  const auto file_lock = lock_wallet_file(place->path);
  auto wallet = import_private_key_file(key, private_key.view(), place->path);
  if (!wallet) return fail("Private key import failed: " + wallet.error());
  return activate(state, std::move(place->file_name), std::move(path), std::move(*wallet));
}

Result<WalletView> import_private_key_image_wallet(WalletState& state, const std::string& network,
                                                   const std::string& wallet_name, const SecretString& wallet_key,
                                                   const std::string& image_path) {
  const std::string_view key = trim_white_space(wallet_key.view());
  const std::string image(trim_white_space(image_path));
  if (key.empty()) return fail(std::string(kEmptyWalletKeyText));
  if (image.empty()) return fail("Private key image path cannot be empty.");
  const auto image_file = path_from_text(image);
  if (!image_file) return tl::unexpected(image_file.error());
  // The place is settled before the image is decoded, so a bad or taken name is answered without
  // that work.
  auto place = new_wallet_place(network, wallet_name);
  if (!place) return tl::unexpected(place.error());
  if (!exists_at(*image_file)) return fail("Private key image file was not found.");
  // One key serves twice: it opens the image here and becomes the new wallet's key below. An image
  // made with some key must therefore be imported with that same key, and the wallet keeps it.
  const auto private_key = private_key_from_png_image(*image_file, key);
  if (!private_key) return tl::unexpected(private_key.error());
  std::string path = path_text(place->path);
  const auto file_lock = lock_wallet_file(place->path);
  auto wallet = import_private_key_file(key, private_key->view(), place->path);
  if (!wallet) return fail("Private key image import failed: " + wallet.error());
  return activate(state, std::move(place->file_name), std::move(path), std::move(*wallet));
}

Result<std::optional<WalletListItem>> select_wallet_file(const std::string& network) {
  return pick_file<WalletListItem>(network, {"Quorvantelis Wallet", {"wallet"}}, "Unable to open wallet file picker: ");
}

Result<std::optional<SelectedFile>> select_private_key_image(const std::string& network) {
  return pick_file<SelectedFile>(network, {"PNG Image", {"png"}}, "Unable to open private key image picker: ");
}

// Unlocks the wallet, composes the backup text, asks where to save it, and writes only if the
// session is still the same. The same call is used for the unlock and for that second check.
Result<std::optional<std::string>> backup_active_wallet_private_key(CallSession call, const SecretString& wallet_key) {
  std::string suggested_name;
  SecretString backup;
  {
    // The decrypted wallet goes as soon as the text is made; the text is wiped when the
    // command ends, whatever its answer.
    auto wallet = verified_private_key_from_active_wallet(call, wallet_key.view());
    if (!wallet) return tl::unexpected(wallet.error());
    suggested_name = suggested_backup_name(wallet->wallet_name, "-private-key.txt");
    const std::string head = "Quorvantelis Wallet Private Key Backup\n\nWallet: " + wallet->wallet_name +
                             "\nAddress: " + wallet->short_address +
                             "\nVanity Address: " + wallet->vanity_address.value_or("N/A") +
                             "\nPublic Key: " + wallet->public_key + "\nPrivate Key: ";
    std::string text;
    // One allocation: a buffer outgrown on the way would be freed holding the key.
    text.reserve(head.size() + wallet->private_key.size() + 1);
    // The reservation counts the head, the key and one newline, exactly what is appended here, so
    // the buffer does not grow.
    text.append(head).append(wallet->private_key.view()).push_back('\n');
    backup = SecretString(std::move(text));
  }

  const auto answer = dialogs::save_file(suggested_name, {"Text", {"txt"}});
  if (!answer) return fail("Unable to open private key backup save dialog: " + answer.error());
  if (!*answer) return std::optional<std::string>();
  // The dialog may have been open while the wallet was locked or switched: then nothing is
  // written.
  if (auto current = check_call_session(call); !current) return tl::unexpected(current.error());
  const auto target = save_target(**answer, "txt");
  if (!target) return fail("Unable to save private key backup: " + target.error());
  // The file holds the private key in the clear: only its owner may read it.
  if (auto written = write_save_target(*target, backup.view(), mode_t{0600}); !written) {
    return fail("Unable to save private key backup: " + written.error());
  }
  // The settled path is answered, not the dialog's, because save_target may have added ".txt".
  return std::optional<std::string>(path_text(target->path));
}

// Needs no wallet key, because the image is taken from the wallet file in its stored, still
// encrypted form and only its Base64 is undone.
Result<std::optional<std::string>> backup_active_wallet_image(CallSession call) {
  const auto snapshot = active_wallet_snapshot(call);
  if (!snapshot) return tl::unexpected(snapshot.error());
  const auto image = saved_private_key_image(snapshot->wallet_path);
  if (!image) return fail("This wallet does not contain a private key image.");
  const auto png = base64_decode(*image);
  if (!png) return fail("Private key image data was not valid base64: " + base64_complaint(*image));
  const auto answer =
      dialogs::save_file(suggested_backup_name(snapshot->wallet_name, "-private-key-image.png"), {"PNG Image", {"png"}});
  if (!answer) return fail("Unable to open image backup save dialog: " + answer.error());
  if (!*answer) return std::optional<std::string>();
  // Checked after the dialog, since the session can change while it is open and the image was read
  // before that.
  if (auto current = check_call_session(call); !current) return tl::unexpected(current.error());
  const auto target = save_target(**answer, "png");
  if (!target) return fail("Unable to save wallet image backup: " + target.error());
  // The image's cipher is no harder to attack offline than the wallet file, which is 0600 too.
  if (auto written = write_save_target(*target, *png, mode_t{0600}); !written) {
    return fail("Unable to save wallet image backup: " + written.error());
  }
  return std::optional<std::string>(path_text(target->path));
}

Result<WalletPrintBackupView> printable_wallet_backup(CallSession call, const SecretString& wallet_key) {
  // Trimmed here as well, because the answer carries the key itself: the printout must show the
  // text that opens the file, without the spaces typed around it.
  const std::string_view key = trim_white_space(wallet_key.view());
  auto wallet = verified_private_key_from_active_wallet(call, key);
  if (!wallet) return tl::unexpected(wallet.error());
  return WalletPrintBackupView{std::move(wallet->wallet_name), std::move(wallet->short_address),
                               std::move(wallet->vanity_address), std::move(wallet->public_key),
                               std::move(wallet->private_key), SecretString(key)};
}

}  // namespace qv
