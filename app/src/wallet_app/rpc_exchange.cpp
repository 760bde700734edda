#include "wallet_app/rpc_scheduler.hpp"

namespace qv {

Result<RpcPayload> run_wallet_rpc_request(const WalletRpcRequest& request) {
  return fail(request.error_label, "Node exchange is not available in this build");
}

}  // namespace qv
