#include "wallet_app/rpc_scheduler.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "wallet_app/wallet_state.hpp"

namespace qv {

std::chrono::milliseconds node_backoff_for_failures(std::uint32_t consecutive_failures) {
  switch (consecutive_failures) {
    case 0: return std::chrono::milliseconds(0);
    case 1: return std::chrono::seconds(2);
    case 2: return std::chrono::seconds(5);
    case 3: return std::chrono::seconds(10);
    default: return std::chrono::seconds(20);
  }
}

void WalletRpcQueueState::record_node_result(const SocketAddress& node, bool success,
                                             std::chrono::steady_clock::time_point now) {
  NodeRpcHealth& health = node_health[node];
  if (success) {
    health.consecutive_failures = 0;
    health.backoff_until.reset();
    return;
  }
  if (health.consecutive_failures < std::numeric_limits<std::uint32_t>::max()) ++health.consecutive_failures;
  health.backoff_until = now + node_backoff_for_failures(health.consecutive_failures);
}

WalletRpcScheduler::WalletRpcScheduler() : WalletRpcScheduler(Hooks{}) {}

WalletRpcScheduler::WalletRpcScheduler(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return Clock::now(); };
  if (!hooks_.sleep) hooks_.sleep = [](Clock::duration duration) { std::this_thread::sleep_for(duration); };
  if (!hooks_.exchange) hooks_.exchange = [](const WalletRpcRequest& request) { return run_wallet_rpc_request(request); };
}

Result<RpcPayload> WalletRpcScheduler::enqueue(WalletRpcRequest request, bool background, std::uint64_t generation) {
  const std::uint64_t sequence = next_sequence.fetch_add(1);
  auto slot = std::make_shared<RpcResponseSlot>();
  bool drain = false;
  {
    std::lock_guard lock(queue_);
    state_.pending.push(QueuedWalletRpcRequest{std::move(request), sequence, generation, slot, background});
    drain = !state_.draining;
    state_.draining = true;
  }
  for (;;) {
    if (drain) drain_queue(slot);
    std::unique_lock lock(queue_);
    slot->signal.wait(lock, [&] { return slot->answer.has_value() || slot->take_over_drain; });
    if (slot->answer) return std::move(*slot->answer);
    slot->take_over_drain = false;
    drain = true;
  }
}

void WalletRpcScheduler::drain_queue(const std::shared_ptr<RpcResponseSlot>& own) {
  for (;;) {
    {
      std::lock_guard lock(queue_);
      if (own->answer) {
        // Our caller has its answer: the caller of the next request to be served drains on.
        if (state_.pending.empty()) {
          state_.draining = false;
        } else {
          const auto& next = state_.pending.top().response;
          next->take_over_drain = true;
          next->signal.notify_one();
        }
        return;
      }
    }
    if (!drain_one()) return;
  }
}

bool WalletRpcScheduler::drain_one() {
  QueuedWalletRpcRequest queued;
  {
    std::lock_guard lock(queue_);
    if (state_.pending.empty()) {
      state_.draining = false;
      return false;
    }
    // top() is const only to protect the heap order, which pop() restores at once.
    queued = std::move(const_cast<QueuedWalletRpcRequest&>(state_.pending.top()));
    state_.pending.pop();
  }
  try {
    if (queued.generation != session_generation.load()) {
      answer(queued.response, fail(std::string(kRpcCancelledText)));
      return true;
    }
    if (should_yield_background(queued.background) || !wait_for_spacing(queued.background) ||
        !wait_for_node_backoff(queued.request.node, queued.background)) {
      requeue(std::move(queued));
      return true;
    }
    Result<RpcPayload> result = hooks_.exchange(queued.request);
    {
      std::lock_guard lock(queue_);
      const Clock::time_point now = hooks_.now();
      state_.last_request_at = now;
      state_.record_node_result(queued.request.node, result.has_value(), now);
    }
    answer(queued.response, std::move(result));
  } catch (...) {
    // Whatever went wrong, the request in hand is answered and the drain goes on.
    if (queued.response) answer(queued.response, fail(std::string(kRpcDroppedText)));
  }
  return true;
}

void WalletRpcScheduler::answer(const std::shared_ptr<RpcResponseSlot>& slot, Result<RpcPayload> result) {
  std::lock_guard lock(queue_);
  if (slot->answer) return;
  slot->answer = std::move(result);
  slot->signal.notify_one();
}

void WalletRpcScheduler::requeue(QueuedWalletRpcRequest queued) {
  std::lock_guard lock(queue_);
  state_.pending.push(std::move(queued));
}

bool WalletRpcScheduler::should_yield_background(bool background) {
  if (!background) return false;
  std::lock_guard lock(queue_);
  // The heap keeps a foreground request at the top whenever there is one.
  return !state_.pending.empty() && !state_.pending.top().background;
}

bool WalletRpcScheduler::wait_for_spacing(bool background) {
  const Clock::duration gap = background ? Clock::duration(kBackgroundGap) : Clock::duration(kForegroundGap);
  for (;;) {
    if (should_yield_background(background)) return false;
    Clock::duration remaining{0};
    {
      std::lock_guard lock(queue_);
      if (state_.last_request_at) {
        const Clock::duration elapsed = hooks_.now() - *state_.last_request_at;
        if (elapsed < gap) remaining = gap - elapsed;
      }
    }
    if (remaining <= Clock::duration::zero()) return true;
    hooks_.sleep(std::min<Clock::duration>(remaining, kWaitSlice));
  }
}

bool WalletRpcScheduler::wait_for_node_backoff(const SocketAddress& node, bool background) {
  for (;;) {
    if (should_yield_background(background)) return false;
    Clock::duration remaining{0};
    {
      std::lock_guard lock(queue_);
      const auto found = state_.node_health.find(node);
      if (found != state_.node_health.end() && found->second.backoff_until) {
        const Clock::time_point now = hooks_.now();
        if (*found->second.backoff_until >= now) remaining = *found->second.backoff_until - now;
      }
    }
    if (remaining <= Clock::duration::zero()) return true;
    hooks_.sleep(std::min<Clock::duration>(remaining, kWaitSlice));
  }
}

std::optional<NodeRpcHealth> WalletRpcScheduler::node_health(const SocketAddress& node) {
  std::lock_guard lock(queue_);
  const auto found = state_.node_health.find(node);
  if (found == state_.node_health.end()) return std::nullopt;
  return found->second;
}

std::optional<WalletRpcScheduler::Clock::time_point> WalletRpcScheduler::last_request_at() {
  std::lock_guard lock(queue_);
  return state_.last_request_at;
}

std::size_t WalletRpcScheduler::pending_count() {
  std::lock_guard lock(queue_);
  return state_.pending.size();
}

namespace {

Result<RpcPayload> queue_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                    std::string input, const WalletRpcParts& parts, std::string_view error_label,
                                    bool background) {
  WalletRpcRequest request;
  request.input = std::move(input);
  request.public_key = parts.public_key;
  request.private_key = parts.private_key;
  request.error_label = std::string(error_label);
  request.node = node;
  request.request_code = request_code;
  return state.scheduler.enqueue(std::move(request), background, parts.generation);
}

}  // namespace

Result<RpcPayload> serialized_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                         std::string input, const WalletRpcParts& parts,
                                         std::string_view error_label) {
  return queue_wallet_rpc(state, node, request_code, std::move(input), parts, error_label, false);
}

Result<RpcPayload> background_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                         std::string input, const WalletRpcParts& parts,
                                         std::string_view error_label) {
  return queue_wallet_rpc(state, node, request_code, std::move(input), parts, error_label, true);
}

}  // namespace qv
