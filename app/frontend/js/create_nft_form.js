// The create-NFT form of the send view: a standalone NFT or a collection minted from an IPFS
// metadata CID. A collection is always indivisible and has at least two items; a standalone
// NFT has exactly one. Before the fee check the balances are fetched when none are cached.
// Commands: save_create_nft_transaction, broadcast_create_nft_transaction,
// get_active_wallet_balances.

const CREATE_NFT_FEE_ATOMIC = 50000000n;
const NFT_COUNT_MAX = 4294967295n;

const createNftSeriesSelect = hook("create-nft-series");
const createNftNameInput = hook("create-nft-name");
const createNftOwnershipSelect = hook("create-nft-ownership");
const createNftIpfsInput = hook("create-nft-ipfs");
const createNftCountInput = hook("create-nft-count");
const createNftDescriptionInput = hook("create-nft-description");
const createNftFeeInput = hook("create-nft-fee");
const createNftMessage = hook("create-nft-message");
const createNftSaveButton = hook("create-nft-save");
const createNftBroadcastButton = hook("create-nft-broadcast");


function setCreateNftMessage(message, type) {
  setScopedTransactionMessage("Create NFT", createNftMessage, message, type);
}

function isPrintableAscii(text) {
  return /^[\x20-\x7e]*$/.test(text);
}

function createNftIsCollection() {
  return Boolean(createNftSeriesSelect && createNftSeriesSelect.value === "1");
}

// The type rules: a standalone NFT has one item, a collection at least two and is indivisible.
// With clampCount the count's value follows the type too; while typing only its state does.
function normalizeCreateNftCountInput(clampCount = true) {
  if (!createNftCountInput) return;
  const collection = createNftIsCollection();
  createNftCountInput.disabled = !collection;
  createNftCountInput.min = collection ? "2" : "1";
  if (clampCount) {
    if (!collection) {
      createNftCountInput.value = "1";
    } else {
      const count = typedWholeNumber(createNftCountInput);
      if (count !== null && count < 2n) createNftCountInput.value = "2";
    }
  }
  if (createNftOwnershipSelect) {
    if (collection) createNftOwnershipSelect.value = "0";
    createNftOwnershipSelect.disabled = collection;
  }
}

function updateCreateNftDerivedFields({ clampCount = false } = {}) {
  normalizeCreateNftCountInput(clampCount);
  if (createNftFeeInput) createNftFeeInput.value = atomicToDecimal(CREATE_NFT_FEE_ATOMIC);
  setElementText(hook("create-nft-creator"), signerAddressText());
  setElementText(hook("create-nft-type-label"), createNftIsCollection() ? "Collection" : "Standalone NFT");
  const count = typedWholeNumber(createNftCountInput);
  setElementText(hook("create-nft-count-label"), count !== null && count > 0n ? count.toString() : "--");
  setElementText(hook("create-nft-fee-label"), feeWithBaseCoin(CREATE_NFT_FEE_ATOMIC));
}

// Fetches the balances once when none are cached (one fetch shared by every caller).
function validateCreateNftForm() {
  if (!walletLoaded) return "Load a wallet before creating an NFT.";
  if (!registrationRegistered) return "Address registration is required before creating an NFT.";
  const nameFailure = assetNameFailure(createNftNameInput ? createNftNameInput.value : "", {
    required: "NFT name is required.",
    characters: "NFT name can only contain letters, numbers, and spaces.",
    length: "NFT name must normalize to 3 to 15 letters or numbers.",
    reserved: "NFT name is reserved for the base coin.",
  });
  if (nameFailure) return nameFailure;
  const cid = createNftIpfsInput ? createNftIpfsInput.value.trim() : "";
  if (cid === "") return "IPFS CID is required.";
  if (!isPrintableAscii(cid) || cid.length > 100) return "IPFS CID must be an ASCII value no longer than 100 characters.";
  const description = createNftDescriptionInput ? createNftDescriptionInput.value.trim() : "";
  if (description !== "" && (!isPrintableAscii(description) || description.length > 100)) {
    return "NFT description must be ASCII and no longer than 100 characters.";
  }
  const count = typedWholeNumber(createNftCountInput);
  if (count === null || count < 1n || count > NFT_COUNT_MAX) return "Enter a valid NFT item count.";
  if (!createNftIsCollection() && count !== 1n) return "A standalone NFT must create exactly 1 item.";
  if (createNftIsCollection() && count < 2n) return "An NFT collection must contain at least 2 items.";
  if (baseCoinBalanceAtomic() < CREATE_NFT_FEE_ATOMIC) {
    return `This transaction requires ${feeWithBaseCoin(CREATE_NFT_FEE_ATOMIC)}.`;
  }
  return "";
}

function createNftPayload() {
  return {
    series: createNftIsCollection() ? 1 : 0,
    ownershipType: createNftOwnershipSelect.value === "1" ? 1 : 0,
    nftName: createNftNameInput.value.trim(),
    itemIpfs: createNftIpfsInput.value.trim(),
    count: Number(typedWholeNumber(createNftCountInput)),
    description: createNftDescriptionInput.value.trim(),
    txfee: CREATE_NFT_FEE_ATOMIC.toString(),
  };
}

function clearCreateNftForm() {
  if (createNftSeriesSelect) createNftSeriesSelect.value = "0";
  if (createNftOwnershipSelect) createNftOwnershipSelect.value = "0";
  for (const field of [createNftNameInput, createNftIpfsInput, createNftDescriptionInput]) if (field) field.value = "";
  if (createNftCountInput) createNftCountInput.value = "1";
  updateCreateNftDerivedFields({ clampCount: true });
}

function resetCreateNftSession() {
  clearCreateNftForm();
  setCreateNftMessage("");
}

function prepareCreateNftForm() {
  updateCreateNftDerivedFields({ clampCount: true });
  setCreateNftMessage("");
}

const handleCreateNftAction = createTransactionFormAction({
  type: "Create NFT",
  message: createNftMessage,
  buttons: () => [createNftSaveButton, createNftBroadcastButton],
  before: ensureFormBalances,
  validate: validateCreateNftForm,
  payload: createNftPayload,
  clear: clearCreateNftForm,
  save: {
    command: "save_create_nft_transaction",
    progress: "Signing and saving NFT transaction...",
    success: (answer) => `NFT transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_create_nft_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting NFT transaction...",
    afterSuccess: () => invalidateDashboardNftBalanceKeys(),
    success: (answer) => nodeResponse(answer, "NFT transaction broadcast."),
  },
});

if (createNftSeriesSelect) {
  createNftSeriesSelect.addEventListener("change", () => {
    updateCreateNftDerivedFields({ clampCount: true });
    setCreateNftMessage("");
  });
}
if (createNftCountInput) {
  createNftCountInput.addEventListener("input", () => updateCreateNftDerivedFields());
  createNftCountInput.addEventListener("blur", () => updateCreateNftDerivedFields({ clampCount: true }));
}
clearMessageOnInput(
  [createNftOwnershipSelect, createNftNameInput, createNftIpfsInput, createNftDescriptionInput, createNftCountInput],
  () => setCreateNftMessage(""),
);
if (createNftSaveButton) createNftSaveButton.addEventListener("click", () => handleCreateNftAction("save"));
if (createNftBroadcastButton) createNftBroadcastButton.addEventListener("click", () => handleCreateNftAction("broadcast"));
