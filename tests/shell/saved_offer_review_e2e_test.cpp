// End to end: the review of a saved swap or loan offer is what gets signed and sent. One
// wallet (the maker) offers through the page's forms; the other (the taker) imports the file,
// reads its review, presses Sign and Broadcast and enters its key, against a fake node on
// 127.0.0.1 that decodes every broadcast, recomputes its hash and checks both signatures.
//
// - Honest offers: every row of the review equals the field the node decoded (amounts of up to
//   20 digits as coins with 8 decimals, the start time, addresses, tickers, series), and the
//   review's record is the decoded record itself.
// - Edited offers (a term under two spellings, a fractional series): the review says which
//   field it refuses and offers no signing; nothing is signed into the file or sent, even when
//   the commands are asked directly.
// - A file replaced on disk after its review: nothing of the new file is signed or sent, and
//   the page shows the new file's review with the reason.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "common/json_parse.hpp"
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"

namespace qv {
namespace {

constexpr const char* kKey = "key one";
// Both wallets hold nearly 2^64 atomic units of the coin and of the token, so no balance check
// of either page stands in the way of 20-digit amounts.
constexpr std::uint64_t kLargeBalance = 18000000000000000000ull;

constexpr const char* kChangedAfterReview = "The saved transaction changed after it was reviewed. Review it again.";

// `atomic` as coins with all eight decimals.
std::string coins(unsigned __int128 atomic) {
  const auto decimal = [](unsigned __int128 value) {
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
      value /= 10;
    } while (value != 0);
    return digits;
  };
  std::string fraction = decimal(atomic % 100000000);
  fraction.insert(0, 8 - fraction.size(), '0');
  return decimal(atomic / 100000000) + "." + fraction;
}

std::string trimmed(const Json& text) {
  const std::string value = text.is_string() ? text.get<std::string>() : text.dump();
  const auto first = value.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(' ') - first + 1);
}

std::uint64_t u64(const Json& record, const std::string& key) { return record.at(key).get<std::uint64_t>(); }

