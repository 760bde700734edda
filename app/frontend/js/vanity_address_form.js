// The vanity address form of the send view (register a name as the wallet's vanity address,
// check whether a name is free), and the display of the active wallet's vanity address
// across the page.
// Commands: check_vanity_address_availability, save_vanity_address_transaction,
// broadcast_vanity_address_transaction.

const VANITY_ADDRESS_FEE_ATOMIC = 500000000n;

const vanityNameInput = hook("vanity-name");
const vanityCheckButton = hook("vanity-check");
const vanityFeeInput = hook("vanity-fee");
const vanityMessage = hook("vanity-message");
const vanitySaveButton = hook("vanity-save");
const vanityBroadcastButton = hook("vanity-broadcast");

// `byPress`: the text answers a press (Check) and is brought into sight.
function setVanityMessage(message, type, byPress = false) {
  setScopedTransactionMessage("Vanity Address", vanityMessage, message, type, byPress);
}

function vanityNetworkSuffix() {
  return activeBaseCoin().toLowerCase();
}

function normalizedVanityName() {
  return vanityNameInput ? vanityNameInput.value.trim() : "";
}

function vanityPreviewValue() {
  const name = normalizedVanityName().toLowerCase();
  return name === "" ? "" : `${name}.${vanityNetworkSuffix()}`;
}

// The stored form right-aligns the name with blanks before the "."; shown without them.
function displayVanityAddress(vanityAddress) {
  const text = String(vanityAddress == null ? "" : vanityAddress).trim();
  const dot = text.lastIndexOf(".");
  if (dot < 1) return text === "" ? "N/A" : text;
  const name = text.slice(0, dot).replace(/^ +/, "");
  return name === "" ? "N/A" : `${name}.${text.slice(dot + 1)}`;
}

function applyActiveVanityDisplay(vanityAddress) {
  const shown = displayVanityAddress(vanityAddress);
  for (const element of hooks("active-vanity")) element.textContent = shown;
  for (const button of hooks("copy-vanity")) {
    button.textContent = "Copy";
    button.disabled = shown === "N/A";
  }
}

function applyActiveVanityDisplayFromTransaction(transaction) {
  if (!transaction || transaction.vanity_address == null || transaction.address == null) return;
  const address = String(transaction.address).trim().toLowerCase();
  if (address !== "" && (address === activeWalletAddressShort || address === activeWalletAddressHex)) {
    applyActiveVanityDisplay(transaction.vanity_address);
  }
}

function updateVanityDerivedFields() {
  if (vanityFeeInput) vanityFeeInput.value = atomicToDecimal(VANITY_ADDRESS_FEE_ATOMIC);
  setElementText(hook("vanity-owner"), signerAddressText());
  setElementText(hook("vanity-preview"), vanityPreviewValue() || "--");
  setElementText(hook("vanity-fee-label"), feeWithBaseCoin(VANITY_ADDRESS_FEE_ATOMIC));
}

function vanityNameFailure() {
  const name = normalizedVanityName();
  if (name === "") return "Vanity name is required.";
  if (name.length > 20) return "Vanity name cannot exceed 20 letters.";
  if (!/^[A-Za-z]+$/.test(name)) return "Vanity name can only contain letters.";
  return "";
}

function validateVanityAvailabilityCheck() {
  if (!walletLoaded) return "Load a wallet before checking a vanity address.";
  if (activeBroadcastNode() === "") return "Select a broadcast node before checking a vanity address.";
  return vanityNameFailure();
}

function validateVanityForm() {
  if (!walletLoaded) return "Load a wallet before creating a vanity address.";
  if (!registrationRegistered) return "Address registration is required before creating a vanity address.";
  const nameFailure = vanityNameFailure();
  if (nameFailure) return nameFailure;
  if (baseCoinBalanceAtomic() < VANITY_ADDRESS_FEE_ATOMIC) {
    return `Vanity address registration requires ${feeWithBaseCoin(VANITY_ADDRESS_FEE_ATOMIC)} for the fee.`;
  }
  return "";
}

