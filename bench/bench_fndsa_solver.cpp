// FN-DSA key generation and NTRUSolve, beside earlier builds of the library in the same
// process when they are linked in (fndsa/tools/baseline_library.sh builds them and says how):
// "baseline", the build to beat, and optionally "previous", the tree before a change.
//
//   KeygenPlain/<build>, NtruSolve/<build>   each build on its own;
//   KeygenSideBySide, NtruSolveSideBySide    every build in turn, one call each per round, so
//     that a busy machine slows all alike: medians in ms of this thread's processor time
//     (<build>_ms) and today's over each earlier one's (<build>_ratio).
// NTRUSolve runs on the (f, g) of 16 keys of today's generator, and every build must give the
// same F and G for each of them.
//
// Target: plain key generation at least as fast as the earlier GMP-based solver's
// (KeygenSideBySide baseline_ratio <= 1), and <= 3.3 ms, on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../fndsa/src/ntru_solve.hpp"
#include "../fndsa/src/signing_key.hpp"
#include "fndsa/fndsa.hpp"

using KeygenEntry = int (*)(std::uint8_t* signing_key, std::uint8_t* verifying_key);
using SolveEntry = int (*)(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G);

extern "C" {
// Entry points of the earlier builds; null where one is not linked.
__attribute__((weak)) int fndsa_baseline_generate_keypair(std::uint8_t*, std::uint8_t*);
__attribute__((weak)) int fndsa_baseline_ntru_solve(const std::int8_t*, const std::int8_t*, std::int8_t*, std::int8_t*);
__attribute__((weak)) int fndsa_previous_generate_keypair(std::uint8_t*, std::uint8_t*);
__attribute__((weak)) int fndsa_previous_ntru_solve(const std::int8_t*, const std::int8_t*, std::int8_t*, std::int8_t*);
}

namespace {

using Coefficients = std::array<std::int8_t, 512>;

int today_generate_keypair(std::uint8_t* signing_key, std::uint8_t* verifying_key) {
  fndsa::KeyPair pair;
  if (fndsa::generate_keypair(pair)) return 0;
  std::memcpy(signing_key, pair.signing_key.data(), pair.signing_key.size());
  std::memcpy(verifying_key, pair.verifying_key.data(), pair.verifying_key.size());
  return 1;
}

int today_ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G) {
  return fndsa::detail::ntru_solve(f, g, F, G) ? 1 : 0;
}

struct Build {
  std::string name;
  KeygenEntry keygen;
  SolveEntry solve;
};

// Today's first, then every earlier build that is linked.
const std::vector<Build>& builds() {
  static const std::vector<Build> all = [] {
    std::vector<Build> list{{"today", today_generate_keypair, today_ntru_solve}};
    if (fndsa_baseline_generate_keypair && fndsa_baseline_ntru_solve) {
      list.push_back({"baseline", fndsa_baseline_generate_keypair, fndsa_baseline_ntru_solve});
    }
    if (fndsa_previous_generate_keypair && fndsa_previous_ntru_solve) {
      list.push_back({"previous", fndsa_previous_generate_keypair, fndsa_previous_ntru_solve});
    }
    return list;
  }();
  return all;
}

struct Inputs {
  std::vector<Coefficients> f, g;
  Inputs() {
    for (int i = 0; i < 16; ++i) {
      fndsa::KeyPair pair;
      fndsa::detail::DecodedKey key;
      if (fndsa::generate_keypair(pair) || fndsa::detail::decode_signing_key(pair.signing_key, key)) std::abort();
      f.emplace_back();
      g.emplace_back();
      std::copy(key.f.begin(), key.f.end(), f.back().begin());
      std::copy(key.g.begin(), key.g.end(), g.back().begin());
    }
  }
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

bool keygen(const Build& build) {
  std::array<std::uint8_t, fndsa::kSigningKeySize> signing_key;
  std::array<std::uint8_t, fndsa::kVerifyingKeySize> verifying_key;
  const bool ok = build.keygen(signing_key.data(), verifying_key.data()) != 0;
  benchmark::DoNotOptimize(verifying_key.data());
  return ok;
}

bool solve(const Build& build, std::size_t i, Coefficients& F, Coefficients& G) {
  return build.solve(inputs().f[i].data(), inputs().g[i].data(), F.data(), G.data()) != 0;
}

void keygen_alone(benchmark::State& state, const Build& build) {
  for (auto _ : state) {
    if (!keygen(build)) state.SkipWithError("key generation failed");
  }
}

// One solution per iteration, the inputs in turn.
void solve_alone(benchmark::State& state, const Build& build) {
  Coefficients F, G;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!solve(build, i, F, G)) state.SkipWithError("no solution");
    i = (i + 1) % inputs().f.size();
  }
}

// This thread's processor time in ms: on a shared machine, time spent waiting for a processor
// would otherwise land on whichever call was running.
double thread_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Calls `run(build, round)` for every build in turn, `rounds` times (the first to go moves
// along each round), and reports the median processor time of each and today's ratios.
template <typename Run>
void side_by_side(benchmark::State& state, int rounds, Run run) {
  const auto& all = builds();
  if (all.size() < 2) return state.SkipWithError("no earlier build linked");
  std::vector<std::vector<double>> times(all.size());
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t turn = 0; turn < all.size(); ++turn) {
        const std::size_t b = (turn + static_cast<std::size_t>(round)) % all.size();
        const double started = thread_milliseconds();
        const bool ok = run(all[b], round);
        times[b].push_back(thread_milliseconds() - started);
        if (!ok) return state.SkipWithError("a call failed");
      }
    }
  }
  const double today = median(times[0]);
  for (std::size_t b = 0; b < all.size(); ++b) {
    const double ms = median(times[b]);
    state.counters[all[b].name + "_ms"] = ms;
    if (b > 0) state.counters[all[b].name + "_ratio"] = today / ms;
  }
}

void KeygenSideBySide(benchmark::State& state) {
  side_by_side(state, 400, [](const Build& build, int) { return keygen(build); });
}

void NtruSolveSideBySide(benchmark::State& state) {
  // The same F and G from every build, for every input.
  for (std::size_t i = 0; i < inputs().f.size(); ++i) {
    Coefficients F0, G0;
    if (!solve(builds()[0], i, F0, G0)) return state.SkipWithError("no solution");
    for (const Build& build : builds()) {
      Coefficients F, G;
      if (!solve(build, i, F, G) || F != F0 || G != G0) return state.SkipWithError("the builds' solutions differ");
    }
  }
  Coefficients F, G;
  const std::size_t count = inputs().f.size();
  side_by_side(state, 400, [&](const Build& build, int round) {
    return solve(build, static_cast<std::size_t>(round) % count, F, G);
  });
}

const bool registered = [] {
  for (const Build& build : builds()) {
    benchmark::RegisterBenchmark(("KeygenPlain/" + build.name).c_str(), keygen_alone, build)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark(("NtruSolve/" + build.name).c_str(), solve_alone, build)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
  }
  benchmark::RegisterBenchmark("KeygenSideBySide", KeygenSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("NtruSolveSideBySide", NtruSolveSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
