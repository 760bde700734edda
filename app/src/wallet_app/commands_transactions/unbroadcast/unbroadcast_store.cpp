/*
 * Keeps signed transactions as JSON files in one folder and turns what it reads or writes there
 * into reviews for the active wallet. Operations on a single file run in a fixed order: the name
 * is checked, the folder is found or created, and only then is the file touched. Saving takes the
 * name from the hash inside the transaction, while loading and deleting take it from the caller.
 * Nothing is cached here: the folder is looked up in the GUI settings on each call, so a changed
 * setting applies from the next one.
 */
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "common/user_file.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCreateFolderFailure = "Unable to create unbroadcast transaction directory";

bool ends_with_json(std::string_view name) {
  // The length test must come first: for a shorter name the subtraction would wrap around and
  // `substr` would throw. ".JSON" passes, and so does a bare ".json".
  return name.size() >= 5 && ascii_lowercase(name.substr(name.size() - 5)) == ".json";
}

UnbroadcastTransactionListItem list_item_of(UnbroadcastTransactionReview review) {
  // The values are matched to the item's fields by position, so a change in the order of those
  // fields must be repeated here; two swapped fields of one type would still compile.
  return {std::move(review.file_name), review.transaction_type, std::move(review.type_name),
          std::move(review.txid),      std::move(review.summary), std::move(review.status),
          std::move(review.status_message), review.can_sign, review.can_broadcast,
          std::move(review.record),    std::move(review.signatures)};
}

}  // namespace

