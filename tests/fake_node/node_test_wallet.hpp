// An unlocked wallet with a real FN-DSA-512 key pair under the network's key rule, for tests
// that talk to the fake node. The keys are generated once per test process.
#pragma once

#include "wallet_app/wallet_state.hpp"

namespace qv::testing {

ActiveWallet node_test_wallet();
// Another wallet with keys of its own (the counterparty of two-party transactions).
ActiveWallet second_node_test_wallet();

}  // namespace qv::testing
