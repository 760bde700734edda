// Round trips of the window's own commands beside node calls to a node that accepts
// connections and never answers: get_app_status and lock_wallet with no node call in flight
// and with 300 waiting on that node, each timed in the page; and a message of 100,000 keys
// beside small calls (how long it takes to settle, and the slowest small call meanwhile).
// Wants a Release build; run it under `taskset -c 2-7` on a shared machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "window_bench.hpp"

namespace {

using qv::Json;

constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (e) => done({ refused: String(e) }));
)JS";

constexpr const char* kStartStalledCalls = R"JS(
  for (let i = 0; i < arguments[1]; ++i) {
    window.__QV__.core.invoke('current_block_height', { broadcastNode: arguments[0] }).catch(() => {});
  }
  return arguments[1];
)JS";

// The mean round trip of `calls` sequential calls of `name`, in ms, timed in the page.
constexpr const char* kTimeCalls = R"JS(
  const done = arguments[arguments.length - 1];
  (async () => {
    const start = performance.now();
    for (let i = 0; i < arguments[1]; i++) await window.__QV__.core.invoke(arguments[0], {});
    done((performance.now() - start) / arguments[1]);
  })();
)JS";

struct Window {
  qv::bench::WindowBench bench;
  qv::testing::FakeNode stalled;
  std::unique_ptr<qv::testing::WebDriverSession> session;
  Json wallet;

  bool start(benchmark::State& state) {
    stalled.set_handshake(qv::testing::HandshakeScenario::stall);
    auto started = bench.start();
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return false;
    }
    session = std::move(*started);
    session->wait_for("return !!(window.__QV__ && window.__QV__.core);", true, std::chrono::seconds(30));
    wallet = call("create_wallet", {{"network", "testnet"}, {"walletName", "bench"}, {"walletKey", "bench key"}});
    if (!wallet.contains("value")) {
      state.SkipWithError(("create_wallet: " + wallet.dump()).c_str());
      return false;
    }
    return true;
  }
  Json call(const std::string& name, const Json& arguments) {
    auto answer = session->execute_async(kInvoke, Json::array({name, arguments}));
    return answer.value_or(Json::object());
  }
  bool load() {
    return call("load_wallet", {{"walletPath", wallet["value"]["wallet_path"]}, {"walletKey", "bench key"}}).contains("value");
  }
  void stall(int calls) {
    if (calls == 0) return;
    (void)session->execute(kStartStalledCalls, Json::array({stalled.address(), calls}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // they reach the back end
  }
  double time_calls(const std::string& name, int calls) {
    auto elapsed = session->execute_async(kTimeCalls, Json::array({name, calls}));
    return elapsed && elapsed->is_number() ? elapsed->get<double>() : -1;
  }
};

// get_app_status beside state.range(0) calls in flight (they stay in flight: the node holds
// the one exchange under way for its whole time limit, the rest wait in the queue).
void BM_GetAppStatusRoundTrip(benchmark::State& state) {
  Window window;
  if (!window.start(state)) return;
  window.stall(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const double ms = window.time_calls("get_app_status", 20);
    if (ms < 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_GetAppStatusRoundTrip)->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// lock_wallet beside state.range(0) calls in flight: the lock ends them, so every iteration
// loads the wallet again and starts the calls anew first.
void BM_LockWalletRoundTrip(benchmark::State& state) {
  Window window;
  if (!window.start(state)) return;
  for (auto _ : state) {
    if (!window.load()) {
      state.SkipWithError("load_wallet failed");
      break;
    }
    window.stall(static_cast<int>(state.range(0)));
    const double ms = window.time_calls("lock_wallet", 1);
    if (ms < 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_LockWalletRoundTrip)->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A message of 100,000 keys made here and sent through the bridge, beside small calls: the time
// until it settles (manual time) and the slowest small call meanwhile (counter).
void BM_HundredThousandKeysBesideSmallCalls(benchmark::State& state) {
  Window window;
  if (!window.start(state)) return;
  std::string message = R"({"command":"read_gui_settings","payload":{)";
  for (int i = 0; i < 100000; ++i) message += (i == 0 ? "\"key" : ",\"key") + std::to_string(i) + "\":" + std::to_string(i);
  message += "}}";
  double slowest = 0;
  for (auto _ : state) {
    auto seen = window.session->execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      (async () => {
        let settled = null;
        const start = performance.now();
        const { command, payload } = JSON.parse(arguments[0]);  // the bridge posts the same text again
        window.__QV__.core.invoke(command, payload)
            .then(() => {}, () => {}).then(() => { settled = performance.now() - start; });
        let slowest = 0;
        while (settled === null && performance.now() - start < 10000) {
          const before = performance.now();
          await window.__QV__.core.invoke('get_app_status', {});
          slowest = Math.max(slowest, performance.now() - before);
        }
        done({ settled, slowest });
      })();
    )JS",
                                               Json::array({message}));
    if (!seen || !seen->value("settled", Json()).is_number()) {
      state.SkipWithError("the large message did not settle");
      break;
    }
    slowest = std::max(slowest, seen->value("slowest", 0.0));
    state.SetIterationTime(seen->value("settled", 0.0) / 1000.0);
  }
  state.counters["slowest_small_call_ms"] = slowest;
}
BENCHMARK(BM_HundredThousandKeysBesideSmallCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
