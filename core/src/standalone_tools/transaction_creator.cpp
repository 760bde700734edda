/*
 * Turns the JSON form of a signed transaction into its payload bytes. create_transaction_bytes()
 * finds the type number and picks a builder; the builder fills an unsigned record through a
 * FieldReader, adds the signature or signatures, and has the signed record write itself. Storage
 * kinds may keep their members in a wrapper object while the signature stays at the top level, so
 * their builders use two readers. A reader keeps its first failure, so the order of the reads
 * decides which message the caller sees.
 */
#include "standalone_tools/transaction_creator.hpp"

#include <array>
#include <concepts>
#include <limits>
#include <string>
#include <type_traits>

#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/activation_vote.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/delete_key.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/marketing.hpp"
#include "blocks/proposal_key.hpp"
#include "blocks/proposal_vote.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// Searched in this order when the top level has no usable "txtype". A storage kind whose wrapper
// is not listed here is recognised only if its type number also stands at the top level.
constexpr std::array<std::string_view, 14> kStorageWrapperKeys = {
    "unsigned_storagekey", "unsigned_storagebool", "unsigned_storageu8",  "unsigned_storageu16",
    "unsigned_storageu32", "unsigned_storageu64",  "unsigned_storageu128", "unsigned_storage",
    "unsigned_deletekey",  "unsigned_storagei8",   "unsigned_storagei16",  "unsigned_storagei32",
    "unsigned_storagei64", "unsigned_storagei128"};

// Gives null both for an absent key and for a value that is not an object, so callers need no
// check of their own. The pointer leads into `value` and lasts no longer than it. A member holding
// JSON null is present and gives a real pointer.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// A non-negative JSON integer. The reader holds those as unsigned; one built in code from a
// signed C++ integer is held as signed and counts too.
std::optional<std::uint64_t> non_negative_integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Unsigned is tested first because is_number_integer() is true for unsigned numbers too, and
  // reading one above the signed 64-bit maximum as signed would change its value. A number held as
  // floating point, such as 5.0, is refused.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

template <std::unsigned_integral T>
std::optional<T> unsigned_in_range(const Json* value) {
  const auto number = non_negative_integer(value);
  // Refuses a number that does not fit instead of cutting it down: 256 read as 8 bits would
  // otherwise become 0.
  if (!number || *number > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*number);
}

