// End to end in the real window: what one wallet's calls may touch once the user has moved on
// to another wallet.
//
// Two wallets, alice and bob, each in a folder of its own (so each has its own address book
// beside its history folder and NFT cache). The fake node serves each wallet a history far
// longer than a test can sync, so the background sync never catches up: after each page from
// the node it writes a hundred records and the index, and a switch made as soon as the
// records are seen to grow finds it writing. Every transaction names the wallet that asked
// for it (the receiver, a sender of that wallet's own and a txid marked for it), so each file
// in a wallet's folders can be judged exactly. The top-bar switch alternates between the two
// while the history sync writes and the NFT view reads and prunes the cache, and each
// wallet's files must afterwards hold its own data only.
//
// The private-key backup waits in a save dialog (a stub zenity that holds until the test lets
// it go) while the wallet is locked: nothing may be written once the dialog ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/hex.hpp"
#include "common/json_parse.hpp"
#include "common/little_endian.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"
#include "support/stub_programs.hpp"
#include "support/test_time.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::wait_until;

constexpr std::string_view kCancelledText = "Wallet RPC request was cancelled by wallet state change.";
constexpr std::uint32_t kTransfers = 100000;
constexpr std::uint32_t kTip = 1000000;
constexpr int kSwitches = 10;
// Records each wallet's sync must add before the next switch, so the switch finds it writing.
constexpr std::size_t kRecordsBetweenSwitches = 20;
// A 1x1 PNG.
constexpr unsigned char kPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

bool is_record_file_name(const std::string& name) {
  return name.size() == 13 && name.ends_with(".json") &&
         std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// The names of the files in `folder` (none when it is missing), without the atomic writer's
// temporaries.
std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_temporary_file_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t record_count(const fs::path& folder) {
  const auto names = file_names(folder);
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), is_record_file_name));
}

// Every regular file under `folder` by its relative path, with its bytes.
std::map<std::string, std::string> tree_contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = read_text(it->path());
  }
  return files;
}

// The files of `after` that differ from `before`: "<path> removed", "changed" or "added".
std::vector<std::string> changed_files(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  std::vector<std::string> changes;
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end()) changes.push_back(name + " removed");
    else if (now->second != bytes) changes.push_back(name + " changed");
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) changes.push_back(name + " added");
  }
  return changes;
}

// One wallet of the test and the marks by which its data is known: its address, the sender of
// every transfer the node shows it, the first bytes of every txid it is shown, its one NFT.
struct TestWallet {
  std::string name;
  std::string key;
  std::uint8_t mark = 0;
  std::string path;           // after the move into its own folder
  std::string short_address;  // as the wallet view gives it
  Bytes address;              // 22 bytes
  Bytes sender;               // 22 bytes
  std::string nft;            // the NFT it owns, cached before the test

  fs::path folder() const { return fs::path(path).parent_path(); }
  fs::path history() const { return folder() / (hex_encode(address) + ".address_transactions"); }
  fs::path nft_cache() const { return folder() / (hex_encode(address) + "_nfts"); }
  std::string address_mark() const { return hex_encode(std::span(address).first(20)); }
  std::string sender_mark() const { return hex_encode(std::span(sender).first(20)); }
  std::string txid_mark() const { return hex_encode(Bytes(24, mark)); }
};

Bytes txid_of(std::uint8_t mark, std::uint32_t n) {
  Bytes txid(24, mark);
  txid.resize(28, 0);
  append_little_endian<std::uint32_t>(txid, n);
  return txid;
}

// Transfer number n (1 = oldest) of 1 + n coins from the wallet's sender to the wallet, in
// block n.
testing::HistoryEntry transfer_to(const TestWallet& wallet, std::uint32_t n) {
  Bytes transaction = {2};
  append_little_endian<std::uint32_t>(transaction, 1700000000 + n);
  append_little_endian<std::uint64_t>(transaction, 100000000ull * (1 + n));
  testing::append_padded(transaction, "vqzt", 15);
  append_little_endian<std::uint32_t>(transaction, 0);
  transaction.insert(transaction.end(), wallet.sender.begin(), wallet.sender.end());
  transaction.insert(transaction.end(), wallet.address.begin(), wallet.address.end());
  append_little_endian<std::uint64_t>(transaction, 10000);
  transaction.resize(transaction.size() + 666, 0xab);
  return {txid_of(wallet.mark, n), n, std::move(transaction)};
}

