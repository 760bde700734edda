// One exchange with a node on loopback: connect, signed handshake, request, reply. The
// scheduler's spacing between exchanges is left out; this is the exchange itself.
#include <benchmark/benchmark.h>

#include "config/request_codes.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace {

void BM_NodeExchange(benchmark::State& state) {
  qv::testing::FakeNode node;
  const qv::ActiveWallet wallet = qv::testing::node_test_wallet();
  qv::WalletRpcRequest request;
  request.public_key = wallet.wallet.public_key;
  request.private_key = wallet.wallet.private_key;
  request.error_label = "Block height lookup failed";
  request.node = *qv::active_broadcast_socket(node.address());
  request.request_code = qv::kRequestBlockHeight;
  for (auto _ : state) {
    auto reply = qv::run_wallet_rpc_request(request);
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply->data());
  }
}
BENCHMARK(BM_NodeExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
