// End to end in the real window against a fake node that holds 250 transfers to the open
// wallet: the dashboard fills (balance, registration, network panel and node dialog, recent
// transactions), the history view syncs all 250 across pages and exports them, the address
// book collects the sender, the receive view draws the payment request's QR code. A store of
// 10,200 transactions written as one index file (as before segments) is sealed into segments by
// the sync and read back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "common/hex.hpp"
#include "common/json_parse.hpp"
#include "common/little_endian.hpp"
#include "support/test_time.hpp"
#include "wallets/wallet.hpp"
#include "support/stub_programs.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::wait_until;

constexpr std::uint32_t kTransfers = 250;
constexpr std::uint32_t kTip = 1000;
const Bytes kSender = [] {
  Bytes address(20, 0xbb);
  address.push_back(0x2e);
  address.push_back(0x02);
  return address;
}();

void append_text(Bytes& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

// The id of transfer number n.
Bytes transfer_id(std::uint32_t n) {
  Bytes id(32, 0);
  store_little_endian<std::uint32_t>(id.data() + 28, n);
  return id;
}

// Transfer number n (1 = oldest) of 1 + n coins to `receiver`, in block n.
Bytes history_entry(std::uint32_t n, const Bytes& receiver) {
  Bytes transaction = {2};
  append_little_endian<std::uint32_t>(transaction, 1700000000 + n);
  append_little_endian<std::uint64_t>(transaction, 100000000ull * (1 + n));
  append_text(transaction, "vqzt", 15);
  append_little_endian<std::uint32_t>(transaction, 0);
  transaction.insert(transaction.end(), kSender.begin(), kSender.end());
  transaction.insert(transaction.end(), receiver.begin(), receiver.end());
  append_little_endian<std::uint64_t>(transaction, 10000);
  transaction.resize(transaction.size() + 666, 0xab);

  Bytes entry = transfer_id(n);
  append_little_endian<std::uint32_t>(entry, n);
  append_little_endian<std::uint32_t>(entry, static_cast<std::uint32_t>(transaction.size()));
  entry.insert(entry.end(), transaction.begin(), transaction.end());
  append_little_endian<std::uint32_t>(entry, 0);
  return entry;
}

// A history reply: the entries `first` to `last` (inclusive, oldest first unless reversed).
Bytes history_reply(const Bytes& receiver, std::uint32_t first, std::uint32_t last, bool newest_first) {
  Bytes reply;
  append_little_endian<std::uint32_t>(reply, first > last ? 0 : last - first + 1);
  for (std::uint32_t i = 0; first <= last && i <= last - first; ++i) {
    const Bytes entry = history_entry(newest_first ? last - i : first + i, receiver);
    reply.insert(reply.end(), entry.begin(), entry.end());
  }
  return reply;
}

class HistoryPageTest : public PageTest {
 protected:
  void before_start() override {
    Bytes info = {4, 't', 'e', 's', 't', 'n', 'e', 't'};
    append_little_endian<std::uint32_t>(info, 1700000000);
    info.insert(info.end(), {'v', 'q', 'z', 't'});
    append_little_endian<std::uint32_t>(info, kTip);
    append_little_endian<std::uint64_t>(info, 123456);
    append_little_endian<std::uint32_t>(info, 98765);
    append_little_endian<std::uint32_t>(info, 3);
    append_little_endian<std::uint64_t>(info, 250000);
    node_.set_reply(1, info);
    Bytes height;
    append_little_endian<std::uint32_t>(height, kTip);
    node_.set_reply(2, height);
    node_.set_reply_text(43, "1");
    Bytes balances;
    for (const auto& [asset, amount] : {std::pair{"vqzt", 250000000ull}, std::pair{"gold", 700000000ull}}) {
      append_text(balances, asset, 15);
      append_little_endian<std::uint32_t>(balances, 0);
      append_little_endian<std::uint64_t>(balances, amount);
    }
    node_.set_reply(23, balances);
    Bytes tokens;
    append_text(tokens, "gold", 15);
    append_text(tokens, "", 64);
    node_.set_reply(31, tokens);
    // Latest: the wallet's address and a limit; paged: address, skip and limit. The node holds
    // the first `served_` transfers.
    node_.set_responder(46, [this](const Bytes& request) {
      const Bytes receiver(request.begin(), request.begin() + 22);
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 22);
      const std::uint32_t served = served_;
      return history_reply(receiver, served - std::min(limit, served) + 1, served, true);
    });
    node_.set_responder(44, [this](const Bytes& request) {
      const Bytes receiver(request.begin(), request.begin() + 22);
      const std::uint32_t skip = load_little_endian<std::uint32_t>(request.data() + 22);
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 26);
      {
        std::lock_guard hold(skips_mutex_);
        skips_.push_back(skip);
      }
      return history_reply(receiver, skip + 1, std::min(skip + limit, served_.load()), false);
    });
    // The save dialog: a stub zenity answers the export's path.
    stubs_ = home_ / "stubs";
    fs::create_directories(stubs_);
    export_path_ = home_ / "exported-history.csv";
    std::ofstream(stubs_ / "zenity") << "#!/bin/sh\necho '" << export_path_.string() << "'\n";
    fs::permissions(stubs_ / "zenity", fs::perms::owner_all);
    path_.emplace("PATH", stubs_.string() + ":" + std::getenv("PATH"));
  }

  std::string text(const std::string& hook) {
    return js("return document.querySelector(arguments[0]).textContent;", Json::array({"[data-" + hook + "]"}))
        .get<std::string>();
  }
  bool wait_text(const std::string& hook, const std::string& expected, std::chrono::milliseconds limit = 60s) {
    const bool seen = wait("return document.querySelector('[data-" + hook + "]').textContent;", expected, limit);
    if (!seen) ADD_FAILURE() << hook << " shows \"" << text(hook) << "\", not \"" << expected << "\"";
    return seen;
  }

  fs::path stubs_;
  fs::path export_path_;
  std::optional<testing::ScopedEnvironment> path_;
  std::atomic<std::uint32_t> served_{kTransfers};
  std::mutex skips_mutex_;
  std::vector<std::uint32_t> skips_;  // of the paged history requests, in order
  std::vector<std::uint32_t> skips() {
    std::lock_guard hold(skips_mutex_);
    return skips_;
  }
};