// The test's wallets as the node's responders see them (from the node's threads, for as long
// as the node lives).
class KnownWallets {
 public:
  void set(std::vector<TestWallet> wallets) {
    const std::lock_guard guard(mutex_);
    wallets_ = std::move(wallets);
  }
  std::optional<TestWallet> by_address(const Bytes& address) const {
    const std::lock_guard guard(mutex_);
    for (const TestWallet& wallet : wallets_) {
      if (wallet.address == address) return wallet;
    }
    return std::nullopt;
  }
  std::optional<TestWallet> by_key(const std::string& public_key) const {
    const auto address = Wallet::short_address_to_bytes(testing::short_address_of_key(public_key));
    return address ? by_address(Bytes(address->begin(), address->end())) : std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TestWallet> wallets_;
};

// A page of the asking wallet's history (request: its address, then skip and limit for the
// paged history, a limit for the latest): the entries `first` to `last`, none for a wallet
// the test does not know.
Bytes history_page(const KnownWallets& known, const Bytes& request, std::uint32_t first, std::uint32_t last,
                   bool newest_first) {
  const auto wallet = request.size() >= 22 ? known.by_address(Bytes(request.begin(), request.begin() + 22)) : std::nullopt;
  std::vector<testing::HistoryEntry> entries;
  for (std::uint32_t i = 0; wallet && first <= last && i <= last - first; ++i) {
    entries.push_back(transfer_to(*wallet, newest_first ? last - i : first + i));
  }
  return testing::history_reply(entries);
}

class WalletSwitchTest : public PageTest {
 protected:
  void before_start() override {
    // The tip height and the registration, which start each wallet's sync.
    Bytes height;
    append_little_endian<std::uint32_t>(height, kTip);
    node_.set_reply(2, height);
    node_.set_reply_text(43, "1");
    // Balances and the NFT registry: the asking wallet's own NFT, so its view keeps its entry.
    node_.set_request_responder(23, [known = known_](const testing::RecordedRequest& request) {
      const auto wallet = known->by_key(request.wallet_public_key);
      std::vector<testing::BalanceRow> rows{{"vqzt", 0, 250000000}};
      if (wallet) rows.push_back({wallet->nft, 1, 1});
      return testing::balances_reply(rows);
    });
    node_.set_request_responder(32, [known = known_](const testing::RecordedRequest& request) {
      const auto wallet = known->by_key(request.wallet_public_key);
      return wallet ? testing::nft_list_reply({{wallet->nft, 1, 0, 1}}) : Bytes{};
    });
    // Latest: address and limit; paged: address, skip and limit. A wallet the test does not
    // know has no history.
    node_.set_responder(46, [known = known_](const Bytes& request) {
      if (request.size() < 26) return Bytes{};
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 22);
      return history_page(*known, request, kTransfers - std::min(limit, kTransfers) + 1, kTransfers, true);
    });
    node_.set_responder(44, [known = known_](const Bytes& request) {
      if (request.size() < 30) return Bytes{};
      const std::uint32_t skip = load_little_endian<std::uint32_t>(request.data() + 22);
      const std::uint32_t limit = load_little_endian<std::uint32_t>(request.data() + 26);
      return history_page(*known, request, skip + 1, std::min(skip + limit, kTransfers), false);
    });
  }

