/*
 * Builds, signs and then sends or saves a marketing record. The commands gather their loose
 * arguments into one `MarketingEntry`, which the builder checks field by field before the
 * composition frame adds the fee, time and signature. Text fields are parsed or padded on the way,
 * whereas the four counters pass through unchecked, bounded only by their integer types.
 */
#include "wallet_app/commands_transactions/inline/marketing_commands.hpp"

#include "blocks/marketing.hpp"
#include "composition/transaction_fields.hpp"

namespace qv {

// The fee floor here is 100000000, so 99999999 is refused. `signer_key` is "advertiser", the key
// under which a save expects to find the active wallet's address.
const TransactionKind kMarketingKind{
    .txtype = 5,
    .signer_key = "advertiser",
    .fee_label = "Marketing fee",
    .fee_minimum = 100000000,
    .fee_phrase = "Marketing transaction fee",
    .sign_failure = "Failed to sign marketing transaction",
    .serialize_failure = "Failed to serialize marketing transaction",
    .broadcast_label = "Marketing transaction broadcast failed",
};

namespace {

// The keyword and the display location are padded to these widths before they enter the record, so
// a change here changes the content that is hashed and signed.
constexpr std::size_t kKeywordFieldSize = 40;
constexpr std::size_t kDisplayedFieldSize = 100;

}  // namespace

Result<Json> build_marketing_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                  const MarketingEntry& entry, const std::string& txfee) {
  return compose_transaction(
      state, wallet_key, kMarketingKind, txfee,
      [&](const SigningParts& parts) -> Result<RecordMaker<UnsignedMarketingTransaction>> {
        // The checks stop at the first failure, so their order decides which message the user sees
        // when several fields are wrong. The fee is looked at after all of them.
        auto campaign = parse_atomic_u64(entry.campaign, "Campaign id");
        if (!campaign) return fail(campaign.error());
        auto ad_type = padded_marketing_ad_type(entry.ad_type);
        if (!ad_type) return fail(ad_type.error());
        auto keyword = padded_fixed_field(entry.keyword, kKeywordFieldSize, "Keyword");
        if (!keyword) return fail(keyword.error());
        auto displayed = padded_fixed_field(entry.displayed, kDisplayedFieldSize, "Display location");
        if (!displayed) return fail(displayed.error());
        // `ad_type`, `keyword` and `displayed` are the padded values, while the copied `entry`
        // still holds the raw text under the same member names. The maker should take only the
        // counters from `entry`; using `entry.keyword`, for instance, would compile but put
        // unpadded text in the record.
        return [advertiser = parts.short_address, campaign = *campaign, ad_type = std::move(*ad_type),
                keyword = std::move(*keyword), displayed = std::move(*displayed),
                entry](std::uint32_t time, std::uint64_t fee) {
          // The advertiser comes near the end here, unlike the burn record, where the address
          // follows the time. Neighbouring arguments share types, such as `impression` and
          // `click`, so a swapped pair would compile without complaint.
          return UnsignedMarketingTransaction::create(kMarketingKind.txtype, time, campaign, ad_type, keyword,
                                                      displayed, entry.impression, entry.click,
                                                      entry.impression_value, entry.click_value, advertiser, fee);
        };
      });
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_marketing_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& campaign, const std::string& ad_type, const std::string& keyword, const std::string& displayed,
    std::uint8_t impression, std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value,
    const std::string& txfee) {
  // Aggregate initialization follows the member order of `MarketingEntry`. The first four are all
  // strings, so reordering the members without changing this line would silently mix up fields.
  const MarketingEntry entry{campaign, ad_type, keyword, displayed, impression, click, impression_value, click_value};
  auto built = build_marketing_json(state, wallet_key, entry, txfee);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kMarketingKind, std::move(built));
}

Result<UnbroadcastTransactionReview> save_marketing_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& campaign,
    const std::string& ad_type, const std::string& keyword, const std::string& displayed, std::uint8_t impression,
    std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value, const std::string& txfee) {
  const MarketingEntry entry{campaign, ad_type, keyword, displayed, impression, click, impression_value, click_value};
  // The lambda refers to the local `entry`, which is sound because this overload runs the build
  // before returning.
  return save_composed_transaction(state, kMarketingKind,
                                   [&] { return build_marketing_json(state, wallet_key, entry, txfee); });
}

}  // namespace qv
