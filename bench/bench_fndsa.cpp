// FN-DSA-512 speed: key generation (plain and under the network key rule), signing and
// verification of a 32-byte transaction hash.
//
// Targets on this machine (8 cores), medians: sign <= 260 us, verify <= 18 us, plain key
// generation <= 3.3 ms, all on one thread; a wallet key under the network key rule
// <= 8 ms searching on every core, <= 30 ms when the process may use one core only
// (run under taskset -c N: the search uses the processors the process may run on).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "fndsa/fndsa.hpp"
#include "wallets/wallet.hpp"

namespace {

struct Fixture {
  fndsa::KeyPair pair;
  std::vector<std::uint8_t> message = std::vector<std::uint8_t>(32, 0x3c);
  std::vector<std::uint8_t> signature = std::vector<std::uint8_t>(fndsa::kSignatureSize);
  Fixture() {
    if (fndsa::generate_keypair(pair) || fndsa::sign(pair.signing_key, message, signature)) std::abort();
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void KeygenPlain(benchmark::State& state) {
  for (auto _ : state) {
    fndsa::KeyPair pair;
    if (fndsa::generate_keypair(pair)) state.SkipWithError("key generation failed");
    benchmark::DoNotOptimize(pair.verifying_key.data());
  }
}
BENCHMARK(KeygenPlain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One key per iteration, many repetitions: the median is the median cost of one key.
void KeygenUnderKeyRule(benchmark::State& state) {
  for (auto _ : state) {
    auto pair = qv::Wallet::generate_keypair();
    if (!pair) state.SkipWithError("key generation failed");
    benchmark::DoNotOptimize(pair->public_key.data());
  }
}
BENCHMARK(KeygenUnderKeyRule)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(101)->ReportAggregatesOnly(true);

// The same search on the calling thread alone, whatever the processors.
void KeygenUnderKeyRuleOneThread(benchmark::State& state) {
  for (auto _ : state) {
    fndsa::KeyPair pair;
    const auto error = fndsa::generate_keypair(pair, [](std::span<const std::uint8_t, fndsa::kVerifyingKeySize> key) {
      return qv::Wallet::has_valid_public_key_bytes(key);
    });
    if (error) state.SkipWithError("key generation failed");
    benchmark::DoNotOptimize(pair.verifying_key.data());
  }
}
BENCHMARK(KeygenUnderKeyRuleOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(101)->ReportAggregatesOnly(true);

void Sign(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<std::uint8_t> signature(fndsa::kSignatureSize);
  for (auto _ : state) {
    if (fndsa::sign(f.pair.signing_key, f.message, signature)) state.SkipWithError("signing failed");
    benchmark::DoNotOptimize(signature.data());
  }
}
BENCHMARK(Sign)->Unit(benchmark::kMicrosecond);

void Verify(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    const bool ok = fndsa::verify(f.pair.verifying_key, f.message, f.signature);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(Verify)->Unit(benchmark::kMicrosecond);

}  // namespace
