// The transfer form of the send view, and what every transaction form shares: amounts in
// atomic units as BigInt, the balance helpers, the NFT ownership registry, and the one
// save-and-broadcast flow (createTransactionFormAction) that each form drives with its own
// validator, payload, clear function and texts.
// Reads: walletLoaded, registrationRegistered, the active addresses, activeWalletBalances,
// guiRuntimeSettings, currentView, currentTransactionType (app_state.js).
// Commands: save_transfer_transaction, broadcast_transfer_transaction,
// get_active_wallet_balances, nft_list, check_vanity_address_availability (the owner of a
// vanity address typed as a receiver, counterparty or borrower).

// ---- Amounts -------------------------------------------------------------------------------

const ATOMIC_UNITS_PER_COIN = 100000000n;
const NFT_ITEM_ATOMIC = ATOMIC_UNITS_PER_COIN;
const TRANSFER_TOKEN_FEE_ATOMIC = 100000000n;

// Decimal text with at most eight decimals to atomic units, or null. No sign, no exponent, no
// separators, and a digit before the point (".5" is refused, "1." is one coin).
function decimalToAtomic(value) {
  const text = value == null ? "" : String(value).trim();
  const match = /^([0-9]+)(?:\.([0-9]{0,8}))?$/.exec(text);
  if (!match) return null;
  return BigInt(match[1]) * ATOMIC_UNITS_PER_COIN + BigInt((match[2] || "").padEnd(8, "0"));
}

// Atomic units to text with exactly eight decimals.
function atomicToDecimal(value) {
  const amount = BigInt(value);
  const negative = amount < 0n;
  const magnitude = negative ? -amount : amount;
  const text = `${magnitude / ATOMIC_UNITS_PER_COIN}.${(magnitude % ATOMIC_UNITS_PER_COIN).toString().padStart(8, "0")}`;
  return negative ? `-${text}` : text;
}

// One per cent of an amount, rounded up to the next atomic unit.
function onePercentCeiling(amount) {
  return (amount + 99n) / 100n;
}

// A decimal field's amount only when it parses and is above zero, else null.
function positiveAtomic(value) {
  const amount = decimalToAtomic(value);
  return amount !== null && amount > 0n ? amount : null;
}

function feeWithBaseCoin(atomic) {
  return `${atomicToDecimal(atomic)} ${activeBaseCoin()}`;
}

// ---- Balances ------------------------------------------------------------------------------

// The row's balance as a whole number; 0 for a missing row or a balance that is not one.
function balanceAtomicValue(balance) {
  return balance ? wholeNumberValue(balance.balance) ?? 0n : 0n;
}

function isBaseTransferAsset(asset) {
  return String(asset == null ? "" : asset).trim().toUpperCase() === activeBaseCoin();
}

function baseCoinBalanceRow() {
  const rows = Array.isArray(activeWalletBalances) ? activeWalletBalances : [];
  return rows.find((row) => row && isBaseTransferAsset(row.asset) && Number(row.nft_series || 0) === 0) || null;
}

function baseCoinBalanceAtomic() {
  return balanceAtomicValue(baseCoinBalanceRow());
}

function transferAssetKey(balance) {
  return `${String(balance.asset == null ? "" : balance.asset)}|${Number(balance.nft_series || 0)}`;
}

function signerAddressText() {
  return activeWalletAddressShort || activeWalletAddressHex || "--";
}

function isActiveWalletReceiver(text) {
  const value = String(text == null ? "" : text).trim().toLowerCase();
  return value !== "" && (value === activeWalletAddressShort.toLowerCase() || value === activeWalletAddressHex.toLowerCase());
}

// The cached balance list when it holds rows, else the node's answer (stored by the caller).
async function walletBalancesForForm() {
  if (Array.isArray(activeWalletBalances) && activeWalletBalances.length > 0) return activeWalletBalances;
  const answer = await bridgeInvoke()("get_active_wallet_balances", { broadcastNode: activeBroadcastNode() });
  return Array.isArray(answer) ? answer : [];
}

