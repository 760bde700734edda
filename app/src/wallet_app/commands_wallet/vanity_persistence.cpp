/*
 * Moves an accepted vanity address into the active wallet in memory and into the signer's wallet
 * file. vanity_signer_of comes first and notes path, owner, display form and session generation;
 * persist_vanity_address works from that note, so it can still find the file after the active
 * wallet has changed. The session lock covers only the memory update, while
 * rewrite_wallet_file_vanity_address takes the file's own lock and reads, checks, edits and
 * replaces the file under it.
 */
#include "wallet_app/commands_wallet/vanity_persistence.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "common/atomic_file.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_wallet/wallet_file_lock.hpp"
#include "wallet_app/vanity_fields.hpp"
#include "wallets/saved_wallet.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

constexpr std::uint8_t kVanityTransactionType = 12;
// A wallet file is a few kilobytes; anything much larger was not written by the wallet.
constexpr std::size_t kWalletFileLimit = 1024 * 1024;

// Null for a missing key and for a value that is not a string. The pointer aims into object, which
// must outlive it unchanged.
const std::string* text_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// "txtype" read as everywhere: a non-negative JSON integer, as a byte (its low 8 bits).
bool is_vanity_transaction(const Json& transaction) {
  const auto txtype = transaction.find("txtype");
  if (txtype == transaction.end() || !txtype->is_number_integer()) return false;
  // A negative number has to be refused before the unsigned read below: -244 has the low byte 12
  // and would pass.
  if (!txtype->is_number_unsigned() && txtype->get<std::int64_t>() < 0) return false;
  // 268 is 0x10c, so its low byte is 12 and it counts as a vanity transaction too.
  return (txtype->get<std::uint64_t>() & 0xff) == kVanityTransactionType;
}

// The document with `vanity_address` set: in place when present, else right after
// `short_address`; the array form of a wallet file holds it second.
Json with_vanity_address(const Json& document, std::string_view display_address) {
  if (document.is_array()) {
    Json edited = document;
    edited[1] = display_address;
    return edited;
  }
  if (document.contains("vanity_address")) {
    Json edited = document;
    edited["vanity_address"] = display_address;
    return edited;
  }
  // Rebuilt key by key, because a plain assignment has no way to place the new key right behind
  // short_address.
  Json edited = Json::object();
  for (auto it = document.begin(); it != document.end(); ++it) {
    edited[it.key()] = it.value();
    if (it.key() == "short_address") edited["vanity_address"] = display_address;
  }
  return edited;
}

}  // namespace

Status rewrite_wallet_file_vanity_address(const std::filesystem::path& path, std::string_view owner_address,
                                          std::string_view display_address) {
  // Taken before the read, so that no other holder of this lock can change the file between the
  // read and the replacement.
  const auto file_lock = lock_wallet_file(path);
  auto text = read_whole_file(path, kWalletFileLimit);
  if (!text) return fail("Wallet file could not be read", text.error());
  if (!*text) return fail(std::string("Wallet file could not be read: it does not exist."));
  // Parsed twice: saved gives the typed address to compare, document holds the whole JSON that is
  // edited and written back.
  const auto saved = SavedWallet::from_json(std::string_view(**text));
  auto document = parse_json_document(**text);
  if (!saved || !document || !(document->is_object() || document->is_array())) {
    return fail(std::string("Wallet file is not a wallet record."));
  }
  if (trim_white_space(saved->short_address) != trim_white_space(owner_address)) {
    return fail(std::string("Wallet file belongs to another address."));
  }
  // Bytes that are not valid UTF-8 come out as the replacement character; the default handler
  // would throw here.
  const std::string rewritten = with_vanity_address(*document, display_address).dump(2, ' ', false, Json::error_handler_t::replace);
  if (auto written = write_file_atomically(path, rewritten); !written) {
    return fail("Wallet file could not be written", written.error());
  }
  return {};
}

std::optional<VanitySigner> vanity_signer_of(WalletState& state, const Json& transaction) {
  if (!transaction.is_object() || !is_vanity_transaction(transaction)) return std::nullopt;
  const std::string* vanity = text_member(transaction, "vanity_address");
  const std::string* owner = text_member(transaction, "address");
  if (vanity == nullptr || owner == nullptr) return std::nullopt;
  auto display = display_vanity_address(*vanity);
  if (!display) return std::nullopt;
  // Only a vanity address that has the 22-byte form, on the owner's own network, is taken.
  const auto vanity_bytes = Wallet::vanity_address_to_bytes(*vanity);
  if (!vanity_bytes) return std::nullopt;

  // Held to the return, so the active wallet cannot be switched between the owner check and the
  // copy of its path.
  auto session = state.session.lock();
  if (!session) return std::nullopt;
  const auto& active = **session;
  if (!active || trim_white_space(active->wallet.short_address) != trim_white_space(*owner)) return std::nullopt;
  const auto wallet_bytes = Wallet::short_address_to_bytes(active->wallet.short_address);
  // Index 21 is the last of the 22 bytes, the one that has to match for both addresses to be on
  // the same network.
  if (!wallet_bytes || (*wallet_bytes)[21] != (*vanity_bytes)[21]) return std::nullopt;
  return VanitySigner{active->wallet_path, *owner, std::move(*display),
                      state.scheduler.session_generation.load(std::memory_order_seq_cst)};
}

void persist_vanity_address(WalletState& state, const VanitySigner& signer) {
  {
    // The inner block releases the session lock before the file is touched, so a slow disk does
    // not hold up other users of the session.
    auto session = state.session.lock();
    if (!session) return;
    auto& active = **session;
    // The wallet in memory changes only while the signer's session lasts.
    if (active && signer.session_generation == state.scheduler.session_generation.load(std::memory_order_seq_cst) &&
        trim_white_space(active->wallet.short_address) == trim_white_space(signer.owner_address)) {
      active->wallet.vanity_address = signer.display_address;
    }
  }
  // The signer's own file, whichever wallet is active now; the rewrite checks its owner.
  if (auto rewritten = rewrite_wallet_file_vanity_address(signer.wallet_path, signer.owner_address,
                                                          signer.display_address);
      !rewritten) {
    std::fprintf(stderr, "Vanity address kept for this session only. %s\n", rewritten.error().c_str());
  }
}

void persist_active_wallet_vanity_address(WalletState& state, const Json& transaction) {
  if (const auto signer = vanity_signer_of(state, transaction)) persist_vanity_address(state, *signer);
}

}  // namespace qv
