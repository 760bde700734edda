/*
 * Works off requests to nodes from a priority heap, one at a time, on a drain thread that exists
 * only while there is work. `submit` pushes a request and starts a drain if none is marked as
 * running; each cycle of the drain takes the top request, checks its session, waits out the gap
 * and the node's back-off, makes the exchange and answers. `queue_` guards the heap, the health
 * records and the `draining` mark, and is released for exchanges, sleeps and the sending of
 * results. Tasks come in through `NodeRequest` and blocking callers through `enqueue`; both end in
 * `submit`.
 */
#include "wallet_app/rpc_scheduler.hpp"

#include <algorithm>
#include <condition_variable>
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
  // Counted before the wait is looked up, so a first failure already gives 2 s and a third in a
  // row 10 s. The count stops at its maximum, because wrapping to 0 would mean no back-off.
  if (health.consecutive_failures < std::numeric_limits<std::uint32_t>::max()) ++health.consecutive_failures;
  health.backoff_until = now + node_backoff_for_failures(health.consecutive_failures);
}

RpcAnswerChannel& RpcAnswerChannel::operator=(RpcAnswerChannel&& other) noexcept {
  if (this != &other) {
    // The old receiver moves into a local that dies at the end of this block, so a request still
    // unanswered here is told it was dropped, after the new receiver is in place.
    RpcAnswerChannel dropped(std::move(*this));
    receiver_ = std::exchange(other.receiver_, nullptr);
  }
  return *this;
}

RpcAnswerChannel::~RpcAnswerChannel() {
  if (receiver_) send(fail(std::string(kRpcDroppedText)));
}

void RpcAnswerChannel::send(Result<RpcPayload> answer) noexcept {
  // Emptied before the call, which makes a second send do nothing: the drain's catch block and the
  // destructor can send without knowing whether an answer has gone out.
  Receiver receiver = std::exchange(receiver_, nullptr);
  if (!receiver) return;
  try {
    receiver(std::move(answer));
  } catch (...) {
    // The receiver is the caller's own; a failure there is not the drain's to report.
  }
}

WalletRpcScheduler::WalletRpcScheduler() : WalletRpcScheduler(Hooks{}) {}

WalletRpcScheduler::WalletRpcScheduler(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return Clock::now(); };
  if (!hooks_.sleep) hooks_.sleep = [](Clock::duration duration) { std::this_thread::sleep_for(duration); };
  if (!hooks_.exchange) hooks_.exchange = [](const WalletRpcRequest& request) { return run_wallet_rpc_request(request); };
}

WalletRpcScheduler::~WalletRpcScheduler() {
  std::vector<QueuedWalletRpcRequest> dropped;
  {
    // `submit` tests `stopping_` under this same lock, so a request is either in the heap before
    // it is emptied or sees the stop.
    std::lock_guard lock(queue_);
    stopping_.store(true);
    while (!state_.pending.empty()) {
      dropped.push_back(std::move(const_cast<QueuedWalletRpcRequest&>(state_.pending.top())));
      state_.pending.pop();
    }
  }
  dropped.clear();  // each channel answers "dropped", outside the lock
  // The drain's thread uses the members, so it must end before they are destroyed. A request it
  // put back after the emptying is answered when `state_` goes.
  std::lock_guard lock(drain_thread_mutex_);
  if (drain_thread_.joinable()) drain_thread_.join();
}

void WalletRpcScheduler::submit(WalletRpcRequest request, bool background, std::uint64_t generation,
                                RpcAnswerChannel::Receiver answer) {
  const std::uint64_t sequence = next_sequence.fetch_add(1);
  // Declared outside the locked block, so on the early return its receiver runs with `queue_`
  // already released.
  RpcAnswerChannel channel(std::move(answer));
  {
    std::lock_guard lock(queue_);
    if (stopping_) return;  // the channel answers "dropped" as it goes
    state_.pending.push(QueuedWalletRpcRequest{std::move(request), sequence, generation, std::move(channel), background});
    // The drain clears `draining` under the same lock as its look at the empty heap. A request
    // pushed just after that look finds the mark cleared and starts a new drain, so none is left
    // lying.
    if (state_.draining) return;
    state_.draining = true;
  }
  start_drain();
}

Result<RpcPayload> WalletRpcScheduler::enqueue(WalletRpcRequest request, bool background, std::uint64_t generation) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Result<RpcPayload>> answer;
  };
  auto slot = std::make_shared<Slot>();
  submit(std::move(request), background, generation, [slot](Result<RpcPayload> answer) {
    std::lock_guard lock(slot->mutex);
    slot->answer = std::move(answer);
    slot->answered.notify_one();
  });
  std::unique_lock lock(slot->mutex);
  // The predicate also covers an answer that came before the wait began. A receiver on the drain's
  // thread must not call `enqueue`: it would wait for an answer that only its own thread can
  // produce.
  slot->answered.wait(lock, [&] { return slot->answer.has_value(); });
  return std::move(*slot->answer);
}

void WalletRpcScheduler::start_drain() {
  std::lock_guard lock(drain_thread_mutex_);
  // The thread of the drain before has left its loop (it cleared `draining`); it only has to
  // return.
  if (drain_thread_.joinable()) drain_thread_.join();
  try {
    drain_thread_ = std::thread([this] { drain_queue(); });
  } catch (...) {
    // No thread to be had: this caller drains, as every caller did before the drain had a
    // thread of its own.
    drain_queue();
  }
}

