// The create-token form of the send view: a fungible token with an initial supply and a cap
// rule. No lookup; the 500-coin fee is left to the command and the node.
// Commands: save_create_token_transaction, broadcast_create_token_transaction.

const TOKEN_ATOMIC_UNITS = ATOMIC_UNITS_PER_COIN;
const CREATE_TOKEN_FEE_ATOMIC = 50000000000n;

const createTokenTickerInput = hook("create-token-ticker");
const createTokenNumberInput = hook("create-token-number");
const createTokenFeeInput = hook("create-token-fee");
const createTokenAllowMoreInput = hook("create-token-allow-more");
const createTokenMessage = hook("create-token-message");
const createTokenSaveButton = hook("create-token-save");
const createTokenBroadcastButton = hook("create-token-broadcast");

const tokenDecimalToAtomic = decimalToAtomic;
const tokenAtomicToDecimal = atomicToDecimal;

function setCreateTokenMessage(message, type) {
  setScopedTransactionMessage("Create Token", createTokenMessage, message, type);
}

// The checks a token ticker and an NFT name share: letters, digits and blanks, 3 to 15 of
// them once the blanks are taken out, and never the base coin. Answers "" or the failing text.
function assetNameFailure(text, { required, characters, length, reserved }) {
  const trimmed = String(text == null ? "" : text).trim();
  if (trimmed === "") return required;
  if (!/^[A-Za-z0-9\s]*$/.test(trimmed)) return characters;
  const compact = trimmed.replace(/\s+/g, "");
  if (compact.length < 3 || compact.length > 15) return length;
  if (compact.toUpperCase() === activeBaseCoin()) return reserved;
  return "";
}

function updateCreateTokenDerivedFields() {
  if (createTokenFeeInput) createTokenFeeInput.value = tokenAtomicToDecimal(CREATE_TOKEN_FEE_ATOMIC);
  setElementText(hook("create-token-fee-label"), feeWithBaseCoin(CREATE_TOKEN_FEE_ATOMIC));
  const allowMore = Boolean(createTokenAllowMoreInput && createTokenAllowMoreInput.checked);
  setElementText(hook("create-token-cap"), allowMore ? "Future issuance allowed" : "Hard capped");
  setElementText(hook("create-token-creator"), signerAddressText());
}

function validateCreateTokenForm() {
  if (!walletLoaded) return "Load a wallet before creating a token.";
  if (!registrationRegistered) return "Address registration is required before creating a token.";
  const tickerFailure = assetNameFailure(createTokenTickerInput ? createTokenTickerInput.value : "", {
    required: "Token ticker is required.",
    characters: "Token ticker can only contain letters, numbers, and spaces.",
    length: "Token ticker must normalize to 3 to 15 letters or numbers.",
    reserved: "Token ticker is reserved for the base coin.",
  });
  if (tickerFailure) return tickerFailure;
  if (positiveAtomic(createTokenNumberInput ? createTokenNumberInput.value : "") === null) {
    return "Enter a valid initial supply with up to 8 decimal places.";
  }
  return "";
}

function createTokenPayload() {
  return {
    ticker: createTokenTickerInput.value.trim(),
    number: tokenDecimalToAtomic(createTokenNumberInput.value).toString(),
    allowMore: Boolean(createTokenAllowMoreInput.checked),
    txfee: CREATE_TOKEN_FEE_ATOMIC.toString(),
  };
}

function clearCreateTokenForm() {
  if (createTokenTickerInput) createTokenTickerInput.value = "";
  if (createTokenNumberInput) createTokenNumberInput.value = "";
  if (createTokenAllowMoreInput) createTokenAllowMoreInput.checked = false;
  updateCreateTokenDerivedFields();
}

function prepareCreateTokenForm() {
  updateCreateTokenDerivedFields();
  setCreateTokenMessage("");
}

const handleCreateTokenAction = createTransactionFormAction({
  type: "Create Token",
  message: createTokenMessage,
  buttons: () => [createTokenSaveButton, createTokenBroadcastButton],
  validate: validateCreateTokenForm,
  payload: createTokenPayload,
  clear: clearCreateTokenForm,
  save: {
    command: "save_create_token_transaction",
    progress: "Signing and saving token transaction...",
    success: (answer) => `Token transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_create_token_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting token transaction...",
    afterSuccess: () => invalidateAssetsCatalog(),
    success: (answer) => nodeResponse(answer, "Token transaction broadcast."),
  },
});

if (createTokenTickerInput) {
  createTokenTickerInput.addEventListener("input", () => {
    updateCreateTokenDerivedFields();
    setCreateTokenMessage("");
  });
}
if (createTokenNumberInput) createTokenNumberInput.addEventListener("input", () => setCreateTokenMessage(""));
if (createTokenAllowMoreInput) {
  createTokenAllowMoreInput.addEventListener("change", () => {
    updateCreateTokenDerivedFields();
    setCreateTokenMessage("");
  });
}
if (createTokenSaveButton) createTokenSaveButton.addEventListener("click", () => handleCreateTokenAction("save"));
if (createTokenBroadcastButton) {
  createTokenBroadcastButton.addEventListener("click", () => handleCreateTokenAction("broadcast"));
}
