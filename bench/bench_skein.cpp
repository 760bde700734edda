// Skein-256-256 throughput on a short record, a typical compact transaction text and a
// long input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/skein.hpp"

namespace {

void BM_Skein256(benchmark::State& state) {
  std::vector<std::uint8_t> input(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (auto _ : state) {
    auto digest = qv::skein_256_digest(input);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Skein256)->Arg(32)->Arg(1024)->Arg(1 << 20);

}  // namespace
