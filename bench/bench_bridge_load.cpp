// The bridge while one very large call is read: a call of 100,000 keys posted beside small
// calls (get_app_status one after another), in the real window. Times are taken in the page
// with performance.now(). The window test BridgeStressTest holds the behaviour (small calls
// are answered while the large one is in flight, and it settles); this measures it.
//
// BM_SmallCallsAlone: the latency of a small call with nothing else in flight (manual time:
// the mean; counters: mean, median, 95th percentile and slowest, in ms).
// BM_LargeCallBesideSmallCalls: the time until the large call has settled (manual time),
// with the same counters for the small calls made meanwhile and how many were answered
// before it settled. What the large call adds is the difference to the first benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window_bench.hpp"

namespace {

std::string hundred_thousand_key_message() {
  std::string message = R"({"command":"read_gui_settings","payload":{)";
  for (int i = 0; i < 100000; ++i) message += (i == 0 ? "\"key" : ",\"key") + std::to_string(i) + "\":" + std::to_string(i);
  message += "}}";
  return message;
}

// Small calls for args.spanMs, or, with args.message, from posting it until it settles.
constexpr const char* kRound = R"JS(
  const done = arguments[arguments.length - 1];
  const args = arguments[0];
  const invoke = (name, value) => window.__QV__.core.invoke(name, value);
  (async () => {
    const smallCalls = async (until) => {
      const times = [];
      const start = performance.now();
      while (!until() && performance.now() - start < args.spanMs) {
        const before = performance.now();
        await invoke('get_app_status', {});
        times.push(performance.now() - before);
      }
      return times;
    };
    if (!args.message) return { times: await smallCalls(() => false) };
    let settled = null;
    const start = performance.now();
    // Sent through the page's bridge, which posts the same text again.
    const { command, payload } = JSON.parse(args.message);
    invoke(command, payload)
        .then(() => 'answered', () => 'error')
        .then((how) => { settled = { how, ms: performance.now() - start }; });
    const times = await smallCalls(() => settled !== null);
    while (settled === null) await new Promise((resolve) => setTimeout(resolve, 1));
    return { times, settled };
  })().then(done, (error) => done('script failed: ' + String(error)));
)JS";

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The page's clock counts whole milliseconds here, so the mean says more than the median.
void report_small_calls(benchmark::State& state, const std::vector<double>& times) {
  double sum = 0;
  for (const double time : times) sum += time;
  state.counters["small_mean_ms"] = times.empty() ? 0 : sum / static_cast<double>(times.size());
  state.counters["small_median_ms"] = percentile(times, 0.5);
  state.counters["small_p95_ms"] = percentile(times, 0.95);
  state.counters["small_max_ms"] = percentile(times, 1.0);
  state.counters["small_calls"] = static_cast<double>(times.size());
}

struct Window {
  qv::bench::WindowBench bench;
  std::unique_ptr<qv::testing::WebDriverSession> session;
};

bool open_window(benchmark::State& state, Window& window) {
  auto started = window.bench.start();
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return false;
  }
  window.session = std::move(*started);
  if (!window.session->wait_for("return !!(window.__QV__ && window.__QV__.core);", true, std::chrono::seconds(20))) {
    state.SkipWithError("the page's bridge did not appear");
    return false;
  }
  return true;
}

void BM_SmallCallsAlone(benchmark::State& state) {
  Window window;
  if (!open_window(state, window)) return;
  std::vector<double> all;
  for (auto _ : state) {
    auto seen = window.session->execute_async(kRound, qv::Json::array({qv::Json{{"spanMs", 500}}}));
    if (!seen || !seen->is_object() || !(*seen)["times"].is_array() || (*seen)["times"].empty()) {
      state.SkipWithError(seen ? seen->dump().c_str() : seen.error().c_str());
      return;
    }
    double sum = 0;
    for (const auto& time : (*seen)["times"]) {
      all.push_back(time.get<double>());
      sum += time.get<double>();
    }
    state.SetIterationTime(sum / static_cast<double>((*seen)["times"].size()) / 1000.0);
  }
  report_small_calls(state, all);
}
BENCHMARK(BM_SmallCallsAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LargeCallBesideSmallCalls(benchmark::State& state) {
  Window window;
  if (!open_window(state, window)) return;
  const std::string message = hundred_thousand_key_message();
  std::vector<double> all;
  double in_flight = 0;
  for (auto _ : state) {
    auto seen = window.session->execute_async(kRound, qv::Json::array({qv::Json{{"spanMs", 15000}, {"message", message}}}));
    if (!seen || !seen->is_object() || (*seen)["settled"].value("how", "") != "answered") {
      state.SkipWithError(seen ? seen->dump().c_str() : seen.error().c_str());
      return;
    }
    const auto& times = (*seen)["times"];
    // The last small call may have come back after the large one settled.
    const double settled_ms = (*seen)["settled"]["ms"].get<double>();
    double elapsed = 0;
    for (const auto& time : times) {
      all.push_back(time.get<double>());
      elapsed += time.get<double>();
      if (elapsed <= settled_ms) ++in_flight;
    }
    state.SetIterationTime(settled_ms / 1000.0);
  }
  report_small_calls(state, all);
  state.counters["answered_in_flight"] = benchmark::Counter(in_flight, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LargeCallBesideSmallCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
