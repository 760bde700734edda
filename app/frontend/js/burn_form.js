// The burn form of the send view: destroys units of a token or NFT the wallet holds. The base
// coin is never offered. Uses the shared amounts, registry and action flow of transfer_form.js.
// Commands: save_burn_transaction, broadcast_burn_transaction, get_active_wallet_balances,
// nft_list.

const BURN_FEE_ATOMIC = 10000n;

const burnAssetSelect = hook("burn-asset");
const burnAmountInput = hook("burn-amount");
const burnFeeInput = hook("burn-fee");
const burnMessage = hook("burn-message");
const burnSaveButton = hook("burn-save");
const burnBroadcastButton = hook("burn-broadcast");

let burnBalanceLoad = null;

function setBurnMessage(message, type) {
  setScopedTransactionMessage("Burn", burnMessage, message, type);
}

function burnableBalances() {
  return (Array.isArray(activeWalletBalances) ? activeWalletBalances : []).filter((row) => {
    if (!row) return false;
    const asset = String(row.asset == null ? "" : row.asset).trim();
    return asset !== "" && !isBaseTransferAsset(asset) && balanceAtomicValue(row) > 0n;
  });
}

// The asset chosen stays chosen through a redraw, one without rows included; one no longer
// offered is named (and the amount typed for it kept), never replaced by another asset.
function populateBurnAssets() {
  if (!burnAssetSelect) return;
  const previous = listChoice(burnAssetSelect);
  const rows = burnableBalances();
  burnAssetSelect.replaceChildren(optionElement("", rows.length === 0 ? "No burnable assets" : "Select an asset"));
  for (const row of rows) burnAssetSelect.append(balanceOption(row));
  restoreListChoice(burnAssetSelect, previous);
  updateBurnDerivedFields({ keepAmount: true });
}

// One pending load of balances and registry, shared by every caller; a failure is passed on.
function ensureBurnBalances() {
  if (!formLookupsPossible()) return Promise.resolve();
  if (burnBalanceLoad) return burnBalanceLoad;
  const stillCurrent = walletSessionCheck();
  const load = Promise.all([walletBalancesForForm(), ensureNftOwnershipRegistry()])
    .then(([balances]) => {
      if (stillCurrent()) activeWalletBalances = balances;
    })
    .finally(() => {
      if (burnBalanceLoad === load) burnBalanceLoad = null;
    });
  burnBalanceLoad = load;
  return load;
}

// Without an asset the amount is emptied, unless the list was only redrawn (`keepAmount`).
function updateBurnDerivedFields({ keepAmount = false } = {}) {
  if (burnFeeInput) burnFeeInput.value = atomicToDecimal(BURN_FEE_ATOMIC);
  setElementText(hook("burn-fee-label"), feeWithBaseCoin(BURN_FEE_ATOMIC));
  setElementText(hook("burn-address"), signerAddressText());
  const asset = selectedBalanceOption(burnAssetSelect);
  if (!asset) {
    setElementText(hook("burn-available"), "--");
    setElementText(hook("burn-type"), "--");
    if (burnAmountInput) {
      burnAmountInput.disabled = false;
      if (!keepAmount) burnAmountInput.value = "";
    }
    return;
  }
  setElementText(hook("burn-available"), `${atomicToDecimal(asset.balance)} ${asset.asset}`);
  let kind = "Token";
  if (asset.isNft) kind = asset.series > 0 ? `NFT #${asset.series}` : "NFT / RWA";
  setElementText(hook("burn-type"), kind);
  if (burnAmountInput) {
    if (isIndivisibleNft(asset)) burnAmountInput.value = atomicToDecimal(NFT_ITEM_ATOMIC);
    burnAmountInput.disabled = isIndivisibleNft(asset);
  }
}

async function prepareBurnForm() {
  setBurnMessage("");
  const showLoadFailure = loadMessageWriter(burnMessage, setBurnMessage);
  try {
    await ensureBurnBalances();
  } catch (error) {
    showLoadFailure(errorText(error), "error");
  }
  populateBurnAssets();
}

function validateBurnForm() {
  if (!walletLoaded) return "Load a wallet before burning an asset.";
  if (!registrationRegistered) return "Address registration is required before burning an asset.";
  const asset = selectedBalanceOption(burnAssetSelect);
  if (!asset) return "Select an asset to burn.";
  const amount = positiveAtomic(burnAmountInput ? burnAmountInput.value : "");
  if (amount === null) return "Enter a valid burn amount.";
  if (isIndivisibleNft(asset) && amount !== NFT_ITEM_ATOMIC) return "NFT burns must destroy exactly 1.00000000 units.";
  if (amount > asset.balance) return "Burn amount cannot exceed the selected asset balance.";
  if (baseCoinBalanceAtomic() < BURN_FEE_ATOMIC) {
    return `Burning requires ${feeWithBaseCoin(BURN_FEE_ATOMIC)} for the transaction fee.`;
  }
  return "";
}

function burnPayload() {
  const asset = selectedBalanceOption(burnAssetSelect);
  return {
    coin: asset.asset,
    nftSeries: asset.series,
    value: decimalToAtomic(burnAmountInput.value).toString(),
    txfee: BURN_FEE_ATOMIC.toString(),
  };
}

function clearBurnForm() {
  clearListChoice(burnAssetSelect);
  if (burnAmountInput) {
    burnAmountInput.value = "";
    burnAmountInput.disabled = false;
  }
  updateBurnDerivedFields();
}

function resetBurnSession() {
  burnBalanceLoad = null;
  clearBurnForm();
  setBurnMessage("");
}

const handleBurnAction = createTransactionFormAction({
  type: "Burn",
  message: burnMessage,
  buttons: () => [burnSaveButton, burnBroadcastButton],
  before: async () => {
    await ensureBurnBalances();
    populateBurnAssets();
  },
  validate: validateBurnForm,
  payload: burnPayload,
  clear: clearBurnForm,
  save: {
    command: "save_burn_transaction",
    progress: "Signing and saving burn transaction...",
    success: (answer) => `Burn transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_burn_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting burn transaction...",
    afterSuccess: () => {
      invalidateAssetsCatalog();
      invalidateDashboardNftBalanceKeys();
      resetNftsPage();
      activeWalletBalances = [];
    },
    success: (answer) => nodeResponse(answer, "Burn transaction broadcast."),
  },
});

if (burnAssetSelect) {
  burnAssetSelect.addEventListener("change", () => {
    setBurnMessage("");
    updateBurnDerivedFields();
  });
}
if (burnAmountInput) burnAmountInput.addEventListener("input", () => setBurnMessage(""));
if (burnSaveButton) burnSaveButton.addEventListener("click", () => handleBurnAction("save"));
if (burnBroadcastButton) burnBroadcastButton.addEventListener("click", () => handleBurnAction("broadcast"));