Result<std::string> read_transaction_text(const fs::path& path) {
  auto bytes = read_user_file(path, kUnbroadcastFileLimit);
  if (!bytes) return fail(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  // The errors carry no prefix of their own: `read_unbroadcast_json` adds one, and the listing
  // drops them and skips the file.
  if (!is_valid_utf8(text)) return fail(std::string("stream did not contain valid UTF-8"));
  return text;
}

std::optional<std::string> active_address_or_none(WalletState& state) {
  auto parts = active_wallet_rpc_parts(state);
  if (!parts) return std::nullopt;
  return std::move(parts->short_address);
}

Result<std::string> validate_unbroadcast_file_name(std::string_view file_name) {
  // The checks judge the trimmed name and that name is returned, so callers must build the path
  // from the result and not from their argument: " a.json " becomes "a.json".
  const std::string_view name = trim_white_space(file_name);
  if (name.empty()) return fail(std::string("Transaction filename cannot be empty."));
  // Two dots are refused wherever they stand, so "a..json" fails too, with the same message as a
  // separator.
  if (name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos) {
    return fail(std::string("Transaction filename cannot contain path separators."));
  }
  if (!ends_with_json(name)) return fail(std::string("Transaction filename must end with .json."));
  // Run for its error alone; the converted path is dropped and the text goes back to the caller.
  if (auto converted = path_from_text(name); !converted) return fail(converted.error());
  return std::string(name);
}

Result<fs::path> unbroadcast_dir() {
  auto settings = read_gui_settings();
  if (!settings) return fail(settings.error());
  auto converted = path_from_text(settings->unbroadcast_transactions_path);
  if (!converted) return fail(kCreateFolderFailure, converted.error());
  fs::path path = std::move(*converted);
  std::error_code error;
  fs::create_directories(path, error);
  // The error code decides, not the return value: `create_directories` returns false without an
  // error when the folder is already there.
  if (error) return fail(kCreateFolderFailure, os_error_text(error.value()));
  return path;
}

Result<std::string> unbroadcast_file_text(const Json& transaction) {
  try {
    return transaction.dump(2);
  } catch (const std::exception& error) {
    return fail(std::string(error.what()));
  }
}

Result<UnbroadcastTransactionReview> save_json_unbroadcast_transaction(Json transaction,
                                                                       std::optional<std::string> active_address) {
  // A view into the string held by `transaction`, so the transaction may be moved from only after
  // the file name has been built from it.
  std::string_view hash;
  if (transaction.is_object()) {
    const auto found = transaction.find("hash");
    if (found != transaction.end() && found->is_string()) hash = trim_white_space(found->get_ref<const std::string&>());
  }
  if (hash.empty()) return fail(std::string("Transaction hash could not be created."));
  // The hash becomes a file name: one that could name another place (a file brought in from
  // elsewhere) is refused by the same rule as every other name of the folder.
  auto file_name = validate_unbroadcast_file_name(std::string(hash) + ".json");
  if (!file_name) return fail(file_name.error());

  auto folder = unbroadcast_dir();
  if (!folder) return fail(folder.error());
  // The text is complete before the write begins, so a transaction that cannot be serialized
  // leaves an earlier file of the same name as it was.
  auto text = unbroadcast_file_text(transaction);
  if (!text) return fail("Failed to serialize transaction", text.error());
  if (auto written = write_file_atomically(*folder / *file_name, *text); !written) {
    return fail("Failed to save transaction", written.error());
  }
  return build_unbroadcast_review(std::move(*file_name), std::move(transaction), active_address);
}

Result<StoredUnbroadcastTransaction> read_unbroadcast_json(std::string_view file_name) {
  auto name = validate_unbroadcast_file_name(file_name);
  if (!name) return fail(name.error());
  auto folder = unbroadcast_dir();
  if (!folder) return fail(folder.error());
  StoredUnbroadcastTransaction stored{*folder / *name, {}};
  auto text = read_transaction_text(stored.path);
  if (!text) return fail("Unable to read unbroadcast transaction", text.error());
  auto parsed = parse_json_document(*text);
  if (!parsed) return fail("Unable to parse unbroadcast transaction JSON", parsed.error());
  stored.transaction = std::move(*parsed);
  return stored;
}

Result<std::vector<UnbroadcastTransactionListItem>> list_unbroadcast_transactions(WalletState& state) {
  // Looked up once, so all items of one listing are reviewed for the same wallet.
  const std::optional<std::string> active = active_address_or_none(state);
  auto folder = unbroadcast_dir();
  if (!folder) return fail(folder.error());
  // What writes cut short left behind goes first; a write still under way keeps its file.
  remove_stale_temporaries(*folder);
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return fail("Unable to read unbroadcast transaction directory", os_error_text(error.value()));

  std::vector<UnbroadcastTransactionListItem> items;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    // A failed step ends the loop, and the check below it turns the whole listing into an error
    // instead of returning a shortened list.
    if (error) break;
    const fs::path& path = entries->path();
    // The atomic writer's temporaries (".<name>.tmp-XXXXXX", ".qvtmp-...") carry no ".json"
    // extension, so a write in progress or one cut short is never listed.
    const std::string extension = path.extension().string();
    const std::string name = path.filename().string();
    // The extension starts at the last dot, so this accepts ".json" in any case and nothing
    // longer. A file named just ".json" has an empty extension for `std::filesystem` and is
    // skipped, although the name check accepts it.
    if (extension.empty() || !is_valid_utf8(extension) || !is_valid_utf8(name) || !ends_with_json(extension)) {
      continue;
    }
    auto text = read_transaction_text(path);
    if (!text) continue;
    auto parsed = parse_json_document(*text);
    // One file that cannot be read or parsed does not hide the others. JSON that parses but is no
    // proper transaction is still listed, with the defect as its status.
    if (!parsed) continue;
    items.push_back(list_item_of(build_unbroadcast_review(name, std::move(*parsed), active)));
  }
  if (error) return fail("Unable to read unbroadcast transaction entry", os_error_text(error.value()));
  // Directory order is unspecified, so the sort gives the page a stable list. Bytes are compared:
  // "B.json" comes before "a.json".
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& left, const auto& right) { return left.file_name < right.file_name; });
  return items;
}

Result<UnbroadcastTransactionReview> load_unbroadcast_transaction(WalletState& state, std::string file_name) {
  const std::optional<std::string> active = active_address_or_none(state);
  auto stored = read_unbroadcast_json(file_name);
  if (!stored) return fail(stored.error());
  // The name is taken from the stored path, which holds the trimmed form, and not from the
  // argument.
  return build_unbroadcast_review(stored->path.filename().string(), std::move(stored->transaction), active);
}

// The file is neither read nor parsed first, so one that the listing skips as unreadable can still
// be removed by its name.
Status delete_unbroadcast_transaction(std::string file_name) {
  auto name = validate_unbroadcast_file_name(file_name);
  if (!name) return fail(name.error());
  auto folder = unbroadcast_dir();
  if (!folder) return fail(folder.error());
  // unlink(2) removes a file or a link itself; a folder of that name is refused, never emptied.
  if (::unlink((*folder / *name).c_str()) != 0) {
    return fail("Unable to delete unbroadcast transaction", last_os_error_text());
  }
  return {};
}

}  // namespace qv
