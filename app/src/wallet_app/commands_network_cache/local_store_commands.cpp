#include "wallet_app/commands_network_cache/local_store_commands.hpp"

#include <cerrno>
#include <filesystem>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

namespace {

// Names the file inside the store's resolved path (a history record or the index inside the
// history folder), or answers the path itself.
using FileNamer = Result<std::filesystem::path> (*)(const std::filesystem::path&, std::string_view);

Result<std::filesystem::path> same_path(const std::filesystem::path& path, std::string_view) { return path; }

// The index's head, or the segment file a call names (already checked).
Result<std::filesystem::path> index_in_folder(const std::filesystem::path& folder, std::string_view segment_file) {
  if (segment_file.empty()) return folder / "index.json";
  return folder / segment_file;
}

Result<std::filesystem::path> record_in_folder(const std::filesystem::path& folder, std::string_view file_name) {
  auto name = validate_transaction_record_file(file_name);
  if (!name) return fail(name.error());
  return folder / *name;
}

// One store: where it lives, which lock orders it, what an absent file reads as, and its
// five messages. The history stores resolve to the history folder, which their writers
// create before they look at their arguments.
struct Store {
  Result<std::filesystem::path> (*path_of)(const CallSession&);
  FileNamer name_file;
  bool creates_history_folder;
  OneHolderLock WalletState::*lock;
  std::string_view absent_text;
  std::string_view read_message;
  std::string_view utf8_message;
  std::string_view json_message;
  std::string_view render_message;
  std::string_view write_message;
};

const Store kTransactionCache{&active_wallet_cache_path,
                              &same_path,
                              false,
                              &WalletState::history_lock,
                              "{}",
                              "Unable to read local transaction cache",
                              "Local transaction cache is not valid UTF-8.",
                              "Transaction cache must be valid JSON",
                              "Unable to serialize transaction cache",
                              "Unable to write local transaction cache"};
const Store kHistoryIndex{&active_wallet_history_dir,
                          &index_in_folder,
                          true,
                          &WalletState::history_lock,
                          "{}",
                          "Unable to read local transaction index",
                          "Local transaction index is not valid UTF-8.",
                          "Transaction index must be valid JSON",
                          "Unable to serialize transaction index",
                          "Unable to write local transaction index"};
const Store kHistoryRecord{&active_wallet_history_dir,
                           &record_in_folder,
                           true,
                           &WalletState::history_lock,
                           "{}",
                           "Unable to read local transaction record",
                           "Local transaction record is not valid UTF-8.",
                           "Transaction record must be valid JSON",
                           "Unable to serialize transaction record",
                           "Unable to write local transaction record"};
const Store kAddressBook{&active_wallet_address_book_path,
                         &same_path,
                         false,
                         &WalletState::address_book_lock,
                         R"({"entries":{}})",
                         "Unable to read address book",
                         "Address book is not valid UTF-8.",
                         "Address book must be valid JSON",
                         "Unable to serialize address book",
                         "Unable to write address book"};
const Store kStorageLabels{&active_wallet_storage_labels_path,
                           &same_path,
                           false,
                           &WalletState::storage_labels_lock,
                           R"({"labels":{}})",
                           "Unable to read storage labels",
                           "Storage labels file is not valid UTF-8.",
                           "Storage labels must be valid JSON",
                           "Unable to serialize storage labels",
                           "Unable to write storage labels"};

Result<JsonText> read_store(const CallSession& call, const Store& store, std::string_view file_name = {}) {
  const auto hold = (call.state.*store.lock).hold();
  auto resolved = store.path_of(call);
  if (!resolved) return fail(resolved.error());
  auto path = store.name_file(*resolved, file_name);
  if (!path) return fail(path.error());
  auto bytes = read_whole_file(*path);
  if (!bytes) return fail(store.read_message, bytes.error());
  if (!*bytes) return JsonText{std::string(store.absent_text)};
  if (!is_valid_utf8(**bytes)) return fail(std::string(store.utf8_message));
  return JsonText{std::move(**bytes)};
}

// The stored form of `json_text`, or the store's refusal of it.
Result<std::string> pretty_store_text(const Store& store, std::string_view json_text) {
  if (auto quick = quick_pretty_json(json_text)) return std::move(*quick);
  auto value = parse_json_document(json_text);
  if (!value) return fail(store.json_message, value.error());
  try {
    return to_pretty_json(*value);
  } catch (const Json::exception& error) {
    return fail(store.render_message, error.what());
  }
}

Status write_store(const CallSession& call, const Store& store, std::string_view json_text,
                   std::string_view file_name = {}) {
  // The text is read and laid out before the lock is taken: the lock orders the path and the
  // file. (A call through the command table already holds it: the dispatcher hands it over
  // before the body runs.) A refusal is still reported after those of the path, as before.
  auto pretty = pretty_store_text(store, json_text);
  const auto hold = (call.state.*store.lock).hold();
  auto resolved = store.path_of(call);
  if (!resolved) return fail(resolved.error());
  if (store.creates_history_folder) {
    if (auto created = create_store_folder(*resolved); !created) {
      return fail("Unable to create transaction history directory", created.error());
    }
  }
  auto path = store.name_file(*resolved, file_name);
  if (!path) return fail(path.error());
  if (!pretty) return fail(std::move(pretty.error()));
  // The reader's bound, so that nothing is stored that could not be read back.
  if (pretty->size() > kStoreFileLimit) {
    return fail(store.write_message, "File is larger than " + std::to_string(kStoreFileLimit) + " bytes.");
  }
  if (auto written = write_file_atomically(*path, *pretty, kStoreFileMode); !written) return fail(store.write_message, written.error());
  return {};
}

// The segment's file name, or empty for the index's head.
Result<std::string> index_file_of(const std::optional<TransactionIndexSegment>& segment) {
  if (!segment) return std::string();
  return transaction_index_segment_file(segment->number);
}

}  // namespace

