// The swap offer form of the send view: offers one asset of the wallet for an asset of the
// network. The offer is signed as the first party and saved for the counterparty, who
// imports, reviews, co-signs and broadcasts it; this form never broadcasts.
// Commands: save_swap_offer, get_active_wallet_balances, token_list, nft_list (and the
// counterparty's vanity lookup, createAddressResolver in transfer_form.js).

const SWAP_FEE_ATOMIC = 100000000n;

const swapOfferAssetSelect = hook("swap-offer-asset");
const swapOfferAmountInput = hook("swap-offer-amount");
const swapOfferTipInput = hook("swap-offer-tip");
const swapOfferFeeInput = hook("swap-offer-fee");
const swapRequestAssetSelect = hook("swap-request-asset");
const swapRequestAmountInput = hook("swap-request-amount");
const swapRequestTipInput = hook("swap-request-tip");
const swapRequestFeeInput = hook("swap-request-fee");
const swapCounterpartyInput = hook("swap-counterparty");
const swapExpirationInput = hook("swap-expiration");
const swapOfferMessage = hook("swap-offer-message");
const swapOfferSaveButton = hook("swap-offer-save");
const swapSavedPathInput = hook("swap-saved-path");
const swapCopyPathButton = hook("swap-copy-path");

const swapCounterparty = createAddressResolver({
  input: swapCounterpartyInput,
  summary: hook("swap-counterparty-address"),
  label: "Counterparty",
  key: "sender2",
});

let swapNetworkAssets = [];
let swapNftOwnership = new Map();

// `byPress`: the text answers a press (the copy of the saved path) and is brought into sight.
function setSwapOfferMessage(message, type, byPress = false) {
  setScopedTransactionMessage("Swap", swapOfferMessage, message, type, byPress);
}

function swapAssetName(asset) {
  return asset.kind === "nft" && asset.nftSeries > 0 ? `${asset.asset} #${asset.nftSeries}` : asset.asset;
}

function swapAssetLabel(asset, includeBalance) {
  const name = swapAssetName(asset);
  if (!includeBalance) {
    if (asset.kind !== "nft") return name;
    return asset.ownershipType === 1 ? `${name} (Fractional NFT / RWA)` : `${name} (NFT)`;
  }
  if (asset.kind === "nft" && asset.ownershipType !== 1) return `${name} (1 item)`;
  return `${name} (${formatAtomicBalance(asset.balance)})`;
}

function swapAssetValue(asset) {
  return `${asset.kind}|${asset.asset}|${asset.nftSeries}`;
}

function swapAssetOption(asset, includeBalance) {
  const option = optionElement(swapAssetValue(asset), swapAssetLabel(asset, includeBalance));
  option.dataset.asset = asset.asset;
  option.dataset.nftSeries = String(asset.nftSeries);
  option.dataset.kind = asset.kind;
  option.dataset.ownershipType = String(asset.ownershipType);
  option.dataset.balance = String(asset.balance);
  return option;
}

function selectedSwapAsset(select) {
  const option = select && select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
  if (!option || option.value === "") return null;
  return {
    asset: option.dataset.asset || "",
    nftSeries: Number(option.dataset.nftSeries || 0),
    kind: option.dataset.kind || "token",
    ownershipType: Number(option.dataset.ownershipType),
    balance: BigInt(option.dataset.balance || "0"),
  };
}

function populateSwapAssetSelect(select, assets, includeBalance) {
  if (!select) return;
  const previous = listChoice(select);
  select.replaceChildren();
  if (assets.length === 0) select.append(optionElement("", walletLoaded ? "No assets available" : "Load a wallet first"));
  for (const asset of assets) select.append(swapAssetOption(asset, includeBalance));
  restoreListChoice(select, previous);
}

function sortedByPlainLabel(assets) {
  return assets.sort((a, b) => compareText(swapAssetLabel(a, false), swapAssetLabel(b, false)));
}

function swapOfferedAssets() {
  const rows = (Array.isArray(activeWalletBalances) ? activeWalletBalances : [])
    .filter((row) => row && String(row.asset == null ? "" : row.asset).trim() !== "" && balanceAtomicValue(row) > 0n);
  return sortedByPlainLabel(rows.map((row) => {
    const asset = String(row.asset).trim();
    const nftSeries = Number(row.nft_series || 0);
    const ownership = swapNftOwnership.get(nftRegistryKey(asset, nftSeries));
    let kind = "token";
    if (ownership !== undefined) kind = "nft";
    else if (isBaseTransferAsset(asset)) kind = "coin";
    return { asset, nftSeries, kind, ownershipType: ownership === undefined ? -1 : ownership, balance: balanceAtomicValue(row) };
  }));
}