// Whether a form may load wallet data now: a registered wallet, the bridge and a node.
function formLookupsPossible() {
  return walletLoaded && registrationRegistered && hasBridge() && activeBroadcastNode() !== "";
}

// Fills the balance list when it is empty (a burn empties it; the dashboard refills it only
// while shown), so a form's fee check never reads a list that was merely dropped. A load
// already running is joined.
let formBalanceLoad = null;
function ensureFormBalances() {
  const cached = Array.isArray(activeWalletBalances) && activeWalletBalances.length > 0;
  if (cached || !formLookupsPossible()) return Promise.resolve();
  if (formBalanceLoad) return formBalanceLoad;
  const stillCurrent = walletSessionCheck();
  const load = walletBalancesForForm()
    .then((balances) => {
      if (stillCurrent()) activeWalletBalances = balances;
    })
    .finally(() => {
      if (formBalanceLoad === load) formBalanceLoad = null;
    });
  formBalanceLoad = load;
  return load;
}

// ---- NFT ownership registry ----------------------------------------------------------------

let nftOwnershipRegistry = new Map();
let nftOwnershipRegistryKey = "";
let nftOwnershipRegistryLoad = null;

function nftRegistryKey(asset, series) {
  return `${String(asset == null ? "" : asset).trim().toLowerCase()}|${Number(series || 0)}`;
}

function updateNftOwnershipRegistry(nfts, registryKey) {
  const registry = new Map();
  for (const nft of Array.isArray(nfts) ? nfts : []) {
    if (!nft) continue;
    registry.set(nftRegistryKey(nft.nft_name, nft.series), {
      ownershipType: Number(nft.ownership_type),
      remainingSupply: nft.remaining_supply,
    });
  }
  nftOwnershipRegistry = registry;
  nftOwnershipRegistryKey = registryKey;
}

function nftOwnershipMetadata(asset, series) {
  return nftOwnershipRegistry.get(nftRegistryKey(asset, series)) || null;
}

function nftRegistryValidityKey() {
  return `${activeWalletAddressShort || activeWalletAddressHex}|${activeBroadcastNode()}`;
}

// Loads the registry once per wallet address and node; a second caller joins the load.
function ensureNftOwnershipRegistry() {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "") return Promise.resolve();
  const key = nftRegistryValidityKey();
  if (key === nftOwnershipRegistryKey) return Promise.resolve();
  if (nftOwnershipRegistryLoad && nftOwnershipRegistryLoad.key === key) return nftOwnershipRegistryLoad.promise;
  const promise = invoke("nft_list", { broadcastNode: node })
    .then((nfts) => updateNftOwnershipRegistry(nfts, key))
    .finally(() => {
      if (nftOwnershipRegistryLoad && nftOwnershipRegistryLoad.promise === promise) nftOwnershipRegistryLoad = null;
    });
  nftOwnershipRegistryLoad = { key, promise };
  return promise;
}

// A balance row as the transfer, burn and offer selects describe it.
function describeBalanceRow(row) {
  const asset = String(row.asset == null ? "" : row.asset);
  const series = Number(row.nft_series || 0);
  const metadata = nftOwnershipMetadata(asset, series);
  return {
    asset,
    series,
    balance: balanceAtomicValue(row),
    isNft: metadata !== null,
    ownershipType: metadata ? metadata.ownershipType : -1,
  };
}

// An option for a balance row: value asset|series, text with the balance, the row in data items.
function balanceOption(row) {
  const item = describeBalanceRow(row);
  const name = item.series > 0 ? `${item.asset} #${item.series}` : item.asset;
  const option = optionElement(transferAssetKey(row), `${name} (${formatAtomicBalance(item.balance)})`);
  option.dataset.asset = item.asset;
  option.dataset.nftSeries = String(item.series);
  option.dataset.balance = item.balance.toString();
  option.dataset.isNft = item.isNft ? "true" : "false";
  option.dataset.ownershipType = String(item.ownershipType);
  return option;
}

