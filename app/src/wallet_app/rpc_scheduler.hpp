// The one queue through which every node request of the process goes.
//
// Requests are served one exchange at a time, foreground before background and in queueing
// order within each class. After each exchange the next request waits a gap (50 ms before a
// foreground request, 2 s before a background one), and a node that has just failed is held
// back for 2, 5, 10 and then 20 seconds. A request queued under an older wallet session is
// answered with the cancellation text and never sent.
//
// A queued request holds no thread: its caller hands over an answer channel and goes on
// (a task awaiting `node_request` is suspended until the answer comes). The exchanges are
// made by the drain, which runs on a thread of the scheduler's own from the moment a request
// is queued while nothing drains until the queue is empty; the thread then ends. So at most
// one thread waits on nodes, however many requests are in flight, and each caller has its
// answer as soon as its own exchange ends. Every wait of the drain is cut into slices of at
// most 50 ms, so a background request in a gap or a back-off gives way to a newly queued
// foreground request within 50 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "standalone_tools/connections/sending_request.hpp"
#include "standalone_tools/connections/socket_address.hpp"

namespace qv {

struct WalletState;

using RpcPayload = std::vector<std::uint8_t>;

inline constexpr std::string_view kRpcCancelledText = "Wallet RPC request was cancelled by wallet state change.";
inline constexpr std::string_view kRpcDroppedText = "Wallet RPC scheduler dropped the response channel.";

// One node request as a command builds it.
struct WalletRpcRequest {
  std::string input;
  std::string public_key;    // handshake identity, lowercase hexadecimal
  SecretString private_key;  // handshake identity, lowercase hexadecimal
  std::string error_label;   // put in front of every exchange failure
  SocketAddress node;
  std::uint64_t request_code = 0;
};

// What the active wallet lends to a node request, copied under the session lock: the short
// address, the handshake keys, and the session generation read in the same lock holding, so a
// request made with one wallet's keys can never be sent under the next wallet's session.
struct WalletRpcParts {
  std::string short_address;
  std::string public_key;
  SecretString private_key;
  std::uint64_t generation = 0;
};

// The one-shot answer channel of a queued request: `send` delivers the answer once; a channel
// that goes without an answer (its request was dropped) delivers "Wallet RPC scheduler
// dropped the response channel.". The receiver runs on the sending thread.
class RpcAnswerChannel {
 public:
  using Receiver = std::function<void(Result<RpcPayload>)>;

  RpcAnswerChannel() = default;
  explicit RpcAnswerChannel(Receiver receiver) : receiver_(std::move(receiver)) {}
  RpcAnswerChannel(RpcAnswerChannel&& other) noexcept : receiver_(std::exchange(other.receiver_, nullptr)) {}
  RpcAnswerChannel& operator=(RpcAnswerChannel&& other) noexcept;
  RpcAnswerChannel(const RpcAnswerChannel&) = delete;
  RpcAnswerChannel& operator=(const RpcAnswerChannel&) = delete;
  ~RpcAnswerChannel();

  explicit operator bool() const { return static_cast<bool>(receiver_); }
  void send(Result<RpcPayload> answer) noexcept;

 private:
  Receiver receiver_;
};

struct QueuedWalletRpcRequest {
  WalletRpcRequest request;
  std::uint64_t sequence = 0;
  std::uint64_t generation = 0;
  RpcAnswerChannel response;
  bool background = false;
};

// Max-heap order: foreground before background, then lower sequence first.
struct QueuedRequestOrder {
  bool operator()(const QueuedWalletRpcRequest& a, const QueuedWalletRpcRequest& b) const {
    if (a.background != b.background) return a.background;  // a background request is "less"
    return a.sequence > b.sequence;
  }
};

struct NodeRpcHealth {
  std::uint32_t consecutive_failures = 0;
  std::optional<std::chrono::steady_clock::time_point> backoff_until;
};

struct WalletRpcQueueState {
  std::priority_queue<QueuedWalletRpcRequest, std::vector<QueuedWalletRpcRequest>, QueuedRequestOrder> pending;
  std::optional<std::chrono::steady_clock::time_point> last_request_at;
  std::map<SocketAddress, NodeRpcHealth> node_health;
  bool draining = false;

  // Called with the queue lock held when an exchange with `node` has ended.
  void record_node_result(const SocketAddress& node, bool success, std::chrono::steady_clock::time_point now);
};

// The gaps and back-offs, named once.
inline constexpr std::chrono::milliseconds kForegroundGap{50};
inline constexpr std::chrono::milliseconds kBackgroundGap{2000};
inline constexpr std::chrono::milliseconds kWaitSlice{50};
std::chrono::milliseconds node_backoff_for_failures(std::uint32_t consecutive_failures);

class WalletRpcScheduler {
 public:
  using Clock = std::chrono::steady_clock;
  using Exchange = std::function<Result<RpcPayload>(const WalletRpcRequest&)>;