// Decimal digits after an optional sign, as a magnitude no greater than `limit`.
std::optional<UInt128> decimal_magnitude(std::string_view digits, UInt128 limit) {
  if (digits.empty()) return std::nullopt;
  UInt128 value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so the value never passes `limit` or wraps. With a limit of 127
    // and 12 read so far, a 7 gives (127 - 7) / 10 = 12 and is accepted, while an 8 gives 11 and
    // is refused. The limit must be at least 9, or the subtraction itself could wrap; the limits
    // passed in this code are far above that.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Reads the members of one object in order and keeps the first failure: every read after a
// failure is skipped, so the message of the first missing or ill-typed member is reported.
class FieldReader {
 public:
  // Keeps a reference, not a copy, so the JSON must outlive the reader.
  explicit FieldReader(const Json& source) : source_(source) {}

  bool ok() const { return !error_; }
  // Call only when ok() is false; without a stored failure there is nothing to dereference.
  tl::unexpected<std::string> failure() const { return fail(*error_); }

  void time(std::uint32_t& out) {
    if (!ok()) return;
    // Both key names end in the one message, whether the time is absent, ill-typed or above 32
    // bits.
    if (const auto value = read_u32_field(source_, "timestamp", "time")) {
      out = *value;
    } else {
      error_ = "Missing timestamp.";
    }
  }

  // Checks only that the member is a string; an empty or malformed text passes here. On failure
  // `out` keeps the value it had, which is why a builder must look at ok() before using the
  // record.
  void read(std::string& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    const Json* value = member(source_, key);
    if (value != nullptr && value->is_string()) {
      out = value->get_ref<const std::string&>();
    } else {
      error_ = std::string(message);
    }
  }

  // Takes only JSON true and false, not 1 or "true". bool also satisfies std::unsigned_integral,
  // but this plain overload is preferred to the template below.
  void read(bool& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    const Json* value = member(source_, key);
    if (value != nullptr && value->is_boolean()) {
      out = value->get<bool>();
    } else {
      error_ = std::string(message);
    }
  }

  // The width of the record's field sets the accepted range, so widening or narrowing a field also
  // changes which input is refused. A number given as text is not accepted here, unlike in the
  // 128-bit overloads.
  template <std::unsigned_integral T>
  void read(T& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    if (const auto value = unsigned_in_range<T>(member(source_, key))) {
      out = *value;
    } else {
      error_ = std::string(message);
    }
  }

  // An unsigned member that is 0 when absent; present, it must be usable like any other.
  template <std::unsigned_integral T>
  void read_or_zero(T& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    // Only a missing key gives 0. A member that is there but null goes on to read() and fails with
    // the message.
    if (member(source_, key) == nullptr) {
      out = 0;
    } else {
      read(out, key, message);
    }
  }

  // Decimal text is accepted besides JSON numbers, since integers held by the JSON reader end at
  // 64 bits.
  void read(UInt128& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    if (const auto value = read_u128_field(source_, key)) {
      out = *value;
    } else {
      error_ = std::string(message);
    }
  }

  void read(Int128& out, std::string_view key, std::string_view message) {
    if (!ok()) return;
    if (const auto value = read_i128_field(source_, key)) {
      out = *value;
    } else {
      error_ = std::string(message);
    }
  }

  // A signed storage value of 8 to 64 bits: digits in a text are accepted, the range checked.
  template <std::signed_integral T>
  void read(T& out, std::string_view key, std::string_view missing_message, std::string_view range_message) {
    if (!ok()) return;
    // Read at 128 bits first, so the comparison sees the true value. For an 8-bit field 200 gives
    // the range message, while "abc", or a text too long even for 128 bits, gives the missing
    // message.
    const auto value = read_i128_field(source_, key);
    if (!value) {
      error_ = std::string(missing_message);
    } else if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
      error_ = std::string(range_message);
    } else {
      out = static_cast<T>(*value);
    }
  }

 private:
  const Json& source_;
  // Empty while all reads so far have succeeded; once set, it is not overwritten, because the
  // reads check ok() first.
  std::optional<std::string> error_;
};

constexpr std::string_view kMissingTxfee = "Missing or invalid txfee.";
constexpr std::string_view kMissingSignature = "Missing transaction signature.";
constexpr std::string_view kMissingHash = "Missing transaction hash.";

// Writes the signed record's bytes and puts the kind's label before a failure.
template <class Signed>
Result<PayloadBytes> serialize(const Signed& record, std::string_view label) {
  // The record's own error follows the label, as in "Failed to serialize burn transaction: " and
  // then the reason.
  auto bytes = record.to_bytes();
  if (!bytes) return fail("Failed to serialize " + std::string(label) + " transaction: " + bytes.error());
  return bytes;
}

// Reads the top-level "signature" after the unsigned record's members, then writes the bytes.
template <class Signed>
Result<PayloadBytes> single_signature_bytes(FieldReader& top, typename Signed::UnsignedRecord record,
                                            std::string_view label) {
  std::string signature;
  // `top` may arrive with a failure from the members read before. This read is then skipped and
  // the earlier message returned, so builders with a single reader need no check of their own
  // before calling.
  top.read(signature, "signature", kMissingSignature);
  if (!top.ok()) return top.failure();
  return serialize(Signed::load(std::move(record), signature), label);
}

Result<PayloadBytes> transfer_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedTransferTransaction u;
  // The type is the number the dispatcher chose by, not a second read of the JSON, so the record
  // and the chosen builder cannot disagree.
  u.txtype = type;
  in.time(u.time);
  in.read(u.value, "value", "Missing transaction value.");
  in.read(u.coin, "coin", "Missing or invalid coin.");
  // Absent means 0, so a transfer that names no series need not send the member.
  in.read_or_zero(u.nft_series, "nft_series", "Missing or invalid nft_series.");
  in.read(u.sender, "sender", "Missing sender wallet address.");
  in.read(u.receiver, "receiver", "Missing receiver wallet address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  // The signed type has to be named: it cannot be deduced from the unsigned record, which is only
  // a type nested in it.
  return single_signature_bytes<TransferTransaction>(in, std::move(u), "transfer");
}