  // Creates the wallet in the network's folder, caches its NFT there, and moves both into a
  // folder of its own.
  void make_wallet(TestWallet& wallet) {
    const Json created_view = call("create_wallet", {{"network", "testnet"}, {"walletName", wallet.name}, {"walletKey", wallet.key}});
    ASSERT_TRUE(created_view.contains("value")) << created_view.dump();
    const Json& view = created_view["value"];
    wallet.short_address = view["short_address"].get<std::string>();
    const auto address = Wallet::short_address_to_bytes(wallet.short_address);
    ASSERT_TRUE(address.has_value());
    wallet.address.assign(address->begin(), address->end());
    wallet.sender = Bytes(20, static_cast<std::uint8_t>(wallet.mark ^ 0x0f));
    wallet.sender.insert(wallet.sender.end(), wallet.address.end() - 2, wallet.address.end());
    wallet.nft = "n" + wallet.address_mark().substr(0, 8);
    const std::string picture = base64_encode_after("data:image/png;base64,", kPixel);
    const Json cached = call("write_nft_cache", {{"nftName", wallet.nft},
                                                  {"series", 1},
                                                  {"detailJson", Json({{"owner", wallet.short_address}}).dump()},
                                                  {"metadataJson", Json({{"name", wallet.nft}}).dump()},
                                                  {"imageUrl", picture}});
    ASSERT_TRUE(cached.contains("value")) << cached.dump();

    const fs::path created(view["wallet_path"].get<std::string>());
    const fs::path folder = home_ / (wallet.name + "-folder");
    fs::create_directories(folder);
    wallet.path = (folder / created.filename()).string();
    fs::rename(created, wallet.path);
    fs::rename(created.parent_path() / wallet.nft_cache().filename(), wallet.nft_cache());
  }

  std::string shown_address() {
    return js("return document.querySelector('[data-active-address]').textContent;").get<std::string>();
  }

  // The top-bar switch as a user makes it: the wallet chosen in the drop-down, its key typed
  // into the dialog, the dialog submitted. The drop-down lists the network's folder only, so
  // a wallet kept elsewhere is offered as an option first.
  void switch_to(const TestWallet& wallet) {
    js(R"JS(
      const [path, name] = arguments;
      const list = document.querySelector('[data-top-wallet-list]');
      if (![...list.options].some((option) => option.value === path)) list.append(new Option(name, path));
      list.value = path;
      list.dispatchEvent(new Event('change', { bubbles: true }));
    )JS",
       Json::array({wallet.path, wallet.name}));
    ASSERT_TRUE(wait("return !document.querySelector('[data-wallet-switch-modal]').classList.contains('hidden');", true));
    js(R"JS(
      document.querySelector('[data-wallet-switch-key]').value = arguments[0];
      document.querySelector('[data-wallet-switch-form]').requestSubmit();
    )JS",
       Json::array({wallet.key}));
    ASSERT_TRUE(wait("return document.querySelector('[data-active-address]').textContent;", wallet.short_address, 60s))
        << "the page shows " << shown_address();
  }

  // Each file of `wallet`'s history folder and its address book holds its own data only: no
  // mark of `other` anywhere, each record the transfer to this wallet from its own sender,
  // every txid of the index one of its own.
  void expect_only_own_data(const TestWallet& wallet, const TestWallet& other) {
    const std::vector<std::string> foreign{other.address_mark(), other.sender_mark(), other.txid_mark()};
    const auto holds_foreign_data = [&](const std::string& text) {
      return std::any_of(foreign.begin(), foreign.end(), [&](const std::string& mark) { return text.find(mark) != std::string::npos; });
    };
    std::vector<std::string> with_foreign_data;
    std::vector<std::string> records_not_its_own;
    std::size_t records = 0;
    for (const std::string& name : file_names(wallet.history())) {
      const std::string text = read_text(wallet.history() / name);
      if (holds_foreign_data(text)) with_foreign_data.push_back(name);
      if (is_record_file_name(name)) {
        ++records;
        if (text.find(wallet.address_mark()) == std::string::npos || text.find(wallet.sender_mark()) == std::string::npos) {
          records_not_its_own.push_back(name);
        }
      } else if (name == "index.json") {
        const auto index = parse_json(text);
        ASSERT_TRUE(index && index->is_object()) << wallet.name << "'s index.json: " << text.substr(0, 300);
        std::size_t listed = 0;
        std::size_t foreign_ids = 0;
        for (const Json& txid : index->value("ordered_txids", Json::array())) {
          ++listed;
          if (txid.get<std::string>().find(wallet.txid_mark()) == std::string::npos) ++foreign_ids;
        }
        EXPECT_EQ(foreign_ids, 0u) << wallet.name << "'s index lists " << foreign_ids << " of " << listed
                                   << " transactions that are not its own";
      }
    }
    const fs::path book = wallet.folder() / "address_book.json";
    if (fs::exists(book) && holds_foreign_data(read_text(book))) with_foreign_data.push_back(book.filename().string());
    EXPECT_EQ(with_foreign_data, std::vector<std::string>()) << wallet.name << "'s files that hold " << other.name << "'s data";
    EXPECT_EQ(records_not_its_own, std::vector<std::string>()) << wallet.name << "'s records of another transfer";
    EXPECT_GE(records, kRecordsBetweenSwitches) << wallet.name << "'s sync stored too little to judge";
  }

  // A command through the bridge: {"value": answer} or {"refused": text}.
  Json call(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ refused: String(error) }));
    )JS",
                                          Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  std::shared_ptr<KnownWallets> known_ = std::make_shared<KnownWallets>();
  std::vector<TestWallet> wallets_;
};

