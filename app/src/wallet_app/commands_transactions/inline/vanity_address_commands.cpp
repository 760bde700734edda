#include "wallet_app/commands_transactions/inline/vanity_address_commands.hpp"

#include "blocks/vanity_address.hpp"
#include "wallet_app/commands_wallet/vanity_persistence.hpp"
#include "wallet_app/vanity_fields.hpp"

namespace qv {

const TransactionKind kVanityAddressKind{
    .txtype = 12,
    .signer_key = "address",
    .fee_label = "Vanity address fee",
    .fee_minimum = 500000000,
    .fee_phrase = "Vanity address transaction fee",
    .sign_failure = "Failed to sign vanity address transaction",
    .serialize_failure = "Failed to serialize vanity address transaction",
    .broadcast_label = "Vanity address transaction broadcast failed",
};

Result<Json> build_vanity_address_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& vanity_name, const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kVanityAddressKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedVanityAddressTransaction>> {
        auto vanity = vanity_address_for_wallet(vanity_name, parts.short_address);
        if (!vanity) return fail(vanity.error());
        return [address = parts.short_address, vanity = std::move(*vanity)](std::uint32_t time, std::uint64_t fee) {
          return UnsignedVanityAddressTransaction::create(kVanityAddressKind.txtype, time, address, vanity, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_vanity_address_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& vanity_name, const std::string& txfee) {
  // Once the node has accepted it, the signer's file takes on the address, and so does the
  // active wallet while it is still the signer's session; the answer does not depend on that
  // update. The signer is noted before the exchange, which a wallet switch may overtake.
  auto built = build_vanity_address_json(state, wallet_key, vanity_name, txfee);
  std::optional<VanitySigner> signer;
  if (built) signer = vanity_signer_of(state, *built);
  // Named before the await (gcc 12 destroys a closure made inside a co_await twice).
  const AfterBroadcast record_address = [signer](WalletState& accepted_state, const Json&) {
    if (signer) persist_vanity_address(accepted_state, *signer);
  };
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kVanityAddressKind, std::move(built),
                                                    record_address);
}

Result<UnbroadcastTransactionReview> save_vanity_address_transaction(WalletState& state,
                                                                     const std::optional<SecretString>& wallet_key,
                                                                     const std::string& vanity_name,
                                                                     const std::string& txfee) {
  return save_composed_transaction(state, kVanityAddressKind,
                                   [&] { return build_vanity_address_json(state, wallet_key, vanity_name, txfee); });
}

}  // namespace qv
