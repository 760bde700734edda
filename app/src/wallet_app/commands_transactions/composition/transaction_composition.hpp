// The one frame every composing command runs: a transaction kind is a small description
// (`TransactionKind`) plus its field checks; the frame does the rest, in this order:
//
//   signing parts -> the kind's field checks -> fee (text, then minimum) -> composition time
//   -> unsigned record -> hash of its compact JSON -> signature -> signed JSON
//
// and then either sends the signed JSON to a node with request code 8 (broadcast) or writes
// it to the folder of unbroadcast transactions (save).
//
// The signed JSON is flat and ordered: "txtype", "timestamp" (the record's time, whatever
// the record calls it), the record's other fields in record order, "hash", the kind's keys
// after the hash (if any), "signature". Every value in it is the value that was hashed.
//
// The private key stays in SecretString from the signing parts to the signature; nothing
// here logs or formats an argument.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "blocks/record.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "composition/flat_signed_fields.hpp"
#include "wallet_app/commands_transactions/composition/composition_clock.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// What a kind tells the frame besides its checks. Texts are whole phrases; the frame adds
// ": <error>" or the minimum itself.
struct TransactionKind {
  std::uint8_t txtype = 0;
  // The signed JSON key that holds the signer's short address ("address", "creator", ...).
  std::string_view signer_key;
  // parse_atomic_u64 label of the fee ("Burn fee"); empty for a kind whose fee is fixed,
  // which then skips the fee step.
  std::string_view fee_label;
  std::uint64_t fee_minimum = 0;
  // "<fee_phrase> is below the minimum required fee of <fee_minimum>."
  std::string_view fee_phrase;
  std::string_view sign_failure;       // "Failed to sign burn transaction"
  std::string_view serialize_failure;  // "Failed to serialize burn transaction" (broadcast)
  std::string_view broadcast_label;    // "Burn transaction broadcast failed"
};

// The page's optional wallet key as the signing parts take it.
std::optional<std::string_view> wallet_key_view(const std::optional<SecretString>& wallet_key);

// The frame's fee step: the parsed fee, or the label's or the minimum's message.
Result<std::uint64_t> checked_fee(const TransactionKind& kind, std::string_view txfee);

// The signature of `hash` with the signer's key, or "<sign_failure>: <error>".
Result<std::string> sign_transaction_hash(const TransactionKind& kind, const std::string& hash,
                                          const SecretString& private_key);

// What a kind's checks give the frame: the record, made from the checked values once the
// time and the fee are known.
template <class Record>
using RecordMaker = std::function<Record(std::uint32_t time, std::uint64_t fee)>;

// The signed JSON of a finished record but its signature: the flat fields, "hash", and the
// keys `after_hash(json, record)` adds, when given (the storage kinds' nested record).
template <UnsignedTransactionRecord Record, class AfterHash = std::nullptr_t>
Json unsigned_transaction_json(const Record& record, AfterHash&& after_hash = nullptr) {
  Json json = flat_signed_fields(record);
  json["hash"] = transaction_hash(record);
  if constexpr (!std::is_null_pointer_v<std::remove_cvref_t<AfterHash>>) after_hash(json, record);
  return json;
}

// Hash, signature and signed JSON of a finished record, "signature" last.
template <UnsignedTransactionRecord Record, class AfterHash = std::nullptr_t>
Result<Json> signed_transaction_json(const TransactionKind& kind, const Record& record,
                                     const SecretString& private_key, AfterHash&& after_hash = nullptr) {
  Json json = unsigned_transaction_json(record, std::forward<AfterHash>(after_hash));
  auto signature = sign_transaction_hash(kind, json["hash"].get<std::string>(), private_key);
  if (!signature) return fail(signature.error());
  json["signature"] = std::move(*signature);
  return json;
}

namespace composition_detail {

// The steps after the checks: the fee (skipped when the kind has no fee label), the time,
// then the signed JSON of the record `make_record` makes.
template <class MakeRecord, class AfterHash>
Result<Json> finish_composition(const TransactionKind& kind, std::string_view txfee, const SigningParts& parts,
                                MakeRecord& make_record, AfterHash&& after_hash) {
  if (!make_record) return fail(make_record.error());
  std::uint64_t fee = 0;
  if (!kind.fee_label.empty()) {
    auto checked = checked_fee(kind, txfee);
    if (!checked) return fail(checked.error());
    fee = *checked;
  }
  auto time = composition_time();
  if (!time) return fail(time.error());
  return signed_transaction_json(kind, (*make_record)(*time, fee), parts.private_key,
                                 std::forward<AfterHash>(after_hash));
}

}  // namespace composition_detail

