// Flat signed documents of every kind the wallet validates, each meeting its kind's rules and
// carrying the hash of its rebuilt record (signatures are fixed hexadecimal texts), for the
// tests of validation, review and the commands over saved files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/standalone_tools/transaction_fixtures.hpp"
#include "saved_transactions/document_rules.hpp"

namespace qv::valid_documents {

namespace fx = transaction_fixtures;

inline constexpr std::uint32_t kNow = 1700000004;
inline const std::string kBase = "VQZT           ";

inline DocumentContext context() {
  return DocumentContext{kNow, [] { return Result<std::string_view>(std::string_view(kBase)); }};
}

// A fixture document that meets its kind's rules, with the hash of its rebuilt record.
inline Json with_hash(Json document) {
  document = fx::parsed(document);
  if (auto rebuilt = rebuild_transaction_document(document, context())) document["hash"] = rebuilt->hash;
  return document;
}

inline Json valid_marketing() {
  Json document = fx::marketing();
  document["txfee"] = 100000000;
  return with_hash(document);
}
inline Json valid_swap() {
  Json document = fx::swap();
  document["ticker2"] = fx::padded("token", 15);  // as the offer commands write a token
  document["txfee1"] = 100000000;
  document["txfee2"] = 100000000;
  return with_hash(document);
}
inline Json valid_loan() {
  Json document = fx::loan_contract();
  document["collateral"] = fx::padded("art_12", 21);
  document["txfee"] = 300000000;
  return with_hash(document);
}
inline Json valid_loan_payment() {
  Json document = fx::contract_payment();
  document["txfee"] = 1000000;
  return with_hash(document);
}
inline Json valid_claim() {
  Json document = fx::collateral_claim();
  document["txfee"] = 300000000;
  return with_hash(document);
}
inline Json valid_burn() {
  Json document = fx::burn();
  document["coin"] = fx::padded("token", 15);
  document["txfee"] = 10000;
  return with_hash(document);
}
inline Json valid_vanity() {
  Json document = fx::vanity_address();
  document["txfee"] = 500000000;
  return with_hash(document);
}
inline Json valid_storage_key() {
  Json document = fx::storage_key();
  document["txfee"] = 50000000000;
  return with_hash(document);
}
inline Json valid_storage(std::uint8_t type, Json value) {
  Json document = type == 107 ? fx::storage_string() : fx::storage_value(type, std::move(value));
  document["txfee"] = 100000000;
  return with_hash(document);
}

// One document of every accepted kind, and the roles of its signers in checking order.
struct Kind {
  Json document;
  std::vector<std::string> roles;
};

inline std::vector<Kind> every_accepted_kind() {
  return {
      {with_hash(fx::transfer()), {"Transfer signature"}},
      {with_hash(fx::create_token()), {"Create-token signature"}},
      {with_hash(fx::create_nft()), {"Create-NFT signature"}},
      {valid_marketing(), {"Marketing signature"}},
      {valid_swap(), {"Swap sender1 signature", "Swap sender2 signature"}},
      {valid_loan(), {"Loan lender signature", "Loan borrower signature"}},
      {valid_loan_payment(), {"Loan-payment signature"}},
      {valid_claim(), {"Collateral-claim signature"}},
      {valid_burn(), {"Burn signature"}},
      {with_hash(fx::issue_token()), {"Issue-token signature"}},
      {valid_vanity(), {"Vanity-address signature"}},
      {valid_storage_key(), {"Storage-key signature"}},
      {valid_storage(101, true), {"Storage-bool signature"}},
      {valid_storage(102, 200), {"Storage-u8 signature"}},
      {valid_storage(103, 60000), {"Storage-u16 signature"}},
      {valid_storage(104, 4000000000u), {"Storage-u32 signature"}},
      {valid_storage(105, 18446744073709551615u), {"Storage-u64 signature"}},
      {valid_storage(106, "340282366920938463463374607431768211455"), {"Storage-u128 signature"}},
      {valid_storage(107, nullptr), {"Storage-string signature"}},
      {valid_storage(108, -128), {"Storage-i8 signature"}},
      {valid_storage(109, -32768), {"Storage-i16 signature"}},
      {valid_storage(110, 2147483647), {"Storage-i32 signature"}},
      {valid_storage(111, "-9223372036854775808"), {"Storage-i64 signature"}},
      {valid_storage(112, "-170141183460469231731687303715884105728"), {"Storage-i128 signature"}},
  };
}

}  // namespace qv::valid_documents