function refreshSwapOfferSelects() {
  populateSwapAssetSelect(swapOfferAssetSelect, swapOfferedAssets(), true);
  populateSwapAssetSelect(swapRequestAssetSelect, swapNetworkAssets, false);
  updateSwapOfferDerivedFields();
}

// The lookups both offer forms load once per wallet address and node: balances (the cache
// when it holds rows), the token list and the NFT list, with the shared NFT registry refilled
// from the same answer. `loaded()` says whether the form's own list is built; `store(tokens,
// nfts)` builds it; `rebuild()` redraws the selects. A load in progress is joined; a failure
// is shown and passed on; an answer for an earlier wallet or after a reset is dropped.
function createOfferAssetLoader({ progress, say, loaded, store, rebuild }) {
  let pending = null;
  let key = "";
  return {
    reset() {
      pending = null;
      key = "";
    },
    load() {
      if (pending) return pending;
      if (!formLookupsPossible()) return Promise.resolve();
      const wanted = `${activeWalletAddressShort || activeWalletAddressHex}|${activeBroadcastNode()}`;
      if (wanted === key && loaded()) {
        rebuild();
        return Promise.resolve();
      }
      const invoke = bridgeInvoke();
      const node = activeBroadcastNode();
      const stillCurrent = walletSessionCheck();
      say(progress, "");
      const load = (async () => {
        try {
          const [balances, tokens, nfts] = await Promise.all([
            walletBalancesForForm(),
            invoke("token_list", { broadcastNode: node }),
            invoke("nft_list", { broadcastNode: node }),
          ]);
          if (!stillCurrent() || pending !== load) return;
          activeWalletBalances = balances;
          const nftRows = (Array.isArray(nfts) ? nfts : []).filter(Boolean);
          updateNftOwnershipRegistry(nftRows, nftRegistryValidityKey());
          store((Array.isArray(tokens) ? tokens : []).filter(Boolean), nftRows);
          key = wanted;
          rebuild();
          say("");
        } catch (error) {
          if (stillCurrent() && pending === load) say(errorText(error), "error");
          throw error;
        } finally {
          if (pending === load) pending = null;
        }
      })();
      pending = load;
      return load;
    },
  };
}

function swapNetworkEntries(tokens, nfts) {
  const network = [{ asset: activeBaseCoin(), nftSeries: 0, kind: "coin", ownershipType: -1, balance: "0" }];
  for (const token of tokens) {
    const ticker = String(token.ticker == null ? "" : token.ticker).trim();
    if (ticker !== "") network.push({ asset: ticker, nftSeries: 0, kind: "token", ownershipType: -1, balance: "0" });
  }
  for (const nft of nfts) {
    const name = String(nft.nft_name == null ? "" : nft.nft_name).trim();
    if (name !== "") {
      network.push({ asset: name, nftSeries: Number(nft.series || 0), kind: "nft", ownershipType: Number(nft.ownership_type), balance: "0" });
    }
  }
  return sortedByPlainLabel(network);
}

const swapOfferLoader = createOfferAssetLoader({
  progress: "Loading swap assets...",
  say: setSwapOfferMessage,
  loaded: () => swapNetworkAssets.length > 0,
  store: (tokens, nfts) => {
    swapNftOwnership = new Map(nfts.map((nft) => [nftRegistryKey(nft.nft_name, nft.series), Number(nft.ownership_type)]));
    swapNetworkAssets = swapNetworkEntries(tokens, nfts);
  },
  rebuild: () => refreshSwapOfferSelects(),
});

// The network's assets (base coin, tokens, NFTs) and the wallet's balances for the two selects.
function loadSwapOfferAssets() {
  return swapOfferLoader.load();
}

function swapMinimumTip(value, asset) {
  return asset && asset.kind !== "nft" ? onePercentCeiling(value) : 0n;
}