  // The time source and the sleeper of the waits, and the exchange itself; tests replace them.
  struct Hooks {
    std::function<Clock::time_point()> now;
    std::function<void(Clock::duration)> sleep;
    Exchange exchange;
  };

  WalletRpcScheduler();
  explicit WalletRpcScheduler(Hooks hooks);
  WalletRpcScheduler(const WalletRpcScheduler&) = delete;
  WalletRpcScheduler& operator=(const WalletRpcScheduler&) = delete;
  // Answers every queued request "Wallet RPC scheduler dropped the response channel.",
  // lets the exchange in progress end and waits for the drain's thread.
  ~WalletRpcScheduler();

  // Queues `request` under session `generation`; `answer` receives the reply payload, the
  // labelled failure, or one of the two scheduler texts, on the drain's thread (or on the
  // calling thread when no drain thread can be started). Never blocks.
  void submit(WalletRpcRequest request, bool background, std::uint64_t generation, RpcAnswerChannel::Receiver answer);

  // `submit`, then waits on the calling thread for the answer (callers outside any task).
  Result<RpcPayload> enqueue(WalletRpcRequest request, bool background, std::uint64_t generation);

  std::atomic<std::uint64_t> next_sequence{1};
  std::atomic<std::uint64_t> session_generation{1};

  // For tests: a copy of one node's health record.
  std::optional<NodeRpcHealth> node_health(const SocketAddress& node);
  std::optional<Clock::time_point> last_request_at();
  std::size_t pending_count();

 private:
  // Starts the drain on a thread of its own (or, failing that, on the calling thread).
  void start_drain();
  // Performs exchanges until the queue is empty.
  void drain_queue();
  // One cycle of the drain; false when the queue was empty and the drain has ended.
  bool drain_one();
  void requeue(QueuedWalletRpcRequest queued);
  bool should_yield_background(bool background);
  bool wait_for_spacing(bool background);
  bool wait_for_node_backoff(const SocketAddress& node, bool background);

  Hooks hooks_;
  std::mutex queue_;
  WalletRpcQueueState state_;
  std::atomic<bool> stopping_{false};  // the scheduler is being destroyed

  std::mutex drain_thread_mutex_;  // orders the starts of drain threads
  std::thread drain_thread_;
};

// A node request awaited by a task: `co_await node_request(...)` queues it and suspends the
// task, holding no thread, until the drain answers; the task then resumes where its context
// says (`TaskContext::resume`). A task asked in an earlier wallet session than `generation`
// (its context's `session_generation`) is answered "Wallet RPC request was cancelled by
// wallet state change." at once and nothing is queued.
class [[nodiscard]] NodeRequest {
 public:
  NodeRequest(WalletRpcScheduler& scheduler, WalletRpcRequest request, bool background, std::uint64_t generation)
      : scheduler_(scheduler), request_(std::move(request)), background_(background), generation_(generation) {}
  NodeRequest(const NodeRequest&) = delete;
  NodeRequest& operator=(const NodeRequest&) = delete;

  bool await_ready() const noexcept { return false; }
  template <class Promise>
  bool await_suspend(std::coroutine_handle<Promise> awaiting) {
    return suspend(awaiting, awaiting_task_context(awaiting));
  }
  Result<RpcPayload> await_resume() { return std::move(*answer_); }

 private:
  bool suspend(std::coroutine_handle<> awaiting, const TaskContext* context);

  WalletRpcScheduler& scheduler_;
  WalletRpcRequest request_;
  bool background_;
  std::uint64_t generation_;
  std::optional<Result<RpcPayload>> answer_;
  // Set by whichever of the suspension and the answer comes second, which then resumes.
  std::atomic<bool> suspended_or_answered_{false};
};

// Foreground and background entry points used by the commands, to be awaited by their
// tasks. The keys and the session generation come from `active_wallet_rpc_parts`.
NodeRequest serialized_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                  std::string input, const WalletRpcParts& parts, std::string_view error_label);
NodeRequest background_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                  std::string input, const WalletRpcParts& parts, std::string_view error_label);

// One exchange with the request's node: connect, handshake, request, reply. A failure comes
// back as "<error_label>: <failure>". Every wait has a limit (10 s by default).
Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request);
Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request, const ExchangeLimits& limits);

}  // namespace qv