// The asset behind a select's chosen balance option, or null.
function selectedBalanceOption(select) {
  const option = select && select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
  if (!option || option.value === "") return null;
  return {
    asset: option.dataset.asset || "",
    series: Number(option.dataset.nftSeries || 0),
    balance: BigInt(option.dataset.balance || "0"),
    isNft: option.dataset.isNft === "true",
    ownershipType: Number(option.dataset.ownershipType),
  };
}

function isIndivisibleNft(item) {
  return Boolean(item && item.isNft && item.ownershipType === 0);
}

function compareText(left, right) {
  return String(left).localeCompare(String(right));
}

// ---- Addresses typed into a form ----------------------------------------------------------

// How long typing must pause before a vanity address is looked up (a change of the field, such
// as leaving it, looks it up at once).
const ADDRESS_LOOKUP_DELAY_MS = 600;

// A vanity address as typed ("Alice.VQZT", blanks around either part): its name in small
// letters and its suffix, as the back end reads one; null for anything else, a short address
// among them.
function typedVanityAddress(text) {
  const value = String(text == null ? "" : text).trim();
  const dot = value.lastIndexOf(".");
  if (dot < 0) return null;
  const name = value.slice(0, dot).trim().toLowerCase();
  const suffix = value.slice(dot + 1).trim().toLowerCase();
  if ((suffix !== "vqzt" && suffix !== "vqz") || !/^[a-z]{1,20}$/.test(name)) return null;
  return { name, suffix, shown: `${name}.${suffix}` };
}

// The canonical form of a short address (40 hexadecimal digits, '.', the suffix in small or
// capital letters), or "" when the text is none.
function canonicalShortAddress(text) {
  const match = /^([0-9a-fA-F]{40})\.(vqzt|VQZT|vqz|VQZ)$/.exec(String(text == null ? "" : text).trim());
  return match ? `${match[1].toLowerCase()}.${match[2].toLowerCase()}` : "";
}

// The owner that a vanity availability answer names for `vanity`, as { address } or { error }.
function vanityOwnerFromAnswer(answer, vanity, label) {
  const view = answer !== null && typeof answer === "object" ? answer : {};
  const looked = typedVanityAddress(view.vanity_address);
  // The lookup names the wallet's own network; a name typed for another is not that one.
  if (looked && looked.suffix !== vanity.suffix) return { error: `${label} is on a different network.` };
  const owner = view.owner == null ? "" : String(view.owner).trim();
  if (view.available === true || owner === "") return { error: `${label} vanity address is not registered.` };
  const address = canonicalShortAddress(owner);
  return address !== "" ? { address } : { error: `${label} vanity lookup returned an invalid short address.` };
}