std::string utc_minutes(std::uint64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  tm parts{};
  ::gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// The decoded record's value as the review's record writes it: integers as decimal text,
// texts as they are, booleans as booleans.
Json record_text(const Json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return value;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The differences between the rows shown and those expected, one line each.
std::string row_differences(const Rows& shown, const Rows& expected) {
  std::string differences;
  std::map<std::string, std::string> wanted(expected.begin(), expected.end());
  std::set<std::string> seen;
  for (const auto& [label, value] : shown) {
    if (!seen.insert(label).second) {
      differences += "row " + label + " shown twice\n";
      continue;
    }
    const auto found = wanted.find(label);
    if (found == wanted.end()) {
      differences += "row " + label + " (" + value + ") is not checked against the record\n";
    } else if (found->second != value) {
      differences += "row " + label + " shows \"" + value + "\", the node received \"" + found->second + "\"\n";
    }
  }
  for (const auto& [label, value] : expected) {
    if (!seen.contains(label)) differences += "row " + label + " (" + value + ") is not shown\n";
  }
  return differences;
}

class SavedOfferReviewTest : public PageTest {
 protected:
  void before_start() override {
    node_.set_reply_text(static_cast<std::uint8_t>(kRequestRegistrationStatus), "1");
    node_.set_reply(kRequestAddressBalances,
                    testing::balances_reply({{"VQZT", 0, kLargeBalance}, {"gold", 0, kLargeBalance}}));
    node_.set_reply(kRequestTokenList, testing::token_list_reply({"gold"}));
    node_.set_reply(kRequestNftList, testing::nft_list_reply({}));
    node_.set_reply(kRequestPagedAddressHistory, testing::history_reply({}));
    node_.set_reply(kRequestLatestAddressTransactions, testing::history_reply({}));
    node_.set_reply(kRequestCollateralStatus, testing::Bytes{0});
    node_.set_reply_text(kRequestBroadcastTransaction, " accepted \n");
    stub_file_dialogs();
  }

  // The taker is made first, then the maker, which stays open.
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    create_wallet("Taker", kKey);
    taker_ = invoke("active_wallet")["short_address"].get<std::string>();
    lock();
    create_wallet("Maker", kKey);
    maker_ = invoke("active_wallet")["short_address"].get<std::string>();
    outbox_ = home_ / "outbox";
    fs::create_directories(outbox_);
  }

  fs::path folder() const { return home_ / "unbroadcast"; }

  std::vector<testing::RecordedRequest> broadcasts() const {
    std::vector<testing::RecordedRequest> found;
    for (auto& request : node_.requests()) {
      if (request.code == kRequestBroadcastTransaction) found.push_back(request);
    }
    return found;
  }

  // Calls a command through the page's bridge: {"value": ...} or {"rejected": text}. (The
  // fixture's `invoke` answers a refusal as {"error": text}, which the driver's client reads as
  // a failure of the driver itself.)
  Json call(const std::string& name, const Json& arguments) {
    auto answer = session_->execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      window.__QV__.core.invoke(arguments[0], arguments[1])
        .then((value) => done({ value: JSON.stringify(value ?? null) }), (error) => done({ rejected: String(error) }));
    )JS",
                                          Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  // ---- The maker ----------------------------------------------------------------------------

  // Fills the offer form `type` (hook prefix `prefix`) in order as a user would, signs and
  // saves, and moves the saved file out of the maker's folder into the outbox: its path there.
  fs::path offer(const std::string& type, const std::string& prefix, const Json& fields) {
    EXPECT_TRUE(wait("return registrationRegistered === true && activeWalletBalances.length > 0;", true))
        << "the dashboard never found the maker registered with balances";
    click("[data-view='dashboard']");
    EXPECT_TRUE(show_transaction_form(type));
    const std::string failure = fill_form(fields);
    EXPECT_TRUE(failure.empty()) << failure;
    const std::string button = prefix + "-save";
    EXPECT_TRUE(wait("return !document.querySelector('[data-" + button + "]').disabled;", true));
    const Json result = press_and_sign(button, kKey, prefix + "-message");
    EXPECT_TRUE(result.is_object() && result["style"] == "success") << result.dump();
    std::smatch found;
    const std::string text = result.is_object() ? result.value("text", "") : "";
    if (!std::regex_search(text, found, std::regex("[0-9a-f]{64}\\.json"))) {
      ADD_FAILURE() << type << " offer not saved: " << text;
      return {};
    }
    const fs::path moved = outbox_ / found.str();
    fs::rename(folder() / found.str(), moved);
    return moved;
  }

  // ---- The taker ----------------------------------------------------------------------------

  void open_taker() {
    lock();
    load_wallet("Taker.wallet", kKey);
    ASSERT_EQ(invoke("active_wallet")["short_address"], taker_);
  }

  // The send view's list face (a review shown is left through its Back button, which forgets it).
  void show_list() {
    click("[data-view='dashboard']");
    click("[data-view='send']");
    if (js("return !document.querySelector('[data-review-panel]').classList.contains('hidden');") == true) {
      click("[data-unbroadcast-back]");
      EXPECT_TRUE(wait("return activeUnbroadcastTransaction === null;", true));
    }
  }

  // Imports `file` through "Import Transaction". Answers {"review": true} once a review is
  // shown, or {"review": false, "text": ..., "style": ...} with the list's message when the
  // import ends without one.
  Json import(const fs::path& file) {
    choose_file(file);
    show_list();
    js("document.querySelector('[data-unbroadcast-list-message]').textContent = '';"
       "document.querySelector('[data-unbroadcast-list-message]').classList.remove('error', 'success');");
    click("[data-import-transaction]");
    const bool ended = wait(R"JS(
      const line = document.querySelector('[data-unbroadcast-list-message]');
      return !document.querySelector('[data-review-panel]').classList.contains('hidden') || line.classList.contains('error');
    )JS",
                            true);
    EXPECT_TRUE(ended) << "the import neither showed a review nor failed";
    return js(R"JS(
      const line = document.querySelector('[data-unbroadcast-list-message]');
      if (!document.querySelector('[data-review-panel]').classList.contains('hidden')) return { review: true };
      return { review: false, text: line.textContent, style: line.classList.contains('error') ? 'error' : '' };
    )JS");
  }

  // Opens the review of a file of the folder from the list, as a user does.
  void open_review(const std::string& file) {
    show_list();
    ASSERT_TRUE(wait("return !!document.querySelector(\"[data-unbroadcast-file='" + file + "']\");", true)) << file;
    click("[data-unbroadcast-file='" + file + "']");
    ASSERT_TRUE(wait("return !document.querySelector('[data-review-panel]').classList.contains('hidden') && "
                     "activeUnbroadcastTransaction?.file_name === '" + file + "';",
                     true));
  }

  // What the review shows: its rows (label, value) in order.
  Rows rows() {
    const Json shown = js(R"JS(
      return [...document.querySelector('[data-unbroadcast-review-grid]').children]
        .map((row) => [row.children[0]?.textContent ?? '', row.children[1]?.textContent ?? row.textContent]);
    )JS");
    Rows found;
    for (const auto& row : shown) found.emplace_back(row[0].get<std::string>(), row[1].get<std::string>());
    return found;
  }
  // The review the page holds (the command's answer), every integer as text.
  Json shown_review() {
    const Json text = js(R"JS(
      return JSON.stringify(activeUnbroadcastTransaction ?? null, (key, value) => typeof value === 'bigint' ? value.toString() : value);
    )JS");
    auto parsed = parse_json(text.get<std::string>());
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(Json());
  }
  // The buttons and the message line of the review.
  Json review_state() {
    return js(R"JS(
      const sign = document.querySelector('[data-unbroadcast-sign]');
      const line = document.querySelector('[data-unbroadcast-review-message]');
      return { sign_shown: !sign.classList.contains('hidden') && !sign.hidden, signable: !sign.disabled,
               sign_text: sign.textContent,
               broadcastable: !document.querySelector('[data-unbroadcast-broadcast]').disabled,
               message: line.textContent, message_style: line.classList.contains('error') ? 'error' : '' };
    )JS");
  }

  // Presses Sign and Broadcast on the review shown, enters the key and answers the first
  // result on the review's or the list's line.
  Json sign_and_broadcast() {
    return press_and_sign("unbroadcast-sign", kKey,
                          std::vector<std::string>{"unbroadcast-review-message", "unbroadcast-list-message"});
  }

  // The rows a review of `record` (as decoded by the node, hash `hash`) must show the taker
  // before it signs.
  Rows expected_swap_rows(const Json& record, const std::string& hash) {
    const auto asset = [&](int side) {
      const std::string n = std::to_string(side);
      const std::uint64_t series = u64(record, "nft_series" + n);
      return trimmed(record.at("ticker" + n)) + (series > 0 ? " #" + std::to_string(series) : "");
    };
    const std::string expires =
        js("return new Date(Number(arguments[0]) * 1000).toLocaleString();", Json::array({u64(record, "offer_expiration")}))
            .get<std::string>();
    return {{"Type", "Swap"},
            {"Status", "Needs Your Signature"},
            {"File", hash + ".json"},
            {"Transaction Hash", hash},
            {"Summary", coins(u64(record, "value1")) + " " + asset(1) + " for " + coins(u64(record, "value2")) + " " + asset(2)},
            {"Your Role", "Counterparty (Sender 2)"},
            {"You Send", coins(u64(record, "value2")) + " " + asset(2)},
            {"You Receive", coins(u64(record, "value1")) + " " + asset(1)},
            {"Your Miner Tip", coins(u64(record, "tip2")) + " " + asset(2)},
            {"Your Fee", coins(u64(record, "txfee2")) + " VQZT"},
            {"Counterparty", trimmed(record.at("sender1"))},
            {"Sender 1 Signature", "Signature supplied"},
            {"Sender 2 Signature", "Awaiting your signature"},
            {"Expires", expires}};
  }
  static Rows expected_loan_rows(const Json& record, const std::string& hash) {
    const std::string coin = trimmed(record.at("loan_coin"));
    const auto in_coin = [&](const std::string& key) { return coins(u64(record, key)) + " " + coin; };
    const std::string period = trimmed(record.at("payment_period"));
    const unsigned __int128 total =
        static_cast<unsigned __int128>(u64(record, "payment_amount")) * u64(record, "payment_number");
    return {{"Type", "Loan"},
            {"Status", "Needs Your Signature"},
            {"File", hash + ".json"},
            {"Transaction Hash", hash},
            {"Summary", "Loan " + in_coin("loan_amount") + " against " + coins(u64(record, "collateral_amount")) + " " +
                            trimmed(record.at("collateral")) + " collateral from " + trimmed(record.at("lender")) + " to " +
                            trimmed(record.at("borrower"))},
            {"Your Role", "Borrower"},
            {"Lender", trimmed(record.at("lender"))},
            {"Borrower", trimmed(record.at("borrower"))},
            {"Loan", in_coin("loan_amount")},
            {"Collateral", coins(u64(record, "collateral_amount")) + " " + trimmed(record.at("collateral"))},
            {"Start Date (UTC)", utc_minutes(u64(record, "timestamp"))},
            {"Payment Period", period == "d" ? "Daily" : period == "w" ? "Weekly" : period == "m" ? "Monthly" : period},
            {"Number of Payments", std::to_string(u64(record, "payment_number"))},
            {"Amount per Payment", in_coin("payment_amount")},
            {"Total Scheduled Repayment", coins(total) + " " + coin},
            {"Missed Payments Allowed", std::to_string(u64(record, "grace_period"))},
            {"Maximum Overdue Value", in_coin("max_late_value")},
            {"Lender Fee", coins(u64(record, "txfee")) + " VQZT"},
            {"Collateral Claim Rule", "The missed-payment allowance and maximum overdue value must both be exceeded."},
            {"Lender Signature", "Signature supplied"},
            {"Borrower Signature", "Awaiting your signature"}};
  }

  // Imports an honest offer, reads its review, signs and broadcasts it, and holds every row
  // shown (and the review's record) to what the node decoded.
  void co_sign_and_compare(const fs::path& file, int txtype, const std::string& shots) {
    SCOPED_TRACE(file.filename().string());
    const Json imported = import(file);
    ASSERT_EQ(imported["review"], true) << imported.dump();
    const Rows shown = rows();
    Json review = shown_review();
    const Json before = review_state();
    EXPECT_EQ(before["sign_shown"], true) << before.dump();
    ASSERT_EQ(before["signable"], true) << before.dump();
    EXPECT_EQ(before["sign_text"], "Sign and Broadcast");
    if (!shots.empty()) screenshots(shots, "[data-review-panel]", {"[data-unbroadcast-sign]"});

    const std::size_t sent = broadcasts().size();
    const Json result = sign_and_broadcast();
    ASSERT_TRUE(result.is_object()) << review_state().dump();
    EXPECT_EQ(result["line"], "unbroadcast-list-message") << result.dump();
    EXPECT_EQ(result["text"], "accepted") << result.dump();
    const auto now = broadcasts();
    ASSERT_EQ(now.size(), sent + 1);
    const testing::BroadcastCheck& check = *now.back().broadcast;
    ASSERT_TRUE(check.decoded()) << check.decode_error;
    EXPECT_TRUE(check.signature_valid) << "the maker's signature";
    EXPECT_TRUE(check.second_signature_valid) << "the taker's signature";
    const Json& record = check.unsigned_record;
    ASSERT_EQ(record.value("txtype", Json()), txtype) << record.dump();

    const Rows expected = txtype == 6 ? expected_swap_rows(record, check.recomputed_hash)
                                      : expected_loan_rows(record, check.recomputed_hash);
    EXPECT_EQ(row_differences(shown, expected), "") << record.dump();

    // The review's record is the node's, field for field and in its order, every integer as
    // its exact decimal text.
    EXPECT_EQ(review["txid"], check.recomputed_hash);
    EXPECT_EQ(review["transaction_type"], txtype);
    ASSERT_TRUE(review["record"].is_object()) << review.dump();
    std::vector<std::string> decoded_keys, review_keys;
    for (const auto& [key, value] : record.items()) {
      decoded_keys.push_back(key);
      EXPECT_EQ(review["record"].value(key, Json()), record_text(value)) << key;
    }
    for (const auto& [key, value] : review["record"].items()) review_keys.push_back(key);
    EXPECT_EQ(review_keys, decoded_keys);
    EXPECT_EQ(review["signatures"], Json({{"signature1", true}, {"signature2", false}}));
    // Broadcast, the file has gone from the folder.
    EXPECT_FALSE(fs::exists(folder() / file.filename()));
  }

  fs::path outbox_;
  std::string taker_, maker_;
};