Result<PayloadBytes> create_token_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedCreateTokenTransaction u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.creator, "creator", "Missing creator wallet address.");
  in.read(u.ticker, "ticker", "Missing or invalid ticker.");
  // The message says "Missing" for a member of the wrong type or out of range as well, here and in
  // the other builders.
  in.read(u.number, "number", "Missing number of tokens.");
  in.read(u.hard_limit, "hard_limit", "Missing hard_limit.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<CreateTokenTransaction>(in, std::move(u), "token");
}

Result<PayloadBytes> create_nft_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedCreateNftTransaction u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.creator, "creator", "Missing creator wallet address.");
  in.read(u.series, "series", "Missing series.");
  in.read(u.ownership_type, "ownership_type", "Missing ownership_type.");
  in.read(u.nft_name, "nft_name", "Missing or invalid NFT name.");
  in.read(u.item_ipfs, "item_ipfs", "Missing or invalid item IPFS.");
  in.read(u.count, "count", "Missing count.");
  in.read(u.desc, "desc", "Missing or invalid description.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  // The label appears only in serialization failures; the messages for single members do not carry
  // it.
  return single_signature_bytes<CreateNftTransaction>(in, std::move(u), "NFT");
}

Result<PayloadBytes> marketing_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedMarketingTransaction u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.campaign, "campaign", "Missing campaign.");
  in.read(u.ad_type, "ad_type", "Missing ad type.");
  in.read(u.keyword, "keyword", "Missing keyword.");
  in.read(u.displayed, "displayed", "Missing display location.");
  in.read(u.impression, "impression", "Missing impression.");
  in.read(u.click, "click", "Missing click.");
  in.read(u.impression_value, "impression_value", "Missing impression value.");
  in.read(u.click_value, "click_value", "Missing click value.");
  in.read(u.advertiser, "advertiser", "Missing advertiser wallet address.");
  // Read after the other members, so a bad fee is reported only when everything above it was
  // usable.
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<MarketingTransaction>(in, std::move(u), "marketing");
}

Result<PayloadBytes> swap_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedSwapTransaction u;
  u.txtype = type;
  // Some records name this field `timestamp` and others `time`; the JSON keys tried are the same
  // two for both.
  in.time(u.timestamp);
  in.read(u.offer_expiration, "offer_expiration", "Missing offer expiration.");
  in.read(u.ticker1, "ticker1", "Missing or invalid ticker1.");
  in.read_or_zero(u.nft_series1, "nft_series1", "Missing or invalid nft_series1.");
  in.read(u.value1, "value1", "Missing transaction value1.");
  in.read(u.ticker2, "ticker2", "Missing or invalid ticker2.");
  in.read_or_zero(u.nft_series2, "nft_series2", "Missing or invalid nft_series2.");
  in.read(u.value2, "value2", "Missing transaction value2.");
  in.read(u.sender1, "sender1", "Missing sender1 wallet address.");
  in.read(u.sender2, "sender2", "Missing sender2 wallet address.");
  // Both tips are required here, unlike the tip of a contract payment, which may be absent.
  in.read(u.tip1, "tip1", "Missing tip1.");
  in.read(u.tip2, "tip2", "Missing tip2.");
  in.read(u.txfee1, "txfee1", "Missing txfee1.");
  in.read(u.txfee2, "txfee2", "Missing txfee2.");
  // A swap carries one signature for each of two parties under its own keys, so it cannot go
  // through single_signature_bytes() and has to check the reader itself before loading.
  std::string signature1;
  std::string signature2;
  in.read(signature1, "signature1", "Missing signature1.");
  in.read(signature2, "signature2", "Missing signature2.");
  if (!in.ok()) return in.failure();
  return serialize(SwapTransaction::load(std::move(u), signature1, signature2), "swap");
}

