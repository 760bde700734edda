/*
 * Turns the wallet's view structs into JSON, and JSON into compact text. The to_json overloads
 * chain field calls on a short-lived ObjectWriter and end with done; member values go through
 * to_json in turn, so views can nest. compact_json_text serialises a finished value through
 * WipingTextOutput, which clears the buffers it outgrows. WalletPrintBackupView takes another
 * path: encode_command_answer assembles its text by hand, so its private and encryption keys never
 * enter a Json value.
 */
#include "wallet_app/views.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "common/compact_json.hpp"
#include "common/secret.hpp"
#include "common/utf8.hpp"

namespace qv {
namespace {

// Builds an object key by key; `field` keeps the order in which the keys are added.
class ObjectWriter {
 public:
  // Converts value with the to_json chosen by its type, so each member type needs one that accepts
  // it. emplace does not replace an existing entry: a key given twice keeps its first value.
  template <typename T>
  ObjectWriter& field(const char* key, const T& value) {
    object_.emplace(key, to_json(value));
    return *this;
  }
  // Moves the object out, so it comes last and once per writer. The result is a separate value and
  // outlives the temporary writer of a chain.
  Json done() { return std::move(object_); }

 private:
  Json object_ = Json::object();
};

}  // namespace

// Constant texts: no node, wallet or setting is asked, so "ready" does not follow from a check.
AppStatusView app_status() { return AppStatusView{"Quorvantelis Wallet", "testnet", "ready"}; }

// Key texts are spelled out apart from the member names: renaming a member leaves the JSON alone,
// while changing a key changes what its reader receives. The same holds for the overloads below.
Json to_json(const WalletView& v) {
  return ObjectWriter()
      .field("wallet_name", v.wallet_name)
      .field("short_address", v.short_address)
      .field("short_address_hex", v.short_address_hex)
      .field("vanity_address", v.vanity_address)
      .field("wallet_path", v.wallet_path)
      .field("private_key_image", v.private_key_image)
      .done();
}

Json to_json(const WalletListItem& v) {
  return ObjectWriter().field("wallet_name", v.wallet_name).field("wallet_path", v.wallet_path).done();
}

Json to_json(const SelectedFile& v) {
  return ObjectWriter().field("file_name", v.file_name).field("file_path", v.file_path).done();
}

Json to_json(const NetworkInfoView& v) {
  return ObjectWriter()
      .field("version", v.version)
      .field("network", v.network)
      .field("time", v.time)
      .field("wallet_prefix", v.wallet_prefix)
      .field("height", v.height)
      .field("next_block_difficulty", v.next_block_difficulty)
      .field("total_block_transactions", v.total_block_transactions)
      .field("total_mempool_transactions", v.total_mempool_transactions)
      .field("largest_tx_fee", v.largest_tx_fee)
      .done();
}

Json to_json(const BalanceView& v) {
  return ObjectWriter().field("asset", v.asset).field("nft_series", v.nft_series).field("balance", v.balance).done();
}

Json to_json(const VanityAvailabilityView& v) {
  return ObjectWriter()
      .field("vanity_address", v.vanity_address)
      .field("available", v.available)
      .field("owner", v.owner)
      .done();
}

Json to_json(const RegistrationStatusView& v) { return ObjectWriter().field("registered", v.registered).done(); }

Json to_json(const AppStatusView& v) {
  return ObjectWriter().field("app_name", v.app_name).field("network", v.network).field("bridge", v.bridge).done();
}

Json to_json(const GuiSettingsView& v) {
  return ObjectWriter()
      .field("wallet_path", v.wallet_path)
      .field("unbroadcast_transactions_path", v.unbroadcast_transactions_path)
      .field("address_book_path", v.address_book_path)
      .field("default_node", v.default_node)
      .field("saved_nodes", v.saved_nodes)
      .field("ipfs_gateway", v.ipfs_gateway)
      .field("auto_load_trusted_nft_images", v.auto_load_trusted_nft_images)
      .field("auto_lock_timeout", v.auto_lock_timeout)
      .field("clipboard_clear_timeout", v.clipboard_clear_timeout)
      .field("require_key_before_signing", v.require_key_before_signing)
      .field("settings_path", v.settings_path)
      .done();
}

Json to_json(const BroadcastNodeView& v) {
  return ObjectWriter().field("label", v.label).field("address", v.address).done();
}

Json to_json(const NftCacheRecordView& v) {
  return ObjectWriter()
      .field("detail", v.detail)
      .field("metadata", v.metadata)
      .field("image_data_url", v.image_data_url)
      .done();
}

namespace {
// Adds the keys shared by the list item and the review, whose types need only have the same member
// names. The writer comes back unfinished, so a caller can append more keys before done.
template <typename Item>
ObjectWriter list_item_fields(const Item& v) {
  // A named local, because field returns a reference: returning the chain itself would copy the
  // object built so far, while returning writer moves it or builds it in place.
  ObjectWriter writer;
  writer.field("file_name", v.file_name)
      .field("transaction_type", v.transaction_type)
      .field("type_name", v.type_name)
      .field("txid", v.txid)
      .field("summary", v.summary)
      .field("status", v.status)
      .field("status_message", v.status_message)
      .field("can_sign", v.can_sign)
      .field("can_broadcast", v.can_broadcast)
      .field("record", v.record)
      .field("signatures", v.signatures);
  return writer;
}
}  // namespace

Json to_json(const UnbroadcastTransactionListItem& v) { return list_item_fields(v).done(); }

Json to_json(const UnbroadcastTransactionReview& v) {
  return list_item_fields(v).field("transaction", v.transaction).done();
}

Json to_json(const SavedLoanOfferView& v) {
  return ObjectWriter().field("review", v.review).field("file_path", v.file_path).done();
}

Json to_json(const BroadcastUnbroadcastResult& v) {
  return ObjectWriter().field("response", v.response).field("txid", v.txid).done();
}

Json to_json(const MinerEarningView& v) {
  return ObjectWriter()
      .field("earning_type", v.earning_type)
      .field("asset", v.asset)
      .field("nft_series", v.nft_series)
      .field("amount", v.amount)
      .done();
}

Json to_json(const LatestAddressTransactionView& v) {
  return ObjectWriter()
      .field("txid", v.txid)
      .field("block_height", v.block_height)
      .field("transaction_type", v.transaction_type)
      .field("transaction_bytes", v.transaction_bytes)
      .field("miner_earnings", v.miner_earnings)
      .done();
}

Json to_json(const TransactionBytesView& v) {
  return ObjectWriter()
      .field("txid", v.txid)
      .field("block_height", v.block_height)
      .field("transaction_type", v.transaction_type)
      .field("transaction", v.transaction)
      .field("transaction_bytes", v.transaction_bytes)
      .done();
}

Json to_json(const TokenListItemView& v) {
  return ObjectWriter().field("ticker", v.ticker).field("origin_txid", v.origin_txid).done();
}

Json to_json(const TokenCatalogItemView& v) {
  return ObjectWriter()
      .field("ticker", v.ticker)
      .field("origin_txid", v.origin_txid)
      .field("creator", v.creator)
      .field("created_timestamp", v.created_timestamp)
      .field("initial_supply", v.initial_supply)
      .field("current_supply", v.current_supply)
      .field("total_burned", v.total_burned)
      .field("holder_count", v.holder_count)
      .field("hard_limit", v.hard_limit)
      .done();
}

Json to_json(const IssueTokenDetailsView& v) {
  return ObjectWriter()
      .field("ticker", v.ticker)
      .field("creator", v.creator)
      .field("hard_limit", v.hard_limit)
      .field("eligible", v.eligible)
      .field("reason", v.reason)
      .done();
}

Json to_json(const NftListItemView& v) {
  return ObjectWriter()
      .field("nft_name", v.nft_name)
      .field("series", v.series)
      .field("origin_txid", v.origin_txid)
      .field("ownership_type", v.ownership_type)
      .field("remaining_supply", v.remaining_supply)
      .done();
}

Json to_json(const NftHistoryEntryView& v) {
  return ObjectWriter()
      .field("txid", v.txid)
      .field("block", v.block)
      .field("txtype", v.txtype)
      .field("action", v.action)
      .field("from", v.from)
      .field("to", v.to)
      .field("received_asset", v.received_asset)
      .field("received_series", v.received_series)
      .field("received_value", v.received_value)
      .done();
}

// history_count comes from its own member, not from the size of history; whoever fills the view
// keeps the two in step.
Json to_json(const NftDetailsView& v) {
  return ObjectWriter()
      .field("nft_name", v.nft_name)
      .field("series", v.series)
      .field("asset_name", v.asset_name)
      .field("genesis_txid", v.genesis_txid)
      .field("creator", v.creator)
      .field("item_ipfs", v.item_ipfs)
      .field("metadata_uri", v.metadata_uri)
      .field("current_holder", v.current_holder)
      .field("history_count", v.history_count)
      .field("history", v.history)
      .done();
}

Json to_json(const MarketingCampaignRowView& v) {
  return ObjectWriter()
      .field("status", v.status)
      .field("txid", v.txid)
      .field("block_height", v.block_height)
      .field("time", v.time)
      .field("campaign", v.campaign)
      .field("ad_type", v.ad_type)
      .field("keyword", v.keyword)
      .field("displayed", v.displayed)
      .field("impression", v.impression)
      .field("click", v.click)
      .field("impression_value", v.impression_value)
      .field("click_value", v.click_value)
      .done();
}

Json to_json(const MarketingCampaignView& v) {
  return ObjectWriter()
      .field("total_records", v.total_records)
      .field("total_impressions", v.total_impressions)
      .field("total_clicks", v.total_clicks)
      .field("total_impression_value", v.total_impression_value)
      .field("total_click_value", v.total_click_value)
      .field("rows", v.rows)
      .done();
}

Json to_json(const LoanPaymentHistoryView& v) {
  return ObjectWriter()
      .field("txid", v.txid)
      .field("amount", v.amount)
      .field("payer", v.payer)
      .field("date", v.date)
      .done();
}

// No arithmetic takes place here: the paid and remaining amounts are separate members, written as
// the builder of the view left them.
Json to_json(const LoanContractView& v) {
  return ObjectWriter()
      .field("contract", v.contract)
      .field("status", v.status)
      .field("start_timestamp", v.start_timestamp)
      .field("lender", v.lender)
      .field("borrower", v.borrower)
      .field("loan_asset", v.loan_asset)
      .field("loan_amount", v.loan_amount)
      .field("collateral", v.collateral)
      .field("collateral_amount", v.collateral_amount)
      .field("payment_period", v.payment_period)
      .field("payment_number", v.payment_number)
      .field("payment_amount", v.payment_amount)
      .field("grace_period", v.grace_period)
      .field("max_late_value", v.max_late_value)
      .field("confirmed_paid", v.confirmed_paid)
      .field("pending_paid", v.pending_paid)
      .field("remaining_balance", v.remaining_balance)
      .field("remaining_after_pending", v.remaining_after_pending)
      .field("payments", v.payments)
      .done();
}

Json to_json(const CollateralClaimContractView& v) {
  return ObjectWriter()
      .field("contract", v.contract)
      .field("role", v.role)
      .field("reason", v.reason)
      .field("lender", v.lender)
      .field("borrower", v.borrower)
      .field("loan_asset", v.loan_asset)
      .field("loan_amount", v.loan_amount)
      .field("collateral", v.collateral)
      .field("collateral_amount", v.collateral_amount)
      .field("confirmed_paid", v.confirmed_paid)
      .field("pending_paid", v.pending_paid)
      .field("remaining_balance", v.remaining_balance)
      .field("remaining_after_pending", v.remaining_after_pending)
      .field("fee", v.fee)
      .done();
}

Json to_json(const CollateralStatusView& v) { return ObjectWriter().field("claimed", v.claimed).done(); }

namespace {

// The writer's output buffer for texts that may hold secrets: when it must grow, the text is
// copied into a larger buffer and the old one wiped before it is freed, so no part of the
// text is left behind in freed memory.
class WipingTextOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  // Holds a reference, so the string must outlive this object and the serialiser that uses it.
  explicit WipingTextOutput(std::string& out) : out_(out) {}
  // make_room runs first, so push_back finds spare capacity and does not reallocate by itself;
  // std::string would free its old buffer unwiped.
  void write_character(char c) override {
    make_room(1);
    out_.push_back(c);
  }
  void write_characters(const char* s, std::size_t length) override {
    make_room(length);
    out_.append(s, length);
  }

