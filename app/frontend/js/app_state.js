// Shared state of the page: the globals every script reads, the timing constants, the element
// registry (every element the scripts work on, found once at load by its data- hook), the
// bridge call and its conventions, the guards against stale answers, and the formatting
// helpers. Later scripts call these functions; what this file calls of later scripts runs
// only after the page has loaded.
// Commands: list_wallets (top-bar wallet list), list_broadcast_nodes (node selector).

// ---- Global state --------------------------------------------------------------------------

let activeNetwork = "testnet";
let currentView = "dashboard";
let currentTransactionType = "";
let walletLoaded = false;
let activeWalletPath = "";
let activeWalletAddressShort = "";
let activeWalletAddressHex = "";
let registrationRegistered = false;
let latestKnownBlockHeight = 0;
let activeWalletBalances = [];
let guiRuntimeSettings = {
  auto_lock_timeout: "15 minutes",
  clipboard_clear_timeout: "60 seconds",
  require_key_before_signing: true,
};
let pendingWalletSwitch = null;
let pendingBackupKeyRequest = null;
let registrationRequestId = 0;
let registrationCheckInFlight = false;
let balanceRefreshRequestId = 0;
let balanceRefreshInFlight = false;
let dashboardRegisteredLoadId = 0;
// The node asked by the network-information refresh of the dashboard and of the node dialog
// while one runs, else false.
let networkInfoRefreshInFlight = false;
let nodeInfoRefreshInFlight = false;
let latestTransactionsSyncId = 0;
// The node asked by the latest-transactions poll while one runs, else false.
let latestTransactionsSyncInFlight = false;
let latestDashboardTxids = [];
let latestDashboardTransactionRecords = new Map();
let backgroundTransactionSyncId = 0;
let backgroundTransactionSyncPromise = Promise.resolve();
let historyRefreshReadId = 0;
let historyRefreshInFlight = false;
let historyRefreshPending = false;
let historyCurrentPage = 1;
let historyLastRenderSignature = "";
let activeUnbroadcastTransaction = null;
let unbroadcastRefreshInFlight = false;
let unbroadcastReviewInFlight = false;
let dashboardLastBalanceStatus = "";
let lastClipboardText = "";
let balanceRefreshTimer = null;
let networkInfoRefreshTimer = null;
let nodeInfoRefreshTimer = null;
let latestDashboardTransactionsTimer = null;
let historyRefreshTimer = null;
let historySearchDebounceTimer = null;
let autoLockTimer = null;
let clipboardClearTimer = null;

// Counts every opening and closing of a wallet in the page, and every end of a session before
// the back end is asked for the next wallet. An answer that was asked for under an earlier
// count belongs to a wallet that is no longer open and is dropped.
let walletSessionGeneration = 0;
// Counts the hand-overs of the back end from one wallet to the next (a wallet opened, the
// lock): a save queued for a wallet is sent only before its wallet's hand-over.
let walletStoreGeneration = 0;
// True while the top-bar switch holds the open wallet's session (`holdWalletSession`): a save
// queued meanwhile is dropped, since the back end may already hold the next wallet.
let walletSessionHeld = false;
// Store writes of the open wallet that are on their way (`trackWalletStoreWrite`).
const pendingWalletStoreWrites = new Set();

// ---- Constants -----------------------------------------------------------------------------

const BALANCE_REFRESH_MS = 120000;
const NETWORK_INFO_REFRESH_MS = 60000;
const NODE_INFO_REFRESH_MS = 15000;
const DASHBOARD_RECENT_LIMIT = 5;
const DASHBOARD_LATEST_REFRESH_MS = 5000;
const BACKGROUND_HISTORY_PAGE_SIZE = 100;
const BACKGROUND_SYNC_IDLE_MS = 15000;
const BACKGROUND_TX_FETCH_DELAY_MS = 2000;
const HISTORY_REFRESH_MS = 2000;
const HISTORY_PAGE_SIZE = 100;
const WALLET_RPC_RETRY_LIMIT = 3;
// How long the end of a session waits for the wallet's store writes on their way.
const WALLET_STORE_SETTLE_LIMIT_MS = 10000;
const WALLET_RPC_BACKOFF_BASE_MS = 1500;
const WALLET_RPC_BACKOFF_MAX_MS = 15000;
const CONFIRMED_AFTER_BLOCKS = 20;

// ---- Element registry ----------------------------------------------------------------------

function hook(name) {
  return document.querySelector(`[data-${name}]`);
}

function hooks(name) {
  return Array.from(document.querySelectorAll(`[data-${name}]`));
}

const startupScreen = hook("startup-screen");
const startupHeading = document.querySelector(".startup-copy h1");
const startupText = document.querySelector(".startup-copy p");
const networkButtons = hooks("network-toggle");
const networkLabels = hooks("network-label");
const startModeButtons = hooks("start-mode");
const cancelStartupButtons = hooks("cancel-startup-form");

const createWalletForm = hook("create-wallet-form");
const walletNameInput = hook("wallet-name");
const walletKeyInput = hook("wallet-key");
const walletKeyConfirmInput = hook("wallet-key-confirm");
const createWalletSubmitButton = hook("create-wallet-submit");
const startupMessage = hook("startup-message");

const loadWalletForm = hook("load-wallet-form");
const walletListSelect = hook("wallet-list");
const browseWalletButton = hook("browse-wallet");
const loadWalletKeyInput = hook("load-wallet-key");
const refreshWalletListButton = hook("refresh-wallet-list");
const loadWalletSubmitButton = hook("load-wallet-submit");
const loadMessage = hook("load-message");

