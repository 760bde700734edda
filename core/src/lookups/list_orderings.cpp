#include "lookups/list_orderings.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace qv {

std::strong_ordering compare_names_case_insensitive(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(ascii_to_lower(a[i]));
    const auto y = static_cast<unsigned char>(ascii_to_lower(b[i]));
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

void sort_token_list(std::span<TokenListItemView> items) {
  std::stable_sort(items.begin(), items.end(), [](const TokenListItemView& a, const TokenListItemView& b) {
    return compare_names_case_insensitive(a.ticker, b.ticker) < 0;
  });
}

void sort_nft_list(std::span<NftListItemView> items) {
  std::stable_sort(items.begin(), items.end(), [](const NftListItemView& a, const NftListItemView& b) {
    const auto names = compare_names_case_insensitive(a.nft_name, b.nft_name);
    return names != 0 ? names < 0 : a.series < b.series;
  });
}

void sort_claimable_contracts(std::span<CollateralClaimContractView> items) {
  // std::string compares its bytes as unsigned char, which is the byte order wanted here.
  std::stable_sort(items.begin(), items.end(),
                   [](const CollateralClaimContractView& a, const CollateralClaimContractView& b) {
                     return a.contract < b.contract;
                   });
}

void sort_loan_contracts_newest_first(std::span<LoanContractView> items) {
  std::stable_sort(items.begin(), items.end(), [](const LoanContractView& a, const LoanContractView& b) {
    return a.start_timestamp > b.start_timestamp;
  });
}

}  // namespace qv
