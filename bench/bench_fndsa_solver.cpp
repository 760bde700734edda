// FN-DSA key generation and NTRUSolve, beside an earlier build of the library in the same
// process when one is linked in (fndsa/tools/baseline_library.sh builds it and says how).
//
//   KeygenPlain, NtruSolve            today's library;
//   KeygenPlainBaseline, NtruSolveBaseline   the earlier build (skipped when not linked);
//   KeygenSideBySide, NtruSolveSideBySide    both in turn, one call each per round, so that a
//     busy machine slows both alike: medians of each in ms of this thread's processor time and
//     their ratio (today / earlier).
// NTRUSolve runs on the (f, g) of 16 keys of today's generator, and the two solvers must give
// the same F and G for every one of them.
//
// Target: plain key generation at least as fast as the earlier GMP-based solver's
// (KeygenSideBySide ratio <= 1), and <= 3.3 ms, on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "../fndsa/src/ntru_solve.hpp"
#include "../fndsa/src/signing_key.hpp"
#include "fndsa/fndsa.hpp"

extern "C" {
// Entry points of the earlier build; null when it is not linked.
__attribute__((weak)) int fndsa_baseline_generate_keypair(std::uint8_t* signing_key, std::uint8_t* verifying_key);
__attribute__((weak)) int fndsa_baseline_ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F,
                                                    std::int8_t* G);
}

namespace {

using Coefficients = std::array<std::int8_t, 512>;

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

bool baseline_linked() { return fndsa_baseline_generate_keypair != nullptr && fndsa_baseline_ntru_solve != nullptr; }

bool keygen_today() {
  fndsa::KeyPair pair;
  const bool ok = !fndsa::generate_keypair(pair);
  benchmark::DoNotOptimize(pair.verifying_key.data());
  return ok;
}

bool keygen_baseline() {
  std::array<std::uint8_t, fndsa::kSigningKeySize> signing_key;
  std::array<std::uint8_t, fndsa::kVerifyingKeySize> verifying_key;
  const bool ok = fndsa_baseline_generate_keypair(signing_key.data(), verifying_key.data()) != 0;
  benchmark::DoNotOptimize(verifying_key.data());
  return ok;
}

bool solve_today(std::size_t i, Coefficients& F, Coefficients& G) {
  return fndsa::detail::ntru_solve(inputs().f[i].data(), inputs().g[i].data(), F.data(), G.data());
}

bool solve_baseline(std::size_t i, Coefficients& F, Coefficients& G) {
  return fndsa_baseline_ntru_solve(inputs().f[i].data(), inputs().g[i].data(), F.data(), G.data()) != 0;
}

void KeygenPlain(benchmark::State& state) {
  for (auto _ : state) {
    if (!keygen_today()) state.SkipWithError("key generation failed");
  }
}
BENCHMARK(KeygenPlain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void KeygenPlainBaseline(benchmark::State& state) {
  if (!baseline_linked()) return state.SkipWithError("no earlier build linked");
  for (auto _ : state) {
    if (!keygen_baseline()) state.SkipWithError("key generation failed");
  }
}
BENCHMARK(KeygenPlainBaseline)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void NtruSolve(benchmark::State& state) {
  Coefficients F, G;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!solve_today(i, F, G)) state.SkipWithError("no solution");
    i = (i + 1) % inputs().f.size();
  }
}
BENCHMARK(NtruSolve)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void NtruSolveBaseline(benchmark::State& state) {
  if (!baseline_linked()) return state.SkipWithError("no earlier build linked");
  Coefficients F, G;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!solve_baseline(i, F, G)) state.SkipWithError("no solution");
    i = (i + 1) % inputs().f.size();
  }
}
BENCHMARK(NtruSolveBaseline)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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

// Runs `today` and `baseline` in turn `rounds` times (which goes first alternates) and reports
// the median processor time of each and their ratio.
template <typename Today, typename Baseline>
void side_by_side(benchmark::State& state, int rounds, Today today, Baseline baseline) {
  if (!baseline_linked()) return state.SkipWithError("no earlier build linked");
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool mine = (turn == 0) == (round % 2 == 0);
        const double started = thread_milliseconds();
        const bool ok = mine ? today(round) : baseline(round);
        (mine ? ours : theirs).push_back(thread_milliseconds() - started);
        if (!ok) return state.SkipWithError("a call failed");
      }
    }
  }
  const double a = median(ours), b = median(theirs);
  state.counters["today_ms"] = a;
  state.counters["baseline_ms"] = b;
  state.counters["ratio"] = a / b;
}

void KeygenSideBySide(benchmark::State& state) {
  side_by_side(state, 400, [](int) { return keygen_today(); }, [](int) { return keygen_baseline(); });
}
BENCHMARK(KeygenSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);

void NtruSolveSideBySide(benchmark::State& state) {
  if (baseline_linked()) {
    // The same F and G from both, for every input.
    for (std::size_t i = 0; i < inputs().f.size(); ++i) {
      Coefficients F1, G1, F2, G2;
      if (!solve_today(i, F1, G1) || !solve_baseline(i, F2, G2) || F1 != F2 || G1 != G2) {
        return state.SkipWithError("the two solvers differ");
      }
    }
  }
  Coefficients F, G;
  const std::size_t count = inputs().f.size();
  side_by_side(
      state, 400, [&](int round) { return solve_today(static_cast<std::size_t>(round) % count, F, G); },
      [&](int round) { return solve_baseline(static_cast<std::size_t>(round) % count, F, G); });
}
BENCHMARK(NtruSolveSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
