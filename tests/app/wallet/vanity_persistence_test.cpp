/*
 * Checks what an accepted vanity transaction does to a wallet, which lives in two places: the
 * session held by WalletState and the wallet file. The fixture creates one real wallet, writes it
 * to a fresh file for each test and loads it. Tests then pass transactions to
 * persist_active_wallet_vanity_address, or note the signer with vanity_signer_of and apply it
 * later with persist_vanity_address, so that the session can change in between. Others call
 * rewrite_wallet_file_vanity_address directly, to see its errors and to run it from several
 * threads or in a process that gets killed. A rewrite has to keep the keys it does not know and
 * leave a whole file.
 */
#include "wallet_app/commands_wallet/vanity_persistence.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "common/text.hpp"
#include "support/file_text.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallets/wallet_file.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWalletKey = "vanity test key";

// A real wallet file (its key image unlocks with kWalletKey) with one key of its own that
// the wallet does not know, loaded as the active wallet.
class VanityPersistence : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static runs its initialiser once, so the tests in one process share a
    // single created wallet. If creation throws, the static stays uninitialised and the next SetUp
    // tries again.
    static const CreatedWallet created = [] {
      Wallet template_wallet;
      template_wallet.encryption_key = SecretString(std::string(kWalletKey));
      auto made = Wallet::create_wallet(template_wallet);
      if (!made) throw std::runtime_error(made.error());
      return std::move(*made);
    }();
    saved = created.saved;
    path = folder / "mine.wallet";
    write_file_with_note(saved.short_address);
    ::chmod(path.c_str(), 0640);
    // Unlocking the hand-written file also shows that the extra "note" key does not keep a wallet
    // from loading.
    auto unlocked = Wallet::private_key_from_wallet(kWalletKey, path);
    ASSERT_TRUE(unlocked) << unlocked.error();
    ASSERT_TRUE(state.set_active(ActiveWallet{"mine", path.string(), std::move(*unlocked)}));
    // Taken before any test acts, so that "nothing changed" can be checked on the exact text.
    original = testing::read_file_text(path);
  }

  // The file starts without a vanity_address, so the first rewrite has to insert the key and a
  // later one has to replace it. "note" sits between known keys and holds nested values, which
  // makes a lost or moved key visible.
  void write_file_with_note(const std::string& short_address) {
    Json document = Json::object();
    document["short_address"] = short_address;
    document["public_key"] = saved.public_key;
    document["note"] = Json::parse(R"({"kept": [1, "two", null]})");
    document["private_key"] = saved.private_key;
    folder.write("mine.wallet", document.dump(2));
  }

  // Pads the name on the left to 20 characters: "alice" becomes 15 blanks, the name and then
  // ".vqzt". The name may not be longer than 20, because the unsigned subtraction would wrap to a
  // huge length and the string constructor would throw.
  Json vanity_transaction(std::string_view name, std::string_view suffix = "vqzt") const {
    Json transaction = Json::object();
    transaction["txtype"] = 12;
    transaction["timestamp"] = 1700000000;
    transaction["vanity_address"] = std::string(20 - name.size(), ' ') + std::string(name) + "." + std::string(suffix);
    transaction["address"] = saved.short_address;
    transaction["txfee"] = 100000000;
    return transaction;
  }

  // Gives an empty optional both when no wallet is active and when the active one has no vanity
  // address.
  std::optional<std::string> vanity_in_memory() {
    auto snapshot = active_wallet_snapshot(state);
    return snapshot ? snapshot->vanity_address : std::nullopt;
  }

  testing::TemporaryFolder folder{"qv-vanity"};
  WalletState state;
  SavedWallet saved;
  fs::path path;
  std::string original;
};

