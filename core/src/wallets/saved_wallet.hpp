// `SavedWallet`: the record of a wallet file, its exact file text, and its reader.
//
// The file is one pretty-printed JSON object with the members short_address,
// vanity_address (null when absent), public_key and private_key (the key image: Base64 of a
// PNG that carries the encrypted private key), in this order, two-space indentation,
// line feeds, no line break after the closing brace. The wallet key is never stored.
//
// The reader's messages are shown to the user after "Deserialization of wallet failed: ",
// so their wording and the "at line L column C" position that ends each one are fixed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/atomic_file.hpp"
#include "common/result.hpp"

namespace qv {

struct SavedWallet {
  std::string short_address;
  std::optional<std::string> vanity_address;
  std::string public_key;
  std::string private_key;

  // The wallet file's whole text.
  std::string to_wallet_file_text() const;

  // Reads a wallet file's bytes. Accepts the object form (unknown members skipped, each
  // known member at most once, vanity_address optional) and the array form of exactly four
  // elements in field order. Checks nothing of the texts' content.
  static Result<SavedWallet> from_json(std::span<const std::uint8_t> bytes);
  static Result<SavedWallet> from_json(std::string_view text);

  // Writes `wallet` as the file at `path`, replacing it whole: a temporary file in the same
  // folder, flushed, then renamed over the old one, so a failed write never leaves a
  // truncated wallet file. Mode 0600. The status may be ignored by callers that read the
  // file back anyway.
  static Status save_the_wallet(const SavedWallet& wallet, const std::filesystem::path& path);

  // Creates the wallet file at `path` only when nothing has that name; the file appears
  // complete or not at all. Mode 0600. An existing name answers already_exists and is left
  // untouched.
  static Result<CreateOutcome> create_wallet_file(const SavedWallet& wallet, const std::filesystem::path& path);
};

}  // namespace qv