Result<PayloadBytes> loan_contract_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedLoanContractTransaction u;
  u.txtype = type;
  // The collateral amount is read before the time, and may come as "collateral_value".
  if (const auto amount = non_negative_integer(member(json, "collateral_amount"))) {
    u.collateral_amount = *amount;
  } else {
    in.read(u.collateral_amount, "collateral_value", "Missing collateral amount.");
  }
  in.time(u.timestamp);
  in.read(u.loan_coin, "loan_coin", "Missing or invalid loan coin.");
  in.read(u.loan_amount, "loan_amount", "Missing loan amount.");
  in.read(u.lender, "lender", "Missing lender wallet address.");
  in.read(u.collateral, "collateral", "Missing or invalid collateral.");
  in.read(u.borrower, "borrower", "Missing borrower wallet address.");
  in.read(u.payment_period, "payment_period", "Missing payment period.");
  in.read(u.payment_number, "payment_number", "Missing payment number.");
  in.read(u.payment_amount, "payment_amount", "Missing payment amount.");
  in.read(u.grace_period, "grace_period", "Missing grace period.");
  in.read(u.max_late_value, "max_late_value", "Missing max late value.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  std::string hash;
  std::string signature1;
  std::string signature2;
  // The hash is taken from the JSON and handed to load() with the signatures; this builder does
  // not compute one. It is read first, so it is the one reported when all three are missing.
  in.read(hash, "hash", kMissingHash);
  in.read(signature1, "signature1", "Missing signature1.");
  in.read(signature2, "signature2", "Missing signature2.");
  if (!in.ok()) return in.failure();
  return serialize(LoanContractTransaction::load(std::move(u), hash, signature1, signature2), "loan contract");
}

Result<PayloadBytes> contract_payment_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedContractPaymentTransaction u;
  u.txtype = type;
  in.time(u.timestamp);
  in.read(u.payback_amount, "payback_amount", "Missing payback amount.");
  in.read(u.contract_hash, "contract_hash", "Missing contract hash.");
  in.read(u.address, "address", "Missing sender wallet address.");
  // A payment without a tip is accepted as 0, but a tip that is present and unusable is refused.
  in.read_or_zero(u.tip, "tip", "Missing or invalid tip.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  std::string hash;
  std::string signature;
  // This kind needs its own "hash" besides "contract_hash", which is why it does not use the
  // single-signature helper.
  in.read(hash, "hash", kMissingHash);
  in.read(signature, "signature", kMissingSignature);
  if (!in.ok()) return in.failure();
  return serialize(ContractPaymentTransaction::load(std::move(u), hash, signature), "contract payment");
}

Result<PayloadBytes> collateral_claim_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedCollateralClaimTransaction u;
  u.txtype = type;
  in.time(u.time);
  // Names the contract being claimed. No separate transaction hash is asked for here, so the
  // single-signature helper is enough.
  in.read(u.contract_hash, "contract_hash", "Missing contract hash.");
  in.read(u.address, "address", "Missing sender wallet address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<CollateralClaimTransaction>(in, std::move(u), "collateral claim");
}

Result<PayloadBytes> burn_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedBurnTransaction u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.address, "address", "Missing burner wallet address.");
  in.read(u.coin, "coin", "Missing or invalid coin.");
  // As in a transfer, a burn that names no series gets 0.
  in.read_or_zero(u.nft_series, "nft_series", "Missing or invalid nft_series.");
  in.read(u.value, "value", "Missing burn value.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<BurnTransaction>(in, std::move(u), "burn");
}

Result<PayloadBytes> issue_token_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedIssueTokenTransaction u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.creator, "creator", "Missing creator wallet address.");
  in.read(u.ticker, "ticker", "Missing or invalid ticker.");
  // Unlike creating a token, issuing more of one reads no hard limit.
  in.read(u.number, "number", "Missing number of issued tokens.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<IssueTokenTransaction>(in, std::move(u), "issue-token");
}

Result<PayloadBytes> vanity_address_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedVanityAddressTransaction u;
  u.txtype = type;
  in.time(u.timestamp);
  in.read(u.address, "address", "Missing sender wallet address.");
  // Passed on as the text it came in; a wrong form is not noticed by this read.
  in.read(u.vanity_address, "vanity_address", "Missing vanity address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<VanityAddressTransaction>(in, std::move(u), "vanity");
}

Result<PayloadBytes> storage_key_bytes(const Json& json, std::uint8_t type) {
  // `in` reads from the wrapper if there is one and otherwise from the transaction itself, in
  // which case both readers look at the same object. `top` exists for the signature, which lies
  // outside the wrapper.
  FieldReader in(storage_payload(json, StorageKey::wrapper_key));
  FieldReader top(json);
  UnsignedStorageKey u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.address, "address", "Missing storage key creator wallet address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  // `top` knows nothing of a failure kept in `in`. Without this check a record with unread members
  // would go on to be serialized.
  if (!in.ok()) return in.failure();
  return single_signature_bytes<StorageKey>(top, std::move(u), "storage-key");
}

