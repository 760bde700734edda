#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

#include <exception>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCreateFolderFailure = "Unable to create unbroadcast transaction directory";

}  // namespace

Result<fs::path> unbroadcast_dir() {
  auto settings = read_gui_settings();
  if (!settings) return fail(settings.error());
  auto converted = path_from_text(settings->unbroadcast_transactions_path);
  if (!converted) return fail(kCreateFolderFailure, converted.error());
  fs::path path = std::move(*converted);
  std::error_code error;
  fs::create_directories(path, error);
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
  std::string_view hash;
  if (transaction.is_object()) {
    const auto found = transaction.find("hash");
    if (found != transaction.end() && found->is_string()) hash = trim_white_space(found->get_ref<const std::string&>());
  }
  if (hash.empty()) return fail(std::string("Transaction hash could not be created."));
  // The hash becomes a file name: one that could name another folder (a file brought in
  // from elsewhere) is refused as the store's readers refuse such names.
  if (hash.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos || hash.find("..") != std::string_view::npos) {
    return fail(std::string("Transaction filename cannot contain path separators."));
  }
  const std::string file_name = std::string(hash) + ".json";

  auto folder = unbroadcast_dir();
  if (!folder) return fail(folder.error());
  auto text = unbroadcast_file_text(transaction);
  if (!text) return fail("Failed to serialize transaction", text.error());
  if (auto written = write_file_atomically(*folder / file_name, *text); !written) {
    return fail("Failed to save transaction", written.error());
  }
  return build_unbroadcast_review(file_name, std::move(transaction), active_address);
}

}  // namespace qv