// The address field of a form (transfer receiver, swap counterparty, loan borrower). A vanity
// address typed there is resolved before anything is signed: check_vanity_address_availability
// names its owner, the form's summary shows the vanity address, an arrow and the owner's short
// address in full, the form's buttons stay disabled while it resolves, and the action sends
// that short address (`key` of the payload), so no later answer can change where the
// transaction goes. Anything else is sent as typed. The form's flow binds it
// (createTransactionFormAction, `address`); code that sets the field without typing (a clear,
// a payment URI) calls sync() after.
function createAddressResolver({ input, summary, label, key }) {
  // The form's line: `say` for a lookup typing started, `sayAfterPress` for one a press
  // started (its failure answers the press and is brought into sight).
  let say = () => {};
  let sayAfterPress = () => {};
  let buttons = () => [];
  let busy = false;
  let timer = null;
  let lookupId = 0;
  // The field's trimmed text and what is known of it. status: "typed" (no answer yet),
  // "resolving", "resolved" (address, and current: the session it was resolved in) or
  // "failed" (error).
  let state = { text: "", vanity: null, status: "typed" };

  const typedText = () => (input ? input.value.trim() : "");

  function applyButtons() {
    const hold = busy || timer !== null || state.status === "resolving";
    for (const button of buttons()) if (button) button.disabled = hold;
  }

  function render() {
    if (summary) {
      let text = state.text === "" ? "--" : state.text;
      if (state.vanity) {
        const owner = { resolved: state.address, resolving: "resolving...", failed: "--" }[state.status] || "...";
        text = `${state.vanity.shown} \u2192 ${owner}`;
      }
      summary.textContent = text;
      summary.title = state.status === "resolved" ? state.address : "";
    }
    applyButtons();
  }

  function stopTimer() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  // The field changed: what was known of the old text is forgotten, a vanity address is looked
  // up once typing pauses.
  function sync() {
    const text = typedText();
    if (text === state.text) {
      render();
      return;
    }
    lookupId += 1;
    stopTimer();
    state = { text, vanity: typedVanityAddress(text), status: "typed" };
    if (state.vanity && walletLoaded && hasBridge()) {
      timer = setTimeout(() => {
        timer = null;
        resolve();
      }, ADDRESS_LOOKUP_DELAY_MS);
    }
    render();
  }

  // Looks the field's vanity address up now, unless it is being or has been.
  function resolve() {
    if (typedText() !== state.text) sync();
    stopTimer();
    const invoke = bridgeInvoke();
    if (!state.vanity || state.status === "resolving" || state.status === "resolved" || !invoke || !walletLoaded) {
      render();
      return;
    }
    const looked = state;
    const id = ++lookupId;
    const stillCurrent = walletSessionCheck();
    looked.status = "resolving";
    render();
    Promise.resolve()
      .then(() => invoke("check_vanity_address_availability", { broadcastNode: activeBroadcastNode(), vanityName: looked.vanity.name }))
      .then((answer) => vanityOwnerFromAnswer(answer, looked.vanity, label), (error) => ({ error: errorText(error) }))
      .then((outcome) => {
        // An answer for an older text or an older wallet session does not land.
        if (looked !== state) return;
        if (id !== lookupId || !stillCurrent()) {
          looked.status = "typed";
        } else if (outcome.address) {
          Object.assign(looked, { status: "resolved", address: outcome.address, current: stillCurrent });
        } else {
          Object.assign(looked, { status: "failed", error: outcome.error });
          (looked.pressed ? sayAfterPress : say)(outcome.error, "error");
        }
        render();
      });
  }

  // The address an action sends, or null when it must not go on: a lookup was started or is
  // running (the summary will show its answer), or it failed (its text is shown again, and the
  // next press asks once more).
  function confirmedAddress() {
    if (typedText() !== state.text) sync();
    if (!state.vanity) return state.text;
    if (state.status === "resolved" && state.current()) return state.address;
    state.pressed = true;
    if (state.status !== "resolving") {
      state.status = "typed";
      resolve();
    }
    return null;
  }

  if (input) {
    input.addEventListener("input", sync);
    input.addEventListener("change", resolve);
  }
  return {
    key,
    sync,
    confirmedAddress,
    bind(flow) {
      say = flow.say;
      sayAfterPress = flow.sayAfterPress || flow.say;
      buttons = flow.buttons;
    },
    setBusy(value) {
      busy = value;
      applyButtons();
    },
  };
}

// ---- The common save-and-broadcast flow ----------------------------------------------------