// What tells the twelve storage value kinds apart when they are read.
struct StorageValueMessages {
  // The texts are views and are not copied, so they must outlive the call; the dispatcher passes
  // string literals.
  std::string_view label;
  std::string_view missing_value;
  std::string_view invalid_value;  // the range message of the signed kinds of 8 to 64 bits
};

// One builder for all the storage value kinds. `Signed` supplies the unsigned record, the wrapper
// key and, through value_type, the overload that reads "value", so the kinds differ only in that
// type and in their messages.
template <class Signed>
Result<PayloadBytes> storage_value_bytes(const Json& json, std::uint8_t type, StorageValueMessages messages) {
  using Unsigned = typename Signed::UnsignedRecord;
  using Value = typename Unsigned::value_type;
  FieldReader in(storage_payload(json, Signed::wrapper_key));
  FieldReader top(json);
  Unsigned u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.storagekey, "storagekey", "Missing storage key hash.");
  in.read(u.key, "key", "Missing storage field key.");
  // The two calls take different numbers of messages, so the choice has to be made at compile
  // time. A signed kind tells an unusable value from one out of range; the others have a single
  // message for both.
  if constexpr (std::signed_integral<Value>) {
    in.read(u.value, "value", messages.missing_value, messages.invalid_value);
  } else {
    in.read(u.value, "value", messages.missing_value);
  }
  in.read(u.address, "address", "Missing storage writer wallet address.");
  // Only the string record has this member, so the read must not even be compiled for the other
  // kinds. It comes before the fee, and a missing previous hash is therefore reported ahead of a
  // missing fee.
  if constexpr (std::is_same_v<Unsigned, UnsignedStorageString>) {
    in.read(u.previous, "previous", "Missing previous string hash.");
  }
  in.read(u.txfee, "txfee", kMissingTxfee);
  // The same hand-over as for storage keys: failures in the wrapper's members must be returned
  // before `top` takes over.
  if (!in.ok()) return in.failure();
  return single_signature_bytes<Signed>(top, std::move(u), messages.label);
}

Result<PayloadBytes> delete_key_bytes(const Json& json, std::uint8_t type) {
  // A deletion reads the storage key and field key as a value record does, but has no "value"
  // member.
  FieldReader in(storage_payload(json, DeleteKey::wrapper_key));
  FieldReader top(json);
  UnsignedDeleteKey u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.storagekey, "storagekey", "Missing storage key hash.");
  in.read(u.key, "key", "Missing storage field key.");
  in.read(u.address, "address", "Missing storage owner wallet address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  if (!in.ok()) return in.failure();
  return single_signature_bytes<DeleteKey>(top, std::move(u), "delete-key");
}

Result<PayloadBytes> proposal_key_bytes(const Json& json, std::uint8_t type) {
  // Proposal and vote kinds have no wrapper: members and signature are read from the same object
  // with one reader.
  FieldReader in(json);
  UnsignedProposalKey u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.proposal_hash, "proposal_hash", "Missing proposal document hash.");
  in.read(u.address, "address", "Missing proposal creator wallet address.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<ProposalKey>(in, std::move(u), "proposal-key");
}

Result<PayloadBytes> proposal_vote_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedProposalVote u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.proposal_key, "proposal_key", "Missing proposal key.");
  in.read(u.address, "address", "Missing proposal voter wallet address.");
  // Read after the voter's address, so a transaction lacking both reports the address.
  in.read(u.vote, "vote", "Missing or invalid proposal vote.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<ProposalVote>(in, std::move(u), "proposal-vote");
}

Result<PayloadBytes> activation_vote_bytes(const Json& json, std::uint8_t type) {
  FieldReader in(json);
  UnsignedActivationVote u;
  u.txtype = type;
  in.time(u.time);
  in.read(u.proposal_key, "proposal_key", "Missing proposal key.");
  // An activation vote names the implementation document by hash and location in addition to the
  // proposal key; both are required.
  in.read(u.development_hash, "development_hash", "Missing implementation document hash.");
  in.read(u.development_location, "development_location", "Missing implementation document location.");
  in.read(u.address, "address", "Missing activation voter wallet address.");
  in.read(u.vote, "vote", "Missing or invalid activation vote.");
  in.read(u.txfee, "txfee", kMissingTxfee);
  return single_signature_bytes<ActivationVote>(in, std::move(u), "activation-vote");
}

}  // namespace