function updateSwapSide(asset, amountInput, tipInput) {
  if (!amountInput || !tipInput) return;
  if (!asset) {
    amountInput.disabled = false;
    tipInput.disabled = false;
    tipInput.value = "";
    return;
  }
  if (asset.kind === "nft") {
    if (asset.ownershipType !== 1) amountInput.value = "1";
    amountInput.disabled = asset.ownershipType !== 1;
    tipInput.value = "0";
    tipInput.disabled = true;
    return;
  }
  amountInput.disabled = false;
  tipInput.disabled = false;
  const amount = positiveAtomic(amountInput.value);
  if (amount === null) return;
  const minimum = swapMinimumTip(amount, asset);
  const tip = decimalToAtomic(tipInput.value);
  if (tip === null || tip < minimum) tipInput.value = atomicToDecimal(minimum);
}

function updateSwapOfferDerivedFields() {
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  updateSwapSide(offered, swapOfferAmountInput, swapOfferTipInput);
  updateSwapSide(selectedSwapAsset(swapRequestAssetSelect), swapRequestAmountInput, swapRequestTipInput);
  for (const fee of [swapOfferFeeInput, swapRequestFeeInput]) if (fee) fee.value = atomicToDecimal(SWAP_FEE_ATOMIC);
  setElementText(hook("swap-sender"), signerAddressText());
  let available = "--";
  if (offered && offered.kind === "nft") {
    available = offered.ownershipType === 1 ? `${formatAtomicBalance(offered.balance)} available` : "1 NFT";
  } else if (offered) {
    available = `${formatAtomicBalance(offered.balance)} ${offered.asset}`;
  }
  setElementText(hook("swap-available"), available);
  setElementText(hook("swap-fees"), `${atomicToDecimal(SWAP_FEE_ATOMIC)} ${activeBaseCoin()} each`);
}

// The checks of one side; answers the failing text or "".
function validateSwapSide(asset, amountInput, tipInput, label) {
  if (!asset) return `Select the asset ${label}.`;
  const amount = positiveAtomic(amountInput ? amountInput.value : "");
  if (amount === null) return `Enter a valid amount ${label}.`;
  if (asset.kind === "nft" && asset.ownershipType !== 1 && amount !== NFT_ITEM_ATOMIC) {
    return `Indivisible NFT amounts must be exactly 1 ${label}.`;
  }
  const tipText = tipInput ? tipInput.value.trim() : "";
  const tip = tipText === "" ? 0n : decimalToAtomic(tipText);
  if (tip === null) return `Enter a valid miner tip ${label}.`;
  if (asset.kind === "nft" && tip !== 0n) return `NFT miner tips must be zero ${label}.`;
  if (asset.kind !== "nft" && tip < swapMinimumTip(amount, asset)) return `Miner tip must be at least 1% of the amount ${label}.`;
  return "";
}

function swapTipAtomic(asset, tipInput) {
  if (asset.kind === "nft") return 0n;
  const text = tipInput ? tipInput.value.trim() : "";
  return text === "" ? 0n : decimalToAtomic(text);
}

function validateSwapOfferForm() {
  if (!walletLoaded) return "Load a wallet before creating a swap offer.";
  if (!registrationRegistered) return "Address registration is required before creating a swap offer.";
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  const requested = selectedSwapAsset(swapRequestAssetSelect);
  const sideFailure = validateSwapSide(offered, swapOfferAmountInput, swapOfferTipInput, "you offer") ||
    validateSwapSide(requested, swapRequestAmountInput, swapRequestTipInput, "you request");
  if (sideFailure) return sideFailure;
  const counterparty = swapCounterpartyInput ? swapCounterpartyInput.value.trim() : "";
  if (counterparty === "") return "Enter the counterparty wallet address.";
  if (isActiveWalletReceiver(counterparty)) return "Counterparty cannot be the active wallet address.";
  const hours = typedWholeNumber(swapExpirationInput);
  if (hours === null || hours < 1n || hours > 720n) return "Offer expiration must be between 1 and 720 hours.";
  const amount = decimalToAtomic(swapOfferAmountInput.value);
  const spent = amount + swapTipAtomic(offered, swapOfferTipInput);
  if (spent > offered.balance) return "Offered amount plus miner tip exceeds the available asset balance.";
  if (offered.kind === "coin") {
    if (spent + SWAP_FEE_ATOMIC > offered.balance) {
      return `The offered amount, tip, and ${feeWithBaseCoin(SWAP_FEE_ATOMIC)} fee exceed the available balance.`;
    }
  } else if (baseCoinBalanceAtomic() < SWAP_FEE_ATOMIC) {
    return `Creating this offer requires ${feeWithBaseCoin(SWAP_FEE_ATOMIC)} for your fee.`;
  }
  return "";
}