// Builds a form's action handler (called with "save" or "broadcast"). The form supplies:
//   type, message (its message line), buttons() (disabled while an action runs),
//   validate() -> "" or the first failing check's text, payload() -> the command's arguments,
//   clear(), and per action { command, progress, sendsNode, requireNode (page text when no
//   node is selected), success(answer) -> text, afterSuccess(answer) }. Optional: before()
//   (a failure is shown and ends the action), beforeCall(), afterFailure(), enableButtons(),
//   address (a createAddressResolver: its confirmed address replaces the payload's `key`; the
//   action waits while a vanity address is unresolved).
// One action runs at a time (createPressGuard): the buttons are busy from the press to the
// end, through the balance load, the lookups and the key prompt. The action is its wallet's
// until that wallet is locked or another opens (`press.current()`): then its result is dropped
// whole, since the form it would clear belongs to another wallet; a switch that does not happen
// leaves it running, and its result is shown (and kept as its outcome for the switch dialog).
function createTransactionFormAction(form) {
  // What the press leads to is brought into sight; the receiver's own lookups (started by
  // typing) leave the form where it is.
  const say = (text, style) => setScopedTransactionMessage(form.type, form.message, text, style, true);
  const note = (text, style) => setScopedTransactionMessage(form.type, form.message, text, style);
  if (form.address) form.address.bind({ say: note, sayAfterPress: say, buttons: form.buttons });
  const setBusy = (busy) => {
    if (form.address) {
      form.address.setBusy(busy);
      return;
    }
    if (!busy && form.enableButtons) {
      form.enableButtons();
      return;
    }
    for (const button of form.buttons()) if (button) button.disabled = busy;
  };
  const guard = createPressGuard(setBusy, form.type);
  const runTransactionFormAction = (action) => {
    const step = form[action];
    return step ? guard.run((press) => runStep(action, step, press)) : Promise.resolve();
  };
  // For a form whose own lookups enable its buttons: while an action runs they stay busy.
  runTransactionFormAction.busy = guard.busy;
  return runTransactionFormAction;

  async function runStep(action, step, press) {
    const stillCurrent = press.current;
    const tell = press.noted(say);
    if (form.before) {
      try {
        await form.before();
      } catch (error) {
        if (stillCurrent()) tell(errorText(error), "error");
        return;
      }
      if (!stillCurrent()) return;
    }
    const failure = form.validate();
    if (failure) {
      tell(failure, "error");
      return;
    }
    const invoke = bridgeInvoke();
    if (!invoke) {
      tell("Wallet bridge is not available.", "error");
      return;
    }
    const address = form.address ? form.address.confirmedAddress() : null;
    if (form.address && address === null) return;
    const walletKey = await requestSigningWalletKey();
    if (!stillCurrent()) return;
    if (guiRuntimeSettings.require_key_before_signing !== false && walletKey === null) {
      tell("Signing cancelled.", "");
      return;
    }
    try {
      const node = activeBroadcastNode();
      if (step.requireNode && node === "") throw new Error(step.requireNode);
      if (form.beforeCall) form.beforeCall();
      tell(step.progress, "");
      const args = Object.assign(form.payload(), { walletKey });
      if (form.address) args[form.address.key] = address;
      if (step.sendsNode) args.broadcastNode = node;
      const answer = await invoke(step.command, args);
      if (!stillCurrent()) return;
      if (step.afterSuccess) await step.afterSuccess(answer);
      form.clear();
      tell(step.success(answer), "success");
      if (action === "save") refreshUnbroadcastTransactions();
    } catch (error) {
      if (!stillCurrent()) return;
      if (form.afterFailure) await form.afterFailure();
      tell(errorText(error), "error");
    }
  }
}

function savedFileName(answer) {
  return answer && answer.file_name ? String(answer.file_name) : "";
}

function nodeResponse(answer, fallback) {
  const response = answer && answer.response != null ? String(answer.response) : "";
  return response !== "" ? response : fallback;
}

// Every field of a form clears its message when typed in or changed.
function clearMessageOnInput(elements, clear) {
  for (const element of elements) {
    if (!element) continue;
    element.addEventListener("input", clear);
    element.addEventListener("change", clear);
  }
}

// Enter in a field never submits a form of the send view (that would reload the page).
for (const { stem } of TRANSACTION_TYPES) {
  const form = hook(`${stem}-form`);
  if (form) form.addEventListener("submit", (event) => event.preventDefault());
}

// ---- Transfer form -------------------------------------------------------------------------

const transferReceiverInput = hook("transfer-receiver");
const transferAssetSelect = hook("transfer-asset");
const transferAmountInput = hook("transfer-amount");
const transferFeeInput = hook("transfer-fee");
const transferMessage = hook("transfer-message");
const transferSaveButton = hook("transfer-save");
const transferBroadcastButton = hook("transfer-broadcast");

