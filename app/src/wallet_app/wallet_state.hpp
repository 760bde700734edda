// The shared state of the process: the active wallet of the session, the node request
// scheduler, and the one-holder locks of the per-wallet local stores.
//
// `WalletState` is created once at start-up and lives until the process ends. The active
// wallet sits behind the `session` lock, which is held only while the slot is copied,
// replaced or cleared: never across a wait, a file operation, a connection or another lock.
// Every set or clear of the active wallet increments `scheduler.session_generation` in the
// same holding of the lock, which is how queued node requests of an earlier wallet are
// recognised and cancelled.
//
// The one-holder locks (`history_lock`, `nft_cache_lock`, `address_book_lock`,
// `storage_labels_lock`) are `OneHolderLock`s: handed over first come, first served, and
// waited for without a thread: a command that needs one declares it in its table entry, and
// the dispatcher queues the call on the lock and runs it on the pool once it holds it.
//
// Lock order: a command that uses one of them takes it first and only then, briefly, the
// `session` lock to work out its file's path; nothing takes a one-holder lock while holding
// `session`, and no command holds two one-holder locks.
//
// A call acts only on the wallet it was asked for. The dispatcher gives each call the session
// generation of the moment it arrived (`CallSession`); `lock_session_of_call` takes the
// `session` lock and, in that same holding, refuses with "Wallet RPC request was cancelled by
// wallet state change." once the generation has moved on. It is the one check: the side-file
// paths of `app_paths.hpp` and `active_wallet_snapshot` go through it, so a command that
// waited for its one-holder lock, a dialog or a download and then resolves its path after a
// switch or a lock touches nothing. Direct callers (tests, benchmarks) pass the state alone
// and act on whatever wallet is active.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "platform/one_holder_lock.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallets/wallet.hpp"

namespace qv {

inline constexpr std::string_view kSessionPoisonedText = "Wallet session lock was poisoned.";
inline constexpr std::string_view kNoWalletLoadedText = "No wallet is loaded.";

// The session's wallet: the name the page shows, the wallet file's full path, and the
// unlocked wallet with its private key and wallet key.
struct ActiveWallet {
  std::string wallet_name;
  std::string wallet_path;
  Wallet wallet;
};

// Copies of the active wallet's fields; never the wallet key.
struct ActiveWalletSnapshot {
  std::string wallet_name;
  std::string wallet_path;
  std::string short_address;
  std::string public_key;
  SecretString private_key;
  std::optional<std::string> vanity_address;
};

// The network a wallet command works in; it selects the wallet folder.
class GuiNetwork {
 public:
  enum Value { mainnet, testnet };

  constexpr GuiNetwork(Value value) : value_(value) {}  // NOLINT: implicit by design

  // "mainnet" or "testnet", white space around it and letter case ignored; anything else
  // fails with "Network must be testnet or mainnet.".
  static Result<GuiNetwork> parse(std::string_view text);

  constexpr Value value() const { return value_; }
  // "mainnet" or "testnet".
  std::string_view name() const;

  friend constexpr bool operator==(GuiNetwork a, GuiNetwork b) { return a.value_ == b.value_; }

 private:
  Value value_;
};

// The `session` lock: a plain mutex around the optional active wallet. A holder that leaves
// by an exception poisons it; from then on every lock attempt fails with
// "Wallet session lock was poisoned." and the slot keeps what it held.
class WalletSession {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) noexcept = default;
    ~Guard();

    std::optional<ActiveWallet>& operator*() const { return session_->active_; }
    std::optional<ActiveWallet>* operator->() const { return &session_->active_; }

   private:
    friend class WalletSession;
    explicit Guard(WalletSession& session);

    WalletSession* session_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_at_start_;
  };

  // Takes the lock, or fails with "Wallet session lock was poisoned.".
  Result<Guard> lock();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written only under mutex_
  std::optional<ActiveWallet> active_;
};

struct WalletState {
  WalletState() = default;
  // A state whose node requests are scheduled with these hooks (benchmarks that leave the
  // spacing between requests out).
  explicit WalletState(WalletRpcScheduler::Hooks hooks) : scheduler(std::move(hooks)) {}

  WalletSession session;
  WalletRpcScheduler scheduler;
  OneHolderLock history_lock;
  OneHolderLock nft_cache_lock;
  OneHolderLock address_book_lock;
  // Orders the storage-label commands among themselves, so that two overlapping writes can
  // never interleave.
  OneHolderLock storage_labels_lock;

  // Replaces the active wallet (dropping the one before, keys included) and increments the
  // session generation.
  Status set_active(ActiveWallet active_wallet);
};

// Clears the active wallet and increments the session generation, also when no wallet was
// active.
Status lock_wallet(WalletState& state);

// The state as one call sees it: with the session generation of the moment the call was
// asked, or without one (a direct caller), which acts on whatever wallet is active.
struct CallSession {
  CallSession(WalletState& of_state, std::optional<std::uint64_t> asked = std::nullopt)  // NOLINT: implicit by design
      : state(of_state), asked_in(asked) {}

  WalletState& state;
  std::optional<std::uint64_t> asked_in;
};

// Takes the `session` lock for the call: "Wallet session lock was poisoned.", or, when the
// active wallet has been set or cleared since the call was asked, "Wallet RPC request was
// cancelled by wallet state change." (the generation is compared in the same holding of the
// lock that changes it).
Result<WalletSession::Guard> lock_session_of_call(const CallSession& call);

// The same check, the lock released again at once.
Status check_call_session(const CallSession& call);

// Copies of the active wallet's fields, or "No wallet is loaded."; the errors of
// `lock_session_of_call` first.
Result<ActiveWalletSnapshot> active_wallet_snapshot(const CallSession& call);

}  // namespace qv