const importKeyForm = hook("import-key-form");
const importWalletNameInput = hook("import-wallet-name");
const importPrivateKeyInput = hook("import-private-key");
const importWalletKeyInput = hook("import-wallet-key");
const importWalletKeyConfirmInput = hook("import-wallet-key-confirm");
const importKeySubmitButton = hook("import-key-submit");
const importMessage = hook("import-message");

const importImageForm = hook("import-image-form");
const importImageWalletNameInput = hook("import-image-wallet-name");
const importImagePathInput = hook("import-image-path");
const browsePrivateKeyImageButton = hook("browse-private-key-image");
const importImageWalletKeyInput = hook("import-image-wallet-key");
const importImageWalletKeyConfirmInput = hook("import-image-wallet-key-confirm");
const importImageSubmitButton = hook("import-image-submit");
const importImageMessage = hook("import-image-message");

const navButtons = hooks("view");
const bridgeStatusLabel = hook("bridge-status");
const topWalletList = hook("top-wallet-list");
const broadcastNodeSelect = hook("broadcast-node");
const paymentUriEntryForm = hook("payment-uri-entry");
const paymentUriInput = hook("topbar-payment-uri");
const nodeInfoButton = hook("node-info");
const lockWalletButton = hook("lock-wallet");
const mobileMoreButton = hook("mobile-more");
const mobileMoreSheet = hook("mobile-more-sheet");
const mobileMoreBackdrop = hook("mobile-more-backdrop");

const dashboardView = document.querySelector("#dashboard-view");
const transactionView = document.querySelector("#transaction-view");
const receiveView = document.querySelector("#receive-view");
const historyView = document.querySelector("#history-view");
const assetsView = document.querySelector("#assets-view");
const nftsView = document.querySelector("#nfts-view");
const loansView = document.querySelector("#loans-view");
const marketingView = document.querySelector("#marketing-view");
const addressDataView = document.querySelector("#address-data-view");
const addressbookView = document.querySelector("#addressbook-view");
const settingsView = document.querySelector("#settings-view");
const viewSections = {
  dashboard: dashboardView,
  send: transactionView,
  receive: receiveView,
  history: historyView,
  assets: assetsView,
  nfts: nftsView,
  loans: loansView,
  marketing: marketingView,
  addressdata: addressDataView,
  addressbook: addressbookView,
  settings: settingsView,
};

const transactionPanelTitle = document.querySelector("#transaction-panel-title");
const transactionPanelCopy = document.querySelector("#transaction-panel-copy");
const transactionList = hook("transaction-list");
const unbroadcastListMessage = hook("unbroadcast-list-message");
const transactionFormPanel = hook("form-panel");
const transactionReviewPanel = hook("review-panel");
const transactionTypeButtons = hooks("transaction-type");
const importTransactionButton = hook("import-transaction");

const nodeModal = hook("node-modal");
const nodeCloseButton = hook("node-close");
const walletSwitchModal = hook("wallet-switch-modal");
const walletSwitchForm = hook("wallet-switch-form");
const walletSwitchName = hook("wallet-switch-name");
const walletSwitchKeyInput = hook("wallet-switch-key");
const walletSwitchCancelButton = hook("wallet-switch-cancel");
const walletSwitchSubmitButton = hook("wallet-switch-submit");
const walletSwitchCloseButton = hook("wallet-switch-close");
const walletSwitchMessage = hook("wallet-switch-message");
const historyExportModal = hook("history-export-modal");
const backupKeyModal = hook("backup-key-modal");
const backupKeyForm = hook("backup-key-form");
const backupKeyTitle = hook("backup-key-title");
const backupKeyCopy = hook("backup-key-copy");
const backupKeyInput = hook("backup-key-input");
const backupKeyCancelButton = hook("backup-key-cancel");
const backupKeySubmitButton = hook("backup-key-submit");
const backupKeyCloseButton = hook("backup-key-close");
const backupKeyMessage = hook("backup-key-message");
const cacheClearModal = hook("cache-clear-modal");
const cacheClearCloseButton = hook("cache-clear-close");
const cacheClearButtons = hooks("cache-clear-kind");
const cacheClearMessage = hook("cache-clear-message");
const nftInstructionsModal = hook("nft-instructions-modal");

const settingsSaveButton = hook("settings-save");
const settingsMessage = hook("settings-message");
const settingsWalletPathInput = hook("settings-wallet-path");
const settingsDefaultNodeInput = hook("settings-default-node");
const settingsSavedNodesInput = hook("settings-saved-nodes");
const settingsTestNodeButton = hook("settings-test-node");
const settingsNodeTestStatus = hook("settings-node-test-status");
const settingsUnbroadcastPathInput = hook("settings-unbroadcast-path");
const settingsAddressBookPathInput = hook("settings-address-book-path");
const settingsCacheOpenButton = hook("settings-cache-open");
const settingsIpfsGatewayInput = hook("settings-ipfs-gateway");
const settingsAutoLockTimeoutSelect = hook("settings-auto-lock-timeout");
const settingsClipboardTimeoutSelect = hook("settings-clipboard-timeout");
const settingsRequireKeyInput = hook("settings-require-key");
const settingsBrowseButtons = hooks("settings-browse");
const backupWalletImageButton = hook("backup-wallet-image");
const backupPrivateKeyButton = hook("backup-private-key");
const printPrivateKeyButton = hook("print-private-key");