std::optional<std::uint8_t> read_transaction_type(const Json& transaction) {
  // The top level wins over the wrappers. An unusable number there, such as 300, does not end the
  // search but leads on to the wrappers.
  if (const auto type = unsigned_in_range<std::uint8_t>(member(transaction, "txtype"))) return type;
  for (const auto wrapper_key : kStorageWrapperKeys) {
    const Json* wrapper = member(transaction, wrapper_key);
    if (wrapper == nullptr) continue;
    // A wrapper without a usable type is passed over and the next key tried. The number alone is
    // returned; the wrapper's name is not compared with it.
    if (const auto type = unsigned_in_range<std::uint8_t>(member(*wrapper, "txtype"))) return type;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> read_u32_field(const Json& value, std::string_view key, std::string_view fallback_key) {
  // The fallback is used for an unusable first member too, not only for an absent one: with "x"
  // under the first key and 5 under the second, the result is 5.
  if (const auto found = unsigned_in_range<std::uint32_t>(member(value, key))) return found;
  return unsigned_in_range<std::uint32_t>(member(value, fallback_key));
}

// Returns a reference into `transaction`, so do not keep the result of a call on a temporary.
// Without the wrapper the transaction itself is returned, which lets the flat form be read by the
// same code.
const Json& storage_payload(const Json& transaction, std::string_view wrapper_key) {
  const Json* wrapper = member(transaction, wrapper_key);
  return wrapper != nullptr ? *wrapper : transaction;
}

std::optional<UInt128> read_u128_field(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr) return std::nullopt;
  if (found->is_string()) {
    std::string_view text = trim_white_space(found->get_ref<const std::string&>());
    // One plus sign is allowed after trimming, so " +5 " gives 5. "++5", "+ 5" and "-0" fail in
    // decimal_magnitude(), which takes digits only.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return decimal_magnitude(text, kUInt128Max);
  }
  // A JSON number reaches 64 bits at most here; larger amounts have to be sent as text.
  if (const auto number = non_negative_integer(found)) return UInt128{*number};
  return std::nullopt;
}

std::optional<Int128> read_i128_field(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr) return std::nullopt;
  if (found->is_string()) {
    std::string_view text = trim_white_space(found->get_ref<const std::string&>());
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    // The negative side reaches one further than the positive: the limit is 2^127 with a minus
    // sign and 2^127 - 1 without. The subtraction is done unsigned because the smallest Int128 has
    // no positive counterpart in its own type.
    const UInt128 limit = negative ? UInt128{0} - static_cast<UInt128>(kInt128Min) : static_cast<UInt128>(kInt128Max);
    const auto magnitude = decimal_magnitude(text, limit);
    if (!magnitude) return std::nullopt;
    // Negates while still unsigned, so a magnitude of 2^127 becomes the smallest Int128 without
    // signed overflow. For "-5" the unsigned result is 2^128 - 5, which converts to -5.
    return negative ? static_cast<Int128>(UInt128{0} - *magnitude) : static_cast<Int128>(*magnitude);
  }
  if (found->is_number_unsigned()) {
    const auto number = found->get<std::uint64_t>();
    // A JSON number must fit a signed 64-bit integer even though the result is wider:
    // 9223372036854775808 is refused as a number and accepted as text.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<Int128>(number);
  }
  // Reached by negative numbers and by those held as signed; unsigned ones have returned above.
  if (found->is_number_integer()) return static_cast<Int128>(found->get<std::int64_t>());
  return std::nullopt;
}

Result<std::vector<std::uint8_t>> validate_previous_hash(std::string_view text) {
  return decode_hex_field(text, kHashFieldSize, "Invalid previous string hash: ", "Invalid previous string hash length");
}

Result<PayloadBytes> common_prefix_bytes(std::uint8_t txtype, std::uint32_t time, std::string_view storage_key_hash,
                                         std::string_view data_key) {
  PayloadWriter out(87);
  // The key must be exactly 50 bytes. Bytes are counted, not characters, so a letter that takes
  // two bytes in UTF-8 counts twice.
  out.require(data_key.size() == 50, "Invalid storage value key length");
  // The order of these calls is the order of the fields in the payload: type, time, storage key
  // hash, data key. Changing it changes the format.
  out.integer(txtype);
  out.integer(time);
  out.hex(storage_key_hash, kHashFieldSize, "Invalid storage key hash: ", "Invalid storage key byte length");
  out.text(data_key);
  return out.finish();
}