// A copy of the offer at `from` edited by `edit` (the hash and the maker's signature kept),
// written to `to` as its stored JSON.
void write_edited(const fs::path& from, const fs::path& to, const std::function<void(Json&)>& edit) {
  auto document = parse_json(read_text(from));
  ASSERT_TRUE(document.has_value()) << document.error();
  edit(*document);
  std::ofstream(to) << document->dump(4) << "\n";
}

// ---- Honest offers ---------------------------------------------------------------------------

TEST_F(SavedOfferReviewTest, EveryRowOfAnHonestReviewIsWhatTheNodeReceives) {
  // A swap whose amounts need every digit: 20 digits offered, 16 requested, an 18-digit tip.
  const fs::path swap =
      offer("Swap", "swap-offer",
            {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "123456789012.34567890"},
             {"swap-offer-tip", "1234567890.12345679"}, {"swap-request-asset", "coin|VQZT|0"},
             {"swap-request-amount", "90071992.54740993"}, {"swap-request-tip", "1844674407.37095517"},
             {"swap-counterparty", taker_}});
  const fs::path loan =
      offer("Create Loan", "loan-offer",
            {{"loan-asset", "VQZT"}, {"loan-amount", "1000"}, {"loan-borrower", taker_}, {"loan-collateral", "coin|VQZT"},
             {"loan-collateral-amount", "10000"}, {"loan-payment-period", "w"}, {"loan-payment-number", "3"},
             {"loan-payment-amount", "333.33333334"}, {"loan-grace-period", "1"}, {"loan-max-late-value", "12.5"}});
  // Another writer's spelling: a loan whose collateral stands only under "collateral_value".
  const fs::path spelled =
      offer("Create Loan", "loan-offer",
            {{"loan-asset", "VQZT"}, {"loan-amount", "1000"}, {"loan-borrower", taker_}, {"loan-collateral", "coin|VQZT"},
             {"loan-collateral-amount", "10000"}, {"loan-payment-number", "2"}, {"loan-payment-amount", "500"},
             {"loan-max-late-value", "0"}});
  ASSERT_FALSE(HasFailure());
  write_edited(spelled, spelled, [](Json& document) {
    document["collateral_value"] = document["collateral_amount"];
    document.erase("collateral_amount");
  });

  open_taker();
  co_sign_and_compare(swap, 6, "offer_review_swap");
  const Json record = broadcasts().back().broadcast->unsigned_record;
  EXPECT_EQ(u64(record, "value1"), 12345678901234567890ull);
  EXPECT_EQ(u64(record, "value2"), 9007199254740993ull);
  EXPECT_EQ(u64(record, "tip2"), 184467440737095517ull);
  co_sign_and_compare(loan, 7, "offer_review_loan");
  co_sign_and_compare(spelled, 7, "");
  EXPECT_EQ(u64(broadcasts().back().broadcast->unsigned_record, "collateral_amount"), 1000000000000ull);
}