const openCreateTransactionButton = hook("open-create-transaction");
const openImportTransactionButton = hook("open-import-transaction");
const openVanityTransactionButton = hook("open-vanity-transaction");
const openAddressBookButton = hook("open-address-book");
const viewAllTransactionsButton = hook("view-all-transactions");
const recentTransactionsBody = hook("recent-transactions");
const recentTransactionsState = hook("recent-transactions-state");

// ---- Bridge and call conventions -----------------------------------------------------------

// The shell's invoke, taken at the moment of each call; null outside the desktop shell. The
// node lookups go through the node gate (below).
function bridgeInvoke() {
  const bridge = window.__QV__ && window.__QV__.core;
  if (!bridge || typeof bridge.invoke !== "function") return null;
  const call = (command, args) => (args === undefined ? bridge.invoke(command) : bridge.invoke(command, args));
  return (command, args) => {
    const node = args && NODE_LOOKUP_COMMANDS.has(command) ? args.broadcastNode : undefined;
    return typeof node === "string" && node !== "" ? askThroughNodeGate(node, () => call(command, args)) : call(command, args);
  };
}

// ---- Node gate -----------------------------------------------------------------------------
// The back end makes one node exchange at a time for every node, and a node that does not
// answer holds that one queue for its handshake limit and then its back-off. So the page's
// lookups of a node (its timers, retries and refreshes, whatever view asks) pass one gate per
// node: while a node has not answered its last request, it is asked one request at a time; a
// call made while that one is on its way waits here and is sent when it settles, one after the
// other. Once the node answers, its calls go at once. A call that would be sent while its node
// is no longer the chosen one is not sent ("Error: Node request was cancelled: another node was
// selected."): the page asks a node it has left nothing more. Each kind of lookup keeps its own
// in-flight mark, so a tick while its call waits adds nothing. Signing, broadcasting and the
// settings' node test are not lookups and go as asked.
const NODE_LOOKUP_COMMANDS = new Set([
  "check_vanity_address_availability", "check_wallet_registration", "collateral_status", "current_block_height",
  "get_active_wallet_balances", "issue_token_details", "latest_address_transactions", "lookup_address_vanity",
  "network_info", "nft_details", "nft_list", "paged_address_history", "token_catalog", "token_list",
  "transaction_by_txid",
]);
const NODE_LEFT_TEXT = "Node request was cancelled: another node was selected.";
// Node text to { pending: calls sent or about to be, answering: its last call was answered,
// waiting: the releases of the calls that wait }.
const nodeGates = new Map();

function nodeGateOf(node) {
  let gate = nodeGates.get(node);
  if (!gate) {
    gate = { pending: 0, answering: false, waiting: [] };
    nodeGates.set(node, gate);
  }
  return gate;
}

// Lets the waiting calls go that may: all of them once the node answers, else the next one
// when nothing is on its way. A call let go counts as pending from that moment.
function releaseNodeGate(gate) {
  while (gate.waiting.length > 0 && (gate.answering || gate.pending === 0)) {
    gate.pending += 1;
    gate.waiting.shift()();
  }
}

async function askThroughNodeGate(node, send) {
  const gate = nodeGateOf(node);
  if (gate.answering || (gate.pending === 0 && gate.waiting.length === 0)) gate.pending += 1;
  else await new Promise((release) => gate.waiting.push(release));
  if (activeBroadcastNode() !== node) {
    gate.pending -= 1;
    releaseNodeGate(gate);
    throw new Error(NODE_LEFT_TEXT);
  }
  // A call of an ended session may be refused by the back end for that reason alone, which
  // says nothing of the node.
  const sameSession = walletSessionCheck();
  try {
    const answer = await send();
    gate.answering = true;
    return answer;
  } catch (error) {
    if (sameSession()) gate.answering = false;
    throw error;
  } finally {
    gate.pending -= 1;
    releaseNodeGate(gate);
  }
}

// A check that stays true while an answer of `node` is still wanted: the same wallet session,
// and `node` still the chosen one (an answer of a node the user has left is dropped).
function chosenNodeCheck(node) {
  const sameSession = walletSessionCheck();
  return () => sameSession() && activeBroadcastNode() === node;
}

function hasBridge() {
  return bridgeInvoke() !== null;
}

// The text a person sees for a failure: back-end texts as they are, page errors as "Error: ...".
function errorText(error) {
  return String(error);
}

// The texts shown on each message line, counted (a clear is not counted).
const messageLineShown = new WeakMap();

function messageLineShownCount(element) {
  return messageLineShown.get(element) || 0;
}

// A message line: text, and the class error or success by kind. Lines that collapse when
// empty (those that carry hidden in the markup) also take the class hidden.
function setMessageLine(element, message, type, collapse = false) {
  if (!element) return;
  const text = message == null ? "" : String(message);
  element.textContent = text;
  if (text !== "") messageLineShown.set(element, messageLineShownCount(element) + 1);
  element.classList.toggle("error", text !== "" && type === "error");
  element.classList.toggle("success", text !== "" && type === "success");
  if (collapse) element.classList.toggle("hidden", text === "");
}

// The writer of a load that shares a message line with presses (a refusal, a confirmation).
// What a press shows stays until the person acts again: the load's texts go through `set`
// only while no other text was shown on the line since the load's own last one (or since
// the writer was taken, as the load began); after that they are dropped and the press's text
// stays. `write.free()` tells whether the line is still the load's.
function loadMessageWriter(element, set) {
  let seen = messageLineShownCount(element);
  const free = () => messageLineShownCount(element) === seen;
  const write = (message, type) => {
    if (!free()) return false;
    set(message, type);
    seen = messageLineShownCount(element);
    return true;
  };
  write.free = free;
  return write;
}

