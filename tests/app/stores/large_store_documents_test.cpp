// Store documents of 100,000 keys in one object pass through the store commands whole: every
// member in the text's order, a repeated key in its first place with its last value.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/stores/store_fixture.hpp"
#include "common/json_parse.hpp"
#include "support/file_text.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"

namespace qv {
namespace {

constexpr int kKeys = 100000;

// The n-th key of the document: the keys come in no sorted order.
std::string key_of(int n) { return std::to_string((n * 7919) % kKeys) + std::string(30, 'a') + ".vqzt"; }

// {"<key 0>":<value 0>,...} and the key of member 10 given once more, last, with "again".
std::string large_object(const std::function<std::string(int)>& value) {
  std::string text = "{";
  for (int n = 0; n < kKeys; ++n) text.append(n ? ",\"" : "\"").append(key_of(n)).append("\":").append(value(n));
  text.append(",\"").append(key_of(10)).append("\":\"again\"}");
  return text;
}

void expect_large_object(const Json& object, const std::function<Json(int)>& value) {
  ASSERT_TRUE(object.is_object());
  ASSERT_EQ(object.size(), static_cast<std::size_t>(kKeys));
  int n = 0;
  for (const auto& [key, member] : object.items()) {
    ASSERT_EQ(key, key_of(n));
    ASSERT_EQ(member, n == 10 ? Json("again") : value(n)) << key;
    ++n;
  }
}

TEST(LargeStoreDocuments, StoresOf100000KeysAreWrittenAndReadWhole) {
  testing::WalletFolder wallet;
  // The address book's labels carry escapes, so its text takes the reader; the cache is plain
  // but for its repeated key, which the one-pass form leaves to the reader too.
  const std::string book = "{\"entries\":" + large_object([](int n) {
                             return "{\"label\":\"Contact \\u00e9" + std::to_string(n) + "\"}";
                           }) + "}";
  ASSERT_TRUE(write_address_book(wallet.state(), book));
  const auto book_text = read_address_book(wallet.state());
  ASSERT_TRUE(book_text) << book_text.error();
  EXPECT_EQ(book_text->text, testing::read_file_text(wallet.wallets() / "address_book.json"));
  const auto stored_book = parse_json(book_text->text);
  ASSERT_TRUE(stored_book) << stored_book.error();
  ASSERT_EQ(stored_book->size(), 1u);
  expect_large_object(stored_book->at("entries"),
                      [](int n) { return Json{{"label", "Contact \xC3\xA9" + std::to_string(n)}}; });

  ASSERT_TRUE(write_local_transaction_cache(wallet.state(), large_object([](int n) { return std::to_string(n); })));
  const auto cache_text = read_local_transaction_cache(wallet.state());
  ASSERT_TRUE(cache_text) << cache_text.error();
  const auto stored_cache = parse_json(cache_text->text);
  ASSERT_TRUE(stored_cache) << stored_cache.error();
  expect_large_object(*stored_cache, [](int n) { return Json(n); });
}

}  // namespace
}  // namespace qv