// ---- Edited offers ---------------------------------------------------------------------------

TEST_F(SavedOfferReviewTest, AnEditedOfferIsRefusedWithItsFieldAndNothingIsSignedOrSent) {
  const fs::path swap = offer("Swap", "swap-offer",
                              {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "1"},
                               {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "2"},
                               {"swap-counterparty", taker_}});
  const fs::path loan =
      offer("Create Loan", "loan-offer",
            {{"loan-asset", "VQZT"}, {"loan-amount", "1000"}, {"loan-borrower", taker_}, {"loan-collateral", "coin|VQZT"},
             {"loan-collateral-amount", "10000"}, {"loan-payment-number", "2"}, {"loan-payment-amount", "500"},
             {"loan-max-late-value", "0"}});
  ASSERT_FALSE(HasFailure());

  // Each edit keeps the hash and the maker's signature; `fields` are the ones a refusal may
  // name (a file with two faults may be refused for either).
  struct Edit {
    std::string name;
    fs::path offer;
    std::function<void(Json&)> edit;
    std::vector<std::string> fields;
  };
  const auto later_start = [](Json& d) {
    d["time"] = d["timestamp"];
    d["timestamp"] = 1893456000.0;  // 2030-01-01
  };
  const auto smaller_collateral = [](Json& d) {
    d["collateral_value"] = d["collateral_amount"];
    d["collateral_amount"] = 1000000000.0;  // 10 coins of the 10,000 pledged
  };
  const Edit edits[] = {
      {"loan: start and collateral under two spellings", loan,
       [&](Json& d) {
         later_start(d);
         smaller_collateral(d);
       },
       {"timestamp", "collateral_amount"}},
      {"loan: start under two spellings", loan, later_start, {"timestamp"}},
      {"loan: collateral under two spellings", loan, smaller_collateral, {"collateral_amount"}},
      {"swap: fractional series", swap, [](Json& d) { d["nft_series1"] = 7.0; }, {"nft_series1"}},
  };
  const auto names_a_field = [](const std::string& text, const std::vector<std::string>& fields) {
    for (const auto& field : fields) {
      if (text.find(field) != std::string::npos) return true;
    }
    return false;
  };

  open_taker();
  bool pictured = false;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const fs::path edited = outbox_ / ("edited-" + edit.offer.filename().string());
    write_edited(edit.offer, edited, edit.edit);
    const std::string edited_text = read_text(edited);
    const std::string file = edit.offer.filename().string();

    // Imported: refused with the field named, or kept and reviewed as invalid below.
    const Json imported = import(edited);
    if (imported["review"] == false) {
      EXPECT_EQ(imported["style"], "error") << imported.dump();
      EXPECT_TRUE(names_a_field(imported["text"].get<std::string>(), edit.fields)) << imported.dump();
      EXPECT_FALSE(fs::exists(folder() / file));
      EXPECT_EQ(read_text(edited), edited_text);
    }

    // In the folder (copied there by hand, or kept by the import), its review says why and
    // offers no signing.
    fs::create_directories(folder());
    if (!fs::exists(folder() / file)) std::ofstream(folder() / file) << edited_text;
    open_review(file);
    Json review = shown_review();
    EXPECT_EQ(review["status"], "invalid") << review.dump();
    EXPECT_TRUE(names_a_field(review["status_message"].get<std::string>(), edit.fields)) << review.dump();
    EXPECT_EQ(review["can_sign"], false);
    EXPECT_EQ(review["can_broadcast"], false);
    const Json state = review_state();
    EXPECT_EQ(state["sign_shown"], false) << state.dump();
    EXPECT_EQ(state["broadcastable"], false) << state.dump();
    EXPECT_TRUE(names_a_field(state["message"].get<std::string>(), edit.fields)) << state.dump();
    const Rows shown = rows();
    const auto status = std::find_if(shown.begin(), shown.end(), [](const auto& row) { return row.first == "Status"; });
    ASSERT_NE(status, shown.end());
    EXPECT_EQ(ascii_lowercase(status->second), "invalid") << status->second;
    if (!pictured) {
      screenshots("offer_review_refused", "[data-review-panel]", {"[data-unbroadcast-review-message]"});
      screenshots("offer_review_refused_reason", "[data-unbroadcast-json]", {"[data-unbroadcast-review-message]"});
      pictured = true;
    }

    // Asked directly, with the hash the file names, the commands sign and send nothing.
    const std::string stored_hash = edit.offer.stem().string();
    const Json signed_answer = call("sign_unbroadcast_transaction", {{"walletKey", kKey},
                                                                     {"broadcastNode", node_.address()},
                                                                     {"fileName", file},
                                                                     {"reviewedHash", stored_hash}});
    EXPECT_TRUE(names_a_field(signed_answer.value("rejected", ""), edit.fields)) << signed_answer.dump();
    const Json sent_answer = call("broadcast_unbroadcast_transaction",
                                  {{"broadcastNode", node_.address()}, {"fileName", file}, {"reviewedHash", stored_hash}});
    EXPECT_TRUE(names_a_field(sent_answer.value("rejected", ""), edit.fields)) << sent_answer.dump();
    EXPECT_EQ(read_text(folder() / file), edited_text) << "the file was rewritten";
    auto kept = parse_json(read_text(folder() / file));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value("signature2", Json("")), "") << "a co-signature was written";
    fs::remove(folder() / file);
  }
  EXPECT_EQ(broadcasts().size(), 0u) << "a refused offer was sent";
}

