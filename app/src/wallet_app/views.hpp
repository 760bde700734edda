// The records that commands answer to the page, and the encoding of every answer.
//
// Each record becomes a JSON object whose keys are its field names in field order; an
// optional field without a value is written as null, never left out. 64-bit amounts that
// the page reads as arbitrary-precision integers travel as decimal strings (std::string
// fields here); only NetworkInfoView's `next_block_difficulty` and `largest_tx_fee` are
// u64 numbers. Fields of type Json carry a stored or fetched JSON document unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/wiping_json.hpp"
#include "lookups/lookup_records.hpp"

namespace qv {

struct WalletView {
  std::string wallet_name;
  std::string short_address;
  std::string short_address_hex;
  std::optional<std::string> vanity_address;
  std::string wallet_path;
  std::optional<std::string> private_key_image;
};

struct WalletListItem {
  std::string wallet_name;
  std::string wallet_path;
};

struct SelectedFile {
  std::string file_name;
  std::string file_path;
};

// Shown once for a printed backup. The page prints the keys; here they stay in the wiping type
// up to the web view.
struct WalletPrintBackupView {
  std::string wallet_name;
  std::string short_address;
  std::optional<std::string> vanity_address;
  std::string public_key;
  SecretString private_key;
  SecretString encryption_key;
};

struct NetworkInfoView {
  std::uint8_t version = 0;
  std::string network;
  std::uint32_t time = 0;
  std::string wallet_prefix;
  std::uint32_t height = 0;
  std::uint64_t next_block_difficulty = 0;
  std::uint32_t total_block_transactions = 0;
  std::uint32_t total_mempool_transactions = 0;
  std::uint64_t largest_tx_fee = 0;
};

struct BalanceView {
  std::string asset;
  std::uint32_t nft_series = 0;
  std::string balance;  // decimal atomic units
};

struct VanityAvailabilityView {
  std::string vanity_address;
  bool available = false;
  std::optional<std::string> owner;
};

struct RegistrationStatusView {
  bool registered = false;
};

struct AppStatusView {
  std::string app_name;
  std::string network;
  std::string bridge;
};

// The one constant status object: "Quorvantelis Wallet", the build's network, "ready".
AppStatusView app_status();

struct GuiSettingsView {
  std::string wallet_path;
  std::string unbroadcast_transactions_path;
  std::string address_book_path;
  std::string default_node;
  std::vector<std::string> saved_nodes;
  std::string ipfs_gateway;
  bool auto_load_trusted_nft_images = false;
  std::string auto_lock_timeout;
  std::string clipboard_clear_timeout;
  bool require_key_before_signing = true;
  std::string settings_path;
};

struct BroadcastNodeView {
  std::string label;
  std::string address;
};

struct NftCacheRecordView {
  Json detail;
  Json metadata;
  std::optional<std::string> image_data_url;
};

struct UnbroadcastTransactionListItem {
  std::string file_name;
  std::uint8_t transaction_type = 0;
  std::string type_name;
  std::optional<std::string> txid;
  std::string summary;
  std::string status;
  std::string status_message;
  bool can_sign = false;
  bool can_broadcast = false;
  // The unsigned record the file was read into, one member per record field ("txtype"
  // first, integers as decimal text, texts as hashed); null when the file does not read.
  Json record;
  // One member per signature key of the kind, true for a well-formed signature; {} when
  // `record` is null.
  Json signatures = Json::object();
};

// The list item's eleven fields, then the saved signed transaction (a preview only: what is
// shown, signed and sent is `record`).
struct UnbroadcastTransactionReview {
  std::string file_name;
  std::uint8_t transaction_type = 0;
  std::string type_name;
  std::optional<std::string> txid;
  std::string summary;
  std::string status;
  std::string status_message;
  bool can_sign = false;
  bool can_broadcast = false;
  Json record;
  Json signatures = Json::object();
  Json transaction;
};

struct SavedLoanOfferView {
  UnbroadcastTransactionReview review;
  std::string file_path;
};

struct BroadcastUnbroadcastResult {
  std::string response;
  std::optional<std::string> txid;
};

struct MinerEarningView {
  std::uint8_t earning_type = 0;
  std::string asset;
  std::uint32_t nft_series = 0;
  std::string amount;  // decimal
};

struct LatestAddressTransactionView {
  std::string txid;
  std::uint32_t block_height = 0;
  std::uint8_t transaction_type = 0;
  std::vector<std::uint8_t> transaction_bytes;
  std::vector<MinerEarningView> miner_earnings;
};

struct TransactionBytesView {
  std::string txid;
  std::uint32_t block_height = 0;
  std::uint8_t transaction_type = 0;
  Json transaction;
  std::vector<std::uint8_t> transaction_bytes;
};

// TokenListItemView, NftListItemView and the loan and collateral records are built by pure
// code in the core: lookups/lookup_records.hpp.

struct TokenCatalogItemView {
  std::string ticker;
  std::string origin_txid;
  std::string creator;
  std::uint32_t created_timestamp = 0;
  std::string initial_supply;  // decimal
  std::string current_supply;  // decimal
  std::string total_burned;    // decimal
  std::uint32_t holder_count = 0;
  bool hard_limit = false;
};

struct IssueTokenDetailsView {
  std::string ticker;
  std::string creator;
  bool hard_limit = false;
  bool eligible = false;
  std::string reason;
};

struct NftHistoryEntryView {
  std::string txid;
  std::uint32_t block = 0;
  std::uint8_t txtype = 0;
  std::string action;
  std::string from;
  std::string to;
  std::string received_asset;
  std::uint32_t received_series = 0;
  std::string received_value;  // decimal
};

struct NftDetailsView {
  std::string nft_name;
  std::uint32_t series = 0;
  std::string asset_name;
  std::string genesis_txid;
  std::string creator;
  std::string item_ipfs;
  std::string metadata_uri;
  std::string current_holder;
  std::uint32_t history_count = 0;
  std::vector<NftHistoryEntryView> history;
};

struct MarketingCampaignRowView {
  std::string status;
  std::string txid;
  std::optional<std::uint32_t> block_height;  // null for block height 0
  std::uint32_t time = 0;
  std::string campaign;  // decimal
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
};

struct MarketingCampaignView {
  std::string total_records;           // decimal
  std::string total_impressions;       // decimal
  std::string total_clicks;            // decimal
  std::string total_impression_value;  // decimal
  std::string total_click_value;       // decimal
  std::vector<MarketingCampaignRowView> rows;
};

struct CollateralStatusView {
  bool claimed = false;
};

// A command answer that is a JSON document kept as text (address book, storage labels,
// local history files): it travels as a JSON string that the page parses itself.
struct JsonText {
  std::string text;
};

// The JSON form of each record, keys in field order.
Json to_json(const WalletView& view);
Json to_json(const WalletListItem& view);
Json to_json(const SelectedFile& view);
Json to_json(const NetworkInfoView& view);
Json to_json(const BalanceView& view);
Json to_json(const VanityAvailabilityView& view);
Json to_json(const RegistrationStatusView& view);
Json to_json(const AppStatusView& view);
Json to_json(const GuiSettingsView& view);
Json to_json(const BroadcastNodeView& view);
Json to_json(const NftCacheRecordView& view);
Json to_json(const UnbroadcastTransactionListItem& view);
Json to_json(const UnbroadcastTransactionReview& view);
Json to_json(const SavedLoanOfferView& view);
Json to_json(const BroadcastUnbroadcastResult& view);
Json to_json(const MinerEarningView& view);
Json to_json(const LatestAddressTransactionView& view);
Json to_json(const TransactionBytesView& view);
Json to_json(const TokenListItemView& view);
Json to_json(const TokenCatalogItemView& view);
Json to_json(const IssueTokenDetailsView& view);
Json to_json(const NftListItemView& view);
Json to_json(const NftHistoryEntryView& view);
Json to_json(const NftDetailsView& view);
Json to_json(const MarketingCampaignRowView& view);
Json to_json(const MarketingCampaignView& view);
Json to_json(const LoanPaymentHistoryView& view);
Json to_json(const LoanContractView& view);
Json to_json(const CollateralClaimContractView& view);
Json to_json(const CollateralStatusView& view);

// Plain values, lists and optionals, so that every answer form goes through one road.
inline Json to_json(const std::string& text) { return Json(text); }
inline Json to_json(const JsonText& document) { return Json(document.text); }
inline Json to_json(const Json& value) { return value; }
inline Json to_json(bool value) { return Json(value); }
inline Json to_json(std::uint8_t value) { return Json(static_cast<std::uint64_t>(value)); }
inline Json to_json(std::uint16_t value) { return Json(static_cast<std::uint64_t>(value)); }
inline Json to_json(std::uint32_t value) { return Json(static_cast<std::uint64_t>(value)); }
inline Json to_json(std::uint64_t value) { return Json(value); }
inline Json to_json(std::nullptr_t) { return Json(nullptr); }

template <typename T>
Json to_json(const std::optional<T>& value) {
  return value ? to_json(*value) : Json(nullptr);
}

template <typename T>
Json to_json(const std::vector<T>& list) {
  Json array = Json::array();
  for (const T& item : list) array.push_back(to_json(item));
  return array;
}

// Compact JSON text (no white space), with the escapes of the wallet's answers: the short
// escapes for \b \t \n \f \r, \u00xx (lowercase) for other control characters, everything
// else, non-ASCII and DEL included, as UTF-8. A text that is not valid UTF-8 fails with the
// writer's error text.
Result<std::string> compact_json_text(const Json& value);

// The answer text of one successful command.
template <typename T>
Result<std::string> encode_command_result(const T& value) {
  return compact_json_text(to_json(value));
}

// A command that answers nothing resolves with null.
inline Result<std::string> encode_command_result() { return std::string("null"); }

// The answer text as it travels to the page: wiped once delivered. Records that hold secrets
// have an overload of their own that writes them into the text without a plain copy on the way.
// The text is written without leaving freed copies of it (`compact_json_text`), and the JSON
// value it is written from is wiped once written.
template <typename T>
Result<SecretString> encode_command_answer(const T& value) {
  const WipingJson json(to_json(value));
  auto text = compact_json_text(*json);
  if (!text) return tl::unexpected(std::move(text.error()));
  return SecretString(std::move(*text));
}
Result<SecretString> encode_command_answer(const WalletPrintBackupView& view);

}  // namespace qv