function setHidden(element, hidden) {
  if (element) element.classList.toggle("hidden", hidden);
}

// Scrolls a line just into sight, and no further: the least that shows it, in every region
// that scrolls around it and in the window (between the sticky top bar and the bottom bar
// where it is shown, through the root's `scroll-padding-top` and `scroll-padding-bottom`). A
// line without a text, or not laid out (hidden, or its view not shown), stays where it is.
function bringIntoSight(element) {
  if (!element || element.textContent === "") return;
  if (typeof element.scrollIntoView === "function" && element.getClientRects().length > 0) {
    element.scrollIntoView({ block: "nearest" });
  }
}

// The root's `scroll-padding-top` follows the sticky top bar's height (`--topbar-height`),
// which changes with the width as the bar wraps: what is scrolled into view at its start (a
// control the keyboard or a click reaches, a line) lands below the bar, not under it.
const stickyTopbar = document.querySelector(".topbar");
if (stickyTopbar && typeof ResizeObserver === "function") {
  new ResizeObserver(() => {
    const height = Math.ceil(stickyTopbar.getBoundingClientRect().height);
    document.documentElement.style.setProperty("--topbar-height", `${height}px`);
  }).observe(stickyTopbar);
}

// A message line written by a press's action (its progress, refusal, success or failure): set
// as `setMessageLine` sets it, then brought into sight when it holds a text, so that the
// answer to a press is never left below the fold. Loads and polls that share the line write
// it with `setMessageLine` and leave the page where it is.
function setPressMessageLine(element, message, type, collapse = false) {
  setMessageLine(element, message, type, collapse);
  bringIntoSight(element);
}

// A view, or the application after the start screen, opens at its top: the window's scroll
// position belongs to what was shown before.
function scrollPageToTop() {
  const root = document.scrollingElement || document.documentElement;
  if (root) root.scrollTop = 0;
}

// A check that stays true while the wallet session it was taken in is still the page's.
function walletSessionCheck() {
  const generation = walletSessionGeneration;
  return () => generation === walletSessionGeneration;
}

// ---- One press, one action ----------------------------------------------------------------

const pressGuards = new Set();

// Runs one action at a time for a group of buttons (a form's Save and Broadcast, the review's
// Sign and Broadcast, Import): from the press that starts it the group is busy
// (setBusy(true)) until the action ends however it ends (setBusy(false)), and a press meanwhile
// does nothing, whatever the action awaits first. The action is handed its press:
// `press.current()` holds until the action ends or its wallet does (the lock, another wallet
// opened: `releasePressGuards`), never for a switch that has not happened, so the action keeps
// its buttons and shows its own answer. `press.note(text, style)` keeps the text as the
// action's outcome ({ label, text, style }, `label` naming the group; an empty text forgets
// it), shown or not; `press.noted(set)` is a message setter that notes what it shows.
// `ending()` settles with the outcome (null when there is none) once the running action ends
// or is released, at once when none runs. No action starts while the back end may be handed
// over to another wallet (`walletHandOverPending`): what it sent could reach the back end after
// the next wallet's command, or its answer come only once its wallet is gone.
// `{ outlivesSession: true }` makes a guard that is none of the session's (`pressGuards`): the
// lock and an opened wallet leave it alone, the switch does not wait for it and a hand-over
// does not refuse its presses. A file picker takes one: its dialog is the desktop's, touches no
// wallet and stays open whatever the session does, so its button is busy until it closes.
function createPressGuard(setBusy, label = "", { outlivesSession = false } = {}) {
  let running = null;
  const end = (press) => {
    if (running !== press) return;
    running = null;
    setBusy(false);
    press.settle(press.outcome);
  };
  const guard = {
    label,
    busy: () => running !== null,
    release: () => {
      if (running !== null) end(running);
    },
    ending: () => (running === null ? Promise.resolve(null) : running.ended),
    async run(action) {
      if (running !== null || (!outlivesSession && walletHandOverPending())) return undefined;
      const press = startedPress(label, () => running === press);
      running = press;
      try {
        setBusy(true);
        return await action(press);
      } finally {
        end(press);
      }
    },
  };
  if (!outlivesSession) pressGuards.add(guard);
  return guard;
}

function startedPress(label, current) {
  const press = { current, outcome: null };
  press.ended = new Promise((resolve) => (press.settle = resolve));
  press.note = (message, type) => {
    const text = message == null ? "" : String(message);
    press.outcome = text === "" ? null : { label, text, style: type === "error" || type === "success" ? type : "" };
  };
  press.noted = (set) => (message, type) => {
    press.note(message, type);
    set(message, type);
  };
  return press;
}

// The lock and an opened wallet end every action of the wallet before: its answer is dropped
// and its buttons are free for the next.
function releasePressGuards() {
  for (const guard of pressGuards) guard.release();
}

// One guard per key for the rows of a list (a row's button, named by what it acts on): a
// redraw asks `busy(key)` and draws that row's button busy while its action is on its way.
// Each key's guard is one of `pressGuards`, so the lock and an opened wallet release it too
// (unless `options` say it outlives the session, as for createPressGuard).
function createKeyedPressGuard(setBusy, label = "", options = {}) {
  const guards = new Map();
  const guardOf = (key) => {
    if (!guards.has(key)) guards.set(key, createPressGuard((busy) => setBusy(key, busy), label, options));
    return guards.get(key);
  };
  return {
    busy: (key) => guards.has(key) && guards.get(key).busy(),
    run: (key, action) => guardOf(key).run(action),
  };
}

