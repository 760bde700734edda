/*
 * Builds, sends and saves transfers from the active wallet. The builder gives the composing frame
 * a check that resolves the receiver, validates asset, amount and fee, and returns a closure that
 * makes the unsigned record once the time is known. Sending and saving both start from that
 * builder and differ in what they do with its signed JSON.
 */
#include "wallet_app/commands_transactions/transfer/transfer_commands.hpp"

#include "blocks/transfer.hpp"
#include "common/text.hpp"
#include "composition/transaction_fields.hpp"
#include "config/base_coin.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallets/address_form.hpp"

namespace qv {

// The fee is checked by the builder itself: its minimum depends on the value and the asset,
// and an unreadable fee is reported before a zero value.
const TransactionKind kTransferKind{
    .txtype = 2,
    .signer_key = "sender",
    .fee_label = "",
    .fee_minimum = 0,
    .fee_phrase = "Transfer transaction fee",
    .sign_failure = "Failed to sign transfer transaction",
    .serialize_failure = "Failed to serialize transaction for broadcast",
    .broadcast_label = "Transaction broadcast failed",
};

namespace {

constexpr std::uint64_t kWholeCoin = 100000000;

// An address that cannot be split counts as being on a different network, so the caller refuses
// it.
bool same_network(std::string_view a, std::string_view b) {
  const auto first = split_address_text(a);
  const auto second = split_address_text(b);
  return first && second && first->network_byte == second->network_byte;
}

}  // namespace

// For the base coin a value of 1 or 100 costs 1, 101 costs 2 and 0 costs 0; for other assets the
// value has no influence.
std::uint64_t minimum_transfer_fee(bool base_coin, std::uint64_t value) {
  if (!base_coin) return kWholeCoin;
  // value / 100 + (remainder != 0): never forms value + 99, which overflows near 2^64.
  return value / 100 + (value % 100 != 0 ? 1 : 0);
}

Task<Result<Json>> build_transfer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& broadcast_node, const std::string& receiver,
                                       const std::string& coin, std::uint32_t nft_series, const std::string& value,
                                       const std::string& txfee) {
  // A coroutine lambda reaches its captures through the lambda object, so `check` must outlive the
  // tasks it starts. It does, because the builder awaits the frame before it returns.
  const auto check = [&](const SigningParts& parts) -> Task<Result<RecordMaker<UnsignedTransferTransaction>>> {
    // Resolved first because the tests below need the real address: a vanity name that leads back
    // to the active wallet is then caught as well.
    auto to = co_await resolve_transaction_address(state, broadcast_node, receiver, "Receiver");
    if (!to) co_return fail(to.error());
    if (equals_ignoring_ascii_case(trim_white_space(*to), trim_white_space(parts.short_address))) {
      co_return fail(std::string("Receiver cannot be the active wallet address."));
    }
    if (!same_network(*to, parts.short_address)) co_return fail(std::string("Receiver is on a different network."));
    // The base coin serves twice: in padding the asset name and in choosing the fee rule.
    auto base = basecoin();
    if (!base) co_return fail(base.error());
    auto asset = padded_coin_field(coin, *base);
    if (!asset) co_return fail(asset.error());
    auto amount = parse_atomic_u64(value, "Transfer value");
    if (!amount) co_return fail(amount.error());
    auto fee = parse_atomic_u64(txfee, "Transfer fee");
    if (!fee) co_return fail(fee.error());
    if (*amount == 0) co_return fail(std::string("Transfer value must be greater than zero."));
    // The padded asset decides the rule. A base coin amount of 12345 needs 123 + 1 = 124, so a fee
    // of 123 is refused and 124 passes.
    const std::uint64_t minimum = minimum_transfer_fee(is_base_coin_identifier(*asset, *base), *amount);
    if (*fee < minimum) {
      co_return fail(std::string(kTransferKind.fee_phrase) + " is below the minimum required fee of " +
                     std::to_string(minimum) + ".");
    }
    // Captures values only, since the record is made after this coroutine's locals are gone.
    co_return [sender = parts.short_address, receiver = std::move(*to), asset = std::move(*asset), nft_series,
               amount = *amount, fee = *fee](std::uint32_t time, std::uint64_t) {
      return UnsignedTransferTransaction::create(kTransferKind.txtype, time, amount, asset, nft_series, sender,
                                                 receiver, fee);
    };
  };
  co_return co_await compose_transaction_after_lookups(state, wallet_key, kTransferKind, txfee, check);
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_transfer_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& receiver, const std::string& coin, std::uint32_t nft_series, const std::string& value,
    const std::string& txfee) {
  auto built =
      co_await build_transfer_json(state, wallet_key, broadcast_node, receiver, coin, nft_series, value, txfee);
  // The result goes on unopened, so a failed build is left to the called function to report.
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kTransferKind, std::move(built));
}

Task<Result<UnbroadcastTransactionReview>> save_transfer_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& receiver, const std::string& coin, std::uint32_t nft_series, const std::string& value,
    const std::string& txfee) {
  // Saving takes the build as a callable and runs it itself. The lambda refers to this function's
  // parameters, which stay alive because the save is awaited here.
  const auto build = [&]() -> Task<Result<Json>> {
    co_return co_await build_transfer_json(state, wallet_key, broadcast_node, receiver, coin, nft_series, value, txfee);
  };
  co_return co_await save_composed_transaction(state, kTransferKind, build);
}

}  // namespace qv
