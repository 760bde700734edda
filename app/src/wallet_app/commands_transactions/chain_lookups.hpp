// The chain lookups that the transaction builders and the read-only views share: turning a
// typed address into a short address (asking a node only for a vanity address), the token
// issue rights of the active wallet, and the active wallet's loan contracts.
//
// Each is a task that awaits one foreground request through the request scheduler (holding
// no thread and no lock while it waits).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// The canonical short address of `address` (trimmed): a short address as it stands (capital
// digits or a capital suffix allowed), otherwise a vanity address resolved by the node with
// request 45. `label` names the field in the errors ("Receiver", "Counterparty",
// "Borrower", "Agency wallet"): "<label> must be a valid short or vanity address.", "<label>
// vanity address is not registered.", "<label> vanity lookup returned an invalid short
// address.". The node text is only used for a vanity address.
Task<Result<std::string>> resolve_transaction_address(WalletState& state, std::string_view broadcast_node,
                                                std::string_view address, std::string_view label);

// Creator and cap policy of the token `ticker` (request 35) and whether the active wallet may
// issue more of it. A token the wallet may not issue is no error: `eligible` is false and
// `reason` says why. The ticker is checked before the node text or the wallet is looked at.
Task<Result<IssueTokenDetailsView>> lookup_issue_token_details(WalletState& state, std::string_view broadcast_node,
                                                         std::string_view ticker);

// The loan contract `contract_hash` (request 33, the text sent as given). A reply that
// describes another contract than the one asked for is refused ("Loan contract response did
// not match the requested contract."): who pays or claims is decided from this view.
Task<Result<LoanContractView>> load_loan_contract(WalletState& state, std::string_view broadcast_node,
                                            std::string_view contract_hash);

// A typed contract hash as a transaction carries it and the lookup sends it: trimmed, in
// small letters. The node reads the 32 bytes it receives back as small letters, so a
// transaction signed over capital digits would never verify.
std::string signed_contract_hash(std::string_view typed);

// Every loan contract of the active wallet (request 37), newest first.
Task<Result<std::vector<LoanContractView>>> load_loan_contracts_for_active_wallet(WalletState& state,
                                                                            std::string_view broadcast_node);

}  // namespace qv
