// Wallet unlock and wallet creation, end to end on real files in a temporary folder.
//   unlock:   read the wallet file, decode the key image, decrypt, rebuild the public key
//   creation: key pair under the network key rule (on every processor allowed), encryption,
//             key image, the new file written and unlocked again (target: median at most 25 ms)
// Run: bench/bench_wallet --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "encryption/images.hpp"
#include "encryption/text.hpp"
#include "wallets/wallet_file.hpp"

namespace {

namespace fs = std::filesystem;

constexpr char kKey[] = "benchmark wallet key";

fs::path bench_folder() {
  const fs::path folder = fs::temp_directory_path() / ("qv-bench-wallet-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

qv::Wallet key_template() {
  qv::Wallet wallet;
  wallet.encryption_key = qv::SecretString(std::string_view(kKey));
  return wallet;
}

void BM_UnlockWallet(benchmark::State& state) {
  const fs::path folder = bench_folder();
  const fs::path path = folder / "unlock.wallet";
  const auto created = qv::Wallet::create_wallet(key_template());
  if (!created || !qv::SavedWallet::save_the_wallet(created->saved, path)) {
    state.SkipWithError("could not create the wallet");
    return;
  }
  for (auto _ : state) {
    auto wallet = qv::Wallet::private_key_from_wallet(kKey, path);
    if (!wallet) state.SkipWithError(wallet.error().c_str());
    benchmark::DoNotOptimize(wallet);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_UnlockWallet)->Unit(benchmark::kMillisecond);

void BM_CreateWallet(benchmark::State& state) {
  const fs::path folder = bench_folder();
  std::size_t n = 0;
  for (auto _ : state) {
    const fs::path path = folder / ("created-" + std::to_string(n++) + ".wallet");
    auto created = qv::Wallet::create_wallet(key_template());
    if (!created || !qv::SavedWallet::create_wallet_file(created->saved, path)) {
      state.SkipWithError("could not create the wallet");
      break;
    }
    auto wallet = qv::Wallet::private_key_from_wallet(kKey, path);
    if (!wallet) state.SkipWithError(wallet.error().c_str());
    benchmark::DoNotOptimize(wallet);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_CreateWallet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

namespace {

// The parts of creation, to show where its time goes.
void BM_GenerateKeypair(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::Wallet::generate_keypair());
}
BENCHMARK(BM_GenerateKeypair)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

namespace {

void BM_PaintKeyImage(benchmark::State& state) {
  const auto container = qv::encryption::text::encrypts(std::string(2562, 'a'), kKey);
  for (auto _ : state) benchmark::DoNotOptimize(qv::encryption::images::create_img(*container, "h", "empty"));
}
BENCHMARK(BM_PaintKeyImage)->Unit(benchmark::kMillisecond);

}  // namespace