// ---- A file replaced after its review --------------------------------------------------------

TEST_F(SavedOfferReviewTest, AFileReplacedAfterItsReviewIsNeitherSignedNorSent) {
  // X: the taker sends 1 coin for 100 gold. Y, from the same maker: the taker sends 9,000
  // coins and a 90-coin tip for 0.00000001 gold.
  const fs::path x = offer("Swap", "swap-offer",
                           {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "100"},
                            {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "1"},
                            {"swap-counterparty", taker_}});
  const fs::path y = offer("Swap", "swap-offer",
                           {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "0.00000001"},
                            {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "9000"},
                            {"swap-request-tip", "90"}, {"swap-counterparty", taker_}});
  ASSERT_FALSE(HasFailure());
  const std::string x_hash = x.stem().string();
  const std::string y_hash = y.stem().string();
  const std::string y_text = read_text(y);

  open_taker();
  ASSERT_EQ(import(x)["review"], true);
  ASSERT_EQ(shown_review()["txid"], x_hash);
  const Rows reviewed = rows();
  EXPECT_NE(std::find(reviewed.begin(), reviewed.end(), std::pair<std::string, std::string>{"You Send", "1.00000000 VQZT"}),
            reviewed.end());
  ASSERT_EQ(review_state()["signable"], true);

  // The counterparty's file takes the reviewed one's place.
  std::ofstream(folder() / x.filename(), std::ios::trunc) << y_text;
  const Json result = sign_and_broadcast();
  ASSERT_TRUE(result.is_object()) << review_state().dump();
  EXPECT_EQ(result["style"], "error") << result.dump();

  // The page shows the file's review now, with the reason.
  EXPECT_TRUE(wait("return activeUnbroadcastTransaction?.txid === " + Json(y_hash).dump() +
                       " && document.querySelector('[data-unbroadcast-review-message]').textContent === " +
                       Json(kChangedAfterReview).dump() + ";",
                   true))
      << shown_review().dump() << review_state().dump();
  const Json state = review_state();
  EXPECT_EQ(state["message"], kChangedAfterReview) << state.dump();
  EXPECT_EQ(state["message_style"], "error");
  // Its terms, where the file reads to a record, are Y's.
  if (shown_review()["record"].is_object()) {
    const Rows now = rows();
    EXPECT_NE(std::find(now.begin(), now.end(), std::pair<std::string, std::string>{"You Send", "9000.00000000 VQZT"}),
              now.end())
        << js("return document.querySelector('[data-unbroadcast-review-grid]').textContent;");
  }
  EXPECT_EQ(review_state()["sign_shown"], false) << "a file under another transaction's name is not signed";
  screenshots("offer_review_changed", "[data-review-panel]", {"[data-unbroadcast-review-message]"});
  // Its foot: the preview, the buttons left and the reason.
  screenshots("offer_review_changed_reason", "[data-unbroadcast-json]", {"[data-unbroadcast-review-message]"});

  // Nothing of Y was signed or sent.
  EXPECT_EQ(broadcasts().size(), 0u);
  EXPECT_EQ(read_text(folder() / x.filename()), y_text);
  EXPECT_EQ(read_text(y), y_text);
  for (const auto& entry : fs::directory_iterator(folder())) {
    auto document = parse_json(read_text(entry.path()));
    if (document && document->value("hash", Json("")) == y_hash) {
      EXPECT_EQ(document->value("signature2", Json("")), "") << entry.path();
    }
  }
}