function swapOfferPayload() {
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  const requested = selectedSwapAsset(swapRequestAssetSelect);
  return {
    ticker1: offered.asset,
    nftSeries1: offered.nftSeries,
    value1: decimalToAtomic(swapOfferAmountInput.value).toString(),
    ticker2: requested.asset,
    nftSeries2: requested.nftSeries,
    value2: decimalToAtomic(swapRequestAmountInput.value).toString(),
    sender2: swapCounterpartyInput.value.trim(),
    tip1: swapTipAtomic(offered, swapOfferTipInput).toString(),
    tip2: swapTipAtomic(requested, swapRequestTipInput).toString(),
    expirationHours: Number(typedWholeNumber(swapExpirationInput)),
  };
}

function clearSwapOfferForm() {
  for (const field of [swapOfferAmountInput, swapOfferTipInput, swapRequestAmountInput, swapRequestTipInput,
    swapCounterpartyInput]) {
    if (field) field.value = "";
  }
  if (swapExpirationInput) swapExpirationInput.value = "72";
  swapCounterparty.sync();
  updateSwapOfferDerivedFields();
}

// The saved-path panel of an offer form: the path, shown only while it holds one and its own
// form is the one shown.
function setSavedOfferPath(panel, input, path, type) {
  const text = path == null ? "" : String(path);
  if (input) input.value = text;
  setHidden(panel, text === "" || currentView !== "send" || currentTransactionType !== type);
}

function setSavedSwapOfferPath(path) {
  setSavedOfferPath(swapSavedPathPanel, swapSavedPathInput, path, "Swap");
}

function resetSwapOfferSession() {
  swapOfferLoader.reset();
  swapNetworkAssets = [];
  clearSwapOfferForm();
  setSavedSwapOfferPath("");
  for (const select of [swapOfferAssetSelect, swapRequestAssetSelect]) if (select) select.replaceChildren();
  setSwapOfferMessage("");
}

function prepareSwapOfferForm() {
  setSwapOfferMessage("");
  return loadSwapOfferAssets().catch(() => {});
}

// The success text of an offer save, with the saved file's name.
function savedOfferFileName(answer) {
  const name = answer && answer.review && answer.review.file_name;
  return name ? String(name) : "a local transaction file";
}

const saveSwapOffer = createTransactionFormAction({
  type: "Swap",
  message: swapOfferMessage,
  buttons: () => [swapOfferSaveButton],
  validate: validateSwapOfferForm,
  payload: swapOfferPayload,
  clear: clearSwapOfferForm,
  address: swapCounterparty,
  beforeCall: () => setSavedSwapOfferPath(""),
  save: {
    command: "save_swap_offer",
    sendsNode: true,
    progress: "Signing and saving swap offer...",
    afterSuccess: (answer) => setSavedSwapOfferPath(answer && answer.file_path),
    success: (answer) =>
      `Swap offer signed and saved as ${savedOfferFileName(answer)}. Send this file to the counterparty.`,
  },
});

// Copies an offer form's saved path; an empty path or a refused copy is an error.
async function copySavedOfferPath(input, button, setMessage, failure) {
  const path = input ? input.value : "";
  const copied = path !== "" && (await copiedToClipboard(path));
  if (copied) flashCopyButton(button);
  else setMessage(failure, "error", true);
}

for (const select of [swapOfferAssetSelect, swapRequestAssetSelect]) {
  if (select) select.addEventListener("change", () => updateSwapOfferDerivedFields());
}
for (const input of [swapOfferAmountInput, swapRequestAmountInput]) {
  if (input) input.addEventListener("input", () => updateSwapOfferDerivedFields());
}
clearMessageOnInput([swapOfferTipInput, swapRequestTipInput, swapCounterpartyInput, swapExpirationInput], () =>
  setSwapOfferMessage(""),
);
if (swapOfferSaveButton) swapOfferSaveButton.addEventListener("click", () => saveSwapOffer("save"));
if (swapCopyPathButton) {
  swapCopyPathButton.addEventListener("click", () =>
    copySavedOfferPath(swapSavedPathInput, swapCopyPathButton, setSwapOfferMessage, "Unable to copy the saved offer path."),
  );
}
