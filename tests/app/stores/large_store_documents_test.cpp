// Store documents of 100,000 keys in one object pass through the store commands whole: every
// member in the text's order, a repeated key in its first place with its last value.
#include <gtest/gtest.h>

#include <string>

#include "app/stores/store_fixture.hpp"
#include "support/file_text.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"

namespace qv {
namespace {

constexpr int kKeys = 100000;

// The n-th key of the documents: the keys come in no sorted order.
std::string key_of(int n) { return std::to_string((n * 7919) % kKeys) + std::string(30, 'a') + ".vqzt"; }

// A document of 100,000 members as the page writes it, with member 10 given once more at the
// end, and the pretty form the store must hold: member 10 in its place with the last value.
struct LargeDocument {
  std::string text;
  std::string stored;
};

// Members `"<key n>": <value(n)>` (`value` gives the written and the stored form), inside the
// object that `open` starts in the text and `stored_open` in the stored form.
template <typename Value>
LargeDocument large_document(std::string_view open, std::string_view stored_open, std::string_view indent,
                             Value value) {
  LargeDocument document{std::string(open), std::string(stored_open)};
  for (int n = 0; n < kKeys; ++n) {
    const auto [written, stored] = value(n);
    document.text.append(n ? ",\"" : "\"").append(key_of(n)).append("\":").append(written);
    document.stored.append(n ? ",\n" : "").append(indent).append("\"").append(key_of(n)).append("\": ");
    document.stored.append(n == 10 ? "\"again\"" : stored);
  }
  document.text.append(",\"").append(key_of(10)).append("\":\"again\"}");
  return document;
}

TEST(LargeStoreDocuments, AnAddressBookOf100000EntriesIsWrittenAndReadWhole) {
  testing::WalletFolder wallet;
  // The labels carry escapes, so the text takes the reader rather than the one-pass form.
  LargeDocument book = large_document("{\"entries\":{", "{\n  \"entries\": {\n", "    ", [](int n) {
    const std::string number = std::to_string(n);
    return std::pair{"\"Contact \\u00e9" + number + "\"", "\"Contact \xC3\xA9" + number + "\""};
  });
  book.text += '}';
  book.stored += "\n  }\n}";
  ASSERT_TRUE(write_address_book(wallet.state(), book.text));
  // Compared whole, not as a line-by-line difference of 100,000 lines.
  EXPECT_TRUE(testing::read_file_text(wallet.wallets() / "address_book.json") == book.stored);
  const auto book_read = read_address_book(wallet.state());
  ASSERT_TRUE(book_read) << book_read.error();
  EXPECT_TRUE(book_read->text == book.stored);
}

}  // namespace
}  // namespace qv