// The session is held (`holdWalletSession`) for the top-bar switch that is about to ask for
// another wallet, or ended for the lock or a start form, whose saves are settling.
function walletHandOverPending() {
  return walletSessionHeld && (!walletLoaded || pendingWalletSwitch !== null);
}

// The outcomes of the actions running now, each a promise that settles when its action ends.
function pressActionsOnTheirWay() {
  return [...pressGuards].filter((guard) => guard.busy()).map((guard) => guard.ending());
}

// What the actions running now are, by their groups' labels, each once.
function pressLabelsOnTheirWay() {
  return [...new Set([...pressGuards].filter((guard) => guard.busy()).map((guard) => guard.label || "an action"))];
}

// A check for a save queued while a wallet is open: true until the back end is handed over to
// the next wallet, which waits for the saves of the wallet before (`endWalletSession`), so a
// save still queued when its session ends goes to its own wallet or is dropped.
function walletStoreWriteCheck() {
  const generation = walletStoreGeneration;
  const loaded = walletLoaded && !walletSessionHeld;
  return () => loaded && generation === walletStoreGeneration;
}

// `writing` (a store write of the open wallet, or a chain of them) is waited for by the end of
// the session, before the back end is asked for another wallet.
function trackWalletStoreWrite(writing) {
  const tracked = Promise.resolve(writing);
  pendingWalletStoreWrites.add(tracked);
  const forget = () => pendingWalletStoreWrites.delete(tracked);
  tracked.then(forget, forget);
  return writing;
}

function setBridgeStatus(message, type) {
  if (!bridgeStatusLabel) return;
  bridgeStatusLabel.textContent = message;
  bridgeStatusLabel.classList.toggle("error", type === "error");
  bridgeStatusLabel.classList.toggle("success", type === "success");
}

// ---- Formatting ----------------------------------------------------------------------------

function activeBaseCoin() {
  return activeNetwork === "mainnet" ? "VQZ" : "VQZT";
}

// ---- JSON text -----------------------------------------------------------------------------
// The page reads JSON text (the stores' files reach it as text) the way the bridge script reads
// the back end's answers, without losing a digit: an integer beyond 2^53 that stands whole
// outside a string arrives as its decimal text; fractions, exponents and safe integers stay
// numbers. The reading is the bridge script's own (`window.__QV__.readJson`, `kBridgeScript` in
// shell/application_context.cpp); without the shell there is nothing to read but plain JSON.
function exactJsonParse(source) {
  const shell = window.__QV__;
  return shell && typeof shell.readJson === "function" ? shell.readJson(source) : JSON.parse(String(source));
}

// ---- Integers ------------------------------------------------------------------------------
// Amounts and counts of any size are BigInts. One reading of a value, and three answers for
// what it does not hold:

// A BigInt as it is; a number or text of plain decimal digits, with an optional leading minus
// and blanks around it ("12", " -3 ", 7); else null (absent, "", "1.5", "1e3", "+4", "0x10").
function integerValue(value) {
  if (typeof value === "bigint") return value;
  if (value === null || value === undefined) return null;
  const text = String(value).trim();
  return /^-?\d+$/.test(text) ? BigInt(text) : null;
}

// An amount as stored or received: what integerValue reads; absent or blank is 0; anything
// else throws (callers that draw rows fall back on it).
function amountBigInt(value) {
  if (value === undefined || value === null || String(value).trim() === "") return 0n;
  const amount = integerValue(value);
  if (amount === null) throw new Error(`Not a whole amount: ${String(value).trim().slice(0, 40)}`);
  return amount;
}

// What integerValue reads, else 0: for numbers from nodes, files and metadata.
function lenientBigInt(value) {
  return integerValue(value) ?? 0n;
}

// What integerValue reads when it is not negative (no minus sign at all), else null: for whole
// numbers a person types.
function wholeNumberValue(value) {
  const amount = integerValue(value);
  return amount === null || String(value).trim().startsWith("-") ? null : amount;
}

// The whole number typed in a number field: plain digits (blanks around them allowed) give
// their value; an empty field gives `empty` (null unless the field's rule says otherwise); a
// fraction, an exponent, a sign, or a text the field cannot read (the browser then shows it
// while the field's value is empty) give null.
function typedWholeNumber(input, empty = null) {
  if (!input) return empty;
  if (input.validity && input.validity.badInput) return null;
  const text = String(input.value == null ? "" : input.value).trim();
  if (text === "") return empty;
  return /^[0-9]+$/.test(text) ? BigInt(text) : null;
}

// The page a page-number field asks for, 1 to `pages`: the field's whole number as
// typedWholeNumber reads it, raised to 1 and lowered to `pages` (a number of any length);
// anything else (empty, a fraction, an exponent, a sign, a text the field cannot read) is page 1.
function typedPageNumber(input, pages) {
  const last = Math.max(1, Math.trunc(Number(pages)) || 1);
  const typed = typedWholeNumber(input);
  if (typed === null || typed < 1n) return 1;
  return typed >= BigInt(last) ? last : Number(typed);
}

function formatAtomicBalance(value) {
  const amount = amountBigInt(value);
  const negative = amount < 0n;
  const magnitude = negative ? -amount : amount;
  const whole = magnitude / 100000000n;
  const fraction = (magnitude % 100000000n).toString().padStart(8, "0").replace(/0+$/, "");
  const text = fraction === "" ? whole.toString() : `${whole}.${fraction}`;
  return negative ? `-${text}` : text;
}

function formatNumber(value) {
  const number = value === "" || value == null ? 0 : Number(value);
  return number.toLocaleString();
}