// The JSON document in `path`, or null when it is missing or unreadable.
Json stored_json(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return Json();
  auto parsed = parse_json(read_text(path));
  return parsed ? *parsed : Json();
}

TEST_F(HistoryPageTest, DashboardHistoryExportAddressBookAndReceiveAgainstTheFakeNode) {
  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "key one"}, {"wallet-key-confirm", "key one"}});
  ASSERT_TRUE(wallet_open());
  const std::string address = invoke("active_wallet")["short_address"].get<std::string>();

  // Dashboard: registration, balances, network panel, the five newest transfers.
  EXPECT_TRUE(wait("return document.querySelector('.registration-badge').textContent;", "Registered"));
  EXPECT_TRUE(wait("return document.querySelector('[data-vqz-balance]').textContent;", "2.5 VQZT"));
  EXPECT_TRUE(wait("return document.querySelector('[data-network-info-height]').textContent;",
                   js("return (1000).toLocaleString();")));
  EXPECT_EQ(text("network-info-network"), "Testnet / vqzt");
  EXPECT_TRUE(wait("return document.querySelector('[data-bridge-status]').textContent;", "Testnet / vqzt connected"));
  EXPECT_TRUE(wait("return document.querySelectorAll('[data-recent-transactions] tr').length;", 5));
  EXPECT_EQ(js("return [...document.querySelectorAll('[data-recent-transactions] tr')][0].children[4].textContent;"), "+251");
  EXPECT_TRUE(wait("return document.querySelector('[data-token-balances] .token-name') !== null;", true));
  click("[data-node-info]");
  EXPECT_TRUE(wait("return document.querySelector('[data-node-info-largest-fee]').textContent;", "0.0025 VQZT"));
  EXPECT_EQ(text("node-info-node"), node_.address());
  click("[data-node-close]");
  screenshots("dashboard-registered");

  // History: the sync stores all 250 over three pages; the view pages through them.
  click(".nav-item[data-view='history']");
  ASSERT_TRUE(wait_text("history-count", "Showing 1-100 of 250", 120s));
  EXPECT_EQ(js("return document.querySelectorAll('[data-history-transactions] tr').length;"), 100);
  EXPECT_EQ(js("return document.querySelector('[data-history-transactions] tr').children[5].textContent;"), "+251");
  screenshots("history");
  click("[data-history-page='last']");
  EXPECT_TRUE(wait_text("history-count", "Showing 201-250 of 250"));
  EXPECT_EQ(text("history-page-total"), "3");

  // Export: the whole store as CSV through the save dialog.
  click("[data-history-export-open]");
  click("[data-history-export-format='csv']");
  ASSERT_TRUE(wait_text("history-export-message", "Saved to " + export_path_.string()));
  const std::string csv = read_text(export_path_);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 250);
  EXPECT_EQ(csv.rfind("date,timestamp,type,asset,counterparty,status,amount,fee,txid,block\r\n", 0), 0u);
  EXPECT_NE(csv.find(",Transfer In,vqzt,bbbbbbbb...bbbb2e02,Confirmed,+2,--,"), std::string::npos);
  js("document.querySelector('[data-history-export-close]').click();");

  // Address book: the sender of every transfer, with the latest transfer's id.
  click(".nav-item[data-view='addressbook']");
  EXPECT_TRUE(wait_text("address-book-state", "1 contact"));
  EXPECT_EQ(js("return document.querySelector('[data-address-book-rows] tr').children[2].textContent;"),
            std::string(40, 'b') + ".vqzt");
  screenshots("addressbook");

  // Receive: the payment request and its QR code on the canvas.
  click(".nav-item[data-view='receive']");
  js("const field = document.querySelector('[data-payment-amount]'); field.value = '1.5';"
     "field.dispatchEvent(new Event('input'));"
     "const label = document.querySelector('[data-payment-label]'); label.value = 'Alice Shop';"
     "label.dispatchEvent(new Event('input'));");
  EXPECT_EQ(js("return document.querySelector('[data-payment-uri]').value;"),
            "quorvantelis:" + address + "?asset=VQZT&amount=1.5&label=Alice+Shop");
  EXPECT_TRUE(wait("return [...document.querySelector('[data-payment-asset]').options].map((o) => o.value).join();", "VQZT,gold"));
  // The top-left finder pattern is drawn: a dark module at (25, 25), a light ring inside it.
  EXPECT_EQ(js("const c = document.querySelector('[data-payment-qr]').getContext('2d');"
               "return [c.getImageData(27, 27, 1, 1).data[0], c.getImageData(32, 32, 1, 1).data[0], c.getImageData(37, 37, 1, 1).data[0]];"),
            Json::array({16, 255, 16}));
  screenshots("receive", "",
              {"[data-copy-address]", "[data-copy-vanity]", "[data-payment-qr]", "[data-payment-asset]",
               "[data-payment-amount]", "[data-payment-label]", "[data-payment-uri]", "[data-copy-payment-qr]",
               "[data-copy-payment-uri]", "#receive-view [data-network-label]"});
  click(".nav-item[data-view='addressdata']");
  EXPECT_TRUE(wait_text("address-data-state", "No stored address data found in the local transaction cache."));
  screenshots("addressdata");
}