let transferBalanceLoad = null;

const transferReceiver = createAddressResolver({
  input: transferReceiverInput,
  summary: hook("transfer-receiver-address"),
  label: "Receiver",
  key: "receiver",
});

function setTransferMessage(message, type) {
  setScopedTransactionMessage("Transfer", transferMessage, message, type);
}

function refreshTransferAssetOptions() {
  if (!transferAssetSelect) return;
  // The entry chosen stays chosen through a redraw, one without rows included; one no longer
  // offered is named, never replaced by another asset.
  const previous = listChoice(transferAssetSelect);
  transferAssetSelect.replaceChildren();
  const rows = (Array.isArray(activeWalletBalances) ? activeWalletBalances : [])
    .filter((row) => row && String(row.asset == null ? "" : row.asset).trim() !== "" && balanceAtomicValue(row) > 0n)
    .sort((a, b) => compareText(a.asset, b.asset) || Number(a.nft_series || 0) - Number(b.nft_series || 0));
  if (rows.length === 0) transferAssetSelect.append(optionElement("", walletLoaded ? "No spendable assets found" : "Load a wallet first"));
  for (const row of rows) transferAssetSelect.append(balanceOption(row));
  if (previous) restoreListChoice(transferAssetSelect, previous);
  else if (rows.length > 0) transferAssetSelect.value = transferAssetKey(rows[0]);
  updateTransferDerivedFields();
}

// Loads balances and the registry for the list; a load already running is joined. A failure
// is shown and passed on.
function refreshTransferBalancesIfNeeded() {
  if (!formLookupsPossible()) {
    refreshTransferAssetOptions();
    return Promise.resolve();
  }
  if (transferBalanceLoad) return transferBalanceLoad;
  const stillCurrent = walletSessionCheck();
  // A press answered meanwhile (a refusal, a pasted URI's failure) keeps its message.
  const showLoadMessage = loadMessageWriter(transferMessage, setTransferMessage);
  showLoadMessage("Loading spendable assets...", "");
  const load = (async () => {
    try {
      const [balances] = await Promise.all([walletBalancesForForm(), ensureNftOwnershipRegistry()]);
      if (!stillCurrent()) return;
      activeWalletBalances = balances;
      refreshTransferAssetOptions();
      showLoadMessage("");
    } catch (error) {
      if (!stillCurrent()) return;
      refreshTransferAssetOptions();
      showLoadMessage(errorText(error), "error");
      throw error;
    } finally {
      if (transferBalanceLoad === load) transferBalanceLoad = null;
    }
  })();
  transferBalanceLoad = load;
  return load;
}

function selectedTransferAsset() {
  return selectedBalanceOption(transferAssetSelect);
}

function minimumTransferFee(amount, asset) {
  return isBaseTransferAsset(asset) ? onePercentCeiling(amount) : TRANSFER_TOKEN_FEE_ATOMIC;
}

function updateTransferFee() {
  if (!transferFeeInput) return;
  const asset = selectedTransferAsset();
  const amount = transferAmountInput ? positiveAtomic(transferAmountInput.value) : null;
  transferFeeInput.value = asset && amount !== null ? atomicToDecimal(minimumTransferFee(amount, asset.asset)) : "";
}

function updateTransferDerivedFields() {
  setElementText(hook("transfer-sender"), signerAddressText());
  // The receiver may have been filled without typing (cleared, or from a payment URI).
  transferReceiver.sync();
  const asset = selectedTransferAsset();
  if (!asset) {
    setElementText(hook("transfer-coin"), "--");
    setElementText(hook("transfer-nft-series"), "0");
    setElementText(hook("transfer-balance"), "--");
    if (transferAmountInput) transferAmountInput.disabled = false;
  } else {
    setElementText(hook("transfer-coin"), asset.asset || "--");
    setElementText(hook("transfer-nft-series"), String(asset.series));
    const series = asset.series > 0 ? ` #${asset.series}` : "";
    setElementText(hook("transfer-balance"), `${formatAtomicBalance(asset.balance)} ${asset.asset}${series}`);
    if (transferAmountInput) {
      if (isIndivisibleNft(asset)) transferAmountInput.value = "1";
      transferAmountInput.disabled = isIndivisibleNft(asset);
    }
  }
  updateTransferFee();
}