 private:
  // Ensures that at least more bytes are free. With a capacity of 256 and 250 used, a request for
  // 10 finds 6 free and reserves max(512, 260) = 512; a request for 1000 reserves max(512, 1250) =
  // 1250. Doubling keeps copies rare over many small writes, and the second term covers one large
  // write.
  void make_room(std::size_t more) {
    if (out_.capacity() - out_.size() >= more) return;
    std::string larger;
    // Reserving before the copy lets append fit at once, with no intermediate buffer.
    larger.reserve(std::max(2 * out_.capacity(), out_.size() + more));
    larger.append(out_);
    // The old bytes may go only after the copy. The whole capacity is wiped, not just the used
    // part, and the swap leaves the cleared buffer in larger, which frees it on return.
    secure_wipe(out_.data(), out_.capacity());
    out_.swap(larger);
  }
  std::string& out_;
};

}  // namespace

// Serialises value without spaces or line breaks. On failure the caller gets the library's message
// and the partial text is wiped. On success the caller owns a plain std::string, and clearing it
// after use is up to the caller.
Result<std::string> compact_json_text(const Json& value) {
  std::string text;
  text.reserve(256);
  try {
    // nlohmann's writer already follows the answer escapes: short escapes for the five
    // named control characters, \u00xx in lowercase for the rest, UTF-8 left as is.
    nlohmann::detail::serializer<Json> writer(std::make_shared<WipingTextOutput>(text), ' ',
                                              Json::error_handler_t::strict);
    // No pretty printing, no ASCII-only escaping, no indent. The strict handler makes invalid
    // UTF-8 throw instead of being replaced or dropped.
    writer.dump(value, false, false, 0);
    return text;
  } catch (const std::exception& error) {
    secure_wipe(text.data(), text.capacity());
    return fail(error.what());
  }
}

