// Marketing records (type 5): the active wallet, as advertiser, reports one entry of an
// advertising campaign: the kind of advertisement, its keyword and display location, and
// its impressions and clicks with what they were worth (in hundredths).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

extern const TransactionKind kMarketingKind;

// What the form says about the advertisement; the four counters go into the record as given.
struct MarketingEntry {
  std::string campaign;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
};

Result<Json> build_marketing_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                  const MarketingEntry& entry, const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_marketing_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& campaign, const std::string& ad_type, const std::string& keyword, const std::string& displayed,
    std::uint8_t impression, std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value,
    const std::string& txfee);

Result<UnbroadcastTransactionReview> save_marketing_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& campaign,
    const std::string& ad_type, const std::string& keyword, const std::string& displayed, std::uint8_t impression,
    std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value, const std::string& txfee);

}  // namespace qv
