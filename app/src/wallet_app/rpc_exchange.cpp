// One node exchange: connect, handshake, request, reply; the connection closes at the end
// whatever happened.
#include <utility>

#include "config/request_codes.hpp"
#include "standalone_tools/connections/handshake.hpp"
#include "standalone_tools/connections/sending_request.hpp"
#include "wallet_app/rpc_scheduler.hpp"

namespace qv {

// The handshake must be complete before the request goes out on the stream, so the two steps
// cannot be swapped. Whichever fails first ends the call, and its error comes back behind the
// request's label.
Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request, const ExchangeLimits& limits) {
  const HandshakeWallet wallet{request.public_key, request.private_key};
  // Made anew on each call, so the id belongs to this one exchange.
  const RequestId request_id = request_id_bytes(generate_uid());
  auto stream = connect_and_handshake(request.node, wallet, limits);
  if (!stream) return fail(request.error_label, stream.error());
  auto payload = sending_request::request(*stream, request.request_code, request_id, request.input, limits);
  if (!payload) return fail(request.error_label, payload.error());
  return std::move(*payload);
}

Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request) {
  return run_wallet_rpc_request(request, ExchangeLimits{});
}

}  // namespace qv