TEST_F(HistoryPageTest, AStoreWrittenAsOneIndexFileIsSealedIntoSegmentsAndReadBackFromThem) {
  // A new wallet whose node holds nothing yet: its sync finds the history empty and writes an
  // empty index.
  served_ = 0;
  create_wallet("Main", "key one");
  const fs::path wallet_path(invoke("active_wallet")["wallet_path"].get<std::string>());
  const auto address = Wallet::short_address_to_bytes(invoke("active_wallet")["short_address"].get<std::string>());
  ASSERT_TRUE(address.has_value());
  const fs::path history = wallet_path.parent_path() / (hex_encode(*address) + ".address_transactions");
  const auto listed = [&](const fs::path& file) {
    const Json index = stored_json(file);
    return index.is_object() ? index.value("ordered_txids", Json::array()).size() : 0;
  };
  ASSERT_TRUE(wait_until([&] { return stored_json(history / "index.json").is_object(); }, 120s));
  lock();

  // The store as a wallet kept it before segments: 10,200 transfers in one index.json.
  constexpr std::uint32_t kStored = 10200;
  Json index = {{"next_id", kStored + 1}, {"ordered_txids", Json::array()}, {"txid_to_file", Json::object()},
                {"txid_to_type", Json::object()}, {"type_to_txids", {{"2", Json::array()}}},
                {"address_history_synced_at", "2026-01-01T00:00:00.000Z"}};
  for (std::uint32_t n = 1; n <= kStored; ++n) {
    const std::string txid = hex_encode(transfer_id(n));
    std::string file = std::to_string(n);
    file = std::string(8 - file.size(), '0') + file + ".json";
    index["ordered_txids"].push_back(txid);
    index["txid_to_file"][txid] = file;
    index["txid_to_type"][txid] = 2;
    index["type_to_txids"]["2"].push_back(txid);
    std::ofstream(history / file) << Json({{"type", "transfer"}, {"txtype", 2}, {"block", n}, {"status", "Confirmed"},
                                           {"transaction", {{"unsigned_transfer", {{"txtype", 2}, {"value", 100000000ull * (1 + n)}}}}},
                                           {"miner_earnings", Json::array()}}).dump();
  }
  std::ofstream(history / "index.json") << index.dump(2);

  // Opened again, the sync reads it, stores the 100 the node has since and seals the whole
  // segments: two of 5,000 ids and a head of 300 that counts them.
  served_ = kStored + 100;
  std::size_t asked = skips().size();
  load_wallet("Main.wallet", "key one");
  ASSERT_TRUE(wait_until([&] { return stored_json(history / "index.json").value("segments", 0) == 2; }, 120s));
  const Json head = stored_json(history / "index.json");
  EXPECT_EQ(head["ordered_txids"].size(), 300u);
  EXPECT_EQ(head["ordered_txids"][0], hex_encode(transfer_id(10001)));
  EXPECT_EQ(head["ordered_txids"][299], hex_encode(transfer_id(10300))) << "the node's ids are not the ones laid out";
  std::vector<std::uint32_t> all = skips();
  EXPECT_EQ(std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(asked), all.end()),
            (std::vector<std::uint32_t>{kStored, kStored + 100}));
  EXPECT_EQ(head["next_id"], kStored + 101);
  for (std::uint32_t segment : {1u, 2u}) {
    const Json part = stored_json(history / ("index-00000" + std::to_string(segment) + ".json"));
    ASSERT_EQ(part["ordered_txids"].size(), 5000u) << "segment " << segment;
    EXPECT_EQ(part["ordered_txids"][0], hex_encode(transfer_id(5000 * (segment - 1) + 1)));
    EXPECT_EQ(part["type_to_txids"]["2"].size(), 5000u);
  }
  EXPECT_FALSE(fs::exists(history / "index-000003.json"));
  EXPECT_TRUE(fs::exists(history / "00010300.json"));
  click(".nav-item[data-view='history']");
  ASSERT_TRUE(wait_text("history-count", "Showing 1-100 of " + js("return (10300).toLocaleString();").get<std::string>(), 60s));
  EXPECT_EQ(js("return document.querySelector('[data-history-transactions] tr').children[5].textContent;"), "+10301");

  // Opened once more, the index is read from its head and segments: the sync goes on from
  // 10,300, and the segments are not written again.
  const std::string first_segment = read_text(history / "index-000001.json");
  lock();
  asked = skips().size();
  served_ = kStored + 200;
  load_wallet("Main.wallet", "key one");
  ASSERT_TRUE(wait_until([&] { return listed(history / "index.json") == 400; }, 120s)) << "the head lists " << listed(history / "index.json");
  all = skips();
  EXPECT_EQ(std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(asked), all.end()),
            (std::vector<std::uint32_t>{kStored + 100, kStored + 200}));
  EXPECT_EQ(read_text(history / "index-000001.json"), first_segment);
  click(".nav-item[data-view='history']");
  ASSERT_TRUE(wait_text("history-count", "Showing 1-100 of " + js("return (10400).toLocaleString();").get<std::string>(), 60s));
  screenshots("history-large-store");
}

}  // namespace
}  // namespace qv
