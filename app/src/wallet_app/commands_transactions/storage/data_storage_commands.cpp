/*
 * Composes data storage transactions of two sorts, one that creates a storage key and one that
 * writes a value under a key. The mode text picks the builder, and broadcasting and saving both go
 * through that same choice, so they accept the same modes and fields. Broadcasting passes on a
 * finished build result, whereas saving passes a callback that builds on demand.
 */
#include "wallet_app/commands_transactions/storage/data_storage_commands.hpp"

#include "blocks/storage_key.hpp"
#include "common/text.hpp"

namespace qv {
namespace {

enum class DataStorageMode { create_key, write_value };

// Trims and ignores ASCII case before matching, so " Write " selects write_value. Unknown or blank
// text gives nullopt, which the caller turns into an error.
std::optional<DataStorageMode> data_storage_mode(std::string_view text) {
  const std::string mode = ascii_lowercase(trim_white_space(text));
  if (mode == "key" || mode == "create_key" || mode == "create_storage") return DataStorageMode::create_key;
  if (mode == "value" || mode == "write" || mode == "write_value") return DataStorageMode::write_value;
  return std::nullopt;
}

}  // namespace

Result<Json> build_data_storage_key_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& txfee) {
  // Works in two stages: the first callback receives the signing parts and returns a maker, which
  // is later given the time and fee and creates the record. The last callback adds the record to
  // the JSON under its wrapper key.
  return compose_transaction(
      state, wallet_key, kDataStorageKind, txfee,
      [](const SigningParts& parts) -> Result<RecordMaker<UnsignedStorageKey>> {
        // The address is copied into the maker, so the maker does not depend on `parts` still
        // being alive when it is called.
        return [address = parts.short_address](std::uint32_t time, std::uint64_t fee) {
          return UnsignedStorageKey::create(kDataStorageKind.txtype, time, address, fee);
        };
      },
      [](Json& json, const UnsignedStorageKey& record) {
        json[std::string(StorageKey::wrapper_key)] = to_document(record);
      });
}

Result<Json> build_data_storage_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                     const std::string& mode, const std::string& value_type,
                                     const std::string& storage_key, const std::string& field_key,
                                     const std::string& value, const std::string& previous_hash,
                                     const std::string& txfee) {
  const auto chosen = data_storage_mode(mode);
  if (!chosen) return fail(std::string(kDataStorageModeText));
  // Creating a key needs just the wallet and the fee; the type, keys, value and previous hash are
  // ignored in this mode, even when filled in.
  if (*chosen == DataStorageMode::create_key) return build_data_storage_key_json(state, wallet_key, txfee);
  return build_data_storage_value_json(state, wallet_key,
                                       StorageValueFields{value_type, storage_key, field_key, value, previous_hash, txfee});
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_data_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& mode, const std::string& value_type, const std::string& storage_key,
    const std::string& field_key, const std::string& value, const std::string& previous_hash,
    const std::string& txfee) {
  // A failed build is not checked here: the whole result, error included, is handed to the
  // broadcast step.
  auto built = build_data_storage_json(state, wallet_key, mode, value_type, storage_key, field_key, value,
                                       previous_hash, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kDataStorageKind, std::move(built));
}

Result<UnbroadcastTransactionReview> save_data_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& mode,
    const std::string& value_type, const std::string& storage_key, const std::string& field_key,
    const std::string& value, const std::string& previous_hash, const std::string& txfee) {
  // The callback captures the arguments by reference, so it must not be kept beyond this call.
  return save_composed_transaction(state, kDataStorageKind, [&] {
    return build_data_storage_json(state, wallet_key, mode, value_type, storage_key, field_key, value, previous_hash,
                                   txfee);
  });
}

}  // namespace qv