// Returns nothing: a signature that cannot be used is reported when the writer's owner calls
// finish().
void write_storage_value_signature(PayloadWriter& out, std::string_view signature) {
  out.hex(signature, kSignatureFieldSize, "Invalid storage value signature hex: ", "Invalid signature length");
}

Result<PayloadBytes> common_suffix_bytes(std::string_view address, std::uint64_t txfee, std::string_view signature) {
  PayloadWriter out(30 + kSignatureFieldSize);
  // Address, fee and signature close the record in this order, the signature last.
  out.short_address(address, kInvalidStorageValueAddress);
  out.integer(txfee);
  write_storage_value_signature(out, signature);
  return out.finish();
}

Result<PayloadBytes> create_transaction_bytes(const Json& transaction) {
  const auto type = read_transaction_type(transaction);
  // A type that is ill-typed or above 255 also ends here, so 300 reports "Missing txtype." while
  // 50 reaches the default case below.
  if (!type) return fail("Missing txtype.");
  // A new kind needs a case here. If it is a storage kind with a wrapper, its key also belongs in
  // kStorageWrapperKeys, and its signed type must provide UnsignedRecord, wrapper_key and, for
  // values, value_type.
  switch (*type) {
    case 2: return transfer_bytes(transaction, *type);
    case 3: return create_token_bytes(transaction, *type);
    case 4: return create_nft_bytes(transaction, *type);
    case 5: return marketing_bytes(transaction, *type);
    case 6: return swap_bytes(transaction, *type);
    case 7: return loan_contract_bytes(transaction, *type);
    case 8: return contract_payment_bytes(transaction, *type);
    case 9: return collateral_claim_bytes(transaction, *type);
    case 10: return burn_bytes(transaction, *type);
    case 11: return issue_token_bytes(transaction, *type);
    case 12: return vanity_address_bytes(transaction, *type);
    case 100: return storage_key_bytes(transaction, *type);
    // The empty third text stands where the kind has no range message of its own.
    case 101: return storage_value_bytes<StorageBool>(transaction, *type, {"storage-bool", "Missing bool value.", ""});
    case 102: return storage_value_bytes<StorageU8>(transaction, *type, {"storage-u8", "Missing u8 value.", ""});
    case 103: return storage_value_bytes<StorageU16>(transaction, *type, {"storage-u16", "Missing u16 value.", ""});
    case 104: return storage_value_bytes<StorageU32>(transaction, *type, {"storage-u32", "Missing u32 value.", ""});
    case 105: return storage_value_bytes<StorageU64>(transaction, *type, {"storage-u64", "Missing u64 value.", ""});
    case 106: return storage_value_bytes<StorageU128>(transaction, *type, {"storage-u128", "Missing u128 value.", ""});
    case 107:
      return storage_value_bytes<StorageString>(transaction, *type, {"storage-string", "Missing string value.", ""});
    // From here the signed kinds of 8 to 64 bits give both texts: a value of 200 under type 108
    // reports "Invalid i8 value.", and no value at all "Missing i8 value."
    case 108:
      return storage_value_bytes<StorageI8>(transaction, *type, {"storage-i8", "Missing i8 value.", "Invalid i8 value."});
    case 109:
      return storage_value_bytes<StorageI16>(transaction, *type,
                                             {"storage-i16", "Missing i16 value.", "Invalid i16 value."});
    case 110:
      return storage_value_bytes<StorageI32>(transaction, *type,
                                             {"storage-i32", "Missing i32 value.", "Invalid i32 value."});
    case 111:
      return storage_value_bytes<StorageI64>(transaction, *type,
                                             {"storage-i64", "Missing i64 value.", "Invalid i64 value."});
    // A text beyond the 128-bit range cannot be read at all, so it is reported as "Missing i128
    // value."
    case 112: return storage_value_bytes<StorageI128>(transaction, *type, {"storage-i128", "Missing i128 value.", ""});
    case 113: return delete_key_bytes(transaction, *type);
    case 200: return proposal_key_bytes(transaction, *type);
    case 201: return proposal_vote_bytes(transaction, *type);
    case 202: return activation_vote_bytes(transaction, *type);
    // Reached by numbers that fit a byte but have no builder, among them 0, 1 and the gaps between
    // the groups, such as 13 to 99.
    default: return fail("No such transaction type");
  }
}

}  // namespace qv
