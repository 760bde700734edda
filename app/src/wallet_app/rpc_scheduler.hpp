// The one queue through which every node request of the process goes.
//
// Requests are served one exchange at a time, foreground before background and in queueing
// order within each class. After each exchange the next request waits a gap (50 ms before a
// foreground request, 2 s before a background one), and a node that has just failed is held
// back for 2, 5, 10 and then 20 seconds. A request queued under an older wallet session is
// answered with the cancellation text and never sent.
//
// The scheduler has no thread of its own. The caller that queues a request while nobody is
// draining becomes the drainer and performs exchanges until its own request is answered; it
// then hands the drain to the caller of the next waiting request, so no caller waits for more
// than the exchanges queued ahead of it and the queue is never left without a drainer.
// Every wait is cut into slices of at most 50 ms, so a background request in a gap or a
// back-off gives way to a newly queued foreground request within 50 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"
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

// The one-shot answer channel of a queued request. It lives under the scheduler's queue lock.
struct RpcResponseSlot {
  std::condition_variable signal;
  std::optional<Result<RpcPayload>> answer;
  bool take_over_drain = false;  // the previous drainer handed the drain to this caller
};

struct QueuedWalletRpcRequest {
  WalletRpcRequest request;
  std::uint64_t sequence = 0;
  std::uint64_t generation = 0;
  std::shared_ptr<RpcResponseSlot> response;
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

  // Queues `request` under session `generation` and returns its answer: the reply payload,
  // the labelled failure, or one of the two scheduler texts.
  Result<RpcPayload> enqueue(WalletRpcRequest request, bool background, std::uint64_t generation);

  std::atomic<std::uint64_t> next_sequence{1};
  std::atomic<std::uint64_t> session_generation{1};

  // For tests: a copy of one node's health record.
  std::optional<NodeRpcHealth> node_health(const SocketAddress& node);
  std::optional<Clock::time_point> last_request_at();
  std::size_t pending_count();

 private:
  // Performs exchanges until `own` is answered (or the queue is empty), then hands the drain on.
  void drain_queue(const std::shared_ptr<RpcResponseSlot>& own);
  // One cycle of the drain; false when the queue was empty and the drain has ended.
  bool drain_one();
  void requeue(QueuedWalletRpcRequest queued);
  bool should_yield_background(bool background);
  bool wait_for_spacing(bool background);
  bool wait_for_node_backoff(const SocketAddress& node, bool background);
  void answer(const std::shared_ptr<RpcResponseSlot>& slot, Result<RpcPayload> result);

  Hooks hooks_;
  std::mutex queue_;
  WalletRpcQueueState state_;
};

// Foreground and background entry points used by the commands. The keys and the session
// generation come from `active_wallet_rpc_parts`.
Result<RpcPayload> serialized_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                         std::string input, const WalletRpcParts& parts,
                                         std::string_view error_label);
Result<RpcPayload> background_wallet_rpc(WalletState& state, const SocketAddress& node, std::uint64_t request_code,
                                         std::string input, const WalletRpcParts& parts,
                                         std::string_view error_label);

// One exchange with the request's node: connect, handshake, request, reply. A failure comes
// back as "<error_label>: <failure>". Every wait has a limit (10 s by default).
Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request);
Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request, const ExchangeLimits& limits);

}  // namespace qv