function formatNetworkTime(seconds) {
  const number = Number(seconds || 0);
  if (!number) return "--";
  return new Date(number * 1000).toLocaleString();
}

function formatLargestFee(value) {
  return `${formatAtomicBalance(value)} ${activeBaseCoin()}`;
}

function capitalize(text) {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

function networkDisplayName(info) {
  const name = String((info && info.network) || "").trim() || activeNetwork;
  const prefix = String((info && info.wallet_prefix) || "").trim() || activeBaseCoin();
  return `${capitalize(name)} / ${prefix}`;
}

function shortenAddress(address) {
  const text = address == null ? "" : String(address);
  if (text === "") return "No wallet";
  if (text.length <= 17) return text;
  const dot = text.lastIndexOf(".");
  const tail = dot >= 0 ? text.slice(Math.max(0, dot - 4)) : text.slice(-8);
  return `${text.slice(0, 4)}...${tail}`;
}

function assetInitial(asset) {
  const text = String(asset == null ? "" : asset).trim();
  return text ? text.charAt(0).toUpperCase() : "?";
}

function isActiveAddress(addressHex) {
  const text = String(addressHex || "");
  return text !== "" && activeWalletAddressHex !== "" && text.toLowerCase() === activeWalletAddressHex.toLowerCase();
}

function isActiveShortAddress(address) {
  const text = String(address || "").trim();
  return text !== "" && activeWalletAddressShort !== "" && text.toLowerCase() === activeWalletAddressShort.toLowerCase();
}

function isActiveWalletAddress(address) {
  const text = String(address || "").trim().toLowerCase();
  if (text === "") return false;
  if (text.includes(".")) return isActiveShortAddress(text);
  return /^[0-9a-f]{44}$/.test(text) && isActiveAddress(text);
}

function activeBroadcastNode() {
  if (!broadcastNodeSelect) return "";
  return String(broadcastNodeSelect.value || "");
}

function statusForBlock(blockHeight, currentHeight = latestKnownBlockHeight) {
  const block = Number(blockHeight || 0);
  const current = Number(currentHeight || 0);
  if (!block || !current || current < block) return "Pending";
  return current - block >= CONFIRMED_AFTER_BLOCKS ? "Confirmed" : "Pending";
}

function walletStatusForBlock(blockHeight, currentHeight = latestKnownBlockHeight) {
  if (!Number(blockHeight || 0)) return "Unconfirmed";
  return statusForBlock(blockHeight, currentHeight);
}

function blockValueFromRecord(record) {
  if (!record) return null;
  for (const key of ["block", "block_height", "blockHeight"]) {
    if (record[key] !== undefined && record[key] !== null) {
      const value = Number(record[key]);
      return value > 0 ? value : null;
    }
  }
  return null;
}

// ---- Elements and text ---------------------------------------------------------------------
// Data from nodes, files or metadata goes into the page only as text, through these.

// One element. Attributes: className (left out when empty), dataset (an object), disabled (a
// flag), any other name as an attribute (true as ""; undefined, null and false leave it out).
// Children, arrays flattened: strings and numbers become text nodes, never markup; nodes go
// in as they are; undefined and null are skipped.
function makeElement(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name === "className") {
      if (value !== "") element.className = value;
    } else if (name === "dataset") Object.assign(element.dataset, value);
    else if (name === "disabled") element.disabled = Boolean(value);
    else element.setAttribute(name, value === true ? "" : String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null) continue;
    element.append(typeof child === "string" || typeof child === "number" ? document.createTextNode(String(child)) : child);
  }
  return element;
}

// A label and its value, each as text (absent ones leave their part empty), in one row element.
function labelledValue(tag, className, label, value) {
  return makeElement(tag, { className }, makeElement("span", {}, label), makeElement("b", {}, value));
}

// Shows a value as an element's text (absent as ""); a missing element is skipped. A text that
// is already there is not written again, and an element holding one text node keeps it: a
// refresh mostly redraws the same values, and every write is a change the page must process.
function setElementText(element, text) {
  if (!element) return;
  const value = text == null ? "" : String(text);
  const node = element.firstChild;
  if (node !== null && node === element.lastChild && node.nodeType === Node.TEXT_NODE) {
    if (node.data !== value) node.data = value;
  } else if (element.textContent !== value) {
    element.textContent = value;
  }
}

// ---- Shared message and state lines --------------------------------------------------------

// A state line under a list: the text, the class hidden exactly when it is empty, loading
// exactly when the mode is "loading", error exactly when the mode is "error".
function setStateLine(element, message, mode) {
  if (!element) return;
  const text = message == null ? "" : String(message);
  setElementText(element, text);
  element.classList.toggle("hidden", text === "");
  element.classList.toggle("loading", mode === "loading");
  element.classList.toggle("error", mode === "error");
}

// A press's answer on a form's line (a refusal, a success, a failure) stays until the person
// acts again (types, chooses, clicks, presses a key; the page itself dispatches no events) or
// the wallet session ends: the refreshes that follow the wallet's data (a balance poll
// prepares the shown form again, a balance load writes its progress) leave it. Each held line
// maps to the check of the session it was written in.
const heldFormAnswers = new Map();
for (const name of ["input", "change", "click", "keydown"]) {
  document.addEventListener(name, () => heldFormAnswers.clear(), true);
}

