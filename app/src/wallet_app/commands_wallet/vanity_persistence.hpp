// Taking on a vanity address once a node has accepted the vanity transaction that registers
// it for the active wallet: the active wallet shows it at once and its wallet file keeps it.
//
// Best effort: nothing is reported. A transaction of another kind, keys missing or of the
// wrong JSON type, an owner other than the active wallet, or a vanity address that is not a
// valid one of the wallet's own network all end it without a change. A wallet file that
// cannot be read, is no wallet record, or belongs to another address is left as it is (the
// wallet in memory still shows the new address); a failed rewrite is written to standard
// error, naming no key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// The wallet that signed a vanity transaction, noted before the transaction is sent: its
// file, its short address, the vanity address's display form, and the session it was active
// in.
struct VanitySigner {
  std::string wallet_path;
  std::string owner_address;
  std::string display_address;
  std::uint64_t session_generation;
};

// The signer of `transaction`, the signed vanity transaction JSON ("txtype" 12,
// "vanity_address" in its 20-character form, "address" its owner), when that is the active
// wallet; absent for every other transaction and owner.
std::optional<VanitySigner> vanity_signer_of(WalletState& state, const Json& transaction);

// Once the node has accepted the transaction: the signer's wallet file takes the address,
// also when another wallet has become active meanwhile (its path was noted and its owner is
// checked); the active wallet in memory takes it only while the signer's session lasts.
// Returns once the file has been rewritten or left.
void persist_vanity_address(WalletState& state, const VanitySigner& signer);

// Both at once, for a transaction accepted just now.
void persist_active_wallet_vanity_address(WalletState& state, const Json& transaction);

// Sets the `vanity_address` of the wallet file at `path` to `display_address`, under the
// file's lock, when the file is a wallet record whose short address is `owner_address` (both
// trimmed). Every other key and its value are kept, in their order; a missing
// `vanity_address` goes right after `short_address`. The file is replaced whole and keeps its
// mode. Errors: "Wallet file could not be read: <error>", "Wallet file is not a wallet
// record.", "Wallet file belongs to another address.", "Wallet file could not be written:
// <OS error>".
Status rewrite_wallet_file_vanity_address(const std::filesystem::path& path, std::string_view owner_address,
                                          std::string_view display_address);

}  // namespace qv
