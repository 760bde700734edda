// `read_nft_cache` of an entry with a 5 MB picture on real files in a temporary folder: lock,
// path, record read and parse, picture read, Base64 data URL (target: at most 40 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/base64.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"
#include "wallet_app/wallet_state.hpp"

namespace {

namespace fs = std::filesystem;

void BM_ReadNftCacheWithFiveMegabytePicture(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("qv-bench-nft-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  qv::WalletState wallet_state;
  qv::ActiveWallet active;
  active.wallet_name = "bench";
  active.wallet_path = (folder / "bench.wallet").string();
  active.wallet.short_address = std::string(40, 'd') + ".vqzt";
  (void)wallet_state.set_active(std::move(active));
  std::string picture(5'000'000, '\0');
  // The cast keeps the low 8 bits. The shifted index stops the bytes from repeating every 256
  // positions: at i = 128 the product alone would give 128, with the shift it gives 129.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 131) ^ (i >> 7));
  // The length is passed because the literal contains zero bytes, at which a plain C string would
  // end after 8. Replacing 16 bytes by 16 keeps the picture at 5,000,000.
  picture.replace(0, 16, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  // Written once, before the timed loop. The Base64 text of the picture alone is 6,666,668
  // characters, 4 for every 3 bytes begun.
  const auto written = qv::write_nft_cache_with(
      wallet_state, "dragon", 7, R"({"name":"Dragon","series":7})", R"({"name":"Dragon","image":"ipfs://bafy/dragon.png"})",
      "data:image/png;base64," + qv::base64_encode(picture), {});
  if (!written || !written->image_data_url) {
    state.SkipWithError("could not write the entry");
    return;
  }
  for (auto _ : state) {
    auto view = qv::read_nft_cache(wallet_state, "dragon", 7);
    // Tells apart a failed read, an absent entry and an entry without its picture; each of them
    // would make the timing meaningless.
    if (!view || !*view || !(*view)->image_data_url) state.SkipWithError("entry not read");
    benchmark::DoNotOptimize(view);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ReadNftCacheWithFiveMegabytePicture)->Unit(benchmark::kMillisecond);

}  // namespace
