/*
 * Gives out the active wallet slot under one mutex and ties each call to the session generation it
 * was asked in. Setting and clearing change the slot and move the generation under one guard;
 * calls come in through `lock_session_of_call`, which compares the generation under the same mutex
 * before the slot is read.
 */
#include "wallet_app/wallet_state.hpp"

#include <exception>
#include <utility>

#include "common/text.hpp"

namespace qv {

WalletSession::Guard::Guard(WalletSession& session)
    : session_(&session), lock_(session.mutex_), uncaught_at_start_(std::uncaught_exceptions()) {}

// A moved-from guard no longer owns the lock, so it cannot poison the session. Comparing counts
// spares a guard taken during an unwinding already under way: started at 1 and left normally at 1,
// it does not poison. The flag is written before `lock_` releases the mutex.
WalletSession::Guard::~Guard() {
  // Unwinding through a holding of the lock leaves the slot in an unknown state.
  if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_start_) session_->poisoned_ = true;
}

Result<WalletSession::Guard> WalletSession::lock() {
  // The mutex is taken before `poisoned_` is read; on failure the local guard releases it again.
  Guard guard(*this);
  if (poisoned_) return fail(std::string(kSessionPoisonedText));
  return guard;
}

Status WalletState::set_active(ActiveWallet active_wallet) {
  auto guard = session.lock();
  if (!guard) return fail(guard.error());
  **guard = std::move(active_wallet);
  scheduler.session_generation.fetch_add(1, std::memory_order_seq_cst);
  return {};
}

Status lock_wallet(WalletState& state) {
  auto guard = state.session.lock();
  if (!guard) return fail(guard.error());
  (**guard).reset();
  state.scheduler.session_generation.fetch_add(1, std::memory_order_seq_cst);
  return {};
}

Result<WalletSession::Guard> lock_session_of_call(const CallSession& call) {
  auto guard = call.state.session.lock();
  if (!guard) return guard;
  // set_active and lock_wallet move the generation only while they hold this lock.
  if (call.asked_in && *call.asked_in != call.state.scheduler.session_generation.load(std::memory_order_seq_cst)) {
    return fail(std::string(kRpcCancelledText));
  }
  return guard;
}

Status check_call_session(const CallSession& call) {
  auto guard = lock_session_of_call(call);
  if (!guard) return fail(guard.error());
  return {};
}

Result<ActiveWalletSnapshot> active_wallet_snapshot(const CallSession& call) {
  auto guard = lock_session_of_call(call);
  if (!guard) return fail(guard.error());
  // This reference is valid only while `guard` lives; the snapshot is fully built before the guard
  // goes.
  const std::optional<ActiveWallet>& active = **guard;
  if (!active) return fail(std::string(kNoWalletLoadedText));
  return ActiveWalletSnapshot{active->wallet_name,           active->wallet_path,
                              active->wallet.short_address,  active->wallet.public_key,
                              active->wallet.private_key,    active->wallet.vanity_address};
}

Result<GuiNetwork> GuiNetwork::parse(std::string_view text) {
  const std::string word = ascii_lowercase(trim_white_space(text));
  if (word == "mainnet") return GuiNetwork(mainnet);
  if (word == "testnet") return GuiNetwork(testnet);
  return fail(std::string("Network must be testnet or mainnet."));
}

std::string_view GuiNetwork::name() const { return value_ == mainnet ? "mainnet" : "testnet"; }

}  // namespace qv
