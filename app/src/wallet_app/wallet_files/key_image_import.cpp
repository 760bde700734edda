/*
 * Turns private key text into an encrypted wallet file, and recovers such text from a key picture.
 * The import derives the public key and the short address from the key, encrypts the key into an
 * image, writes the file and then unlocks it to obtain the Wallet it returns. The picture reader
 * runs the other way, from file bytes to carried text to decrypted key. Both stop at the first
 * step that fails.
 */
#include "wallet_app/wallet_files/key_image_import.hpp"

#include <cerrno>

#include "common/base64.hpp"
#include "common/hex.hpp"
#include "common/os_error.hpp"
#include "common/text.hpp"
#include "codec/picture.hpp"
#include "decryption/images.hpp"
#include "decryption/text.hpp"
#include "encryption/images.hpp"
#include "encryption/text.hpp"
#include "wallets/saved_wallet.hpp"
#include "common/user_file.hpp"
#include "wallets/wallet_file.hpp"

namespace qv {

Result<Wallet> import_private_key_file(std::string_view wallet_key, std::string_view private_key_text,
                                       const std::filesystem::path& wallet_file_path) {
  const std::string_view private_key = trim_white_space(private_key_text);
  if (private_key.empty()) return fail("Private key cannot be empty.");
  // Everything is derived from the private key before the disk is touched, so a key that yields no
  // public key leaves no file behind.
  const auto public_key = Wallet::regenerate_public_key(private_key);
  if (!public_key) return tl::unexpected(public_key.error());
  const auto address_bytes = Wallet::public_key_bytes_to_short_address_bytes(*public_key);
  if (!address_bytes) return fail("Failed to derive short address bytes.");
  auto short_address = Wallet::bytes_to_short_address(*address_bytes);
  if (!short_address) return fail("Failed to encode short address.");
  const auto container = encryption::text::encrypts(private_key, wallet_key);
  if (!container) return fail("Failed to encrypt private key with the provided wallet key.");
  auto image = encryption::images::create_img(*container, "h", "empty");
  if (!image) return fail("Failed to create encrypted private key image.");

  const SavedWallet saved{std::move(*short_address), std::nullopt, hex_encode(*public_key), std::move(*image)};
  const auto created = SavedWallet::create_wallet_file(saved, wallet_file_path);
  if (!created) return fail("Failed to write imported wallet file: " + created.error());
  // An existing file is reported as an outcome, not as an error. Without this test the read below
  // would open the wallet already there instead of the imported one.
  if (*created == CreateOutcome::already_exists) return fail("Failed to write imported wallet file: " + os_error_text(EEXIST));
  return Wallet::private_key_from_wallet(wallet_key, wallet_file_path);
}

Result<SecretString> private_key_from_png_image(const std::filesystem::path& image_path, std::string_view wallet_key) {
  const auto bytes = read_user_file(image_path);
  if (!bytes) return fail("Failed to read private key image: " + bytes.error());
  // The decoder takes the picture as base64 text, not as raw bytes.
  const auto carried = decryption::images::decode_image_and_extract_text(base64_encode(*bytes));
  // A PNG picture that carries no key is a decoding failure; a file that is no PNG at all (a
  // text file, an empty file) reads as a picture whose text does not decrypt.
  if (!carried && keyimage::looks_like_png(*bytes)) return fail("Failed to decode private key image.");
  if (!carried) return fail("Private key image decryption failed.");
  auto private_key = decryption::text::decrypts(*carried, wallet_key);
  if (!private_key) return fail("Private key image decryption failed.");
  // The dereferenced result is an lvalue, so the explicit move keeps the secret from being copied
  // on return.
  return std::move(*private_key);
}

}  // namespace qv