TEST_F(WalletSwitchTest, TopBarSwitchesWhileTheHistorySyncWritesLeaveEachWalletItsOwnFiles) {
  {
    TestWallet alice;
    alice.name = "alice";
    alice.key = "alice key";
    alice.mark = 0xa1;
    TestWallet bob;
    bob.name = "bob";
    bob.key = "bob key";
    bob.mark = 0xb2;
    make_wallet(alice);
    if (HasFatalFailure()) return;
    make_wallet(bob);
    if (HasFatalFailure()) return;
    wallets_ = {alice, bob};
    known_->set(wallets_);
  }
  const TestWallet& alice = wallets_[0];
  const TestWallet& bob = wallets_[1];
  ASSERT_EQ(call("lock_wallet"), Json({{"value", nullptr}}));
  const auto alice_nfts = tree_contents(alice.nft_cache());
  const auto bob_nfts = tree_contents(bob.nft_cache());
  ASSERT_EQ(alice_nfts.size(), 2u);
  ASSERT_EQ(bob_nfts.size(), 2u);

  // Alice from the start screen's load form, her file chosen as the browse button would.
  click("[data-start-mode='load']");
  ASSERT_TRUE(wait("return document.querySelector('[data-load-message]').textContent;",
                   "No app-managed wallets found. You can load an external wallet path."));
  js("selectWalletOption({ wallet_name: arguments[0], wallet_path: arguments[1] });", Json::array({alice.name, alice.path}));
  submit("load-wallet-form", {{"load-wallet-key", alice.key}});
  ASSERT_TRUE(wallet_open());
  ASSERT_TRUE(wait("return document.querySelector('[data-active-address]').textContent;", alice.short_address));

  // Each round: the dashboard starts the open wallet's sync (a wallet that turns out
  // registered while another view shows waits for the dashboard), the sync is seen writing, the
  // NFT view starts loading, and the top bar switches to the other wallet at once.
  const TestWallet* open = &alice;
  for (int round = 0; round < kSwitches; ++round) {
    click(".nav-item[data-view='dashboard']");
    const std::size_t before = record_count(open->history());
    ASSERT_TRUE(wait_until([&] { return record_count(open->history()) >= before + kRecordsBetweenSwitches; }, 60s))
        << "round " << round << ": " << open->name << "'s sync stored " << record_count(open->history()) - before;
    click(".nav-item[data-view='nfts']");
    const TestWallet* next = open == &alice ? &bob : &alice;
    switch_to(*next);
    if (HasFatalFailure()) return;
    open = next;
  }
  lock();

  // Calls queued on the history, address-book and NFT-cache locks before the lock have run
  // once a call queued after them answers; with no wallet open nothing further can land.
  EXPECT_TRUE(call("read_local_transaction_index").contains("refused"));
  EXPECT_TRUE(call("read_address_book").contains("refused"));
  EXPECT_TRUE(call("read_nft_cache", {{"nftName", alice.nft}, {"series", 1}}).contains("refused"));

  expect_only_own_data(alice, bob);
  expect_only_own_data(bob, alice);
  EXPECT_EQ(changed_files(alice_nfts, tree_contents(alice.nft_cache())), std::vector<std::string>()) << "alice's NFT cache";
  EXPECT_EQ(changed_files(bob_nfts, tree_contents(bob.nft_cache())), std::vector<std::string>()) << "bob's NFT cache";
}