void WalletRpcScheduler::drain_queue() {
  while (drain_one()) {
  }
}

bool WalletRpcScheduler::drain_one() {
  QueuedWalletRpcRequest queued;
  {
    std::lock_guard lock(queue_);
    if (state_.pending.empty() || stopping_) {
      state_.draining = false;
      return false;
    }
    // top() is const only to protect the heap order, which pop() restores at once.
    queued = std::move(const_cast<QueuedWalletRpcRequest&>(state_.pending.top()));
    state_.pending.pop();
  }
  try {
    // Checked before the waits, so a stale request costs no gap and leaves the node's record as it
    // was.
    if (queued.generation != session_generation.load()) {
      queued.response.send(fail(std::string(kRpcCancelledText)));
      return true;
    }
    if (should_yield_background(queued.background) || !wait_for_spacing(queued.background) ||
        !wait_for_node_backoff(queued.request.node, queued.background)) {
      requeue(std::move(queued));
      return true;
    }
    Result<RpcPayload> result = hooks_.exchange(queued.request);
    {
      // The gap counts from the end of an exchange that returned, failed or not. The clock hook
      // runs under `queue_`, so a replacement must not call the scheduler.
      std::lock_guard lock(queue_);
      const Clock::time_point now = hooks_.now();
      state_.last_request_at = now;
      state_.record_node_result(queued.request.node, result.has_value(), now);
    }
    queued.response.send(std::move(result));
  } catch (...) {
    // Whatever went wrong, the request in hand is answered and the drain goes on.
    queued.response.send(fail(std::string(kRpcDroppedText)));
  }
  return true;
}

// The sequence number is kept, so the request returns to its old place and not behind later ones
// of its class.
void WalletRpcScheduler::requeue(QueuedWalletRpcRequest queued) {
  std::lock_guard lock(queue_);
  state_.pending.push(std::move(queued));
}

// Takes `queue_` itself, so callers must not hold it. For a foreground request it is true only
// when the scheduler stops.
bool WalletRpcScheduler::should_yield_background(bool background) {
  // A scheduler that stops gives every wait up; the request goes back and is dropped.
  if (stopping_.load()) return true;
  if (!background) return false;
  std::lock_guard lock(queue_);
  // The heap keeps a foreground request at the top whenever there is one.
  return !state_.pending.empty() && !state_.pending.top().background;
}

// Returns false when the request should go back to the queue. If the last exchange ended 300 ms
// ago, a background request has 1700 ms left and sleeps them in 50 ms slices, looking at the heap
// before each; a foreground request goes at once. Before the first recorded exchange there is no
// gap.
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

// A foreground request sits the whole back-off out unless the scheduler stops, and the requests
// behind it wait as well, whatever node they are for.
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

bool NodeRequest::suspend(std::coroutine_handle<> awaiting, const TaskContext* context) {
  if (context != nullptr && context->session_generation && *context->session_generation != generation_) {
    // Asked before the wallet was last set or cleared: it must not reach a node.
    answer_.emplace(fail(std::string(kRpcCancelledText)));
    return false;
  }
  std::function<void(std::function<void()>)> resume;
  if (context != nullptr) resume = context->resume;
  scheduler_.submit(std::move(request_), background_, generation_,
                    [this, awaiting, resume = std::move(resume)](Result<RpcPayload> answer) mutable {
                      answer_.emplace(std::move(answer));
                      // The answer is stored before the flag is exchanged. If this exchange comes
                      // first, even from the drain's thread, `suspend` then sees true and returns
                      // false, and the task runs on without being resumed from here.
                      if (!suspended_or_answered_.exchange(true)) return;  // answered inside submit
                      if (resume) {
                        try {
                          resume([awaiting] { awaiting.resume(); });
                          return;
                        } catch (...) {
                          // Nowhere to post it: the task goes on here.
                        }
                      }
                      awaiting.resume();
                    });
  // Touches nothing of this object once the task may have been resumed.
  return !suspended_or_answered_.exchange(true);
}

namespace {

NodeRequest queue_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                             std::string input, const WalletRpcParts& parts, std::string_view error_label,
                             bool background) {
  WalletRpcRequest request;
  request.input = std::move(input);
  request.public_key = parts.public_key;
  request.private_key = parts.private_key;
  request.error_label = std::string(error_label);
  request.node = node;
  request.request_code = request_code;
  // Constructed directly in the caller's result, since the type can be neither copied nor moved.
  // The receiver captures `this`, so the object must stay where it is until the answer comes.
  return NodeRequest(state.scheduler, std::move(request), background, parts.generation);
}

}  // namespace

NodeRequest serialized_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                  std::string input, const WalletRpcParts& parts, std::string_view error_label) {
  return queue_wallet_rpc(state, node, request_code, std::move(input), parts, error_label, false);
}

NodeRequest background_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                  std::string input, const WalletRpcParts& parts, std::string_view error_label) {
  return queue_wallet_rpc(state, node, request_code, std::move(input), parts, error_label, true);
}

}  // namespace qv