// A transaction form's message line, written only while that form is the one shown (the
// answer of a form that was left is dropped). What a press's action writes (`byPress`) is
// brought into sight within the form's scroll region and the window; a lookup's or a
// refresh's text (the issue form's eligibility, a typed vanity receiver, a balance load)
// leaves the form where it is, and gives way to a press's answer still held.
function setScopedTransactionMessage(formType, element, message, type, byPress = false) {
  if (!element) return;
  const text = message == null ? "" : String(message);
  if (text !== "" && (currentView !== "send" || currentTransactionType !== formType)) return;
  if (!byPress) {
    const held = heldFormAnswers.get(element);
    if (held && held()) return;
    heldFormAnswers.delete(element);
    setMessageLine(element, text, type, true);
    return;
  }
  setPressMessageLine(element, text, type, true);
  if (text !== "" && (type === "error" || type === "success")) heldFormAnswers.set(element, walletSessionCheck());
  else heldFormAnswers.delete(element);
}

function setRecentTransactionsState(message, mode) {
  setStateLine(recentTransactionsState, message, mode);
}

function clearRecentTransactionsRows() {
  if (recentTransactionsBody) recentTransactionsBody.replaceChildren();
}

// ---- Retried lookups -----------------------------------------------------------------------

function sleepMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function walletRpcBackoffDelay(attempt) {
  return Math.min(WALLET_RPC_BACKOFF_BASE_MS * 2 ** Math.max(0, attempt - 1), WALLET_RPC_BACKOFF_MAX_MS);
}

async function invokeWalletRpcWithBackoff(label, operation, shouldContinue = () => true) {
  let lastError;
  let failed = false;
  for (let attempt = 1; attempt <= WALLET_RPC_RETRY_LIMIT; attempt += 1) {
    if (!shouldContinue()) throw new Error(`${label} cancelled`);
    try {
      return await operation();
    } catch (error) {
      lastError = error;
      failed = true;
      if (attempt === WALLET_RPC_RETRY_LIMIT || !shouldContinue()) break;
      await sleepMs(walletRpcBackoffDelay(attempt));
    }
  }
  if (failed && lastError !== undefined && lastError !== null && lastError !== "") throw lastError;
  throw new Error(`${label} failed`);
}

// ---- Start modes ---------------------------------------------------------------------------

const START_MODE_TEXTS = {
  load: ["Open Wallet", "Select a wallet file already on this device."],
  create: ["Create New Wallet", "Generate a new encrypted wallet file."],
  "import-key": ["Import Private Key", "Restore from a private key value."],
  "import-image": ["Import Private Key Image", "Restore from a base64 or image-based key backup."],
};

function setActiveStartMode(mode) {
  const texts = START_MODE_TEXTS[mode];
  if (!texts) return;
  for (const button of startModeButtons) {
    button.classList.toggle("primary-start", button.dataset.startMode === mode);
  }
  if (startupHeading) startupHeading.textContent = texts[0];
  if (startupText) startupText.textContent = texts[1];
}

// ---- Wallet image marks --------------------------------------------------------------------

function privateKeyImageSrc(image) {
  const text = String(image == null ? "" : image).trim();
  if (text === "") return "";
  if (text.startsWith("data:")) return text;
  return `data:image/png;base64,${text}`;
}

// The picture goes in through the style object, never through markup, and only as a data:
// address whose text cannot close the url() it stands in.
function setWalletImageMarks(image) {
  let source = privateKeyImageSrc(image);
  if (source !== "" && !/^data:image\/[a-z+.-]+;base64,[A-Za-z0-9+/=\s]*$/i.test(source)) source = "";
  for (const mark of hooks("wallet-image-mark")) {
    if (source === "") {
      mark.classList.remove("wallet-image");
      mark.style.backgroundImage = "";
      mark.textContent = "Q";
    } else {
      mark.classList.add("wallet-image");
      mark.style.backgroundImage = `url("${source.replace(/\s/g, "")}")`;
      mark.textContent = "";
    }
  }
}

// ---- Top-bar lists -------------------------------------------------------------------------

function optionElement(value, text, title) {
  return makeElement("option", { value: String(value), title: title || undefined }, text);
}

// A choice list that is redrawn (a balance refresh, its entries read again, another node) keeps
// what the person chose: take `listChoice(select)` before its options are replaced and hand it
// to `restoreListChoice(select, choice)` after. A choice still offered stands. One no longer
// offered is never replaced by another entry: an empty entry "No longer available: <its text>"
// is put first and chosen, and it stands for that choice through later redraws (the choice
// comes back when it is offered again) until the person chooses another. Without a choice the
// list selects what it selects as drawn.
function listChoice(select) {
  if (!select || select.selectedIndex < 0) return null;
  const option = select.options[select.selectedIndex];
  if (option.dataset.goneChoice !== undefined) return { value: option.dataset.goneChoice, text: option.dataset.goneText || "" };
  return option.value === "" ? null : { value: option.value, text: option.textContent };
}

function restoreListChoice(select, choice) {
  if (!select || !choice) return;
  if (Array.from(select.options).some((option) => option.value === choice.value)) {
    select.value = choice.value;
    return;
  }
  const gone = optionElement("", `No longer available: ${choice.text}`);
  gone.dataset.goneChoice = choice.value;
  gone.dataset.goneText = choice.text;
  select.prepend(gone);
  select.selectedIndex = 0;
}

// Whether the list shows the empty entry of a choice no longer offered.
function listChoiceGone(select) {
  if (!select || select.selectedIndex < 0) return false;
  return select.options[select.selectedIndex].dataset.goneChoice !== undefined;
}

// Empties a list's choice (a form cleared): the "No longer available" entry goes with it, and the
// list's own entry without a value is selected.
function clearListChoice(select) {
  if (!select) return;
  for (const option of Array.from(select.options)) if (option.dataset.goneChoice !== undefined) option.remove();
  select.value = "";
}