// The private-key backup waiting in its save dialog while the wallet is locked. The stub
// dialog of call n writes "opened-n" when it starts, waits until "release-n" exists (at most
// two minutes), answers "saved-n.txt" in the test's folder and writes "closed-n" as it ends.
class BackupDuringLockTest : public PageTest {
 protected:
  void before_start() override {
    dialogs_ = home_ / "dialogs";
    stubs_ = home_ / "stubs";
    fs::create_directories(dialogs_);
    fs::create_directories(stubs_);
    std::ofstream(stubs_ / "zenity") << "#!/bin/sh\n"
                                     << "dir='" << dialogs_.string() << "'\n"
                                     << R"SH(n=1
while [ -e "$dir/opened-$n" ]; do n=$((n + 1)); done
: > "$dir/opened-$n"
i=0
while [ ! -e "$dir/release-$n" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
echo "$dir/saved-$n.txt"
: > "$dir/closed-$n"
)SH";
    fs::permissions(stubs_ / "zenity", fs::perms::owner_all);
    path_.emplace("PATH", stubs_.string() + ":" + std::getenv("PATH"));
  }

  bool wait_for_file(const std::string& name) {
    const bool seen = wait_until([&] { return fs::exists(dialogs_ / name); }, 60s);
    if (!seen) ADD_FAILURE() << name << " never appeared";
    return seen;
  }

  fs::path dialogs_;
  fs::path stubs_;
  std::optional<testing::ScopedEnvironment> path_;
};

TEST_F(BackupDuringLockTest, LockWhileTheSaveDialogWaitsWritesNoFileAndTheCallAnswersTheCancellation) {
  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "key one"}, {"wallet-key-confirm", "key one"}});
  ASSERT_TRUE(wallet_open());

  // Dialog 1: the backup from the settings view's button, the key typed into its prompt.
  click(".nav-item[data-view='settings']");
  click("[data-backup-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  js(R"JS(
    document.querySelector('[data-backup-key-input]').value = 'key one';
    document.querySelector('[data-backup-key-form]').requestSubmit();
  )JS");
  ASSERT_TRUE(wait_for_file("opened-1"));
  // Dialog 2: the same command through the bridge, whose answer the test reads.
  js(R"JS(
    window.__qvBackup = null;
    window.__QV__.core.invoke('backup_active_wallet_private_key', { walletKey: 'key one' })
      .then((value) => { window.__qvBackup = { value }; }, (error) => { window.__qvBackup = { refused: String(error) }; });
  )JS");
  ASSERT_TRUE(wait_for_file("opened-2"));

  lock();
  // Both dialogs end after the lock: the first, then the second once the first has closed, so
  // the second's answer comes after everything the first call did when its dialog ended.
  std::ofstream(dialogs_ / "release-1").close();
  ASSERT_TRUE(wait_for_file("closed-1"));
  std::ofstream(dialogs_ / "release-2").close();
  ASSERT_TRUE(wait("return window.__qvBackup !== null;", true, 60s));
  EXPECT_EQ(js("return window.__qvBackup;"), Json({{"refused", std::string(kCancelledText)}}));
  EXPECT_TRUE(wait_for_file("closed-2"));

  EXPECT_FALSE(fs::exists(dialogs_ / "saved-1.txt")) << read_text(dialogs_ / "saved-1.txt").substr(0, 60);
  EXPECT_FALSE(fs::exists(dialogs_ / "saved-2.txt")) << read_text(dialogs_ / "saved-2.txt").substr(0, 60);
  EXPECT_EQ(file_names(dialogs_), (std::vector<std::string>{"closed-1", "closed-2", "opened-1", "opened-2", "release-1",
                                                           "release-2"}));
  // The user is back on the start screen and nothing tells of a saved backup.
  EXPECT_FALSE(js("return document.body.classList.contains('wallet-open');").get<bool>());
  EXPECT_EQ(js("return document.querySelector('[data-settings-message]').textContent.includes('saved to');"), false);
}

}  // namespace
}  // namespace qv
