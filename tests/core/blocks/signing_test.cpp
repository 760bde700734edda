// Records that sign: the signature is made over the record's own transaction hash.
#include <gtest/gtest.h>

#include "blocks/delete_key.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/swap.hpp"
#include "common/hex.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

using namespace transaction_fixtures;

// The tests share one key pair, made once before the first of them and freed after the last. They
// only read it, through a static pointer, so their order does not matter.
class RecordSigning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto pair = Wallet::generate_keypair();
    // A failed assertion returns from this function, so the pair is moved out of the result only
    // when one was generated.
    ASSERT_TRUE(pair.has_value()) << pair.error();
    keys_ = new KeyPair(std::move(*pair));
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }

  static std::string_view private_key() { return keys_->private_key.view(); }

  // The signature is a valid signature of the digest text's 32 bytes.
  static bool signs(const std::string& digest, const std::string& signature) {
    // Digest and signature both arrive as hex text and are decoded first: what gets verified is
    // the raw digest, not its characters.
    const auto message = hex_decode(digest);
    const auto signature_bytes = hex_decode(signature);
    // The chain stops at the first text that does not decode, so an empty result is never
    // dereferenced and bad hex simply counts as no valid signature.
    return message && signature_bytes && Wallet::verify_signature(*message, *signature_bytes, keys_->public_key);
  }

  static KeyPair* keys_;
};

KeyPair* RecordSigning::keys_ = nullptr;

TEST_F(RecordSigning, SwapAndLoanContractSignTheirHash) {
  const auto swap = UnsignedSwapTransaction::create(6, 1, 3601, kBaseCoin, 0, 100, kToken, 0, 5, kSender, kReceiver,
                                                    1, 0, 10, 10);
  const auto first = swap.hash_and_sign(private_key());
  ASSERT_TRUE(first.has_value()) << first.error();
  // For a swap the success value is the signature alone, so the hash comes from a separate call.
  // The loan contract below returns a pair instead, hash first and signature second.
  EXPECT_TRUE(signs(swap.hash(), *first));

  const auto loan = UnsignedLoanContractTransaction::create(7, 1, kBaseCoin, 1, kSender, kCollateral, 1, kReceiver,
                                                            "w", 4, 1, 1, 0, 10);
  const auto signed_loan = loan.hash_and_sign(private_key());
  ASSERT_TRUE(signed_loan.has_value()) << signed_loan.error();
  EXPECT_EQ(signed_loan->first, loan.hash());
  EXPECT_TRUE(signs(loan.hash(), signed_loan->second));
  const auto again = loan.hash_and_sign(private_key());
  ASSERT_TRUE(again.has_value());
  // Signing again must not change the hash. The two signatures are not compared, so the test does
  // not require them to be equal.
  EXPECT_EQ(again->first, signed_loan->first);
}

TEST_F(RecordSigning, StorageRecordsSignOnCreation) {
  const auto key = UnsignedStorageKey::create(100, 5, kSender, 500);
  const auto signed_key = StorageKey::create(key, private_key());
  ASSERT_TRUE(signed_key.has_value()) << signed_key.error();
  EXPECT_EQ(signed_key->unsigned_transaction, key);
  EXPECT_TRUE(signs(key.hash(), signed_key->signature));

  const auto value = UnsignedStorageI16{109, 5, kStorageHash, kKey, -2, kSender, 1};
  const auto signed_value = StorageI16::create(value, private_key());
  ASSERT_TRUE(signed_value.has_value()) << signed_value.error();
  EXPECT_TRUE(signs(hash_unsigned(value), signed_value->signature));
  // The signed record writes a payload that carries that signature.
  const auto bytes = signed_value->to_bytes();
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // The payload ends with the signature as raw bytes: its last 666 bytes encode to 1332 hex
  // characters, which must equal the signature text.
  EXPECT_EQ(hex_encode(std::span(*bytes).last(666)), signed_value->signature);

  const auto deletion = UnsignedDeleteKey{113, 5, kStorageHash, kKey, kSender, 1};
  const auto signed_deletion = DeleteKey::create(deletion, private_key());
  ASSERT_TRUE(signed_deletion.has_value()) << signed_deletion.error();
  EXPECT_TRUE(signs(transaction_hash(deletion), signed_deletion->signature));
}

TEST_F(RecordSigning, AnUnusableKeyGivesTheSigningFailure) {
  const std::string bad_key = "00";
  // The expected error comes from the signer itself, so its wording is not fixed here. The digest
  // is only a well-formed filler of 64 hex characters; each record below must hand on the same
  // error unaltered.
  const auto expected = Wallet::sign_transaction(std::string(64, '0'), bad_key);
  ASSERT_FALSE(expected.has_value());
  const auto swap = UnsignedSwapTransaction::create(6, 1, 2, kBaseCoin, 0, 1, kToken, 0, 1, kSender, kReceiver, 0, 0,
                                                    0, 0);
  EXPECT_EQ(swap.hash_and_sign(bad_key).error(), expected.error());
  EXPECT_EQ(StorageString::create(UnsignedStorageString{107, 5, kStorageHash, kKey, kText, kSender, kHash, 1}, bad_key)
                .error(),
            expected.error());
  EXPECT_EQ(DeleteKey::create(UnsignedDeleteKey{113, 5, kStorageHash, kKey, kSender, 1}, bad_key).error(),
            expected.error());
}

}  // namespace
}  // namespace qv
