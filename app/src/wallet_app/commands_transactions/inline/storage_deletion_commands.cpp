/*
 * Deletes one storage field by building a signed record and handing it to the shared broadcast
 * step. The builder gives compose_transaction two callbacks: the first checks the inputs and
 * returns a maker that creates the record once time and fee are known, the second adds the
 * record's nested copy to the JSON. The broadcast path passes the build result on unopened, so a
 * failed build reaches broadcast_composed_transaction as an error value.
 */
#include "wallet_app/commands_transactions/inline/storage_deletion_commands.hpp"

#include "blocks/delete_key.hpp"
#include "composition/storage_fields.hpp"
#include "composition/transaction_fields.hpp"

namespace qv {

const TransactionKind kDeleteStorageKind{
    .txtype = 113,
    .signer_key = "address",
    .fee_label = "Storage delete fee",
    .fee_minimum = 100000000,
    .fee_phrase = "Storage delete transaction fee",
    .sign_failure = "Failed to sign storage delete transaction",
    .serialize_failure = "Failed to serialize storage delete transaction",
    .broadcast_label = "Storage delete transaction broadcast failed",
};

namespace {

constexpr std::size_t kFieldKeySize = 50;

}  // namespace

Result<Json> build_delete_storage_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& storage_key, const std::string& field_key,
                                       const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kDeleteStorageKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedDeleteKey>> {
        // The hash is checked before the field key, so when both are bad the caller sees the hash
        // error. No maker exists until both have passed.
        auto hash = validate_storage_key_hash(storage_key);
        if (!hash) return fail(hash.error());
        auto key = padded_fixed_field(field_key, kFieldKeySize, "Storage field key");
        if (!key) return fail(key.error());
        // The maker is called after this lambda has returned, so it owns the hash, key and
        // address. Reference captures of these locals would dangle.
        return [hash = std::move(*hash), key = std::move(*key), address = parts.short_address](std::uint32_t time,
                                                                                               std::uint64_t fee) {
          return UnsignedDeleteKey::create(kDeleteStorageKind.txtype, time, hash, key, address, fee);
        };
      },
      [](Json& json, const UnsignedDeleteKey& record) {
        json[std::string(DeleteKey::wrapper_key)] = to_document(record);
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_delete_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& storage_key, const std::string& field_key, const std::string& txfee) {
  auto built = build_delete_storage_json(state, wallet_key, storage_key, field_key, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kDeleteStorageKind, std::move(built));
}

}  // namespace qv
