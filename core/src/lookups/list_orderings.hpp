// The fixed orders of the lists the back end answers. Every sort is stable: elements that
// compare equal keep the order in which they were collected (the node's reply order).
//
// Names (wallet names, tickers, NFT names) compare with only the ASCII letters A-Z folded to
// lower case, byte by byte as unsigned bytes, a prefix before the longer text; every other
// byte, each byte of a non-ASCII character included, is compared as it stands. The folding
// happens inside the comparison only: the elements keep their texts.
#pragma once

#include <span>
#include <string_view>
#include <compare>

#include "lookups/lookup_records.hpp"

namespace qv {

std::strong_ordering compare_names_case_insensitive(std::string_view a, std::string_view b);

// By ticker, names folded.
void sort_token_list(std::span<TokenListItemView> items);
// By name folded, then by series ascending.
void sort_nft_list(std::span<NftListItemView> items);
// By contract text, bytes as they are (case matters).
void sort_claimable_contracts(std::span<CollateralClaimContractView> items);
// By start time, newest first (unsigned 32-bit).
void sort_loan_contracts_newest_first(std::span<LoanContractView> items);

}  // namespace qv
