/*
 * Serializes signed storage values. The eleven scalar kinds share one template that sets the value
 * between a common prefix and suffix. The text kind reuses the prefix but writes its own tail,
 * because its previous hash sits between address and fee.
 */
#include "blocks/storage_values.hpp"

#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

// Prefix (type, time, storage key, field key), value, suffix (address, fee, signature).
template <class Signed>
Result<PayloadBytes> scalar_value_bytes(const Signed& record) {
  const auto& u = record.unsigned_transaction;
  using Value = typename Signed::UnsignedRecord::value_type;
  auto prefix = common_prefix_bytes(u.txtype, u.time, u.storagekey, u.key);
  if (!prefix) return fail(std::move(prefix.error()));
  // The prefix takes 87 bytes (1 + 4 + 32 + 50) and the suffix 696 (22 + 8 + 666), so a u64 value
  // gives 783 + 8 = 791.
  PayloadWriter out(783 + sizeof(Value));
  out.raw(*prefix);
  if constexpr (std::is_same_v<Value, bool>) {
    out.boolean(u.value);
  } else {
    out.integer(u.value);
  }
  auto suffix = common_suffix_bytes(u.address, u.txfee, record.signature);
  if (!suffix) return fail(std::move(suffix.error()));
  out.raw(*suffix);
  return out.finish();
}

}  // namespace

#define QV_STORAGE_SCALAR_DEFINITIONS(Suffix) \
  Result<PayloadBytes> Storage##Suffix::to_bytes() const { return scalar_value_bytes(*this); }

QV_STORAGE_SCALAR_DEFINITIONS(Bool)
QV_STORAGE_SCALAR_DEFINITIONS(U8)
QV_STORAGE_SCALAR_DEFINITIONS(U16)
QV_STORAGE_SCALAR_DEFINITIONS(U32)
QV_STORAGE_SCALAR_DEFINITIONS(U64)
QV_STORAGE_SCALAR_DEFINITIONS(U128)
QV_STORAGE_SCALAR_DEFINITIONS(I8)
QV_STORAGE_SCALAR_DEFINITIONS(I16)
QV_STORAGE_SCALAR_DEFINITIONS(I32)
QV_STORAGE_SCALAR_DEFINITIONS(I64)
QV_STORAGE_SCALAR_DEFINITIONS(I128)

Result<PayloadBytes> StorageString::to_bytes() const {
  const auto& u = unsigned_transaction;
  auto prefix = common_prefix_bytes(u.txtype, u.time, u.storagekey, u.key);
  if (!prefix) return fail(std::move(prefix.error()));
  PayloadWriter out(995);
  out.raw(*prefix);
  out.fixed_text(u.value, 180, "Invalid storage string value length");
  out.short_address(u.address, kInvalidStorageValueAddress);
  // Leaves early so that a bad value or address is reported ahead of a bad previous hash, which is
  // checked outside the writer.
  if (!out.ok()) return out.finish();
  auto previous = validate_previous_hash(u.previous);
  if (!previous) return fail(std::move(previous.error()));
  out.raw(*previous);
  out.integer(u.txfee);
  write_storage_value_signature(out, signature);
  return out.finish();
}

}  // namespace qv
