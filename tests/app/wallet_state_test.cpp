/*
 * Exercises the wallet session state through its public calls and checks how network words are
 * parsed. In the session tests, set_active and lock_wallet change the state,
 * active_wallet_snapshot reads it back, and the scheduler's generation counter shows whether a
 * change was counted. Refusals come back as values carrying an error text, so the tests compare
 * exact messages instead of catching exceptions.
 */
#include "wallet_app/wallet_state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace qv {
namespace {

// Builds each field from the name, so a snapshot that mixed two wallets would show a wrong prefix.
ActiveWallet wallet_named(const std::string& name) {
  ActiveWallet active;
  active.wallet_name = name;
  active.wallet_path = "/home/user/gui-wallets/testnet/" + name + ".wallet";
  active.wallet.short_address = name + "-address";
  active.wallet.public_key = name + "-public";
  active.wallet.private_key = SecretString(name + "-private");
  active.wallet.encryption_key = SecretString(name + "-key");
  return active;
}

TEST(WalletState, StartsWithoutWalletAtGenerationOne) {
  WalletState state;
  EXPECT_EQ(state.scheduler.session_generation.load(), 1u);
  EXPECT_EQ(state.scheduler.next_sequence.load(), 1u);
  EXPECT_EQ(active_wallet_snapshot(state).error(), "No wallet is loaded.");
}

TEST(WalletState, EverySetAndClearMovesTheGenerationOn) {
  WalletState state;
  // Locking with no wallet loaded still succeeds and still counts: 1 becomes 2, then 3.
  ASSERT_TRUE(lock_wallet(state));
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(state.scheduler.session_generation.load(), 3u);

  ASSERT_TRUE(state.set_active(wallet_named("alpha")));
  ASSERT_TRUE(state.set_active(wallet_named("beta")));
  // Replacing alpha by beta needs no lock in between; two sets take the counter from 3 to 5.
  EXPECT_EQ(state.scheduler.session_generation.load(), 5u);
  auto snapshot = active_wallet_snapshot(state);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->wallet_name, "beta");
  EXPECT_EQ(snapshot->short_address, "beta-address");
  EXPECT_EQ(snapshot->public_key, "beta-public");
  EXPECT_EQ(snapshot->private_key.view(), "beta-private");
  EXPECT_EQ(snapshot->wallet_path, "/home/user/gui-wallets/testnet/beta.wallet");

  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(active_wallet_snapshot(state).error(), "No wallet is loaded.");
  EXPECT_EQ(state.scheduler.session_generation.load(), 6u);
}

TEST(WalletState, AHolderLeavingByExceptionPoisonsTheSession) {
  WalletState state;
  ASSERT_TRUE(state.set_active(wallet_named("alpha")));
  try {
    // The guard must live inside the try block, so that unwinding destroys it while the exception
    // is in flight.
    auto guard = state.session.lock();
    ASSERT_TRUE(guard);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Read after the poisoning, so the last check shows that the refused set and lock leave the
  // counter alone.
  const std::uint64_t generation = state.scheduler.session_generation.load();
  EXPECT_EQ(active_wallet_snapshot(state).error(), "Wallet session lock was poisoned.");
  EXPECT_EQ(state.set_active(wallet_named("beta")).error(), "Wallet session lock was poisoned.");
  EXPECT_EQ(lock_wallet(state).error(), "Wallet session lock was poisoned.");
  EXPECT_EQ(state.scheduler.session_generation.load(), generation);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(GuiNetwork, ParsesEitherNetworkWordLooselyAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<GuiNetwork::Value> expected;
  };
  // Outer blanks are trimmed, including the UTF-8 no-break space C2 A0, but an inner blank or a
  // mere prefix is refused.
  const Case cases[] = {
      {"testnet", GuiNetwork::testnet}, {"  TestNet\t", GuiNetwork::testnet}, {"MAINNET", GuiNetwork::mainnet},
      {"\xC2\xA0mainnet\n", GuiNetwork::mainnet}, {"test", std::nullopt}, {"main net", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = GuiNetwork::parse(c.text);
    if (c.expected) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->value(), *c.expected) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), "Network must be testnet or mainnet.");
    }
  }
  EXPECT_EQ(GuiNetwork(GuiNetwork::mainnet).name(), "mainnet");
  EXPECT_EQ(GuiNetwork(GuiNetwork::testnet).name(), "testnet");
}

}  // namespace
}  // namespace qv
