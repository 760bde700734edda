// Payload layouts of the ledger kinds, type codes 0 to 12: the rule of every field after
// the type code, in payload order (the record's field order), and the message of each
// address field. The rest length is the exact byte count after the type code.
#pragma once

#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/genesis.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/marketing.hpp"
#include "blocks/rewards.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "wallet_app/transaction_decode/payload_reader.hpp"

namespace qv::transaction_decode {

template <>
struct PayloadLayout<GenesisTransaction> {
  static constexpr std::size_t rest_length = 48;
  static constexpr std::array fields{text(48)};  // message
  static constexpr auto texts = kNoTexts;
};

template <>
struct PayloadLayout<RewardsTransaction> {
  static constexpr std::size_t rest_length = 12;
  static constexpr std::array fields{number(), number()};  // timestamp, value
  static constexpr auto texts = kNoTexts;
};

template <>
struct PayloadLayout<TransferTransaction> {
  static constexpr std::size_t rest_length = 749;
  // time, value, coin, nft_series, sender, receiver, txfee
  static constexpr std::array fields{number(),
                                     number(),
                                     text(15),
                                     number(),
                                     short_address("Invalid sender short address bytes"),
                                     short_address("Invalid receiver short address bytes"),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<CreateTokenTransaction> {
  static constexpr std::size_t rest_length = 724;
  // time, creator, ticker, number, hard_limit, txfee
  static constexpr std::array fields{number(), short_address("Invalid creator short address bytes"), text(15),
                                     number(), number(), number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<CreateNftTransaction> {
  static constexpr std::size_t rest_length = 921;
  // time, creator, series, ownership_type, nft_name, item_ipfs, count, desc, txfee
  static constexpr std::array fields{number(),  short_address("Invalid creator short address bytes"),
                                     number(),  number(),
                                     text(15),  text(100),
                                     number(),  text(100),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<MarketingTransaction> {
  static constexpr std::size_t rest_length = 860;
  // time, campaign, ad_type, keyword, displayed, impression, click, impression_value,
  // click_value, advertiser, txfee
  static constexpr std::array fields{number(), number(), text(6),   text(40),
                                     text(100), number(), number(), number(),
                                     number(), short_address("Invalid advertiser short address bytes"),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<SwapTransaction> {
  static constexpr std::size_t rest_length = 1470;
  // timestamp, offer_expiration, ticker1, nft_series1, value1, ticker2, nft_series2, value2,
  // sender1, sender2, tip1, tip2, txfee1, txfee2
  static constexpr std::array fields{number(),
                                     number(),
                                     text(15),
                                     number(),
                                     number(),
                                     text(15),
                                     number(),
                                     number(),
                                     short_address("Invalid sender1 short address bytes"),
                                     short_address("Invalid sender2 short address bytes"),
                                     number(),
                                     number(),
                                     number(),
                                     number()};
  static constexpr std::array texts{signature(), signature()};  // signature1, signature2
};

template <>
struct PayloadLayout<LoanContractTransaction> {
  static constexpr std::size_t rest_length = 1491;
  // timestamp, loan_coin, loan_amount, lender, collateral, collateral_amount, borrower,
  // payment_period, payment_number, payment_amount, grace_period, max_late_value, txfee
  static constexpr std::array fields{number(),
                                     text(15),
                                     number(),
                                     short_address("Invalid lender short address bytes"),
                                     text(21),
                                     number(),
                                     short_address("Invalid borrower short address bytes"),
                                     text(1),
                                     number(),
                                     number(),
                                     number(),
                                     number(),
                                     number()};
  static constexpr std::array texts{hash(), signature(), signature()};  // hash, signature1, signature2
};

template <>
struct PayloadLayout<ContractPaymentTransaction> {
  static constexpr std::size_t rest_length = 780;
  // timestamp, payback_amount, contract_hash, address (payer), tip, txfee
  static constexpr std::array fields{number(), number(), hash(), short_address("Invalid payer short address bytes"),
                                     number(), number()};
  static constexpr std::array texts{hash(), signature()};
};

template <>
struct PayloadLayout<CollateralClaimTransaction> {
  static constexpr std::size_t rest_length = 732;
  // time, contract_hash, address (claimant), txfee
  static constexpr std::array fields{number(), hash(), short_address("Invalid collateral claimant short address bytes"),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<BurnTransaction> {
  static constexpr std::size_t rest_length = 727;
  // time, address (burner), coin, nft_series, value, txfee
  static constexpr std::array fields{number(), short_address("Invalid burn short address bytes"), text(15),
                                     number(), number(), number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<IssueTokenTransaction> {
  static constexpr std::size_t rest_length = 723;
  // time, creator, ticker, number, txfee
  static constexpr std::array fields{number(), short_address("Invalid issue-token creator short address bytes"),
                                     text(15), number(), number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<VanityAddressTransaction> {
  static constexpr std::size_t rest_length = 722;
  // timestamp, address (owner), vanity_address, txfee
  static constexpr std::array fields{number(), short_address("Invalid sender short address bytes"),
                                     vanity_address("Invalid vanity short address bytes"), number()};
  static constexpr std::array texts{signature()};
};

}  // namespace qv::transaction_decode