// The composition skeleton (`build_<kind>_json`). `check` runs the kind's field checks, in
// the kind's order, given the signing parts, and answers the maker of the record holding
// the checked values, or the first check's error (a `Result<RecordMaker<Record>>`). The time
// is read once, after every check.
template <class Check, class AfterHash = std::nullptr_t>
Result<Json> compose_transaction(WalletState& state, const std::optional<SecretString>& wallet_key,
                                 const TransactionKind& kind, std::string_view txfee, Check&& check,
                                 AfterHash&& after_hash = nullptr) {
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  if (!parts) return fail(parts.error());
  auto make_record = check(static_cast<const SigningParts&>(*parts));
  return composition_detail::finish_composition(kind, txfee, *parts, make_record, std::forward<AfterHash>(after_hash));
}

// The same for a kind whose checks ask a node (a receiver's vanity address, a token's
// creator, a loan contract): `check` answers a task of the record's maker.
template <class Check, class AfterHash = std::nullptr_t>
Task<Result<Json>> compose_transaction_after_lookups(WalletState& state, const std::optional<SecretString>& wallet_key,
                                                     const TransactionKind& kind, std::string_view txfee,
                                                     Check&& check, AfterHash&& after_hash = nullptr) {
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  if (!parts) co_return fail(parts.error());
  auto make_record = co_await check(static_cast<const SigningParts&>(*parts));
  co_return composition_detail::finish_composition(kind, txfee, *parts, make_record,
                                                   std::forward<AfterHash>(after_hash));
}

// What a broadcast does after the node has accepted the transaction (the vanity kind
// records the address in the wallet). It reports nothing.
using AfterBroadcast = std::function<void(WalletState& state, const Json& signed_json)>;
// The default: nothing after the broadcast (an object, so a caller's co_await makes no
// temporary for it).
inline const AfterBroadcast kNothingAfterBroadcast;

// The broadcast command: `built` is the builder's answer (its error is returned unchanged);
// then the node and the wallet's request parts, the compact text, the request with code 8,
// the node's error reply, the kind's extra step and the trimmed reply as `response`.
Task<Result<BroadcastUnbroadcastResult>> broadcast_composed_transaction(
    WalletState& state, std::string_view broadcast_node, const TransactionKind& kind, Result<Json> built,
    const AfterBroadcast& after_broadcast = kNothingAfterBroadcast);

// The save command: the active wallet's short address first ("No wallet is loaded." before
// anything else), then `build`, then the store. A signed JSON whose signer is not that
// address (the wallet was switched while composing) is refused and nothing is saved.
// `build` answers the builder's `Result<Json>`, or a task of it when the checks ask a node;
// the save is then a task as well.
Result<std::string> saving_wallet_address(WalletState& state);
Result<UnbroadcastTransactionReview> save_built_transaction(const TransactionKind& kind, std::string address,
                                                            Result<Json> built);

template <class Build>
  requires(!is_task_v<std::invoke_result_t<Build&>>)
Result<UnbroadcastTransactionReview> save_composed_transaction(WalletState& state, const TransactionKind& kind,
                                                               Build&& build) {
  auto address = saving_wallet_address(state);
  if (!address) return fail(address.error());
  return save_built_transaction(kind, std::move(*address), build());
}

// `build` is kept in the task's frame (a lambda task's captures live in the lambda).
template <class Build>
  requires is_task_v<std::invoke_result_t<Build&>>
Task<Result<UnbroadcastTransactionReview>> save_composed_transaction(WalletState& state, const TransactionKind& kind,
                                                                     Build build) {
  auto address = saving_wallet_address(state);
  if (!address) co_return fail(address.error());
  auto built = co_await build();
  co_return save_built_transaction(kind, std::move(*address), std::move(built));
}

inline constexpr std::string_view kWalletChangedWhileComposingText =
    "The active wallet changed while the transaction was being composed; nothing was saved.";

}  // namespace qv
