// The page's local stores on real files in a temporary folder, each iteration one write and
// one read back through the commands (lock, path, parse, pretty form, atomic replace, read,
// UTF-8 check):
//   history index of 100,000 transaction ids   (target: at most 50 ms)
//   address book of 10,000 entries             (target: at most 50 ms)
// and the hand-over of the address book lock through the dispatcher: 200 reads of a small
// book dispatched at once, so that all but the first wait in the lock's queue and each is
// given a pool thread when the one before it is done (time until the last has answered).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/json.hpp"
#include "platform/worker_pool.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/wallet_state.hpp"

namespace {

namespace fs = std::filesystem;

struct BenchWallet {
  BenchWallet() {
    folder = fs::temp_directory_path() / ("qv-bench-stores-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    qv::ActiveWallet active;
    active.wallet_name = "bench";
    active.wallet_path = (folder / "bench.wallet").string();
    active.wallet.short_address = std::string(40, 'c') + ".vqzt";
    (void)state.set_active(std::move(active));
  }
  ~BenchWallet() { fs::remove_all(folder); }
  fs::path folder;
  qv::WalletState state;
};

// 64 hexadecimal digits that differ for every `n`, like transaction ids.
std::string transaction_id(int n) {
  std::string id = std::to_string(n);
  id.insert(0, 64 - id.size(), '0');
  for (std::size_t i = 0; i < id.size(); i += 7) id[i] = "0123456789abcdef"[(n + i) % 16];
  return id;
}

std::string history_index_text() {
  qv::Json ids = qv::Json::array();
  for (int n = 0; n < 100000; ++n) ids.push_back(transaction_id(n));
  return qv::Json{{"version", 1}, {"count", 100000}, {"ids", ids}}.dump();
}

std::string address_book_text() {
  qv::Json entries = qv::Json::object();
  for (int n = 0; n < 10000; ++n) {
    entries[transaction_id(n).substr(0, 40) + ".vqzt"] = {{"label", "Contact " + std::to_string(n)},
                                                          {"note", "met at block " + std::to_string(n * 7)},
                                                          {"added", 1700000000 + n}};
  }
  return qv::Json{{"entries", entries}}.dump();
}

void BM_HistoryIndexWriteAndRead(benchmark::State& state) {
  BenchWallet wallet;
  const std::string text = history_index_text();
  for (auto _ : state) {
    if (auto written = qv::write_local_transaction_index(wallet.state, text); !written) {
      state.SkipWithError(written.error().c_str());
      return;
    }
    auto read = qv::read_local_transaction_index(wallet.state);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HistoryIndexWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_AddressBookWriteAndRead(benchmark::State& state) {
  BenchWallet wallet;
  const std::string text = address_book_text();
  for (auto _ : state) {
    if (auto written = qv::write_address_book(wallet.state, text); !written) {
      state.SkipWithError(written.error().c_str());
      return;
    }
    auto read = qv::read_address_book(wallet.state);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AddressBookWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_QueuedAddressBookReads(benchmark::State& state) {
  BenchWallet wallet;
  if (auto written = qv::write_address_book(wallet.state, R"({"entries":{"a":1}})"); !written) {
    state.SkipWithError(written.error().c_str());
    return;
  }
  const int calls = static_cast<int>(state.range(0));
  std::mutex mutex;
  std::condition_variable done;
  int answered = 0;
  int failed = 0;
  qv::ShellServices shell{[] {}};
  qv::WorkerPool pool;
  qv::Dispatcher dispatcher{wallet.state, shell, pool};
  for (auto _ : state) {
    answered = 0;
    for (int i = 0; i < calls; ++i) {
      dispatcher.dispatch_command("read_address_book", qv::Json::object(), [&](qv::CommandAnswer answer) {
        std::lock_guard guard(mutex);
        if (!answer) ++failed;
        if (++answered == calls) done.notify_one();
      });
    }
    std::unique_lock guard(mutex);
    done.wait(guard, [&] { return answered == calls; });
  }
  if (failed != 0) state.SkipWithError("a read failed");
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_QueuedAddressBookReads)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
