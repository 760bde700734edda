// Decoding a node's payload into its document: a transfer (the commonest lookup of the
// history sync) and a storage string value (the widest text fields).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/transaction_decode/payload_builder.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"

namespace {

std::vector<std::uint8_t> transfer_payload() {
  return qv::test::PayloadBuilder(2)
      .u32(1700000000)
      .u64(123456789)
      .text("vqzt", 15)
      .u32(0)
      .address(0x11)
      .address(0x22)
      .u64(1000)
      .signature(0xab)
      .bytes();
}

// The value text is 75 characters against the 180 passed with it, so the input is mostly fill
// rather than text.
std::vector<std::uint8_t> storage_string_payload() {
  return qv::test::PayloadBuilder(107)
      .u32(1700000000)
      .hash(0x5e)
      .text("profile", 50)
      .text("a value written into the address's storage, padded with spaces to its width", 180)
      .address(0x11)
      .hash(0x00)
      .u64(1000)
      .signature(0xab)
      .bytes();
}

// Both benchmarks share this loop. The payload is built by the caller before timing starts, so an
// iteration covers the decode and the release of its result, not the building.
void decode(benchmark::State& state, const std::vector<std::uint8_t>& payload) {
  for (auto _ : state) {
    auto decoded = qv::decode_transaction_json(payload);
    if (!decoded) state.SkipWithError(decoded.error().c_str());
    // Without this the optimizer could drop work whose result is not used.
    benchmark::DoNotOptimize(decoded);
  }
  // Throughput counts input bytes, not the size of the document produced: 1,000 iterations over a
  // 200-byte payload would report 200,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
}

// The temporary payload lives until decode returns, so the reference held there stays valid
// through the whole loop.
void BM_DecodeTransfer(benchmark::State& state) { decode(state, transfer_payload()); }
void BM_DecodeStorageString(benchmark::State& state) { decode(state, storage_string_payload()); }

}  // namespace

BENCHMARK(BM_DecodeTransfer);
BENCHMARK(BM_DecodeStorageString);