// ---- Where a review opens ---------------------------------------------------------------------

// The review panel scrolls on its own beside the type list (the window, where the layouts stack
// them): a user who went down to Back and opens the next review sees it from its Type row, not
// from where the last one was left; a refusal of Sign, at the review's foot, is brought into sight.
TEST_F(SavedOfferReviewTest, AReviewOpensAtItsTypeRowAndARefusalOfSignIsInSight) {
  const fs::path first = offer("Swap", "swap-offer",
                               {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "1"},
                                {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "2"},
                                {"swap-counterparty", taker_}});
  const fs::path second = offer("Swap", "swap-offer",
                                {{"swap-offer-asset", "token|gold|0"}, {"swap-offer-amount", "3"},
                                 {"swap-request-asset", "coin|VQZT|0"}, {"swap-request-amount", "4"},
                                 {"swap-counterparty", taker_}});
  ASSERT_FALSE(HasFailure());
  open_taker();
  ASSERT_EQ(import(first)["review"], true);
  ASSERT_EQ(import(second)["review"], true);
  // From here the taker holds 1 atomic unit of the coin: too little for either swap.
  node_.set_reply(kRequestAddressBalances, testing::balances_reply({{"VQZT", 0, 1}, {"gold", 0, 1}}));

  const std::string type_row = "[data-unbroadcast-review-grid] > :first-child";
  const std::string files[] = {first.filename().string(), second.filename().string()};
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{980, 720}, std::pair{640, 900}}) {
    SCOPED_TRACE(std::to_string(width) + " px");
    ASSERT_TRUE(resize_window(width, height));
    open_review(files[0]);
    // Down to Back, at the end of the panel and of the window.
    const Json scrolled = js(R"JS(
      const panel = document.querySelector('[data-review-panel]');
      panel.scrollTop = panel.scrollHeight;
      window.scrollTo(0, document.documentElement.scrollHeight);
      return Math.round(panel.scrollTop + scrollY);
    )JS");
    ASSERT_GT(scrolled.get<int>(), 0) << "the review fits: nothing to scroll back from";
    click("[data-unbroadcast-back]");
    ASSERT_TRUE(wait("return activeUnbroadcastTransaction === null && !!document.querySelector(\"[data-unbroadcast-file='" +
                         files[1] + "']\");",
                     true));
    click("[data-unbroadcast-file='" + files[1] + "']");
    ASSERT_TRUE(wait("return activeUnbroadcastTransaction?.file_name === '" + files[1] + "';", true));
    EXPECT_EQ(sight(type_row), Json({{"inside", true}})) << "the Type row of the review opened";
    save_picture("review_opened_after_back_" + std::to_string(width));

    // Sign, refused by the balance check: the line below the buttons comes into sight.
    click("[data-unbroadcast-sign]");
    ASSERT_TRUE(wait("return document.querySelector('[data-unbroadcast-review-message]').textContent"
                     ".includes('This wallet does not have enough VQZT for the swap.');",
                     true))
        << review_state().dump();
    EXPECT_EQ(sight("[data-unbroadcast-review-message]"), Json({{"inside", true}})) << "the refusal of Sign";
    save_picture("review_sign_refused_" + std::to_string(width));
  }
  EXPECT_EQ(broadcasts().size(), 0u);

  // With the coins back, Sign and Broadcast at 640 px ends on the list, its answer in sight.
  node_.set_reply(kRequestAddressBalances,
                  testing::balances_reply({{"VQZT", 0, kLargeBalance}, {"gold", 0, kLargeBalance}}));
  const Json result = sign_and_broadcast();
  EXPECT_TRUE(result.is_object() && result["style"] == "success") << result.dump() << review_state().dump();
  EXPECT_EQ(broadcasts().size(), 1u);
  EXPECT_EQ(sight("[data-unbroadcast-list-message]"), Json({{"inside", true}})) << "the broadcast's answer";
  save_picture("review_broadcast_answer_640");
}

}  // namespace
}  // namespace qv