Result<TransactionIndexSegment> ArgumentDecoder<TransactionIndexSegment>::decode(const Json& value) {
  // Non-negative integers are read unsigned; a signed one may still be >= 0 when the value was
  // built in code. A float (3.0 too) names no segment, as it is no u32 either.
  std::uint64_t number = 0;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() > 0) {
    number = static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  if (number > kLastTransactionIndexSegment) number = 0;
  return TransactionIndexSegment{static_cast<std::uint32_t>(number)};
}

Result<JsonText> read_local_transaction_cache(CallSession call) { return read_store(call, kTransactionCache); }

Status write_local_transaction_cache(CallSession call, std::string_view cache_json) {
  return write_store(call, kTransactionCache, cache_json);
}

Result<JsonText> read_local_transaction_index(CallSession call, std::optional<TransactionIndexSegment> segment) {
  auto file = index_file_of(segment);
  if (!file) return fail(std::move(file.error()));
  return read_store(call, kHistoryIndex, *file);
}

Status write_local_transaction_index(CallSession call, std::string_view index_json,
                                     std::optional<TransactionIndexSegment> segment) {
  auto file = index_file_of(segment);
  if (!file) return fail(std::move(file.error()));
  return write_store(call, kHistoryIndex, index_json, *file);
}

Result<JsonText> read_local_transaction_record(CallSession call, std::string_view file_name) {
  return read_store(call, kHistoryRecord, file_name);
}

Status write_local_transaction_record(CallSession call, std::string_view file_name, std::string_view record_json) {
  return write_store(call, kHistoryRecord, record_json, file_name);
}

Result<JsonText> read_address_book(CallSession call) { return read_store(call, kAddressBook); }

Status write_address_book(CallSession call, std::string_view address_book_json) {
  return write_store(call, kAddressBook, address_book_json);
}

Result<JsonText> read_storage_labels(CallSession call) { return read_store(call, kStorageLabels); }

Status write_storage_labels(CallSession call, std::string_view storage_labels_json) {
  return write_store(call, kStorageLabels, storage_labels_json);
}

}  // namespace qv
