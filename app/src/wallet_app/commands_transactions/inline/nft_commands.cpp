/*
 * Builds, signs and then sends or saves the record that creates an NFT or a collection. The shape
 * rules run first on plain numbers, then the name, the IPFS identifier and the description are
 * normalized or padded into the form the record stores. The composition frame supplies the signer
 * before these checks and the fee, time and signature after them. Sending and saving share the one
 * builder, so neither can accept a shape the other refuses.
 */
#include "wallet_app/commands_transactions/inline/nft_commands.hpp"

#include "blocks/create_nft.hpp"
#include "common/text.hpp"
#include "composition/ipfs_cid.hpp"
#include "composition/transaction_fields.hpp"

namespace qv {

// `fee_label` is used for a fee that does not parse and `fee_phrase` for one that is too low, so
// both are needed although they read the same here. A fee of 49999999 gives "Create NFT fee is
// below the minimum required fee of 50000000."
const TransactionKind kCreateNftKind{
    .txtype = 4,
    .signer_key = "creator",
    .fee_label = "Create NFT fee",
    .fee_minimum = 50000000,
    .fee_phrase = "Create NFT fee",
    .sign_failure = "Failed to sign create-NFT transaction",
    .serialize_failure = "Failed to serialize transaction for broadcast",
    .broadcast_label = "Transaction broadcast failed",
};

namespace {

// These are the highest accepted values of `series` and `ownership_type` as well as names for
// them; the range checks below rely on 0 being the only other choice.
constexpr std::uint8_t kCollection = 1;
constexpr std::uint8_t kFractional = 1;
// Widths the identifier and the description are padded to before they are hashed as part of the
// record.
constexpr std::size_t kIpfsFieldSize = 100;
constexpr std::size_t kDescriptionFieldSize = 100;

// The shape of the NFT: its type, count and ownership, in that order.
Status check_nft_shape(std::uint8_t series, std::uint8_t ownership_type, std::uint32_t count) {
  // The range test comes first so that the later lines can treat any series other than 1 as
  // standalone. A series of 2 stops here instead of being taken for a standalone NFT.
  if (series > kCollection) return fail(std::string("NFT type must be standalone or collection."));
  // Counts of 0 and 1 both fail for a collection, and the next line refuses 0 as well as 2 or more
  // for a standalone NFT.
  if (series == kCollection && count < 2) return fail(std::string("An NFT collection must contain at least 2 items."));
  if (series != kCollection && count != 1) return fail(std::string("A standalone NFT must have a count of 1."));
  if (ownership_type > kFractional) return fail(std::string("Ownership type must be indivisible or fractional."));
  // Both values are in range by now, so this leaves three valid pairs of series and ownership: 0
  // with 0, 0 with 1, and 1 with 0.
  if (series == kCollection && ownership_type == kFractional) {
    return fail(std::string("NFT/RWA collections must use indivisible ownership."));
  }
  return {};
}

}  // namespace

Result<Json> build_create_nft_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                   std::uint8_t series, std::uint8_t ownership_type, const std::string& nft_name,
                                   const std::string& item_ipfs, std::uint32_t count, const std::string& description,
                                   const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kCreateNftKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedCreateNftTransaction>> {
        if (auto shape = check_nft_shape(series, ownership_type, count); !shape) return fail(shape.error());
        auto name = padded_token_ticker(nft_name);
        if (!name) return fail(std::string("NFT name must normalize to 3-15 alphanumeric characters."));
        // The reserved-name test works on the padded ticker, so it must stay after the
        // normalization.
        if (auto base = refuse_base_coin_identifier(*name, "NFT name is reserved for the base coin."); !base) {
          return fail(base.error());
        }
        // The trimmed identifier is the one both validated and padded, so white space pasted
        // around it does not reach the record. The view is used only within this check, while
        // `item_ipfs` is alive.
        const std::string_view cid = trim_white_space(item_ipfs);
        if (!is_ipfs_content_identifier(cid)) return fail(std::string("Enter a valid IPFS CID."));
        auto ipfs = padded_fixed_field(cid, kIpfsFieldSize, "IPFS CID");
        if (!ipfs) return fail(ipfs.error());
        // Unlike the identifier, the description is passed on without trimming here.
        auto desc = padded_optional_fixed_field(description, kDescriptionFieldSize, "NFT description");
        if (!desc) return fail(desc.error());
        // The padded texts are moved into the maker because the frame calls it after this lambda's
        // locals are gone. `count` and the two shape values are copied exactly as they were
        // checked.
        return [creator = parts.short_address, series, ownership_type, name = std::move(*name),
                ipfs = std::move(*ipfs), count, desc = std::move(*desc)](std::uint32_t time, std::uint64_t fee) {
          // `series` and `ownership_type` have the same type and sit side by side, so swapping
          // them would compile and record a different shape from the one checked above.
          return UnsignedCreateNftTransaction::create(kCreateNftKind.txtype, time, creator, series, ownership_type,
                                                      name, ipfs, count, desc, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_create_nft_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    std::uint8_t series, std::uint8_t ownership_type, const std::string& nft_name, const std::string& item_ipfs,
    std::uint32_t count, const std::string& description, const std::string& txfee) {
  // A failed build is not tested here; it travels inside `built` to the broadcast step, which
  // returns its error before choosing a node.
  auto built =
      build_create_nft_json(state, wallet_key, series, ownership_type, nft_name, item_ipfs, count, description, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kCreateNftKind, std::move(built));
}

Result<UnbroadcastTransactionReview> save_create_nft_transaction(WalletState& state,
                                                                 const std::optional<SecretString>& wallet_key,
                                                                 std::uint8_t series, std::uint8_t ownership_type,
                                                                 const std::string& nft_name,
                                                                 const std::string& item_ipfs, std::uint32_t count,
                                                                 const std::string& description,
                                                                 const std::string& txfee) {
  // The build is handed over as a callable, not a finished result, so that the wallet's address is
  // read before anything is composed. With no active wallet the builder is not run at all.
  return save_composed_transaction(state, kCreateNftKind, [&] {
    return build_create_nft_json(state, wallet_key, series, ownership_type, nft_name, item_ipfs, count, description,
                                 txfee);
  });
}

}  // namespace qv
