/*
 * Turns the burn form's text into a signed burn record and sends or saves it. `build_burn_json`
 * supplies the field checks and a maker for the record, while the shared composition frame adds
 * the fee, the time and the signature. Both commands go through that one builder, so a sent burn
 * and a saved burn obey the same rules.
 */
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"

#include "blocks/burn.hpp"
#include "common/asset_names.hpp"
#include "common/text.hpp"
#include "composition/transaction_fields.hpp"

namespace qv {

// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what makes this object visible to other files. `signer_key` must name the JSON key
// holding the burner's address, because a save looks the signer up there and refuses when it is
// absent.
const TransactionKind kBurnKind{
    .txtype = 10,
    .signer_key = "address",
    .fee_label = "Burn fee",
    .fee_minimum = 10000,
    .fee_phrase = "Burn transaction fee",
    .sign_failure = "Failed to sign burn transaction",
    .serialize_failure = "Failed to serialize burn transaction",
    .broadcast_label = "Burn transaction broadcast failed",
};

namespace {

// One whole unit of an NFT item.
constexpr std::uint64_t kWholeNftUnit = 100000000;

}  // namespace

Result<Json> build_burn_json(WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& coin,
                             std::uint32_t nft_series, const std::string& value, const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kBurnKind, txfee, [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedBurnTransaction>> {
        auto asset = padded_normalized_asset_input(trim_white_space(coin));
        if (!asset) return fail(std::string("Burn asset must normalize to 3-15 alphanumeric characters."));
        // The check takes the normalized asset, so it has to follow the padding step; differently
        // typed spellings are judged by the form that enters the record.
        if (auto base = refuse_base_coin_identifier(*asset, "Base coin cannot be burned."); !base) {
          return fail(base.error());
        }
        auto amount = parse_atomic_u64(value, "Burn amount");
        if (!amount) return fail(amount.error());
        // This also applies to NFT burns, although their amount is replaced just below. With
        // series 7, a value of "0" is refused, while "5" passes and burns 100000000; with series
        // 0, "5" burns 5.
        if (*amount == 0) return fail(std::string("Burn amount must be greater than zero."));
        const std::uint64_t burned = nft_series != 0 ? kWholeNftUnit : *amount;
        // The maker owns its values because it runs after this lambda has returned, when the local
        // `asset` and `amount` are gone. The time and fee arrive as arguments since the frame
        // works them out only after these checks pass.
        return [address = parts.short_address, asset = std::move(*asset), nft_series, burned](std::uint32_t time,
                                                                                            std::uint64_t fee) {
          return UnsignedBurnTransaction::create(kBurnKind.txtype, time, address, asset, nft_series, burned, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_burn_transaction(WalletState& state,
                                                                    const std::optional<SecretString>& wallet_key,
                                                                    const std::string& broadcast_node,
                                                                    const std::string& coin, std::uint32_t nft_series,
                                                                    const std::string& value, const std::string& txfee) {
  // The build contains no suspension, so the record is complete and signed before the node request
  // is awaited. The arguments are references and must stay alive until the task ends.
  auto built = build_burn_json(state, wallet_key, coin, nft_series, value, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kBurnKind, std::move(built));
}

Result<UnbroadcastTransactionReview> save_burn_transaction(WalletState& state,
                                                           const std::optional<SecretString>& wallet_key,
                                                           const std::string& coin, std::uint32_t nft_series,
                                                           const std::string& value, const std::string& txfee) {
  // The lambda returns a plain result, not a task, which selects the synchronous overload. It is
  // called before that overload returns, so capturing by reference is enough.
  return save_composed_transaction(state, kBurnKind,
                                   [&] { return build_burn_json(state, wallet_key, coin, nft_series, value, txfee); });
}

}  // namespace qv
