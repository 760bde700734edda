// Composing commands end to end: a transfer to a vanity receiver broadcast to a node on
// loopback (the vanity lookup and the broadcast: two exchanges, each with its handshake),
// and one storage value saved to the folder of unbroadcast transactions. The scheduler's
// spacing between requests is left out: its clock moves on by each wait instead of waiting.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_transactions/storage/data_storage_commands.hpp"
#include "wallet_app/commands_transactions/transfer/transfer_commands.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A scheduler clock that a wait moves forward instead of sleeping.
qv::WalletRpcScheduler::Hooks spacing_left_out() {
  auto offset = std::make_shared<std::atomic<Clock::rep>>(0);
  qv::WalletRpcScheduler::Hooks hooks;
  hooks.now = [offset] { return Clock::now() + Clock::duration(offset->load()); };
  hooks.sleep = [offset](Clock::duration wait) { offset->fetch_add(wait.count()); };
  return hooks;
}

struct Composition {
  qv::testing::TemporaryFolder folder{"qv-bench-compose"};
  qv::WalletState state{spacing_left_out()};
  qv::testing::FakeNode node;

  Composition() {
    qv::set_settings_path(folder.write(
        "settings.ini", qv::gui_settings_template(folder.path().string(), "203.0.113.7", "pw") +
                            "\n[GUI]\nREQUIRE_KEY_BEFORE_SIGNING = false\n"));
    (void)state.set_active(qv::testing::node_test_wallet());
  }
};

void BM_TransferToVanityReceiverBroadcast(benchmark::State& state) {
  Composition composition;
  composition.node.set_reply_text(45, std::string(40, 'a') + ".vqzt");
  composition.node.set_reply_text(8, "accepted");
  for (auto _ : state) {
    auto sent = qv::wait_for_task(qv::broadcast_transfer_transaction(
        composition.state, std::nullopt, composition.node.address(), "alice.vqzt", "vqzt", 0, "150000", "1500"));
    if (!sent) {
      state.SkipWithError(sent.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(sent->txid);
  }
}
BENCHMARK(BM_TransferToVanityReceiverBroadcast)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StorageValueSave(benchmark::State& state) {
  Composition composition;
  const std::string storage_key(64, 'a');
  std::uint64_t value = 0;
  for (auto _ : state) {
    // A new value each time: a new file, as a user's saves are.
    auto saved = qv::save_data_storage_transaction(composition.state, std::nullopt, "write_value", "u64", storage_key,
                                                   "counter", std::to_string(++value), "", "100000000");
    if (!saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(saved->file_name);
  }
}
BENCHMARK(BM_StorageValueSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
