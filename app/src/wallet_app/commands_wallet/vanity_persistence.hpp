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

#include <filesystem>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// `transaction` is the signed vanity transaction JSON ("txtype" 12, "vanity_address" in its
// 20-character form, "address" its owner). Returns once the file has been rewritten or left.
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