function vanityButtons() {
  return [vanitySaveButton, vanityBroadcastButton, vanityCheckButton];
}

// Check, Save and Broadcast hold the same three buttons, one action at a time: a check is a
// press of its own (`vanityCheckGuard`), Save and Broadcast run in the form's guard
// (`handleVanityAction`). Each refuses to start while the other runs, and each end frees the
// buttons only when the other holds none of them.
const vanityCheckGuard = createPressGuard((busy) => {
  const held = busy || handleVanityAction.busy();
  for (const button of vanityButtons()) if (button) button.disabled = held;
}, "Vanity Address");

function checkVanityAvailability() {
  if (handleVanityAction.busy()) return Promise.resolve();
  return vanityCheckGuard.run(runVanityAvailabilityCheck);
}

async function runVanityAvailabilityCheck(press) {
  const failure = validateVanityAvailabilityCheck();
  if (failure) {
    setVanityMessage(failure, "error", true);
    return;
  }
  const invoke = bridgeInvoke();
  if (!invoke) {
    setVanityMessage("Wallet bridge is not available.", "error", true);
    return;
  }
  const stillCurrent = press.current;
  const preview = vanityPreviewValue();
  setVanityMessage("Checking vanity address availability...", "", true);
  try {
    const answer = await invoke("check_vanity_address_availability", {
      broadcastNode: activeBroadcastNode(),
      vanityName: normalizedVanityName(),
    });
    if (!stillCurrent()) return;
    const address = (answer && answer.vanity_address) || preview;
    if (answer && answer.available === true) setVanityMessage(`${address} is available.`, "success", true);
    else setVanityMessage(`${address} is already registered.`, "error", true);
  } catch (error) {
    if (stillCurrent()) setVanityMessage(errorText(error), "error", true);
  }
}

function vanityPayload() {
  return { vanityName: normalizedVanityName(), txfee: VANITY_ADDRESS_FEE_ATOMIC.toString() };
}

function clearVanityForm() {
  if (vanityNameInput) vanityNameInput.value = "";
  updateVanityDerivedFields();
}

function resetVanityAddressSession() {
  clearVanityForm();
  setVanityMessage("");
}

function prepareVanityAddressForm() {
  updateVanityDerivedFields();
  setVanityMessage("");
}

let vanityBroadcastPreview = "";

const handleVanityAction = createTransactionFormAction({
  type: "Vanity Address",
  message: vanityMessage,
  buttons: vanityButtons,
  before: ensureFormBalances,
  validate: validateVanityForm,
  payload: () => {
    vanityBroadcastPreview = vanityPreviewValue();
    return vanityPayload();
  },
  clear: clearVanityForm,
  enableButtons: () => {
    for (const button of vanityButtons()) if (button) button.disabled = vanityCheckGuard.busy();
  },
  save: {
    command: "save_vanity_address_transaction",
    progress: "Signing and saving vanity address transaction...",
    success: (answer) => `Vanity address transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_vanity_address_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting vanity address transaction...",
    afterSuccess: () => applyActiveVanityDisplay(vanityBroadcastPreview),
    success: (answer) => nodeResponse(answer, "Vanity address transaction broadcast."),
  },
});

if (vanityNameInput) {
  vanityNameInput.addEventListener("input", () => {
    updateVanityDerivedFields();
    setVanityMessage("");
  });
}

// Save and Broadcast do nothing while a check holds the buttons.
function pressVanityAction(action) {
  return vanityCheckGuard.busy() ? Promise.resolve() : handleVanityAction(action);
}

if (vanityCheckButton) vanityCheckButton.addEventListener("click", () => checkVanityAvailability());
if (vanitySaveButton) vanitySaveButton.addEventListener("click", () => pressVanityAction("save"));
if (vanityBroadcastButton) vanityBroadcastButton.addEventListener("click", () => pressVanityAction("broadcast"));
