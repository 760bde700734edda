// End to end in the real window against a fake node that holds 250 transfers to the open
// wallet: the dashboard fills (balance, registration, network panel and node dialog, recent
// transactions), the history view syncs all 250 across pages and exports them, the address
// book collects the sender, the receive view draws the payment request's QR code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/little_endian.hpp"
#include "support/stub_programs.hpp"
#include "shell/page_window.hpp"

namespace qv {
namespace {

using testing::Bytes;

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

  Bytes entry(32, 0);
  store_little_endian<std::uint32_t>(entry.data() + 28, n);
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
    // Latest: the wallet's address and a limit; paged: address, skip and limit.
    node_.set_responder(46, [](const Bytes& request) {
      const Bytes receiver(request.begin(), request.begin() + 22);
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 22);
      return history_reply(receiver, kTransfers - std::min(limit, kTransfers) + 1, kTransfers, true);
    });
    node_.set_responder(44, [](const Bytes& request) {
      const Bytes receiver(request.begin(), request.begin() + 22);
      const std::uint32_t skip = load_little_endian<std::uint32_t>(request.data() + 22);
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 26);
      return history_reply(receiver, skip + 1, std::min(skip + limit, kTransfers), false);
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
};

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

}  // namespace
}  // namespace qv