// Assembled by hand because a Json value would hold its own copies of the keys in strings that are
// freed unwiped. The error returns all come before the first key byte is written, so none of them
// leaves a partly filled buffer.
Result<SecretString> encode_command_answer(const WalletPrintBackupView& v) {
  // The plain fields go through the common writer; the two keys are escaped straight into a
  // buffer reserved for the worst case (every byte six), so it never grows and leaves no
  // freed copy behind.
  const auto wallet_name = compact_json_text(Json(v.wallet_name));
  const auto short_address = compact_json_text(Json(v.short_address));
  const auto vanity_address = compact_json_text(to_json(v.vanity_address));
  const auto public_key = compact_json_text(Json(v.public_key));
  for (const auto* part : {&wallet_name, &short_address, &vanity_address, &public_key}) {
    if (!*part) return tl::unexpected(part->error());
  }
  // The keys bypass the strict writer, which would refuse invalid UTF-8, so the check is made
  // here. The message is fixed text and carries no key bytes.
  if (!is_valid_utf8(v.private_key.view()) || !is_valid_utf8(v.encryption_key.view())) {
    return fail("The wallet's keys are not valid UTF-8.");
  }
  std::string text;
  text.reserve(160 + wallet_name->size() + short_address->size() + vanity_address->size() + public_key->size() +
               6 * (v.private_key.size() + v.encryption_key.size()));
  text.append("{\"wallet_name\":").append(*wallet_name);
  text.append(",\"short_address\":").append(*short_address);
  text.append(",\"vanity_address\":").append(*vanity_address);
  text.append(",\"public_key\":").append(*public_key);
  text.append(",\"private_key\":");
  append_json_string(text, v.private_key.view());
  text.append(",\"encryption_key\":");
  append_json_string(text, v.encryption_key.view());
  text.push_back('}');
  // Moving hands the filled buffer on; a copy here would leave a second set of the keys in memory.
  return SecretString(std::move(text));
}

}  // namespace qv
