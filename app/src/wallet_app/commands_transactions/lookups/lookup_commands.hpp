// The read-only chain lookups the page calls: loan contracts and collateral, tokens, NFTs,
// the wallet's address history, single transactions and marketing campaigns.
//
// Each is one command task that asks the node named by `broadcastNode` once (the marketing
// lookup twice when it must resolve a vanity address) through the request scheduler, turns
// the reply into view records and keeps nothing. Foreground class for everything the user
// waits on; background for the history sync's page lookups and lookups by id. Texts from the
// node are returned as data and never become markup here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// --- Loans and collateral (request 37, 49) ---
Task<Result<std::vector<LoanContractView>>> loan_contracts(WalletState& state, std::string_view broadcast_node);
// The contracts on which the active wallet, as borrower, still owes; newest first.
Task<Result<std::vector<LoanContractView>>> active_loan_contracts(WalletState& state, std::string_view broadcast_node);
// The contracts whose collateral the active wallet may claim now, by contract text.
Task<Result<std::vector<CollateralClaimContractView>>> claimable_collateral_contracts(WalletState& state,
                                                                                      std::string_view broadcast_node);
// The same at `now_unix_seconds`: the command above passes the wall clock.
Task<Result<std::vector<CollateralClaimContractView>>> claimable_collateral_contracts_at(
    WalletState& state, std::string_view broadcast_node, std::uint64_t now_unix_seconds);
Task<Result<CollateralStatusView>> collateral_status(WalletState& state, std::string_view broadcast_node,
                                                     std::string_view contract_hash);

// --- Tokens (request 31, 48, 35) ---
Task<Result<std::vector<TokenListItemView>>> token_list(WalletState& state, std::string_view broadcast_node);
Task<Result<std::vector<TokenCatalogItemView>>> token_catalog(WalletState& state, std::string_view broadcast_node);
Task<Result<IssueTokenDetailsView>> issue_token_details(WalletState& state, std::string_view broadcast_node,
                                                        std::string_view ticker);

// --- NFTs (request 32, 36) ---
Task<Result<std::vector<NftListItemView>>> nft_list(WalletState& state, std::string_view broadcast_node);
Task<Result<NftDetailsView>> nft_details(WalletState& state, std::string_view broadcast_node, std::string_view nft_name,
                                         std::uint32_t series);

// --- The active wallet's history (request 46 foreground, 44 and 17 background) ---
Task<Result<std::vector<LatestAddressTransactionView>>> latest_address_transactions(WalletState& state,
                                                                                    std::string_view broadcast_node,
                                                                                    std::uint32_t limit);
Task<Result<std::vector<LatestAddressTransactionView>>> paged_address_history(WalletState& state,
                                                                              std::string_view broadcast_node,
                                                                              std::uint32_t skip, std::uint32_t limit);
Task<Result<TransactionBytesView>> transaction_by_txid(WalletState& state, std::string_view broadcast_node,
                                                       std::string_view txid);

// --- Marketing (request 47) ---
Task<Result<MarketingCampaignView>> marketing_campaign_history(WalletState& state, std::string_view broadcast_node,
                                                               std::string_view advertiser, std::string_view campaign,
                                                               std::uint32_t skip, std::uint32_t limit);

}  // namespace qv
