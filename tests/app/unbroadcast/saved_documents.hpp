// Documents of every kind signed for real by test wallets, and a fixture with two wallets
// known to the fake node, for the tests of the commands over saved transaction files.
#pragma once

#include <string>

#include "app/composition/composition_fixture.hpp"
#include "core/saved_transactions/valid_documents.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {

// `document` with its parties replaced by the two wallets' addresses (the signer: sender,
// creator, advertiser, address, sender1, lender; the other party: receiver, sender2,
// borrower), its hash recomputed, and signed: "signature" or "signature1" by `maker`,
// "signature2" by `counterparty` when the document has one.
inline Json signed_document(Json document, const ActiveWallet& maker, const ActiveWallet& counterparty) {
  for (const char* key : {"sender", "creator", "advertiser", "address", "sender1", "lender"}) {
    if (document.contains(key)) document[key] = maker.wallet.short_address;
  }
  for (const char* key : {"receiver", "sender2", "borrower"}) {
    if (document.contains(key)) document[key] = counterparty.wallet.short_address;
  }
  DocumentContext context{kFixedTime, valid_documents::context().base_coin};
  auto rebuilt = rebuild_transaction_document(document, context);
  if (!rebuilt) throw std::runtime_error("fixture does not rebuild: " + rebuilt.error());
  document["hash"] = rebuilt->hash;
  const auto sign = [&](const ActiveWallet& signer) {
    return Wallet::sign_transaction(rebuilt->hash, signer.wallet.private_key.view()).value();
  };
  if (document.contains("signature1")) {
    document["signature1"] = sign(maker);
    if (document.contains("signature2")) document["signature2"] = sign(counterparty);
  } else {
    document["signature"] = sign(maker);
  }
  return document;
}

// A loaded wallet (the maker), a second wallet of its own state (the counterparty), both
// known to the fake node.
class SavedTransactionTest : public CompositionTest {
 protected:
  void SetUp() override {
    CompositionTest::SetUp();
    counterparty = second_node_test_wallet();
    ASSERT_TRUE(counterparty_state.set_active(counterparty));
    node.register_public_key(wallet.wallet.public_key);
    node.register_public_key(counterparty.wallet.public_key);
  }

  // The txid of the file's review, as the page sends it with a signature or a broadcast.
  std::string txid_of(const std::string& name) {
    auto review = load_unbroadcast_transaction(state, name);
    return review && review->txid ? *review->txid : std::string();
  }

  // Request codes the node received, in order.
  std::vector<int> request_codes() const {
    std::vector<int> codes;
    for (const auto& request : node.requests()) codes.push_back(request.code);
    return codes;
  }

  ActiveWallet counterparty;
  WalletState counterparty_state;
};

}  // namespace qv::testing
