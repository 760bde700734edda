// Signing of transaction records with the signer's private key (hexadecimal text).
//
// Kept inline so that only code that signs needs the key functions at link time; a reader
// of records or a payload writer never does.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "blocks/record.hpp"
#include "common/result.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// The signature text of the transaction hash of `record`, or the signing failure.
template <UnsignedTransactionRecord R>
Result<std::string> sign_record_hash(const R& record, std::string_view private_key_hex) {
  return Wallet::sign_transaction(transaction_hash(record), private_key_hex);
}

// The signed record holding `record` and the signature of its transaction hash.
template <class Signed>
Result<Signed> sign_record(typename Signed::UnsignedRecord record, std::string_view private_key_hex) {
  auto signature = sign_record_hash(record, private_key_hex);
  if (!signature) return fail(std::move(signature.error()));
  return Signed::load(std::move(record), *signature);
}

}  // namespace qv
