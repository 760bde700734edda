// Documents of 100,000 keys in one object, from the page and from files (target for each: at
// most 200 ms):
//   the bridge's reading of one message whose argument object has 100,000 keys (2.1 MB)
//   a store document of 100,000 keys (1.2 MB) read from its text, as every store and cache
//   reader does
//   the address book of 100,000 entries written through its command (strings with escapes,
//   so the text takes the reader rather than the one-pass pretty form) and read back
//   the unbroadcast folder listed with one such file in it, and that file loaded for review
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings_location.hpp"
#include "wallet_app/bridge_message.hpp"
#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100000;

// `"<key n>":<value n>` for every n, joined by commas; keys in no sorted order.
template <typename Member>
std::string members(Member member) {
  std::string text;
  for (int n = 0; n < kKeys; ++n) {
    if (n > 0) text += ',';
    member(text, (n * 7919) % kKeys);
  }
  return text;
}

std::string braced(const std::string& inside) {
  std::string text = "{";
  text += inside;
  text += '}';
  return text;
}

void BM_BridgeMessageOf100000Keys(benchmark::State& state) {
  std::string text = R"({"command":"write_local_transaction_index","payload":)";
  text += braced(members([](std::string& out, int n) {
    out.append("\"id").append(std::to_string(n)).append("\":\"");
    out.append(8, static_cast<char>('a' + n % 26)).push_back('"');
  }));
  text += '}';
  for (auto _ : state) {
    auto call = qv::parse_bridge_message(text);
    if (!call || call->payload->size() != kKeys) state.SkipWithError("the message was not read");
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BridgeMessageOf100000Keys)->Unit(benchmark::kMillisecond);

void BM_StoreDocumentOf100000Keys(benchmark::State& state) {
  const std::string text = braced(members([](std::string& out, int n) {
    out.append("\"k").append(std::to_string(n)).append("\":").append(std::to_string(n));
  }));
  for (auto _ : state) {
    auto document = qv::parse_json_document(text);
    if (!document || document->size() != kKeys) state.SkipWithError("the document was not read");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StoreDocumentOf100000Keys)->Unit(benchmark::kMillisecond);

// A wallet and a settings file in a fresh temporary folder.
struct BenchFolder {
  BenchFolder() {
    root = fs::temp_directory_path() / ("qv-bench-large-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "unbroadcast");
    std::ofstream(root / "settings.ini") << qv::gui_settings_template(root.string(), "203.0.113.7", "pw");
    qv::set_settings_path(root / "settings.ini");
    qv::ActiveWallet active;
    active.wallet_name = "bench";
    active.wallet_path = (root / "bench.wallet").string();
    active.wallet.short_address = std::string(40, 'c') + ".vqzt";
    (void)wallet.set_active(std::move(active));
  }
  ~BenchFolder() { fs::remove_all(root); }
  fs::path root;
  qv::WalletState wallet;
};

void BM_AddressBookOf100000EntriesWrittenAndRead(benchmark::State& state) {
  BenchFolder folder;
  const std::string text = R"({"entries":)" + braced(members([](std::string& out, int n) {
                             out.append("\"").append(std::to_string(n)).append(30, 'a').append(".vqzt\":\"Contact \\u00e9");
                             out.append(std::to_string(n)).push_back('"');
                           })) +
                           "}";
  for (auto _ : state) {
    if (auto written = qv::write_address_book(folder.wallet, text); !written) {
      state.SkipWithError(written.error().c_str());
      return;
    }
    auto read = qv::read_address_book(folder.wallet);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AddressBookOf100000EntriesWrittenAndRead)->Unit(benchmark::kMillisecond);

// A burn of the usual fields followed by 100,000 more.
void write_large_saved_transaction(const fs::path& path) {
  std::ofstream(path) << R"({"txtype":10,"hash":"0123456789abcdef0123",)"
                      << members([](std::string& out, int n) {
                           out.append("\"extra").append(std::to_string(n)).append("\":").append(std::to_string(n));
                         })
                      << "}";
}

void BM_UnbroadcastListingWithA100000KeyFile(benchmark::State& state) {
  BenchFolder folder;
  write_large_saved_transaction(folder.root / "unbroadcast" / "large.json");
  for (auto _ : state) {
    auto items = qv::list_unbroadcast_transactions(folder.wallet);
    if (!items || items->size() != 1) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_UnbroadcastListingWithA100000KeyFile)->Unit(benchmark::kMillisecond);

void BM_UnbroadcastLoadOfA100000KeyFile(benchmark::State& state) {
  BenchFolder folder;
  write_large_saved_transaction(folder.root / "unbroadcast" / "large.json");
  for (auto _ : state) {
    auto review = qv::load_unbroadcast_transaction(folder.wallet, "large.json");
    if (!review || review->transaction.size() != kKeys + 2) state.SkipWithError("loading failed");
    benchmark::DoNotOptimize(review);
  }
}
BENCHMARK(BM_UnbroadcastLoadOfA100000KeyFile)->Unit(benchmark::kMillisecond);

}  // namespace
