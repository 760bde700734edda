// A loaded wallet, a settings file, a fixed composition clock and a fake node, for the
// tests of the composing commands; and the checks every composed transaction must pass.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "support/file_text.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_transactions/composition/composition_clock.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv::testing {

// 2023-11-14T22:13:20Z.
inline constexpr std::uint32_t kFixedTime = 1700000000;

inline std::chrono::system_clock::time_point at_unix_seconds(std::int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

class CompositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
    wallet = node_test_wallet();
    ASSERT_TRUE(state.set_active(wallet));
  }

  void use_gui_lines(std::string_view lines) {
    set_settings_path(folder.write("settings.ini", gui_settings_template(folder.path().string(), "203.0.113.7", "pw") +
                                                       "\n[GUI]\n" + std::string(lines)));
  }

  std::filesystem::path unbroadcast_folder() const { return folder / "unbroadcast"; }

  // The one request the node received, which must be a broadcast (code 8).
  RecordedRequest only_request() const {
    const auto requests = node.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  // The node received exactly `signed_json`: the payload decodes to the record whose
  // values the JSON holds (its "timestamp" under the record's own time key), the hash
  // recomputed from the decoded record is the JSON's, and the signature verifies under the
  // wallet's key. (Signatures are drawn afresh each time: the node's need not be the one of
  // an earlier composition of the same record.)
  void expect_node_verified(const Json& signed_json) const { expect_request_verified(only_request(), signed_json); }

  // The same for the last request, after the lookups a builder made first.
  void expect_last_request_verified(const Json& signed_json) const {
    const auto requests = node.requests();
    ASSERT_FALSE(requests.empty());
    expect_request_verified(requests.back(), signed_json);
  }

  void expect_request_verified(const RecordedRequest& request, const Json& signed_json) const {
    EXPECT_EQ(request.code, 8);
    ASSERT_TRUE(request.broadcast.has_value());
    const BroadcastCheck& check = *request.broadcast;
    ASSERT_TRUE(check.decoded()) << check.decode_error;
    Json expected = Json::object();
    std::size_t index = 0;
    for (auto it = check.unsigned_record.begin(); it != check.unsigned_record.end(); ++it, ++index) {
      const std::string signed_key = index == 1 ? "timestamp" : it.key();
      ASSERT_TRUE(signed_json.contains(signed_key)) << signed_key;
      expected[it.key()] = signed_json[signed_key];
    }
    EXPECT_EQ(check.unsigned_record.dump(), expected.dump());
    EXPECT_EQ(check.recomputed_hash, signed_json["hash"].get<std::string>());
    EXPECT_TRUE(check.signature_valid);
    EXPECT_EQ(request.wallet_public_key, wallet.wallet.public_key);
  }

  // A save left exactly one file, named after the hash, holding the review's JSON pretty
  // printed, and the store lists it as ready to broadcast.
  void expect_saved_and_listed_ready(const UnbroadcastTransactionReview& review) {
    const std::string hash = review.transaction["hash"].get<std::string>();
    EXPECT_EQ(review.file_name, hash + ".json");
    EXPECT_EQ(review.txid, hash);
    EXPECT_EQ(read_file_text(unbroadcast_folder() / review.file_name), review.transaction.dump(2));
    const auto items = list_unbroadcast_transactions(state);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    const UnbroadcastTransactionListItem& item = items->front();
    EXPECT_EQ(item.file_name, review.file_name);
    EXPECT_EQ(item.transaction_type, review.transaction["txtype"].get<int>());
    EXPECT_EQ(item.status, "ready");
    EXPECT_TRUE(item.can_broadcast);
    EXPECT_EQ(node.connection_count(), 0u);
  }

  TemporaryFolder folder{"qv-compose"};
  WalletState state;
  ActiveWallet wallet;
  FakeNode node;
  ScopedCompositionClock clock{[] { return at_unix_seconds(kFixedTime); }};
};

inline SecretString secret(std::string_view text) { return SecretString(std::string(text)); }

// The fields of a node's single-contract reply (request 33, `key = value` lines): an active
// loan of 1000 base coin against 50 gold in ten daily payments of 100, started at kFixedTime,
// nothing paid yet.
inline std::map<std::string, std::string> loan_contract_fields(const std::string& contract, const std::string& lender,
                                                               const std::string& borrower) {
  return {
      {"contract", contract},
      {"status", "active"},
      {"start_timestamp", std::to_string(kFixedTime)},
      {"lender", lender},
      {"borrower", borrower},
      {"coin_loaned", "vqzt"},
      {"loaned_count_atomic", "1000"},
      {"collateral", "gold"},
      {"collateral_count_atomic", "50"},
      {"payment_type", "daily"},
      {"number_of_payments", "10"},
      {"payment_value_atomic", "100"},
      {"max_late_payments", "0"},
      {"max_late_value_atomic", "0"},
      {"total_value_paid_atomic", "0"},
      {"pending_value_atomic", "0"},
      {"remaining_balance_atomic", "1000"},
      {"remaining_after_pending_atomic", "1000"},
  };
}

}  // namespace qv::testing

namespace qv::testing {

// The compact text of a signed JSON with the values that differ per run (the signer's
// address, the hash that depends on it, the random signature) replaced by placeholders, for
// golden comparisons of key order, padding and escapes.
inline std::string masked_compact_text(Json signed_json, std::string_view signer_key) {
  signed_json[std::string(signer_key)] = "<signer>";
  signed_json["hash"] = "<hash>";
  signed_json["signature"] = "<signature>";
  auto text = compact_json_text(signed_json);
  return text ? *text : "unwritable: " + text.error();
}

}  // namespace qv::testing
