// The transaction encodings on the broadcast path: JSON text to binary payload (what the node
// request writer does for every broadcast), and compact text plus hash of a record (what
// every composing command does before it signs).
#include <benchmark/benchmark.h>

#include <string>

#include "blocks/transfer.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace {

using namespace qv::transaction_fixtures;

void payload_from_text(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto payload = qv::create_transaction_bytes(qv::Json::parse(text));
    if (!payload) state.SkipWithError(payload.error().c_str());
    benchmark::DoNotOptimize(payload);
  }
}

void BM_TransferPayloadFromJsonText(benchmark::State& state) { payload_from_text(state, transfer().dump()); }
BENCHMARK(BM_TransferPayloadFromJsonText);

void BM_StorageStringPayloadFromJsonText(benchmark::State& state) {
  payload_from_text(state, storage_string().dump());
}
BENCHMARK(BM_StorageStringPayloadFromJsonText);

void BM_TransferCompactTextAndHash(benchmark::State& state) {
  const auto record =
      qv::UnsignedTransferTransaction::create(2, 1700000000, 150000000, kBaseCoin, 0, kSender, kReceiver, 1000);
  for (auto _ : state) {
    auto digest = record.hash();
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_TransferCompactTextAndHash);

}  // namespace
