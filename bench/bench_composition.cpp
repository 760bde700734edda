// A composing command end to end as the page calls it, and its parts:
//   broadcast: signing parts unlocked from the key image with the wallet key, the field
//              checks, compact text, hash, signature, then the exchange with a node on
//              loopback (code 8, the reply read)                      target: median <= 8 ms
//   save:      the same composition, then "<hash>.json" written atomically  target: <= 8 ms
//   parts:     the unlock, the signature of a hash, the exchange of a signed text
// The scheduler's spacing between two foreground exchanges is left out: each iteration
// first waits it out with the timer paused. Real time and the CPU time of the whole process
// (the exchange runs on the scheduler's side too) are both reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "common/task.hpp"
#include "config/request_codes.hpp"
#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_transactions/inline/burn_commands.hpp"
#include "wallet_app/commands_transactions/inline/nft_commands.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallets/wallet_file.hpp"

namespace {

constexpr char kWalletKey[] = "benchmark wallet key";
constexpr char kCid[] = "QmRN6wdp1S2A5EtjW9A3M1vKSBuQQGcgvuhoMUoEz4iiT5";

// A wallet file encrypted with the wallet key, active in a session whose settings require
// the key before every signature, and a node on loopback.
struct Composition {
  qv::testing::TemporaryFolder folder{"qv-bench-compose"};
  qv::WalletState state;
  qv::testing::FakeNode node;
  std::optional<qv::SecretString> wallet_key = qv::SecretString(std::string_view(kWalletKey));
  std::string error;

  Composition() {
    qv::set_settings_path(folder.write("settings.ini", qv::gui_settings_template(folder.path().string(),
                                                                                 "203.0.113.7", "pw")));
    qv::Wallet key_template;
    key_template.encryption_key = qv::SecretString(std::string_view(kWalletKey));
    const auto created = qv::Wallet::create_wallet(key_template);
    const auto path = folder / "bench.wallet";
    if (!created || !qv::SavedWallet::save_the_wallet(created->saved, path)) {
      error = "could not create the wallet";
      return;
    }
    auto unlocked = qv::Wallet::private_key_from_wallet(kWalletKey, path);
    if (!unlocked || !state.set_active(qv::ActiveWallet{"bench", path.string(), std::move(*unlocked)})) {
      error = "could not load the wallet";
    }
    node.set_reply_text(8, "accepted");
  }
};

void wait_out_the_spacing(benchmark::State& state) {
  state.PauseTiming();
  std::this_thread::sleep_for(qv::kForegroundGap + std::chrono::milliseconds(2));
  state.ResumeTiming();
}

template <class Command>
void run_command(benchmark::State& state, bool spaced, Command&& command) {
  Composition composition;
  if (!composition.error.empty()) {
    state.SkipWithError(composition.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (spaced) wait_out_the_spacing(state);
    auto result = command(composition);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_BroadcastBurnEndToEnd(benchmark::State& state) {
  run_command(state, true, [](Composition& c) {
    return qv::wait_for_task(
        qv::broadcast_burn_transaction(c.state, c.wallet_key, c.node.address(), "gold", 0, "250", "10000"));
  });
}

void BM_BroadcastCreateNftEndToEnd(benchmark::State& state) {
  run_command(state, true, [](Composition& c) {
    return qv::wait_for_task(qv::broadcast_create_nft_transaction(c.state, c.wallet_key, c.node.address(), 1, 0,
                                                                  "My Art", kCid, 10, "ten prints", "50000000"));
  });
}

void BM_SaveBurnEndToEnd(benchmark::State& state) {
  run_command(state, false, [](Composition& c) {
    return qv::save_burn_transaction(c.state, c.wallet_key, "gold", 0, "250", "10000");
  });
}

void BM_UnlockSigningParts(benchmark::State& state) {
  run_command(state, false, [](Composition& c) {
    return qv::active_wallet_signing_parts(c.state, c.wallet_key->view());
  });
}

void BM_SignTransactionHash(benchmark::State& state) {
  Composition composition;
  const auto parts = qv::active_wallet_signing_parts(composition.state, composition.wallet_key->view());
  if (!parts) {
    state.SkipWithError(parts.error().c_str());
    return;
  }
  const std::string hash(64, 'a');
  for (auto _ : state) {
    auto signature = qv::Wallet::sign_transaction(hash, parts->private_key.view());
    benchmark::DoNotOptimize(signature);
  }
}

// One code-8 exchange of `text` with the composition's node: the size of the reply.
qv::Task<qv::Result<std::size_t>> exchange_once(Composition& composition, const std::string& text) {
  auto target = qv::node_request_target(composition.state, composition.node.address());
  if (!target) co_return qv::fail(target.error());
  auto reply = co_await qv::serialized_wallet_rpc(composition.state, target->node, qv::kRequestBroadcastTransaction,
                                                  text, target->parts, "Burn transaction broadcast failed");
  if (!reply) co_return qv::fail(reply.error());
  co_return reply->size();
}

void BM_BroadcastExchange(benchmark::State& state) {
  Composition composition;
  const auto signed_json = qv::build_burn_json(composition.state, composition.wallet_key, "gold", 0, "250", "10000");
  const auto text = signed_json ? qv::compact_json_text(*signed_json) : qv::Result<std::string>(qv::fail("no JSON"));
  if (!text) {
    state.SkipWithError(text.error().c_str());
    return;
  }
  run_command(state, true, [&](Composition&) { return qv::wait_for_task(exchange_once(composition, *text)); });
}

// Medians over repetitions; fixed iteration counts keep the paused spacing from stretching
// a run without end.
void configure(benchmark::internal::Benchmark* bench, int iterations) {
  bench->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime()
      ->Iterations(iterations)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_BroadcastBurnEndToEnd)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 20); });
BENCHMARK(BM_BroadcastCreateNftEndToEnd)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 20); });
BENCHMARK(BM_SaveBurnEndToEnd)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 40); });
BENCHMARK(BM_UnlockSigningParts)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 40); });
BENCHMARK(BM_SignTransactionHash)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 200); });
BENCHMARK(BM_BroadcastExchange)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 20); });

}  // namespace