function validateTransferForm() {
  if (!walletLoaded) return "Load a wallet before creating a transfer.";
  if (!registrationRegistered) return "Address registration is required before creating a transfer.";
  const asset = selectedTransferAsset();
  if (!asset) return "Select a coin, token, or NFT to transfer.";
  const receiver = transferReceiverInput ? transferReceiverInput.value.trim() : "";
  if (receiver === "") return "Enter a receiver address.";
  if (isActiveWalletReceiver(receiver)) return "Receiver cannot be the active wallet address.";
  const amount = positiveAtomic(transferAmountInput ? transferAmountInput.value : "");
  if (amount === null) return "Enter a valid amount with up to 8 decimal places.";
  if (isIndivisibleNft(asset) && amount !== NFT_ITEM_ATOMIC) return "NFT transfers must send exactly 1 item.";
  if (amount > asset.balance) return "Amount exceeds the available balance for this asset.";
  const feeText = transferFeeInput ? transferFeeInput.value.trim() : "";
  const fee = feeText === "" ? 0n : decimalToAtomic(feeText);
  if (fee === null) return "Transaction fee could not be calculated.";
  const minimum = minimumTransferFee(amount, asset.asset);
  if (fee < minimum) return `Transaction fee must be at least ${feeWithBaseCoin(minimum)}.`;
  if (isBaseTransferAsset(asset.asset)) {
    if (amount + fee > asset.balance) return "Amount plus transaction fee exceeds the available base coin balance.";
  } else if (fee > baseCoinBalanceAtomic()) {
    return `This transfer needs ${feeWithBaseCoin(fee)} for the transaction fee.`;
  }
  return "";
}

function transferPayload() {
  const asset = selectedTransferAsset();
  return {
    receiver: transferReceiverInput.value.trim(),
    coin: asset.asset,
    nftSeries: asset.series,
    value: decimalToAtomic(transferAmountInput.value).toString(),
    txfee: decimalToAtomic(transferFeeInput.value).toString(),
  };
}

function clearTransferForm() {
  if (transferReceiverInput) transferReceiverInput.value = "";
  if (transferAmountInput) transferAmountInput.value = "";
  if (transferAssetSelect) transferAssetSelect.selectedIndex = -1;
  updateTransferDerivedFields();
}

const handleTransferAction = createTransactionFormAction({
  type: "Transfer",
  message: transferMessage,
  buttons: () => [transferSaveButton, transferBroadcastButton],
  validate: validateTransferForm,
  payload: transferPayload,
  clear: clearTransferForm,
  address: transferReceiver,
  save: {
    command: "save_transfer_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before saving.",
    progress: "Signing and saving transfer...",
    success: (answer) => `Transfer saved to unbroadcast transactions: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_transfer_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting transfer...",
    success: (answer) => nodeResponse(answer, "Transfer broadcast."),
  },
});

function prepareTransferForm() {
  setTransferMessage("");
  refreshTransferBalancesIfNeeded().catch(() => {});
}

if (transferAssetSelect) {
  transferAssetSelect.addEventListener("change", () => {
    updateTransferDerivedFields();
    setTransferMessage("");
  });
}
if (transferReceiverInput) transferReceiverInput.addEventListener("input", () => setTransferMessage(""));
if (transferAmountInput) {
  transferAmountInput.addEventListener("input", () => {
    updateTransferFee();
    setTransferMessage("");
  });
}
if (transferSaveButton) transferSaveButton.addEventListener("click", () => handleTransferAction("save"));
if (transferBroadcastButton) transferBroadcastButton.addEventListener("click", () => handleTransferAction("broadcast"));
