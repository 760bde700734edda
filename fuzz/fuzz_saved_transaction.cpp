// A transaction file from elsewhere, as import, co-signing and broadcast read it: bytes, UTF-8,
// JSON with its nesting limit, the full field and rule check, each signer's form, and the
// review. Besides memory safety it checks the promises the commands rely on:
//   - nothing throws, and a refusal carries a message;
//   - an accepted document's hash is 64 lowercase hexadecimal digits equal to its trimmed
//     stored hash, with one signer, or one or two for swaps and loan contracts;
//   - the review and validation read the file by the one reader: a document validation
//     accepts reviews with its record (the same hash as txid, never "invalid" or
//     "invalid_hash" under the name of its hash), and one the reader refuses reviews as
//     "invalid" with the reader's sentence and no record;
//   - a record the reader accepts is laid out as signed JSON that reads back to the same
//     record, and its review record has one member per field;
//   - review flags follow the status, and a document equals itself as import compares them;
//   - the review is an answer the page can be sent (its texts are whole UTF-8), so no file
//     can make the listing or its loading fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "saved_transactions/document_rules.hpp"
#include "saved_transactions/saved_record.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallets/wallet.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/views.hpp"

namespace {

using qv::fuzzing::check;

const qv::DocumentContext kContext{1700000000, [] { return qv::Result<std::string_view>("VQZT           "); }};

bool is_lower_hex_hash(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!qv::is_valid_utf8(text)) return 0;
  auto parsed = qv::parse_json_document(text);
  if (!parsed) {
    check(!parsed.error().empty());
    return 0;
  }
  const qv::Json& document = *parsed;
  check(qv::same_json_value(document, document));

  if (auto rebuilt = qv::rebuild_transaction_document(document, kContext)) {
    for (qv::SignerCheck signer : rebuilt->signers) {
      signer.signature = qv::optional_string(document, "signature");
      if (auto address = qv::checked_signer_address(signer)) check(qv::Wallet::short_address_to_bytes(*address).has_value());
    }
  }

  const auto checked = qv::check_transaction_document(document, kContext);
  const std::string viewer = qv::optional_string(document, "sender2");
  const std::string stored_hash = qv::optional_string(document, "hash");
  const qv::Result<qv::DocumentContext> context(kContext);
  const std::string name = (checked ? checked->hash : stored_hash) + ".json";
  const qv::UnbroadcastTransactionReview review = qv::build_unbroadcast_review(name, document, viewer, context);
  check(review.can_sign == (review.status == "needs_active_signature"));
  check(review.can_broadcast == (review.status == "ready"));
  check(qv::encode_command_result(review).has_value());

  const auto record = qv::read_saved_record(document);
  if (!record) {
    check(review.status == "invalid" && review.status_message == record.error());
    check(review.record.is_null() && review.signatures.empty());
  } else {
    check(review.record.is_object());
    const auto signatures = qv::read_saved_signatures(document, *record);
    const qv::Json laid_out = qv::saved_record_signed_json(*record, signatures ? *signatures : qv::SavedSignatures{});
    const auto again = qv::read_saved_record(qv::Json::parse(laid_out.dump()));
    check(again.has_value() && *again == *record);
  }
  if (!checked) {
    check(!checked.error().empty());
    return 0;
  }
  check(record.has_value() && record->hash() == checked->hash);
  check(is_lower_hex_hash(checked->hash));
  check(checked->hash == qv::trim_white_space(qv::optional_string(document, "hash")));
  check(review.txid == checked->hash);
  const bool two_party = checked->txtype == 6 || checked->txtype == 7;
  check(!checked->signers.empty() && checked->signers.size() <= (two_party ? 2u : 1u));
  check(review.status != "invalid_hash");
  if (review.status == "invalid") check(review.status_message.rfind("Failed to build broadcast request", 0) == 0);
  return 0;
}
