// The one reader of stored files, over every accepted kind: a record laid out as signed JSON
// reads back to itself with its hash, and each key the record reads refuses, with a sentence
// naming it, every value it cannot take as it stands (a fraction, an exponent, each other
// JSON type, a value beyond its field), whether or not a second spelling or a default would
// fill the term in.
#include "saved_transactions/saved_record.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/saved_transactions/valid_documents.hpp"
#include "saved_transactions/document_rules.hpp"
#include "saved_transactions/stored_fields.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

namespace fx = transaction_fixtures;
namespace vd = valid_documents;

// One key the record reads and what it must refuse.
struct ReadKey {
  std::string key;
  std::vector<std::string> refused;  // literals written as the key's value
};

template <class T>
std::vector<std::string> refused_literals(const std::string& stored) {
  std::vector<std::string> literals = {"null", "[]", "{}"};
  if constexpr (std::is_same_v<T, std::string>) {
    literals.insert(literals.end(), {"5", "true", "1.5"});
  } else if constexpr (std::is_same_v<T, bool>) {
    literals.insert(literals.end(), {"1", "0", "\"true\"", "1.0"});
  } else {
    // The stored number with a fraction and with an exponent, and beside them "1e3".
    const std::string digits = stored.front() == '"' ? stored.substr(1, stored.size() - 2) : stored;
    literals.insert(literals.end(), {digits + ".0", digits + "e0", "1e3", "true", "0.5"});
    if constexpr (std::is_same_v<T, UInt128>) {
      literals.push_back("\"340282366920938463463374607431768211456\"");
      literals.push_back("-1");
    } else if constexpr (std::is_same_v<T, Int128>) {
      literals.push_back("\"170141183460469231731687303715884105728\"");
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      literals.push_back("\"9223372036854775808\"");
      literals.push_back("\"-9223372036854775809\"");
    } else if constexpr (std::is_signed_v<T>) {
      literals.push_back(std::to_string(static_cast<long long>(std::numeric_limits<T>::max()) + 1));
      literals.push_back(std::to_string(static_cast<long long>(std::numeric_limits<T>::min()) - 1));
    } else {
      literals.push_back("-1");
      literals.push_back("\"" + digits + "\"");
      if constexpr (std::is_same_v<T, std::uint64_t>) {
        literals.push_back("18446744073709551616");
      } else {
        literals.push_back(std::to_string(static_cast<unsigned long long>(std::numeric_limits<T>::max()) + 1));
      }
    }
  }
  return literals;
}

// The keys of a record's fields as the flat file names them ("timestamp" for the time), with
// the literals each must refuse.
std::vector<ReadKey> read_keys(const SavedRecord& record, const Json& document) {
  std::vector<ReadKey> keys;
  std::visit(
      [&](const auto& r) {
        using Record = std::remove_cvref_t<decltype(r)>;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
              (
                  [&] {
                    using Value = std::remove_cvref_t<decltype(r.*field.member)>;
                    const std::string key = index == 1 ? std::string("timestamp") : std::string(field.key);
                    if (index > 0 && document.contains(key)) {
                      keys.push_back({key, refused_literals<Value>(document[key].dump())});
                    }
                    ++index;
                  }(),
                  ...);
            },
            Record::fields());
      },
      record.value);
  return keys;
}

// The document's text with `key`'s value written as `literal`.
Json with_literal(Json document, const std::string& key, const std::string& literal) {
  document[key] = "@@";
  std::string text = document.dump();
  text.replace(text.find("\"@@\""), 4, literal);
  return Json::parse(text);
}

TEST(SavedRecord, EveryKindLaidOutReadsBackToItsRecordAndHash) {
  for (const vd::Kind& kind : vd::every_accepted_kind()) {
    const Json& document = kind.document;
    SCOPED_TRACE(document["txtype"].dump());
    const auto record = read_saved_record(document);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->txtype(), document["txtype"]);
    EXPECT_EQ(record->hash(), document["hash"]);
    EXPECT_EQ(record->two_party(), kind.roles.size() == 2);
    const auto signatures = read_saved_signatures(document, *record);
    ASSERT_TRUE(signatures) << signatures.error();
    const Json laid_out = fx::parsed(saved_record_signed_json(*record, *signatures));
    EXPECT_EQ(read_saved_record(laid_out).value(), *record);
    EXPECT_EQ(laid_out["hash"], document["hash"]);
    // The request writer makes the same payload of the laid-out record as of the document.
    const auto from_document = create_transaction_bytes(document);
    const auto from_record = create_transaction_bytes(laid_out);
    ASSERT_TRUE(from_document) << from_document.error();
    ASSERT_TRUE(from_record) << from_record.error();
    EXPECT_EQ(*from_record, *from_document);
    EXPECT_TRUE(check_saved_record_sendable(*record));
    // One review member per field, every integer as decimal text.
    const Json review = saved_record_review_json(*record);
    EXPECT_EQ(review["txtype"], document["txtype"].dump());
    for (auto member = review.begin(); member != review.end(); ++member) {
      EXPECT_TRUE(member->is_string() || member->is_boolean()) << member.key();
    }
  }
}

