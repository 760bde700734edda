// The table of every command the page can call. Each entry names the command, where it runs,
// its handler and the one-holder lock it holds, if any; the comment above it lists the
// arguments (camelCase keys, types, "(state)" for the shared state) in parameter order.
#include "wallet_app/commands_balance_registration.hpp"
#include "wallet_app/commands_network_cache/cache_clearing.hpp"
#include "wallet_app/commands_network_cache/history_export.hpp"
#include "wallet_app/commands_network_cache/ipfs_metadata.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"
#include "wallet_app/commands_network_cache/network_commands.hpp"
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"
#include "wallet_app/commands_transactions/inline/marketing_commands.hpp"
#include "wallet_app/commands_transactions/inline/nft_commands.hpp"
#include "wallet_app/commands_transactions/inline/storage_deletion_commands.hpp"
#include "wallet_app/commands_transactions/inline/token_creation_commands.hpp"
#include "wallet_app/commands_transactions/inline/vanity_address_commands.hpp"
#include "wallet_app/commands_transactions/issue_token/issue_token_commands.hpp"
#include "wallet_app/commands_transactions/loans/collateral_claim_commands.hpp"
#include "wallet_app/commands_transactions/loans/loan_payment_commands.hpp"
#include "wallet_app/commands_transactions/storage/data_storage_commands.hpp"
#include "wallet_app/commands_transactions/transfer/transfer_commands.hpp"
#include "wallet_app/commands_transactions/offers/offer_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/commands_wallet/wallet_commands.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/sync_commands.hpp"
#include "wallet_app/wallet_files/node_list.hpp"