let topWalletListReadId = 0;

async function populateTopWalletList() {
  const invoke = bridgeInvoke();
  if (!invoke || !topWalletList) return;
  const readId = ++topWalletListReadId;
  const sameSession = walletSessionCheck();
  const network = activeNetwork;
  let wallets;
  try {
    wallets = await invoke("list_wallets", { network });
  } catch (error) {
    console.error(error);
    return;
  }
  if (readId !== topWalletListReadId || !sameSession() || network !== activeNetwork) return;
  const list = Array.isArray(wallets) ? wallets : [];
  topWalletList.replaceChildren();
  for (const wallet of list) topWalletList.append(optionElement(String(wallet.wallet_path || ""), String(wallet.wallet_name || "")));
  // The list names the wallet open, also one opened from outside the wallet folder (or while
  // the folder reads empty), never another.
  const open = walletLoaded && activeWalletPath !== "";
  if (open && !list.some((wallet) => String(wallet.wallet_path || "") === activeWalletPath)) {
    const name = activeWalletView && activeWalletView.wallet_name ? String(activeWalletView.wallet_name) : activeWalletPath;
    topWalletList.prepend(optionElement(activeWalletPath, name));
  }
  if (topWalletList.options.length === 0) topWalletList.append(optionElement("", "No wallets found"));
  else if (open) topWalletList.value = activeWalletPath;
}

// The node chosen before a list without nodes (a failed read): chosen again when it comes back.
let broadcastNodeChoice = "";

function setBroadcastNodeOptions(nodes) {
  if (!broadcastNodeSelect) return;
  const previous = broadcastNodeSelect.value || broadcastNodeChoice;
  const usable = (Array.isArray(nodes) ? nodes : []).filter((node) => node && String(node.address || "") !== "");
  broadcastNodeSelect.replaceChildren();
  broadcastNodeChoice = "";
  if (usable.length === 0) {
    broadcastNodeChoice = previous;
    broadcastNodeSelect.append(optionElement("", "No broadcast nodes"));
    return;
  }
  for (const node of usable) {
    const address = String(node.address);
    const label = String(node.label || "");
    broadcastNodeSelect.append(optionElement(address, address, label ? `${label}: ${address}` : address));
  }
  const kept = usable.some((node) => String(node.address) === previous);
  broadcastNodeSelect.value = kept ? previous : String(usable[0].address);
}

let broadcastNodeListReadId = 0;

async function populateBroadcastNodeList() {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  const readId = ++broadcastNodeListReadId;
  let nodes = [];
  try {
    nodes = await invoke("list_broadcast_nodes");
  } catch (error) {
    console.error(error);
    nodes = [];
  }
  if (readId !== broadcastNodeListReadId) return;
  setBroadcastNodeOptions(nodes);
}

// ---- Transaction forms ---------------------------------------------------------------------

const TRANSACTION_TYPES = [
  { type: "Transfer", stem: "transfer", prepare: () => prepareTransferForm() },
  { type: "Create Token", stem: "create-token", prepare: () => prepareCreateTokenForm() },
  { type: "Issue More Tokens", stem: "issue-token", prepare: () => prepareIssueTokenForm() },
  { type: "Create NFT", stem: "create-nft", prepare: () => prepareCreateNftForm() },
  { type: "Swap", stem: "swap-offer", prepare: () => prepareSwapOfferForm() },
  { type: "Create Loan", stem: "loan-offer", prepare: () => prepareLoanOfferForm() },
  { type: "Loan Payment", stem: "loan-payment", prepare: () => prepareLoanPaymentForm() },
  { type: "Collateral Claim", stem: "collateral-claim", prepare: () => prepareCollateralClaimForm() },
  { type: "Burn", stem: "burn", prepare: () => prepareBurnForm() },
  { type: "Marketing", stem: "marketing", prepare: () => prepareMarketingForm() },
  { type: "Data Storage", stem: "data-storage", prepare: () => prepareDataStorageForm() },
  { type: "Vanity Address", stem: "vanity", prepare: () => prepareVanityAddressForm() },
];

function transactionFormParts(stem) {
  return {
    form: hook(`${stem}-form`),
    actions: hook(`${stem}-actions`),
    message: hook(`${stem}-message`),
  };
}

function clearTransactionMessageLine(element) {
  if (!element) return;
  element.textContent = "";
  element.classList.add("hidden");
  element.classList.remove("error", "success");
}

const swapSavedPathPanel = hook("swap-saved-path-panel");
const loanSavedPathPanel = hook("loan-saved-path-panel");

function resetTransactionForms() {
  resetIssueTokenSession();
  resetCreateNftSession();
  resetSwapOfferSession();
  resetLoanOfferSession();
  resetLoanPaymentSession();
  resetCollateralClaimSession();
  resetBurnSession();
  resetMarketingSession();
  resetDataStorageSession();
  resetVanityAddressSession();
  clearTransferForm();
  clearCreateTokenForm();
  clearIssueTokenForm();
  clearCreateNftForm();
  clearSwapOfferForm();
  clearLoanOfferForm();
  clearLoanPaymentForm();
  clearCollateralClaimForm();
  clearBurnForm();
  clearMarketingForm();
  clearDataStorageForm();
  clearVanityForm();
  for (const { stem } of TRANSACTION_TYPES) clearTransactionMessageLine(transactionFormParts(stem).message);
  setHidden(swapSavedPathPanel, true);
  setHidden(loanSavedPathPanel, true);
  currentTransactionType = "";
}
