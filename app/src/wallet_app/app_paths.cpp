/*
 * Builds the wallet folders from the environment, checks or formats history file names, and
 * derives the active wallet's side-file paths. The side-file functions share one helper that locks
 * the session for the call, takes the folder of the loaded wallet's own file and asks a callback
 * for the last component. They therefore follow the path the wallet was loaded from, not the root
 * computed from the environment.
 */
#include "wallet_app/app_paths.hpp"

#include <cstdlib>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallets/wallet.hpp"

namespace qv {

Result<std::filesystem::path> gui_wallet_root() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home == nullptr) return fail("Unable to resolve user home directory.");
  return std::filesystem::path(home) / "gui-wallets";
}

Result<std::filesystem::path> app_wallet_dir(GuiNetwork network) {
  auto root = gui_wallet_root();
  if (!root) return root;
  return *root / std::string(network.name());
}

Result<std::string> validate_transaction_record_file(std::string_view file_name) {
  const std::string_view name = trim_white_space(file_name);
  // The length is tested first: 13 is eight digits plus the five characters of ".json", and a
  // shorter name would make substr(8) throw.
  if (name.size() != 13 || name.substr(8) != ".json") {
    return fail("Transaction record filename must look like 00000001.json.");
  }
  for (const char c : name.substr(0, 8)) {
    if (c < '0' || c > '9') return fail("Transaction record filename must start with 8 digits.");
  }
  return std::string(name);
}

Result<std::string> transaction_index_segment_file(std::uint32_t segment) {
  if (segment < 1 || segment > kLastTransactionIndexSegment) {
    return fail("Transaction index segment must be a whole number from 1 to 999999.");
  }
  // The range check above keeps this to one to six digits, so the unsigned subtraction below
  // cannot wrap. Segment 42 gets four zeros and becomes index-000042.json.
  const std::string digits = std::to_string(segment);
  return "index-" + std::string(6 - digits.size(), '0') + digits + ".json";
}

namespace {

// The active wallet's path with its last component replaced by `name_of(wallet)`; the name
// function answers nothing when it cannot name the file.
template <typename NameOf>
Result<std::filesystem::path> beside_active_wallet(const CallSession& call, NameOf name_of) {
  auto session = lock_session_of_call(call);
  if (!session) return tl::unexpected(session.error());
  // This refers into the locked session, so `session` must outlive every use of it, the callback
  // included.
  const std::optional<ActiveWallet>& active = **session;
  if (!active) return fail(std::string(kNoWalletLoadedText));
  Result<std::string> name = name_of(active->wallet);
  if (!name) return tl::unexpected(name.error());
  return std::filesystem::path(active->wallet_path).parent_path() / *name;
}

Result<std::filesystem::path> beside_active_wallet_with_hex(const CallSession& call, std::string_view suffix) {
  return beside_active_wallet(call, [suffix](const Wallet& wallet) -> Result<std::string> {
    // Decoding first rejects a malformed address before it can become part of a file name.
    const auto bytes = Wallet::short_address_to_bytes(wallet.short_address);
    if (!bytes) return fail("Active wallet short address is invalid.");
    return hex_encode(*bytes) + std::string(suffix);
  });
}

}  // namespace

Result<std::filesystem::path> active_wallet_cache_path(const CallSession& call) {
  return beside_active_wallet_with_hex(call, ".address_transactions.json");
}

Result<std::filesystem::path> active_wallet_history_dir(const CallSession& call) {
  return beside_active_wallet_with_hex(call, ".address_transactions");
}

Result<std::filesystem::path> active_wallet_nft_dir(const CallSession& call) {
  return beside_active_wallet_with_hex(call, "_nfts");
}

Result<std::filesystem::path> active_wallet_storage_labels_path(const CallSession& call) {
  return beside_active_wallet_with_hex(call, ".storage_labels.json");
}

// The callback ignores the wallet, so an invalid short address does not fail here.
Result<std::filesystem::path> active_wallet_address_book_path(const CallSession& call) {
  return beside_active_wallet(call, [](const Wallet&) -> Result<std::string> { return std::string("address_book.json"); });
}

}  // namespace qv
