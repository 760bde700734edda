/*
 * Creates wallets, writes their files and unlocks them again. Creation runs from key pair to short
 * address to encrypted text to key image, and unlocking walks the same chain backwards from the
 * file. Unlocking then derives the public key and address afresh from the decrypted private key
 * and compares them with the saved ones. A wallet value is returned only after every step has
 * succeeded.
 */
#include "wallets/wallet_file.hpp"

#include "common/hex.hpp"
#include "decryption/images.hpp"
#include "decryption/text.hpp"
#include "encryption/images.hpp"
#include "encryption/text.hpp"
#include "common/user_file.hpp"

namespace qv {

Status SavedWallet::save_the_wallet(const SavedWallet& wallet, const std::filesystem::path& path) {
  return write_file_atomically(path, wallet.to_wallet_file_text(), mode_t{0600});
}

Result<CreateOutcome> SavedWallet::create_wallet_file(const SavedWallet& wallet, const std::filesystem::path& path) {
  return create_file_atomically(path, wallet.to_wallet_file_text(), mode_t{0600});
}

Result<CreatedWallet> Wallet::create_wallet(const Wallet& template_wallet) {
  auto pair = Wallet::generate_keypair();
  if (!pair) return tl::unexpected(pair.error());
  const auto address_bytes = Wallet::public_key_bytes_to_short_address_bytes(pair->public_key);
  if (!address_bytes) return fail("Failed to derive short address from generated wallet");
  auto short_address = Wallet::bytes_to_short_address(*address_bytes);
  if (!short_address) return fail("Failed to encode generated short address");
  // What gets encrypted is the hexadecimal text of the private key, not its raw bytes. Unlocking
  // depends on this, since it hands the decrypted text straight to `regenerate_public_key`.
  const auto container = encryption::text::encrypts(pair->private_key.view(), template_wallet.encryption_key.view());
  if (!container) return fail("Failed to encrypt the generated private key");
  auto image = encryption::images::create_img(*container, "h", "empty", 120, 234, 100);
  if (!image) return fail("Failed to create image");
  // Nothing has been written to disk yet: the caller must store the record, or the new key pair is
  // lost. The wallet key travels along because the record does not hold it.
  return CreatedWallet{
      SavedWallet{std::move(*short_address), std::nullopt, hex_encode(pair->public_key), std::move(*image)},
      template_wallet.encryption_key};
}

Result<Wallet> Wallet::private_key_from_wallet(std::string_view wallet_key, const std::filesystem::path& path) {
  const auto bytes = read_user_file(path);
  if (!bytes) return fail("Wallet path did not exist");
  auto saved = SavedWallet::from_json(*bytes);
  if (!saved) return fail("Deserialization of wallet failed: " + saved.error());
  const auto carried = decryption::images::decode_image_and_extract_text(saved->private_key);
  if (!carried) return fail("Decryption of image failed.");
  auto private_key = decryption::text::decrypts(*carried, wallet_key);
  if (!private_key) return fail("Decryption of private key failed.");
  const auto public_key = Wallet::regenerate_public_key(private_key->view());
  if (!public_key) return tl::unexpected(public_key.error());
  // This compares exact text, so the saved key must be spelled just as `hex_encode` writes it,
  // including the case of its digits.
  if (hex_encode(*public_key) != saved->public_key) return fail("Wallet public key does not match the decrypted private key.");
  const auto address_bytes = Wallet::public_key_bytes_to_short_address_bytes(*public_key);
  if (!address_bytes) return fail("Wallet public key does not satisfy this network's key rule.");
  const auto short_address = Wallet::bytes_to_short_address(*address_bytes);
  if (!short_address) return fail("Wallet public key produced an invalid short address.");
  if (*short_address != saved->short_address) return fail("Wallet short address does not match the decrypted private key.");

  Wallet wallet;
  // The moves wait until the last comparison because they empty `saved`. The vanity address comes
  // from the file as it stands, since it cannot be derived from the key.
  wallet.short_address = std::move(saved->short_address);
  wallet.public_key = std::move(saved->public_key);
  wallet.private_key = std::move(*private_key);
  wallet.vanity_address = std::move(saved->vanity_address);
  wallet.encryption_key = SecretString(wallet_key);
  return wallet;
}

}  // namespace qv
