// A fake node that knows a small chain on which every transaction form can be filled: the
// wallet holds coins, GOLD (which it created and may issue more of) and the NFT "art", and its
// address history holds two loans, one it borrowed under and one it lent under, both active
// with nothing paid.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "fake_node/fake_node.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "support/test_time.hpp"

namespace qv {

inline const std::string kOtherParty = std::string(40, 'd') + ".vqzt";
inline const testing::Bytes kBorrowedContract(32, 0x11);  // the wallet borrows under it
inline const testing::Bytes kLentContract(32, 0x22);      // the wallet lent under it, and the borrower paid nothing
inline constexpr std::uint32_t kLoanStart = 1700000000;

// A loan of 10 coins against 1 GOLD, paid back in 10 daily payments of 1 coin from kLoanStart.
inline Json loan_contract_json(const testing::Bytes& txid, const std::string& lender, const std::string& borrower) {
  return {{"txtype", 7},
          {"timestamp", kLoanStart},
          {"loan_coin", "VQZT           "},
          {"loan_amount", 1000000000},
          {"lender", lender},
          {"collateral", "GOLD                 "},
          {"collateral_amount", 100000000},
          {"borrower", borrower},
          {"payment_period", "d"},
          {"payment_number", 10},
          {"payment_amount", 100000000},
          {"grace_period", 0},
          {"max_late_value", 0},
          {"txfee", 300000000},
          {"hash", hex_encode(txid)},
          {"signature1", std::string(1332, 'a')},
          {"signature2", std::string(1332, 'b')}};
}

// The two contracts of `wallet` as its address history holds them (oldest first).
inline std::vector<testing::HistoryEntry> loan_history(const std::string& wallet) {
  std::vector<testing::HistoryEntry> entries;
  std::uint32_t block = 1;
  for (const auto& [txid, lender, borrower] :
       {std::tuple{kBorrowedContract, kOtherParty, wallet}, std::tuple{kLentContract, wallet, kOtherParty}}) {
    auto bytes = create_transaction_bytes(loan_contract_json(txid, lender, borrower));
    if (!bytes) ADD_FAILURE() << "loan contract bytes: " << bytes.error();
    entries.push_back({txid, block++, bytes.value_or(testing::Bytes())});
  }
  return entries;
}

// The node's view of one of those contracts (request 33): nothing paid yet.
inline testing::Bytes loan_contract_reply(const testing::Bytes& txid, const std::string& wallet) {
  const bool borrowed = txid == kBorrowedContract;
  return testing::key_value_reply({{"contract", hex_encode(txid)},
                                   {"status", "active"},
                                   {"start_timestamp", std::to_string(kLoanStart)},
                                   {"lender", borrowed ? kOtherParty : wallet},
                                   {"borrower", borrowed ? wallet : kOtherParty},
                                   {"coin_loaned", "vqzt"},
                                   {"loaned_count_atomic", "1000000000"},
                                   {"collateral", "gold"},
                                   {"collateral_count_atomic", "100000000"},
                                   {"payment_type", "daily"},
                                   {"number_of_payments", "10"},
                                   {"payment_value_atomic", "100000000"},
                                   {"max_late_payments", "0"},
                                   {"max_late_value_atomic", "0"},
                                   {"total_value_paid_atomic", "0"},
                                   {"pending_value_atomic", "0"},
                                   {"remaining_balance_atomic", "1000000000"},
                                   {"remaining_after_pending_atomic", "1000000000"}});
}

// Sets `node` up to answer every lookup of the forms from that chain, for any wallet that asks
// (a token's creator and a loan's parties are the asking wallet), and to accept every
// broadcast.
inline void serve_every_form_chain(testing::FakeNode& node) {
  node.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
  node.set_reply(kRequestAddressBalances, testing::balances_reply({{"VQZT", 0, 1000000000000}, {"gold", 0, 5000000000}}));
  node.set_reply(kRequestTokenList, testing::token_list_reply({"gold"}));
  node.set_reply(kRequestNftList, testing::nft_list_reply({{"art", 0, 0, 1}}));
  testing::Bytes height;
  append_little_endian<std::uint32_t>(height, 1000);
  node.set_reply(kRequestBlockHeight, height);
  node.set_reply(kRequestCollateralStatus, testing::Bytes{0});
  node.set_reply_text(kRequestBroadcastTransaction, " accepted \n");
  const auto wallet = [](const testing::RecordedRequest& request) {
    return testing::short_address_of_key(request.wallet_public_key);
  };
  node.set_request_responder(kRequestTokenDetails, [wallet](const testing::RecordedRequest& request) {
    return testing::token_details_reply(wallet(request), false);
  });
  node.set_request_responder(kRequestPagedAddressHistory, [wallet](const testing::RecordedRequest& request) {
    // Address, skip, limit: the contracts are the first page.
    const bool first_page =
        request.payload.size() >= 26 && load_little_endian<std::uint32_t>(request.payload.data() + 22) == 0;
    return testing::history_reply(first_page ? loan_history(wallet(request)) : std::vector<testing::HistoryEntry>{});
  });
  node.set_request_responder(kRequestLatestAddressTransactions, [wallet](const testing::RecordedRequest& request) {
    auto entries = loan_history(wallet(request));
    std::reverse(entries.begin(), entries.end());
    return testing::history_reply(entries);
  });
  node.set_request_responder(kRequestLoanContract, [wallet](const testing::RecordedRequest& request) {
    return loan_contract_reply(request.payload, wallet(request));
  });
}

// Whether the wallet's history, as `read_index()` answers its local index, has been synced with
// both loans in it (the loan forms take their contracts from it); waits for it a while.
template <class ReadIndex>
bool both_loans_synced(ReadIndex read_index) {
  using namespace std::chrono_literals;
  for (const auto until = std::chrono::steady_clock::now() + testing::scaled(60s); std::chrono::steady_clock::now() < until;) {
    const Json index = read_index();
    if (index.is_string() && index.get<std::string>().find(hex_encode(kLentContract)) != std::string::npos &&
        index.get<std::string>().find(hex_encode(kBorrowedContract)) != std::string::npos) {
      return true;
    }
    ::usleep(500000);
  }
  return false;
}

}  // namespace qv