TEST_F(VanityPersistence, TheWalletAndItsFileTakeTheDisplayFormAndKeepEveryOtherKey) {
  persist_active_wallet_vanity_address(state, vanity_transaction("alice"));
  EXPECT_EQ(vanity_in_memory(), "alice.vqzt");
  const std::string text = testing::read_file_text(path);
  // The comparison is on text, so the order of these assignments matters: vanity_address must come
  // second, right after short_address, and not at the end.
  Json expected = Json::object();
  expected["short_address"] = saved.short_address;
  expected["vanity_address"] = "alice.vqzt";
  expected["public_key"] = saved.public_key;
  expected["note"] = Json::parse(R"({"kept": [1, "two", null]})");
  expected["private_key"] = saved.private_key;
  EXPECT_EQ(text, expected.dump(2));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission and special bits. 0640 is not the 0600
  // that a newly created wallet file gets, so a replacement file that did not copy the mode would
  // be noticed.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its mode";

  // A later address replaces the earlier one in its place; the key image still unlocks.
  persist_active_wallet_vanity_address(state, vanity_transaction("bob"));
  // Assigning to a key that is already there keeps its position, so the expected text differs only
  // in the name.
  expected["vanity_address"] = "bob.vqzt";
  EXPECT_EQ(testing::read_file_text(path), expected.dump(2));
  EXPECT_TRUE(Wallet::private_key_from_wallet(kWalletKey, path));
  // The folder held one file at the start, so a count of 1 means that two rewrites left nothing
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(VanityPersistence, AnythingButTheActiveWalletsOwnVanityTransactionChangesNothing) {
  // The wallet is not reset between cases. That works because no case may change anything, but
  // once one does, the cases after it are reported as well.
  const auto changed = [&](Json transaction) {
    persist_active_wallet_vanity_address(state, transaction);
    return vanity_in_memory().has_value() || testing::read_file_text(path) != original;
  };
  Json text_type = vanity_transaction("alice");
  text_type["txtype"] = "12";
  Json transfer = vanity_transaction("alice");
  transfer["txtype"] = 2;
  Json negative = vanity_transaction("alice");
  // -244 has the same low 8 bits as 12, since -244 + 256 = 12. It must still be refused, although
  // the positive 268 is accepted in a later test.
  negative["txtype"] = -244;
  Json no_vanity = vanity_transaction("alice");
  no_vanity.erase("vanity_address");
  Json number_owner = vanity_transaction("alice");
  number_owner["address"] = 7;
  Json other_owner = vanity_transaction("alice");
  other_owner["address"] = std::string(40, 'a') + ".vqzt";
  Json capital_owner = vanity_transaction("alice");
  // The owner is compared letter for letter, so the wallet's own address in capitals does not
  // match.
  capital_owner["address"] = ascii_uppercase(saved.short_address);
  Json no_dot = vanity_transaction("alice");
  no_dot["vanity_address"] = "               alicevqzt";
  Json blank_name = vanity_transaction("alice");
  blank_name["vanity_address"] = std::string(20, ' ') + ".vqzt";
  // A digit inside the name is enough to refuse it.
  Json digits = vanity_transaction("al1ce");
  // The first case wraps a valid transaction in an array, so it is the outer shape that gets
  // refused.
  const Json cases[] = {Json::array({vanity_transaction("alice")}),
                        text_type,
                        transfer,
                        negative,
                        no_vanity,
                        number_owner,
                        other_owner,
                        capital_owner,
                        no_dot,
                        blank_name,
                        digits,
                        vanity_transaction("alice", "vqz"),  // another network's vanity address
                        vanity_transaction("alice", "xyz")};
  for (const Json& transaction : cases) EXPECT_FALSE(changed(transaction)) << transaction.dump();

  // With no wallet active there is no owner to match, so even the valid transaction leaves the
  // file alone.
  ASSERT_TRUE(lock_wallet(state));
  persist_active_wallet_vanity_address(state, vanity_transaction("alice"));
  EXPECT_EQ(testing::read_file_text(path), original);
}

TEST_F(VanityPersistence, ASwitchDuringTheExchangeStillWritesTheSignersFileButNotTheNextWallet) {
  // Another wallet, in a folder of its own. Its file is a copy of the signer's, so that only
  // the path tells them apart: a write to the active wallet's file would pass the owner check.
  testing::TemporaryFolder other_folder{"qv-vanity-other"};
  const fs::path other_path = other_folder.write("other.wallet", original);
  ActiveWallet other{"other", other_path.string(), Wallet{}};
  // The next wallet has another address in memory, and it must not take on the signer's vanity
  // address.
  other.wallet.short_address = std::string(40, 'b') + ".vqzt";

  struct Case {
    const char* what;
    bool switch_away;
  };
  // The second round is the control: the same steps without a switch must update the memory too,
  // which shows that the switch is what holds it back in the first.
  for (const Case& test : {Case{"switch", true}, Case{"no switch", false}}) {
    SCOPED_TRACE(test.what);
    // Puts back a file without a vanity address. Otherwise the second round would load "alice"
    // from the file the first one wrote, and the check on the memory would prove nothing.
    write_file_with_note(saved.short_address);
    auto unlocked = Wallet::private_key_from_wallet(kWalletKey, path);
    ASSERT_TRUE(unlocked) << unlocked.error();
    ASSERT_TRUE(state.set_active(ActiveWallet{"mine", path.string(), std::move(*unlocked)}));

    // Noted when the transaction is sent; accepted after the switch.
    const auto signer = vanity_signer_of(state, vanity_transaction("alice"));
    ASSERT_TRUE(signer);
    if (test.switch_away) {
      ASSERT_TRUE(state.set_active(other));
    }
    persist_vanity_address(state, *signer);

    EXPECT_EQ(SavedWallet::from_json(testing::read_file_text(path))->vanity_address, "alice.vqzt");
    EXPECT_EQ(testing::read_file_text(other_path), original);
    // After the switch the active wallet is the other one, which has no vanity address, so an
    // empty optional is expected.
    EXPECT_EQ(vanity_in_memory(), test.switch_away ? std::nullopt : std::optional<std::string>("alice.vqzt"));
  }

  // A wallet locked and loaded again is a new session: its file takes the address, the
  // wallet in memory (read from the file before) is left alone.
  const auto signer = vanity_signer_of(state, vanity_transaction("bert"));
  ASSERT_TRUE(signer);
  // The reloaded wallet has the same name, path and address as the signer, so none of these is
  // enough to make it the same session. It was read while the file still said "alice", and that is
  // what the memory keeps.
  auto again = Wallet::private_key_from_wallet(kWalletKey, path);
  ASSERT_TRUE(again);
  ASSERT_TRUE(state.set_active(ActiveWallet{"mine", path.string(), std::move(*again)}));
  persist_vanity_address(state, *signer);
  EXPECT_EQ(SavedWallet::from_json(testing::read_file_text(path))->vanity_address, "bert.vqzt");
  EXPECT_EQ(vanity_in_memory(), "alice.vqzt");
}

TEST_F(VanityPersistence, TheOwnerMayCarryBlanksAndTheTypeIsReadAsAByte) {
  Json transaction = vanity_transaction("alice");
  transaction["address"] = "  " + saved.short_address + " ";
  // 268 = 256 + 12, so reading it as one byte gives the vanity type.
  transaction["txtype"] = 268;  // 12 in its low 8 bits
  persist_active_wallet_vanity_address(state, transaction);
  EXPECT_EQ(vanity_in_memory(), "alice.vqzt");
  EXPECT_EQ(SavedWallet::from_json(testing::read_file_text(path))->vanity_address, "alice.vqzt");
}

TEST_F(VanityPersistence, AFileThatCannotBeRewrittenKeepsItsTextWhileTheSessionShowsTheAddress) {
  const std::string other = std::string(40, 'b') + ".vqzt";
  // The last text nests 2000 arrays and must be answered like any other text that is not a wallet
  // record, not with an exception or an exhausted stack.
  const std::pair<std::string, std::string> files[] = {
      {"not a wallet", "Wallet file is not a wallet record."},
      {R"({"short_address": ")" + other + R"(", "public_key": "p", "private_key": "k"})",
       "Wallet file belongs to another address."},
      {std::string(2000, '[') + std::string(2000, ']'), "Wallet file is not a wallet record."},
  };
  for (const auto& [text, error] : files) {
    folder.write("mine.wallet", text);
    // The direct call makes the reason for the refusal visible. The call after it must leave the
    // same text in place but still show the address in the session.
    EXPECT_EQ(rewrite_wallet_file_vanity_address(path, saved.short_address, "x.vqzt").error(), error);
    persist_active_wallet_vanity_address(state, vanity_transaction("carol"));
    EXPECT_EQ(testing::read_file_text(path), text);
    EXPECT_EQ(vanity_in_memory(), "carol.vqzt");
  }
  fs::remove(path);
  persist_active_wallet_vanity_address(state, vanity_transaction("dave"));
  // A missing file is not created anew by the update.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(vanity_in_memory(), "dave.vqzt");

  // The array form of a wallet file holds the vanity address second.
  folder.write("mine.wallet", Json::array({saved.short_address, nullptr, "p", "k"}).dump());
  // In the array form the fields are known by position alone, so only the second entry may change,
  // here from null to text.
  ASSERT_TRUE(rewrite_wallet_file_vanity_address(path, saved.short_address, "erin.vqzt"));
  EXPECT_EQ(Json::parse(testing::read_file_text(path)), Json::array({saved.short_address, "erin.vqzt", "p", "k"}));
}

// Rewrites from two threads and unlocks of the same file from a third: every unlock reads a
// whole wallet file and no key is ever lost.
TEST_F(VanityPersistence, ConcurrentRewritesAndUnlocksNeverLoseAKey) {
  std::atomic<bool> stop{false};
  // Counted in the thread and checked after the join, because a failed unlock has to be judged by
  // the test itself and not by the thread.
  std::atomic<int> failed_unlocks{0};
  std::thread unlocker([&] {
    while (!stop) {
      if (!verified_private_key_from_active_wallet(state, kWalletKey)) ++failed_unlocks;
    }
  });
  std::thread other_writer([&] {
    for (int i = 0; i < 12; ++i) {
      // A failed ASSERT returns only from this lambda, which ends the writer thread but not the
      // test. The two names alternate so that successive writes differ, also in length.
      ASSERT_TRUE(rewrite_wallet_file_vanity_address(path, saved.short_address, i % 2 ? "frank.vqzt" : "gina.vqzt"));
    }
  });
  // The main thread is the second writer and goes through the session, while the other thread
  // calls the file function directly. Both paths therefore have to keep out of each other's way.
  for (int i = 0; i < 12; ++i) persist_active_wallet_vanity_address(state, vanity_transaction(i % 2 ? "hal" : "ivy"));
  // The writers finish before stop is set, so the unlocker keeps reading for as long as the file
  // is being rewritten.
  other_writer.join();
  stop = true;
  unlocker.join();
  EXPECT_EQ(failed_unlocks, 0);
  const Json document = Json::parse(testing::read_file_text(path));
  EXPECT_EQ(document["note"], Json::parse(R"({"kept": [1, "two", null]})"));
  // Four keys come from the fixture and vanity_address is the fifth.
  EXPECT_EQ(document.size(), 5u);
  EXPECT_TRUE(Wallet::private_key_from_wallet(kWalletKey, path));
}

// A rewrite killed at any moment leaves the old file or the new one, whole.
TEST_F(VanityPersistence, ARewriteKilledHalfWayLeavesAWholeWalletFile) {
  // A fixed seed repeats the same series of delays on each run, although the point each kill
  // reaches still depends on the machine.
  std::mt19937 random(2026);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end of its own: the child stops only when it is killed or when a rewrite
      // fails. It leaves with _exit so that the exit handlers and buffered output copied from the
      // parent do not run a second time.
      for (int i = 0;; ++i) {
        if (!rewrite_wallet_file_vanity_address(path, saved.short_address, i % 2 ? "jo.vqzt" : "kim.vqzt")) ::_exit(1);
      }
    }
    // Delays run from 0 to 19999 microseconds, so the kills fall at different points of the
    // rewrites.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that called _exit(1) exited normally, so this tells a failed rewrite from the
    // intended kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rewrite failed on its own";
    const std::string text = testing::read_file_text(path);
    const auto record = SavedWallet::from_json(text);
    // The file is not restored between rounds, so each round starts from whatever the last kill
    // left. A damaged file would also stop the rewrites that follow.
    ASSERT_TRUE(record) << "round " << round << ": " << record.error();
    EXPECT_EQ(record->private_key, saved.private_key);
    EXPECT_EQ(Json::parse(text)["note"], Json::parse(R"({"kept": [1, "two", null]})"));
  }
}

}  // namespace
}  // namespace qv
