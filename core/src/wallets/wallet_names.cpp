/*
 * Maps what a user types to a wallet file name, and reads the name or the key image back from a
 * wallet path. Typed names are held to a small ASCII set, while names taken from a path need only
 * be valid UTF-8 and a real last component.
 */
#include "wallets/wallet_names.hpp"

#include <climits>
#include <string>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "common/user_file.hpp"
#include "wallets/saved_wallet.hpp"

namespace qv {
namespace {

// The longest file name the supported file systems take, in bytes.
constexpr std::size_t kLongestFileName = NAME_MAX;

}  // namespace

Result<std::string> normalize_wallet_filename(std::string_view name) {
  std::string_view text = trim_white_space(name);
  if (text.empty()) return fail("Wallet name cannot be empty.");
  if (text.find_first_of("/\\") != std::string_view::npos) {
    return fail("Wallet name cannot contain folders or path separators.");
  }
  // The extension is dropped here and added back below, so a name typed with or without it gives
  // the same file. Removing it can expose a trailing space or leave nothing, hence the second trim
  // and empty check.
  if (text.ends_with(kWalletExtension)) text.remove_suffix(kWalletExtension.size());
  text = trim_white_space(text);
  if (text.empty()) return fail("Wallet name cannot be empty.");
  for (char c : text) {
    if (!is_ascii_alphanumeric(c) && c != ' ' && c != '-' && c != '_' && c != '.') {
      return fail("Wallet name can only use letters, numbers, spaces, dots, dashes, and underscores.");
    }
  }
  std::string file_name = std::string(text) + std::string(kWalletExtension);
  // Longer names would pass here and only fail when the file is written.
  if (file_name.size() > kLongestFileName) {
    return fail("Wallet name is too long (at most " + std::to_string(kLongestFileName - kWalletExtension.size()) +
                " characters).");
  }
  return file_name;
}

Result<std::string> wallet_name_from_path(const std::filesystem::path& path) {
  std::string_view text(path.native());
  for (;;) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // "." inside a path does not count; a path that is only "." has no file name.
    if (last == "." && slash != std::string_view::npos) {
      // Each pass shortens the text, so the loop ends. "a/b/./" loses its slash, then "/.", and
      // yields "b".
      text = text.substr(0, slash);
      continue;
    }
    if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) break;
    return std::string(last);
  }
  return fail("Wallet path does not contain a valid filename.");
}

// Needs no wallet key, as the image is returned still encrypted. An unreadable file, a record that
// does not parse and a blank image all answer absent.
std::optional<std::string> saved_private_key_image(const std::filesystem::path& path) {
  const auto bytes = read_user_file(path);
  if (!bytes) return std::nullopt;
  auto saved = SavedWallet::from_json(*bytes);
  if (!saved || trim_white_space(saved->private_key).empty()) return std::nullopt;
  return std::move(saved->private_key);
}

}  // namespace qv
