#include "lookups/list_orderings.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// A stable sort by a key computed once per element (the folded name), so the comparisons
// are plain byte comparisons: the same order as comparing folded copies every time.
template <typename T, typename MakeKey>
void stable_sort_by_key(std::span<T> items, MakeKey make_key) {
  using Key = decltype(make_key(items[0]));
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(make_key(items[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  std::move(sorted.begin(), sorted.end(), items.begin());
}

}  // namespace

void sort_token_list(std::span<TokenListItemView> items) {
  if (items.size() < 2) return;
  stable_sort_by_key(items, [](const TokenListItemView& item) { return ascii_lowercase(item.ticker); });
}

void sort_nft_list(std::span<NftListItemView> items) {
  if (items.size() < 2) return;
  stable_sort_by_key(items, [](const NftListItemView& item) {
    return std::pair<std::string, std::uint32_t>(ascii_lowercase(item.nft_name), item.series);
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
