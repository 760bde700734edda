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
  std::string members;
  for (int n = 0; n < kExtraKeys; ++n) members.append(",\"").append(extra_key(n)).append("\":").append(std::to_string(n));
  fs::create_directories(unbroadcast_folder());
  std::ofstream(unbroadcast_folder() / "large.json", std::ios::binary)
      << R"({"txtype":2,"timestamp":1,"value":5,"coin":"VQZT           ","sender":"S","receiver":"R","txfee":1)"
      << members << R"(,"value":7})";

  const auto items = list_unbroadcast_transactions(state);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().file_name, "large.json");
  EXPECT_EQ(items->front().summary, "0.00000007 VQZT to R");

  const auto review = load_unbroadcast_transaction(state, "large.json");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->summary, "0.00000007 VQZT to R");
  EXPECT_EQ(review->transaction.size(), static_cast<std::size_t>(kExtraKeys + 7));
  EXPECT_TRUE(review->transaction.dump() ==
              R"({"txtype":2,"timestamp":1,"value":7,"coin":"VQZT           ","sender":"S","receiver":"R","txfee":1)" +
                  members + "}");
}

TEST(SameJsonValueOfLargeObjects, MembersInAnotherOrderAreFoundByKey) {
  // Built from text: setting keys one by one would scan the object for each.
  std::string forward = "{", backward = "{", changed = "{";
  for (int n = 0; n < kExtraKeys; ++n) {
    const int back = kExtraKeys - 1 - n;
    forward.append(n ? ",\"" : "\"").append(extra_key(n)).append("\":").append(std::to_string(n));
    backward.append(n ? ",\"" : "\"").append(extra_key(back)).append("\":").append(std::to_string(back));
    changed.append(n ? ",\"" : "\"").append(extra_key(back)).append("\":").append(back == 500 ? "-1" : std::to_string(back));
  }
  const Json document = parse_json(forward + "}").value();
  EXPECT_TRUE(same_json_value(document, document));
  EXPECT_TRUE(same_json_value(document, parse_json(backward + "}").value()));
  EXPECT_FALSE(same_json_value(document, parse_json(changed + "}").value()));
  // A common beginning, then another order.
  const auto same = [](const char* a, const char* b) { return same_json_value(Json::parse(a), Json::parse(b)); };
  EXPECT_TRUE(same(R"({"a":1,"b":2,"c":{"x":1,"y":2}})", R"({"a":1,"c":{"y":2,"x":1},"b":2})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"d":2})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"b":4})"));
  EXPECT_FALSE(same(R"({"a":1,"b":2})", R"({"a":2,"b":2})"));
}

}  // namespace
}  // namespace qv
