// The fixed list orders: ASCII-only folding, prefix first, numeric series, byte order for
// contracts, newest loans first, and stability throughout.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "lookups/list_orderings.hpp"

namespace qv {
namespace {

// Each pair is compared in both directions, because a sort needs an order whose sign flips when
// its arguments are swapped.
TEST(NameOrder, ComparesFoldedBytesWithPrefixesFirst) {
  struct Case {
    std::string a, b;
    int expected;  // sign of a <=> b
  };
  // Folding goes to lower case: "[" (0x5B) comes before "A" because "A" counts as "a" (0x61);
  // folded to upper case, 0x41, it would come first. Bytes compare as unsigned, so "z" (0x7A)
  // precedes 0xC3.
  const Case cases[] = {
      {"alpha", "Beta", -1},     {"Zeta", "beta", 1},      {"Bob", "bob", 0},       {"gold", "golden", -1},
      {"9", "a", -1},            {"Z9", "z_", -1},         {"_", "a", -1},          {"[", "A", -1},
      {"`", "b", -1},            {"z", "\xC3\xA9", -1},    {"\xC3\x89", "\xC3\xA9", -1},  // É is not folded to é
      {"", "", 0},               {"", "a", -1},
  };
  for (const Case& c : cases) {
    const auto order = compare_names_case_insensitive(c.a, c.b);
    // Reduces the ordering to -1, 0 or 1 so that it can be compared with the table.
    const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    const auto reverse = compare_names_case_insensitive(c.b, c.a);
    EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.expected) << c.b << " vs " << c.a;
  }
}

// Joins ticker and origin_txid, since tickers that fold to the same text could not otherwise show
// whether ties kept their order.
std::vector<std::string> tickers(const std::vector<TokenListItemView>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.ticker + "/" + item.origin_txid);
  return out;
}

TEST(ListOrders, TokensByFoldedTickerKeepingReplyOrderForTies) {
  std::vector<TokenListItemView> none;
  sort_token_list(none);
  EXPECT_TRUE(none.empty());
  // The second value numbers the items in reply order: "alpha" 2 must stay before "ALPHA" 3, and
  // "gold" 4 before "Gold" 6.
  std::vector<TokenListItemView> items = {{"Beta", "1"}, {"alpha", "2"}, {"ALPHA", "3"}, {"gold", "4"},
                                          {"golden", "5"}, {"Gold", "6"}};
  sort_token_list(items);
  EXPECT_EQ(tickers(items),
            (std::vector<std::string>{"alpha/2", "ALPHA/3", "Beta/1", "gold/4", "Gold/6", "golden/5"}));
}

TEST(ListOrders, NftsByFoldedNameThenNumericSeries) {
  const std::tuple<const char*, std::uint32_t, const char*> rows[] = {
      {"Cat", 10, "a"}, {"cat", 2, "b"},  {"Ant", 5, "c"},   {"cat", 2, "d"},
      {"Zeta", 2, "e"}, {"alpha", 7, "f"}, {"Alpha", 3, "g"}, {"alpha", 1, "h"}};
  std::vector<NftListItemView> items;
  for (const auto& [name, series, origin] : rows) {
    NftListItemView item;
    item.nft_name = name;
    item.series = series;
    item.origin_txid = origin;
    items.push_back(item);
  }
  sort_nft_list(items);
  std::vector<std::string> order;
  for (const auto& item : items) order.push_back(item.origin_txid);
  // Within "alpha" the series run 1, 3, 7, giving h, g, f. For "cat", 2 comes before 10, which a
  // comparison as text would reverse, and the tied b and d keep their reply order.
  EXPECT_EQ(order, (std::vector<std::string>{"h", "g", "f", "c", "b", "d", "a", "e"}));
}

TEST(ListOrders, ClaimableContractsByBytesWithCase) {
  std::vector<CollateralClaimContractView> items(5);
  const char* contracts[] = {"b1", "B1", "a", "1z", "b1"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The reason field carries the starting index, so the two "b1" contracts can be told apart: #0
    // must stay ahead of #4.
    items[i].contract = contracts[i];
    items[i].reason = std::to_string(i);
  }
  sort_claimable_contracts(items);
  std::vector<std::string> order;
  for (const auto& item : items) order.push_back(item.contract + "#" + item.reason);
  // Byte values decide, without folding: "1" is 0x31, "B" 0x42, "a" 0x61 and "b" 0x62.
  EXPECT_EQ(order, (std::vector<std::string>{"1z#3", "B1#1", "a#2", "b1#0", "b1#4"}));
}

TEST(ListOrders, LoanContractsNewestFirstUnsigned) {
  std::vector<LoanContractView> items(5);
  // 0x80000000 would be negative as a signed 32-bit number and would sink to the end; read as
  // unsigned it is the newest. A and C share 1000 and keep their order.
  const std::pair<const char*, std::uint32_t> rows[] = {
      {"A", 1000}, {"B", 999}, {"C", 1000}, {"top", 0x80000000u}, {"zero", 0}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].contract = rows[i].first;
    items[i].start_timestamp = rows[i].second;
  }
  sort_loan_contracts_newest_first(items);
  std::vector<std::string> order;
  for (const auto& item : items) order.push_back(item.contract);
  EXPECT_EQ(order, (std::vector<std::string>{"top", "A", "C", "B", "zero"}));
}

}  // namespace
}  // namespace qv