TEST(SavedRecord, EveryKeyTheRecordReadsRefusesWhatItCannotTakeAsItStands) {
  std::size_t refused = 0;
  for (const vd::Kind& kind : vd::every_accepted_kind()) {
    const Json& document = kind.document;
    const auto record = read_saved_record(document).value();
    for (const ReadKey& key : read_keys(record, document)) {
      for (const std::string& literal : key.refused) {
        SCOPED_TRACE(document["txtype"].dump() + " " + key.key + ": " + literal);
        const auto read = read_saved_record(with_literal(document, key.key, literal));
        ASSERT_FALSE(read);
        // The sentence names the field ("collateral amount" for the loan's).
        const std::string named = key.key == "collateral_amount" ? "collateral amount" : key.key;
        EXPECT_NE(read.error().find(named), std::string::npos) << read.error();
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 1000u);
}

TEST(SavedRecord, SecondSpellingsAndDefaultsStandInOnlyForAnAbsentKey) {
  for (const vd::Kind& kind : vd::every_accepted_kind()) {
    Json document = kind.document;
    SCOPED_TRACE(document["txtype"].dump());
    const SavedRecord record = read_saved_record(document).value();
    Json second = document;
    second["time"] = second["timestamp"];
    second.erase("timestamp");
    EXPECT_EQ(read_saved_record(second).value(), record);  // the same record from `time`
    second["timestamp"] = second["time"];
    EXPECT_EQ(read_saved_record(second).error(), "timestamp and time cannot both be present.");
  }
  Json loan = vd::valid_loan();
  const SavedRecord record = read_saved_record(loan).value();
  loan["collateral_value"] = loan["collateral_amount"];
  EXPECT_EQ(read_saved_record(loan).error(), "collateral_amount and collateral_value cannot both be present.");
  loan.erase("collateral_amount");
  EXPECT_EQ(read_saved_record(loan).value(), record);

  // Series: 0 only when absent.
  Json transfer = vd::with_hash(fx::transfer());
  transfer.erase("nft_series");
  EXPECT_EQ(std::get<UnsignedTransferTransaction>(read_saved_record(transfer).value().value).nft_series, 0u);
  Json swap = vd::valid_swap();
  swap["nft_series1"] = Json::parse("7.0");
  EXPECT_EQ(read_saved_record(swap).error(), "Missing or invalid nft_series1.");
  swap.erase("nft_series1");
  EXPECT_EQ(std::get<UnsignedSwapTransaction>(read_saved_record(swap).value().value).nft_series1, 0u);
  // The burn's series has no default.
  Json burn = vd::valid_burn();
  burn.erase("nft_series");
  EXPECT_EQ(read_saved_record(burn).error(), "Missing or invalid nft_series.");
}

TEST(SavedRecord, TheKindIsAPlainIntegerOfTheAcceptedOnes) {
  for (const char* kind : {"6.0", "6e0", "\"6\"", "262", "-6", "null", "true", "[6]"}) {
    Json swap = vd::valid_swap();
    swap["txtype"] = Json::parse(kind);
    EXPECT_EQ(read_saved_record(swap).error(), "Missing or invalid txtype.") << kind;
  }
  for (int kind : {0, 1, 13, 99, 113, 200, 201, 202, 255}) {
    EXPECT_EQ(read_saved_record(Json{{"txtype", kind}}).error(), kUnsupportedImportKindText) << kind;
  }
  // A storage file's kind is its top-level one, never one found in a nested record.
  Json nested = vd::valid_storage_key();
  nested["unsigned_storagekey"] = {{"txtype", 100}, {"time", 1}, {"address", fx::kSender}, {"txfee", 1}};
  nested.erase("txtype");
  EXPECT_EQ(read_saved_record(nested).error(), "Missing or invalid txtype.");
}

TEST(SavedRecord, ARecordTheRequestWriterWouldNotSendIsNamed) {
  Json transfer = vd::with_hash(fx::transfer());
  transfer["receiver"] = "x";
  const auto record = read_saved_record(transfer).value();
  const auto sendable = check_saved_record_sendable(record);
  ASSERT_FALSE(sendable);
  EXPECT_EQ(sendable.error().rfind("Failed to build broadcast request: ", 0), 0u) << sendable.error();
}

}  // namespace
}  // namespace qv
