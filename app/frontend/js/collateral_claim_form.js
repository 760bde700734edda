// The collateral claim form of the send view: the lender claims, or the borrower reclaims,
// the collateral of a loan once the claim rule allows it. The entries come from the wallet's
// local history through the loans page; the command decides again from the node's data.
// Commands: save_collateral_claim_transaction, broadcast_collateral_claim_transaction.

const COLLATERAL_CLAIM_FEE_ATOMIC = 300000000n;

const collateralClaimContractSelect = hook("collateral-claim-contract");
const collateralClaimFeeInput = hook("collateral-claim-fee");
const collateralClaimMessage = hook("collateral-claim-message");
const collateralClaimSaveButton = hook("collateral-claim-save");
const collateralClaimBroadcastButton = hook("collateral-claim-broadcast");

let collateralClaimContracts = [];

function setCollateralClaimMessage(message, type) {
  setScopedTransactionMessage("Collateral Claim", collateralClaimMessage, message, type);
}

const collateralClaimLoader = createContractListLoader({
  keySuffix: "|local-claimable-collateral",
  list: (token) => loadLocalClaimableCollateralContracts(token),
  progress: "Loading claimable collateral...",
  empty: "No collateral is currently claimable.",
  populate: () => populateCollateralClaimContracts(),
  say: setCollateralClaimMessage,
  store: (entries) => {
    collateralClaimContracts = entries;
  },
});

function loadCollateralClaimContracts(force = false) {
  return collateralClaimLoader.load(force);
}

function isBorrowerReclaim(entry) {
  return String(entry.role == null ? "" : entry.role).trim().toLowerCase() === "borrower";
}

function collateralClaimOptionLabel(entry) {
  const verb = isBorrowerReclaim(entry) ? "reclaim" : "claim";
  return `${verb} ${contractAmountText(entry.collateral_amount, entry.collateral)} from ${shortenedMiddle(entry.contract)}`;
}

function populateCollateralClaimContracts() {
  populateContractSelect(collateralClaimContractSelect, collateralClaimContracts, "Select claimable collateral",
    "No collateral is currently claimable", collateralClaimOptionLabel);
  updateCollateralClaimDetails();
}

function selectedCollateralClaimContract() {
  const value = collateralClaimContractSelect ? collateralClaimContractSelect.value : "";
  return value === "" ? null : collateralClaimContracts.find((entry) => String(entry.contract) === value) || null;
}

function collateralClaimFeeAtomic(entry) {
  const fee = entry ? contractAtomic(entry.fee) : 0n;
  return fee > 0n ? fee : COLLATERAL_CLAIM_FEE_ATOMIC;
}

function updateCollateralClaimDetails() {
  const entry = selectedCollateralClaimContract();
  if (collateralClaimFeeInput) collateralClaimFeeInput.value = atomicToDecimal(collateralClaimFeeAtomic(entry));
  const lines = {
    role: "--", reason: "--", lender: "--", borrower: "--", loan: "--", collateral: "--", confirmed: "--", remaining: "--",
  };
  if (entry) {
    lines.role = isBorrowerReclaim(entry) ? "Borrower reclaim" : "Lender claim";
    lines.reason = String(entry.reason == null ? "" : entry.reason) || "Collateral claim is currently allowed.";
    lines.lender = String(entry.lender == null ? "--" : entry.lender);
    lines.borrower = String(entry.borrower == null ? "--" : entry.borrower);
    lines.loan = contractAmountText(entry.loan_amount, entry.loan_asset);
    lines.collateral = contractAmountText(entry.collateral_amount, entry.collateral);
    lines.confirmed = contractAmountText(entry.confirmed_paid, entry.loan_asset);
    lines.remaining = contractAmountText(entry.remaining_balance, entry.loan_asset);
  }
  for (const [name, text] of Object.entries(lines)) setElementText(hook(`collateral-claim-${name}`), text);
}

function validateCollateralClaimForm() {
  if (!walletLoaded) return "Load a wallet before claiming collateral.";
  if (!registrationRegistered) return "Address registration is required before claiming collateral.";
  if (!selectedCollateralClaimContract()) return "Select claimable collateral.";
  if (baseCoinBalanceAtomic() < COLLATERAL_CLAIM_FEE_ATOMIC) {
    return `Claiming collateral requires ${feeWithBaseCoin(COLLATERAL_CLAIM_FEE_ATOMIC)} for the transaction fee.`;
  }
  return "";
}

function collateralClaimPayload() {
  return { contractHash: String(selectedCollateralClaimContract().contract) };
}

function clearCollateralClaimForm() {
  clearListChoice(collateralClaimContractSelect);
  updateCollateralClaimDetails();
}

function resetCollateralClaimSession() {
  collateralClaimContracts = [];
  collateralClaimLoader.reset();
  if (collateralClaimContractSelect) collateralClaimContractSelect.replaceChildren();
  updateCollateralClaimDetails();
  setCollateralClaimMessage("");
}

function prepareCollateralClaimForm() {
  setCollateralClaimMessage("");
  return loadCollateralClaimContracts(false).catch(() => {});
}

function reloadCollateralClaimContracts() {
  return loadCollateralClaimContracts(true).catch(() => {});
}

const handleCollateralClaimAction = createTransactionFormAction({
  type: "Collateral Claim",
  message: collateralClaimMessage,
  buttons: () => [collateralClaimSaveButton, collateralClaimBroadcastButton],
  before: ensureFormBalances,
  validate: validateCollateralClaimForm,
  payload: collateralClaimPayload,
  clear: clearCollateralClaimForm,
  afterFailure: reloadCollateralClaimContracts,
  save: {
    command: "save_collateral_claim_transaction",
    sendsNode: true,
    progress: "Signing and saving collateral claim transaction...",
    success: (answer) => `Collateral claim saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_collateral_claim_transaction",
    sendsNode: true,
    progress: "Signing and broadcasting collateral claim...",
    afterSuccess: reloadCollateralClaimContracts,
    success: (answer) => nodeResponse(answer, "Collateral claim broadcast."),
  },
});

if (collateralClaimContractSelect) {
  collateralClaimContractSelect.addEventListener("change", () => {
    setCollateralClaimMessage("");
    updateCollateralClaimDetails();
  });
}
if (collateralClaimSaveButton) collateralClaimSaveButton.addEventListener("click", () => handleCollateralClaimAction("save"));
if (collateralClaimBroadcastButton) {
  collateralClaimBroadcastButton.addEventListener("click", () => handleCollateralClaimAction("broadcast"));
}