namespace qv {
namespace {

constexpr CommandMode sync = CommandMode::sync;
constexpr CommandMode async = CommandMode::async;
// Calls that ask a node, show a dialog or download something.
constexpr CommandMode outside = CommandMode::outside;

// The one-holder locks the local-store commands hold (see `CommandEntry::lock`).
template <OneHolderLock WalletState::*Lock>
OneHolderLock* state_lock(WalletState& state, const Json&) {
  return &(state.*Lock);
}
constexpr CommandLock history_lock = &state_lock<&WalletState::history_lock>;
constexpr CommandLock nft_cache_lock = &state_lock<&WalletState::nft_cache_lock>;
constexpr CommandLock address_book_lock = &state_lock<&WalletState::address_book_lock>;
constexpr CommandLock storage_labels_lock = &state_lock<&WalletState::storage_labels_lock>;

// The lock of the kind named by "cacheKind"; none when the argument is not a text, which the
// handler then refuses.
OneHolderLock* cache_kind_lock(WalletState& state, const Json& payload) {
  if (!payload.is_object()) return nullptr;
  const auto kind = payload.find("cacheKind");
  if (kind == payload.end() || !kind->is_string()) return nullptr;
  return clear_wallet_cache_lock(state, kind->get_ref<const std::string&>());
}

const CommandEntry kCommands[] = {
    // network text
    {"list_wallets", async, command_handler<&list_wallets, "network">()},
    // network text
    {"select_wallet_file", outside, command_handler<&select_wallet_file, "network">()},
    // network text
    {"select_private_key_image", outside, command_handler<&select_private_key_image, "network">()},
    // (state) network text, walletName text, walletKey text
    {"create_wallet", async, command_handler<&create_wallet, "network", "walletName", "walletKey">()},
    // (state) walletPath text, walletKey text
    {"load_wallet", async, command_handler<&load_wallet, "walletPath", "walletKey">()},
    // (state) network text, walletName text, walletKey text, privateKey text
    {"import_private_key_wallet", async,
     command_handler<&import_private_key_wallet, "network", "walletName", "walletKey", "privateKey">()},
    // (state) network text, walletName text, walletKey text, imagePath text
    {"import_private_key_image_wallet", async,
     command_handler<&import_private_key_image_wallet, "network", "walletName", "walletKey", "imagePath">()},
    // (state)
    {"active_wallet", async, command_handler<&active_wallet>()},
    // (state) walletKey text
    {"backup_active_wallet_private_key", outside, command_handler<&backup_active_wallet_private_key, "walletKey">()},
    // (state)
    {"backup_active_wallet_image", outside, command_handler<&backup_active_wallet_image>()},
    // (state) walletKey text
    {"printable_wallet_backup", async, command_handler<&printable_wallet_backup, "walletKey">()},
    // (state) broadcastNode text
    {"network_info", outside, command_handler<&network_info, "broadcastNode">()},
    // (state) broadcastNode text
    {"current_block_height", outside, command_handler<&current_block_height, "broadcastNode">()},
    // (state) broadcastNode text
    {"test_broadcast_node_time", outside, command_handler<&test_broadcast_node_time, "broadcastNode">()},
    // (state) broadcastNode text, address text
    {"lookup_address_vanity", outside,
     command_handler<&lookup_address_vanity, "broadcastNode", "address">()},
    // (state) broadcastNode text, vanityName text
    {"check_vanity_address_availability", outside,
     command_handler<&check_vanity_address_availability, "broadcastNode", "vanityName">()},
    // (state) broadcastNode text
    {"get_active_wallet_balances", outside, command_handler<&get_active_wallet_balances, "broadcastNode">()},
    // (state) broadcastNode text
    {"check_wallet_registration", outside, command_handler<&check_wallet_registration, "broadcastNode">()},
    // (state) broadcastNode text
    {"register_active_wallet", outside, command_handler<&register_active_wallet, "broadcastNode">()},
    // none
    {"get_app_status", sync, command_handler<&get_app_status>()},
    // (state)
    {"lock_wallet", sync, command_handler<&lock_wallet>()},
    // kind text, currentPath text
    {"select_settings_path", sync, command_handler<&select_settings_path, "kind", "currentPath">()},
    // none
    {"clear_system_clipboard", sync, command_handler<&clear_system_clipboard>()},
    // url text
    {"open_external_url", sync, command_handler<&open_external_url, "url">()},
    // none
    {"read_gui_settings", async, command_handler<&read_gui_settings>()},
    // settings GuiSettingsView
    {"save_gui_settings", async, command_handler<&save_gui_settings, "settings">()},
    // none
    {"list_broadcast_nodes", async, command_handler<&list_broadcast_nodes>()},
    // (state) cacheKind text
    {"clear_wallet_cache", async, command_handler<&clear_wallet_cache, "cacheKind">(), &cache_kind_lock},
    // (state) keepKeys list of text
    {"prune_nft_cache", async, command_handler<&prune_nft_cache, "keepKeys">(), nft_cache_lock},
    // (state) nftName text, series u32
    {"read_nft_cache", async, command_handler<&read_nft_cache, "nftName", "series">(), nft_cache_lock},
    // (state) nftName text, series u32, detailJson text, metadataJson text, imageUrl text
    {"write_nft_cache", outside,
     command_handler<&write_nft_cache, "nftName", "series", "detailJson", "metadataJson", "imageUrl">(),
     nft_cache_lock},
    // ipfsPath text, gateway text
    {"fetch_ipfs_metadata", outside, command_handler<&fetch_ipfs_metadata, "ipfsPath", "gateway">()},
    // (state)
    {"read_address_book", async, command_handler<&read_address_book>(), address_book_lock},
    // (state) addressBookJson text
    {"write_address_book", async, command_handler<&write_address_book, "addressBookJson">(), address_book_lock},
    // (state)
    {"read_storage_labels", async, command_handler<&read_storage_labels>(), storage_labels_lock},
    // (state) storageLabelsJson text
    {"write_storage_labels", async, command_handler<&write_storage_labels, "storageLabelsJson">(),
     storage_labels_lock},
    // (state)
    {"read_local_transaction_cache", async, command_handler<&read_local_transaction_cache>(), history_lock},
    // (state) cacheJson text
    {"write_local_transaction_cache", async, command_handler<&write_local_transaction_cache, "cacheJson">(),
     history_lock},
    // (state) segment optional index segment (a whole number from 1 to 999999)
    {"read_local_transaction_index", async, command_handler<&read_local_transaction_index, "segment">(),
     history_lock},
    // (state) indexJson text, segment optional index segment
    {"write_local_transaction_index", async,
     command_handler<&write_local_transaction_index, "indexJson", "segment">(), history_lock},
    // (state) fileName text
    {"read_local_transaction_record", async, command_handler<&read_local_transaction_record, "fileName">(),
     history_lock},
    // (state) fileName text, recordJson text
    {"write_local_transaction_record", async,
     command_handler<&write_local_transaction_record, "fileName", "recordJson">(), history_lock},
    // defaultFileName text, format text, contents text
    {"save_history_export", outside,
     command_handler<&save_history_export, "defaultFileName", "format", "contents">()},
    // (state)
    {"list_unbroadcast_transactions", async, command_handler<&list_unbroadcast_transactions>()},
    // (state) fileName text
    {"load_unbroadcast_transaction", async, command_handler<&load_unbroadcast_transaction, "fileName">()},
    // fileName text
    {"delete_unbroadcast_transaction", async, command_handler<&delete_unbroadcast_transaction, "fileName">()},
    // (state) broadcastNode text
    {"import_unbroadcast_transaction", outside, command_handler<&import_unbroadcast_transaction, "broadcastNode">()},
    // (state) walletKey optional text, broadcastNode text, fileName text, reviewedHash text
    {"sign_unbroadcast_transaction", outside,
     command_handler<&sign_unbroadcast_transaction, "walletKey", "broadcastNode", "fileName", "reviewedHash">()},
    // (state) broadcastNode text, fileName text, reviewedHash text
    {"broadcast_unbroadcast_transaction", outside,
     command_handler<&broadcast_unbroadcast_transaction, "broadcastNode", "fileName", "reviewedHash">()},
    // (state) walletKey optional text, broadcastNode text, receiver text, coin text, nftSeries u32, value text, txfee text
    {"broadcast_transfer_transaction", outside,
     command_handler<&broadcast_transfer_transaction, "walletKey", "broadcastNode", "receiver", "coin", "nftSeries",
                     "value", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, coin text, nftSeries u32, value text, txfee text
    {"broadcast_burn_transaction", outside,
     command_handler<&broadcast_burn_transaction, "walletKey", "broadcastNode", "coin", "nftSeries", "value", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, ticker text, number text, allowMore bool, txfee text
    {"broadcast_create_token_transaction", outside,
     command_handler<&broadcast_create_token_transaction, "walletKey", "broadcastNode", "ticker", "number", "allowMore",
                     "txfee">()},
    // (state) walletKey optional text, broadcastNode text, series u8, ownershipType u8, nftName text, itemIpfs text, count u32, description text, txfee text
    {"broadcast_create_nft_transaction", outside,
     command_handler<&broadcast_create_nft_transaction, "walletKey", "broadcastNode", "series", "ownershipType",
                     "nftName", "itemIpfs", "count", "description", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, campaign text, adType text, keyword text, displayed text, impression u8, click u8, impressionValue u16, clickValue u16, txfee text
    {"broadcast_marketing_transaction", outside,
     command_handler<&broadcast_marketing_transaction, "walletKey", "broadcastNode", "campaign", "adType", "keyword",
                     "displayed", "impression", "click", "impressionValue", "clickValue", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, vanityName text, txfee text
    {"broadcast_vanity_address_transaction", outside,
     command_handler<&broadcast_vanity_address_transaction, "walletKey", "broadcastNode", "vanityName", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, ticker text, number text, txfee text
    {"broadcast_issue_token_transaction", outside,
     command_handler<&broadcast_issue_token_transaction, "walletKey", "broadcastNode", "ticker", "number", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, contractHash text, paybackAmount text
    {"broadcast_loan_payment_transaction", outside,
     command_handler<&broadcast_loan_payment_transaction, "walletKey", "broadcastNode", "contractHash",
                     "paybackAmount">()},
    // (state) walletKey optional text, broadcastNode text, contractHash text
    {"broadcast_collateral_claim_transaction", outside,
     command_handler<&broadcast_collateral_claim_transaction, "walletKey", "broadcastNode", "contractHash">()},
    // (state) walletKey optional text, broadcastNode text, mode text, valueType text, storageKey text, fieldKey text, value text, previousHash text, txfee text
    {"broadcast_data_storage_transaction", outside,
     command_handler<&broadcast_data_storage_transaction, "walletKey", "broadcastNode", "mode", "valueType",
                     "storageKey", "fieldKey", "value", "previousHash", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, storageKey text, fieldKey text, txfee text
    {"broadcast_delete_storage_transaction", outside,
     command_handler<&broadcast_delete_storage_transaction, "walletKey", "broadcastNode", "storageKey", "fieldKey",
                     "txfee">()},
    // (state) walletKey optional text, broadcastNode text, receiver text, coin text, nftSeries u32, value text, txfee text
    {"save_transfer_transaction", outside,
     command_handler<&save_transfer_transaction, "walletKey", "broadcastNode", "receiver", "coin", "nftSeries", "value",
                     "txfee">()},
    // (state) walletKey optional text, coin text, nftSeries u32, value text, txfee text
    {"save_burn_transaction", async,
     command_handler<&save_burn_transaction, "walletKey", "coin", "nftSeries", "value", "txfee">()},
    // (state) walletKey optional text, ticker text, number text, allowMore bool, txfee text
    {"save_create_token_transaction", async,
     command_handler<&save_create_token_transaction, "walletKey", "ticker", "number", "allowMore", "txfee">()},
    // (state) walletKey optional text, series u8, ownershipType u8, nftName text, itemIpfs text, count u32, description text, txfee text
    {"save_create_nft_transaction", async,
     command_handler<&save_create_nft_transaction, "walletKey", "series", "ownershipType", "nftName", "itemIpfs",
                     "count", "description", "txfee">()},
    // (state) walletKey optional text, campaign text, adType text, keyword text, displayed text, impression u8, click u8, impressionValue u16, clickValue u16, txfee text
    {"save_marketing_transaction", async,
     command_handler<&save_marketing_transaction, "walletKey", "campaign", "adType", "keyword", "displayed",
                     "impression", "click", "impressionValue", "clickValue", "txfee">()},
    // (state) walletKey optional text, vanityName text, txfee text
    {"save_vanity_address_transaction", async,
     command_handler<&save_vanity_address_transaction, "walletKey", "vanityName", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, ticker text, number text, txfee text
    {"save_issue_token_transaction", outside,
     command_handler<&save_issue_token_transaction, "walletKey", "broadcastNode", "ticker", "number", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, contractHash text, paybackAmount text
    {"save_loan_payment_transaction", outside,
     command_handler<&save_loan_payment_transaction, "walletKey", "broadcastNode", "contractHash",
                     "paybackAmount">()},
    // (state) walletKey optional text, broadcastNode text, contractHash text
    {"save_collateral_claim_transaction", outside,
     command_handler<&save_collateral_claim_transaction, "walletKey", "broadcastNode", "contractHash">()},
    // (state) walletKey optional text, mode text, valueType text, storageKey text, fieldKey text, value text, previousHash text, txfee text
    {"save_data_storage_transaction", async,
     command_handler<&save_data_storage_transaction, "walletKey", "mode", "valueType", "storageKey", "fieldKey",
                     "value", "previousHash", "txfee">()},
    // (state) walletKey optional text, broadcastNode text, ticker1 text, nftSeries1 u32, value1 text, ticker2 text, nftSeries2 u32, value2 text, sender2 text, tip1 text, tip2 text, expirationHours u32
    {"save_swap_offer", outside,
     command_handler<&save_swap_offer, "walletKey", "broadcastNode", "ticker1", "nftSeries1", "value1", "ticker2",
                     "nftSeries2", "value2", "sender2", "tip1", "tip2", "expirationHours">()},
    // (state) walletKey optional text, broadcastNode text, loanCoin text, loanAmount text, borrower text, collateral text, collateralAmount text, paymentPeriod text, paymentNumber u8, paymentAmount text, gracePeriod u8, maxLateValue text, startTimestamp u32
    {"save_loan_offer", outside,
     command_handler<&save_loan_offer, "walletKey", "broadcastNode", "loanCoin", "loanAmount", "borrower", "collateral",
                     "collateralAmount", "paymentPeriod", "paymentNumber", "paymentAmount", "gracePeriod",
                     "maxLateValue", "startTimestamp">()},
    // (state) broadcastNode text, limit u32
    {"latest_address_transactions", outside,
     command_handler<&latest_address_transactions, "broadcastNode", "limit">()},
    // (state) broadcastNode text, skip u32, limit u32
    {"paged_address_history", outside,
     command_handler<&paged_address_history, "broadcastNode", "skip", "limit">()},
    // (state) broadcastNode text, txid text
    {"transaction_by_txid", outside,
     command_handler<&transaction_by_txid, "broadcastNode", "txid">()},
    // (state) broadcastNode text
    {"token_list", outside, command_handler<&token_list, "broadcastNode">()},
    // (state) broadcastNode text
    {"token_catalog", outside, command_handler<&token_catalog, "broadcastNode">()},
    // (state) broadcastNode text, ticker text
    {"issue_token_details", outside,
     command_handler<&issue_token_details, "broadcastNode", "ticker">()},
    // (state) broadcastNode text
    {"nft_list", outside, command_handler<&nft_list, "broadcastNode">()},
    // (state) broadcastNode text, nftName text, series u32
    {"nft_details", outside, command_handler<&nft_details, "broadcastNode", "nftName", "series">()},
    // (state) broadcastNode text, advertiser text, campaign text, skip u32, limit u32
    {"marketing_campaign_history", outside,
     command_handler<&marketing_campaign_history, "broadcastNode", "advertiser", "campaign", "skip", "limit">()},
    // (state) broadcastNode text
    {"loan_contracts", outside, command_handler<&loan_contracts, "broadcastNode">()},
    // (state) broadcastNode text
    {"active_loan_contracts", outside, command_handler<&active_loan_contracts, "broadcastNode">()},
    // (state) broadcastNode text
    {"claimable_collateral_contracts", outside,
     command_handler<&claimable_collateral_contracts, "broadcastNode">()},
    // (state) broadcastNode text, contractHash text
    {"collateral_status", outside,
     command_handler<&collateral_status, "broadcastNode", "contractHash">()},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace qv
