// A saved transaction of 100,000 keys is listed and loaded whole, and compared with a copy
// of itself, without a search by scan for each of its keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/composition/composition_fixture.hpp"
#include "common/json_parse.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kExtraKeys = 100000;

std::string extra_key(int n) { return "extra" + std::to_string((n * 7919) % kExtraKeys); }

class LargeSavedTransaction : public testing::CompositionTest {};

TEST_F(LargeSavedTransaction, IsListedAndLoadedWithEveryKeyInItsOrder) {
  // A transfer whose value is given again after its 100,000 further keys.
  std::string text = R"({"txtype":2,"value":5,"coin":"VQZT           ","receiver":"R")";
  for (int n = 0; n < kExtraKeys; ++n) text.append(",\"").append(extra_key(n)).append("\":").append(std::to_string(n));
  text += R"(,"value":7})";
  fs::create_directories(unbroadcast_folder());
  std::ofstream(unbroadcast_folder() / "large.json", std::ios::binary) << text;

  const auto items = list_unbroadcast_transactions(state);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().file_name, "large.json");
  EXPECT_EQ(items->front().summary, "7 VQZT to R");

  const auto review = load_unbroadcast_transaction(state, "large.json");
  ASSERT_TRUE(review) << review.error();
  const Json& transaction = review->transaction;
  ASSERT_EQ(transaction.size(), static_cast<std::size_t>(kExtraKeys + 4));
  auto member = transaction.items().begin();
  for (const char* key : {"txtype", "value", "coin", "receiver"}) EXPECT_EQ((member++).key(), key);
  EXPECT_EQ(transaction.at("value"), 7);
  for (int n = 0; n < kExtraKeys; ++n, ++member) {
    ASSERT_EQ(member.key(), extra_key(n));
    ASSERT_EQ(member.value(), n);
  }
}

TEST(SameJsonValueOfLargeObjects, MembersInAnotherOrderAreFoundByKey) {
  // Built from text: setting keys one by one would scan the object for each.
  const auto object_of = [](int first, int step, int changed) {
    std::string text = "{";
    for (int n = first; n >= 0 && n < kExtraKeys; n += step) {
      text.append(text.size() > 1 ? ",\"" : "\"").append(extra_key(n)).append("\":");
      text.append(std::to_string(n == changed ? -1 : n));
    }
    return parse_json(text + "}").value();
  };
  const Json forward = object_of(0, 1, -1);
  EXPECT_TRUE(same_json_value(forward, forward));
  EXPECT_TRUE(same_json_value(forward, object_of(kExtraKeys - 1, -1, -1)));
  EXPECT_FALSE(same_json_value(forward, object_of(kExtraKeys - 1, -1, kExtraKeys / 2)));
  // A common beginning, then another order.
  const auto same = [](const char* a, const char* b) { return same_json_value(Json::parse(a), Json::parse(b)); };
  EXPECT_TRUE(same(R"({"a":1,"b":2,"c":{"x":1,"y":2}})", R"({"a":1,"c":{"y":2,"x":1},"b":2})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"d":2})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"b":4})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2})", R"({"a":2,"b":2})"));
}

}  // namespace
}  // namespace qv
