// File work shared by the per-wallet stores, the NFT cache and cache clearing: bounded reads
// that never block on a special file, JSON documents parsed with a depth limit, removals that
// never follow a symbolic link, and folders and files for their owner only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

// The mode of every store file, cache record and cached picture: like the wallet file, for
// its owner only. The atomic writer sets it also on a file it replaces.
inline constexpr mode_t kStoreFileMode = 0600;

// Creates a folder of the stores (the history folder, the NFT cache and its entries) and every
// missing folder above it with mode 0700. When the folder already exists as a real folder
// (not a link) and group or others may use it, that access is taken away; a folder whose
// mode cannot be changed is used as it is. Errors are OS texts.
Status create_store_folder(const std::filesystem::path& path);

// The largest store file or cache record the wallet reads or writes (64 MiB). A store grows
// only through the page's own writes, so a larger file was not written by the wallet.
inline constexpr std::size_t kStoreFileLimit = 64 * 1024 * 1024;

// The deepest nesting of arrays and objects a parsed document may have. Deeper documents
// are refused because writing them out again would recurse without bound.
inline constexpr std::size_t kJsonDepthLimit = 512;

// One JSON value that is the whole text (white space around it allowed), read by `parse_json`
// (`common/json_parse.hpp`: linear in the text, key order and repeated keys as the general
// reader has them) once its nesting is known to be within `kJsonDepthLimit`. The error is the
// reader's description with line and column ("parse error at line 1, column 2: ...").
Result<Json> parse_json_document(std::string_view text);

// The pretty form (`to_pretty_json`) of the document `text`, made in one pass over the text
// without building the document, for the plain documents the stores hold: strings without
// escapes, integers of at most 18 digits, true, false, null, no key twice in one object.
// Absent for every other text, valid or not; those take parse_json_document and
// to_pretty_json, which give the same form (and the reader's error texts).
std::optional<std::string> quick_pretty_json(std::string_view text);

// The whole file, or absent when it (or a folder above it) does not exist. Follows a
// symbolic link to its target but reads only regular files (a FIFO or a device is refused,
// never waited on) of at most `limit` bytes. Errors are OS texts or "Not a regular file.",
// "File is larger than <limit> bytes.".
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path,
                                                   std::size_t limit = kStoreFileLimit);

// "Unable to remove {path}: {error}" when the file exists and cannot be removed; a missing
// file is success. A symbolic link is removed itself, never its target.
Status remove_file_if_exists(const std::filesystem::path& path);

// The folder with everything in it; missing is success, other failures "Unable to remove
// {path}: {error}". Symbolic links inside are unlinked, never descended; a link in place of
// the folder is unlinked.
Status remove_dir_if_exists(const std::filesystem::path& path);

// The same removal with the bare OS error text (missing is success).
Status remove_tree_without_following_links(const std::filesystem::path& path);

// The path as text, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace qv
