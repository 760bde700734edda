// The start of the real window (under Xvfb, through WebKitWebDriver) on a HOME whose wallet
// folder holds no NFT cache and on the same HOME holding 100,000 cache entries (a folder with
// its record.json each), the two started in turn in one run, so that the machine's load falls
// on both alike. The time is from the process start to the start page ready (its scripts run
// and its first paint, whichever is later, from the page's own clock).
//                                 target: the two medians at most 300 ms apart (with_cache_ms
//                                 less empty_ms)
// The cache is put in place and taken away again by renaming the network's wallet folder, so
// its folders stay in the kernel's caches between starts: the figures are warm starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "window_bench.hpp"

namespace {

namespace fs = std::filesystem;

using qv::Json;
using qv::bench::WindowBench;

constexpr int kCacheEntries = 100'000;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double number(const Json& object, const char* key) {
  return object.contains(key) && object[key].is_number() ? object[key].get<double>() : 0.0;
}

constexpr const char* kReady = R"JS(
  const navigation = performance.getEntriesByType("navigation")[0];
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return {
    origin: performance.timeOrigin,
    loaded: navigation.domContentLoadedEventEnd,
    painted: paint ? paint.startTime : 0,
  };
)JS";

// One wallet's NFT cache of `entries` entries in `wallets` (a network's wallet folder).
bool write_cache(const fs::path& wallets, int entries) {
  const fs::path cache = wallets / (std::string(40, 'b') + "_nfts");
  std::error_code error;
  fs::create_directories(cache, error);
  if (error) return false;
  const std::string record = R"({"detail":{"name":"bench","series":1},"metadata":{"name":"bench"},"image_file":null})";
  for (int i = 0; i < entries; ++i) {
    const fs::path entry = cache / ("bench" + std::to_string(i) + "_" + std::to_string(i % 97));
    fs::create_directory(entry, error);
    if (error) return false;
    qv::testing::write_file_text(entry / "record.json", record);
  }
  return true;
}

// Start to the start page ready, in ms, or a negative value with the benchmark stopped.
double start_to_ready(WindowBench& bench, benchmark::State& state) {
  auto session = bench.start();
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return -1;
  }
  // The page's clock says when it was ready; the driver only has to wait until it was.
  auto ready = (*session)->wait_for("return document.readyState === 'complete';", true, std::chrono::seconds(60));
  auto timings = (*session)->execute(kReady);
  if (!ready || !timings || number(*timings, "loaded") <= 0) {
    state.SkipWithError(("the start page did not load: " + (timings ? timings->dump() : timings.error())).c_str());
    return -1;
  }
  const double in_page = std::max(number(*timings, "loaded"), number(*timings, "painted"));
  return number(*timings, "origin") + in_page - bench.started_epoch_ms();
}

void BM_StartToWindowWithoutAndWithNftCache(benchmark::State& state) {
  WindowBench bench;
  const fs::path wallets = bench.home() / "gui-wallets" / "mainnet";
  const fs::path parked = bench.home() / "parked-mainnet";
  if (!write_cache(parked, kCacheEntries)) {
    state.SkipWithError("could not write the NFT cache");
    return;
  }
  std::vector<double> empty, cached;
  for (auto _ : state) {
    // Without the cache (the wallet folder absent, as before a first wallet), then with it.
    fs::create_directories(wallets.parent_path());
    const double without = start_to_ready(bench, state);
    if (without < 0) break;
    fs::rename(parked, wallets);
    const double with = start_to_ready(bench, state);
    fs::rename(wallets, parked);
    if (with < 0) break;
    empty.push_back(without);
    cached.push_back(with);
    state.SetIterationTime((without + with) / 1000.0);
  }
  state.counters["empty_ms"] = median(empty);
  state.counters["with_cache_ms"] = median(cached);
  state.counters["difference_ms"] = median(cached) - median(empty);
  state.counters["entries"] = kCacheEntries;
}
BENCHMARK(BM_StartToWindowWithoutAndWithNftCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
