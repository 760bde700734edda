// The dashboard's balances and the registration of the open wallet's address: the
// registration state machine and its button, the order in which a registered dashboard loads
// (balances before transactions), the balance timer, the token list with the NFT key set that
// tells token balances from NFT balances.
// Reads: the registry and globals of app_state.js; calls the history sync
// (transaction_history.js), the receive view and the forms by name.
// Commands: check_wallet_registration, register_active_wallet, get_active_wallet_balances,
// nft_list. An answer is used only while its node is still the chosen one.

const DASHBOARD_NFT_BALANCE_CACHE_MS = 300000;
const DASHBOARD_TOKEN_ROWS = 4;

let knownNftBalanceKeys = new Set();
let knownNftBalanceNode = "";
let knownNftBalanceLoadedAt = 0;
let knownNftBalanceLoad = null;
// The balance card waits for the node chosen ("Checking…"); its first failed lookup shows "--".
let baseBalanceAwaitsNode = false;

const registrationBadge = document.querySelector(".registration-badge");
const registrationActionButton = hook("registration-action");
const registrationNotice = hook("registration-notice");
const baseBalanceLabel = hook("base-balance-label");
const baseBalanceValue = hook("vqz-balance");
const balanceStatusLine = hook("balance-status");
const tokenBalancesList = hook("token-balances");

const REGISTRATION_STATES = {
  checking: ["Checking", "Checking...", true, "Checking whether this address can receive coins and tokens."],
  registered: ["Registered", "Address Registered", true, "Address registered. This wallet can receive coins and tokens."],
  unregistered: ["Unregistered", "Register Address", false, "Address must be registered before this wallet can receive coins or tokens."],
};

// ---- Registration --------------------------------------------------------------------------

// The registration is one action from the press to its answer: a change of node checks the
// address again meanwhile, and whatever that check says the button stays busy until the
// registration sent has answered.
let registrationStateDisabled = true;
const registrationGuard = createPressGuard((busy) => {
  if (registrationActionButton) registrationActionButton.disabled = busy || registrationStateDisabled;
}, "Register Address");

function setRegistrationState(state) {
  const texts = REGISTRATION_STATES[state];
  if (!texts) return;
  const [badge, button, disabled, notice] = texts;
  for (const element of [registrationBadge, registrationActionButton, registrationNotice]) {
    if (!element) continue;
    element.classList.remove("registered", "unregistered", "checking");
    element.classList.add(state);
  }
  setElementText(registrationBadge, badge);
  setElementText(registrationNotice, notice);
  if (registrationActionButton) {
    registrationActionButton.textContent = button;
    registrationStateDisabled = disabled;
    registrationActionButton.disabled = disabled || registrationGuard.busy();
  }
  if (state === "registered") {
    registrationRegistered = true;
    startRegisteredDashboardLoadSequence();
    updateHistoryRefreshState();
    updateNetworkInfoRefreshState();
    refreshReceivePage();
    refreshActiveTransactionFormAfterWalletData();
    return;
  }
  if (state === "unregistered") registrationRegistered = false;
  dashboardRegisteredLoadId += 1;
  stopBalanceRefresh();
  setRecentTransactionsForWalletState(state);
  updateHistoryRefreshState();
  refreshReceivePage();
  if (state === "unregistered") updateNetworkInfoRefreshState();
}

// The check and the registration share their steps: one request at a time, the latest
// request's answer decides, and a failure (never shown) leaves the address unregistered.
async function runRegistrationRequest(command) {
  if (!walletLoaded || registrationRegistered || registrationCheckInFlight) return;
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) {
    setRegistrationState("unregistered");
    return;
  }
  registrationCheckInFlight = true;
  const requestId = ++registrationRequestId;
  const chosen = chosenNodeCheck(node);
  const current = () => requestId === registrationRequestId && walletLoaded && chosen();
  setRegistrationState("checking");
  try {
    const answer = await invoke(command, { broadcastNode: node });
    if (current()) setRegistrationState(answer && answer.registered === true ? "registered" : "unregistered");
  } catch (error) {
    if (current()) setRegistrationState("unregistered");
  } finally {
    if (requestId === registrationRequestId) registrationCheckInFlight = false;
  }
}

function checkWalletRegistrationOnce() {
  return runRegistrationRequest("check_wallet_registration");
}

function registerActiveWallet() {
  return registrationGuard.run(() => runRegistrationRequest("register_active_wallet"));
}

if (registrationActionButton) registrationActionButton.addEventListener("click", () => registerActiveWallet());

// ---- Transactions panel by wallet state ----------------------------------------------------

const RECENT_TRANSACTION_STATE_TEXTS = {
  checking: "Checking address registration before loading transactions.",
  unregistered: "Address registration required before transactions can appear.",
};

function setRecentTransactionsForWalletState(state) {
  latestTransactionsSyncId += 1;
  clearRecentTransactionsRows();
  stopLatestDashboardTransactionsPolling();
  resetLatestDashboardTransactionsMemory();
  if (state === "registered") {
    setRecentTransactionsState("");
    updateLatestDashboardTransactionsPolling();
    startBackgroundTransactionSync();
    return;
  }
  stopBackgroundTransactionSync();
  setRecentTransactionsState(RECENT_TRANSACTION_STATE_TEXTS[state] || "Load a wallet to view recent transactions.");
}

// ---- Registered dashboard load sequence ----------------------------------------------------

function registeredDashboardShown() {
  return walletLoaded && registrationRegistered && currentView === "dashboard";
}

async function startRegisteredDashboardLoadSequence({ resetTransactions = false, quiet = false } = {}) {
  const loadId = ++dashboardRegisteredLoadId;
  stopLatestDashboardTransactionsPolling();
  stopBalanceRefresh();
  if (resetTransactions) resetLatestDashboardTransactionsMemory();
  const restored = restoreLatestDashboardTransactionsFromMemory() === true;
  if (!restored && !quiet) setRecentTransactionsForWalletState("checking");
  if (!registeredDashboardShown()) {
    // The history sync runs in every view from the moment the address is known registered;
    // the dashboard's own work waits until it is shown.
    if (walletLoaded && registrationRegistered) startBackgroundTransactionSync();
    return;
  }
  if (dashboardLastBalanceStatus) setBalanceStatus(dashboardLastBalanceStatus, "success");
  dashboardLoadHoldsSync = loadId;
  await refreshDashboardBalances({ force: true, quiet: quiet || dashboardLastBalanceStatus !== "" });
  if (dashboardLoadHoldsSync === loadId) dashboardLoadHoldsSync = 0;
  if (loadId !== dashboardRegisteredLoadId || !registeredDashboardShown()) return;
  startBalanceRefresh({ immediate: false });
  if (!restored) {
    setRecentTransactionsForWalletState("registered");
  } else {
    updateLatestDashboardTransactionsPolling();
    startBackgroundTransactionSync();
  }
}

// Leaving the dashboard while its load sequence waits for the balances, before it starts the
// history sync: the sync, which runs in every view from the moment the address is known
// registered, starts now. The sequence itself stops at its next check; the dashboard's own
// work waits until it is shown again. (Left during the registration check, the sequence starts
// the sync itself when the address turns out registered; during the latest transactions, the
// sync already runs.)
let dashboardLoadHoldsSync = 0;

function leaveRegisteredDashboard() {
  const held = dashboardLoadHoldsSync;
  dashboardLoadHoldsSync = 0;
  if (held !== 0 && held === dashboardRegisteredLoadId && walletLoaded && registrationRegistered) ensureBackgroundTransactionSync();
}

// ---- Balances ------------------------------------------------------------------------------

function setBalanceStatus(message, type) {
  setMessageLine(balanceStatusLine, message, type);
}

async function refreshDashboardBalances({ force = false, quiet = false } = {}) {
  if (!registeredDashboardShown() || balanceRefreshInFlight) return false;
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return false;
  balanceRefreshInFlight = true;
  const requestId = ++balanceRefreshRequestId;
  const chosen = chosenNodeCheck(node);
  const current = () => requestId === balanceRefreshRequestId && walletLoaded && chosen();
  if (force && !quiet) setBalanceStatus("Refreshing balances...");
  try {
    const balances = await invoke("get_active_wallet_balances", { broadcastNode: node });
    if (!current()) return false;
    renderBalances(balances);
    dashboardLastBalanceStatus = `Updated ${new Date().toLocaleTimeString()}`;
    setBalanceStatus(dashboardLastBalanceStatus, "success");
    return true;
  } catch (error) {
    if (!current()) return false;
    setBalanceStatus(errorText(error), "error");
    if (baseBalanceAwaitsNode) setElementText(baseBalanceValue, "--");
    return false;
  } finally {
    if (requestId === balanceRefreshRequestId) balanceRefreshInFlight = false;
  }
}

function startBalanceRefresh({ immediate = true } = {}) {
  if (balanceRefreshTimer || !registeredDashboardShown()) return;
  if (immediate) refreshDashboardBalances({ force: true });
  balanceRefreshTimer = setInterval(() => refreshDashboardBalances(), BALANCE_REFRESH_MS);
}

function stopBalanceRefresh() {
  if (balanceRefreshTimer) clearInterval(balanceRefreshTimer);
  balanceRefreshTimer = null;
}

function updateBalanceRefreshState() {
  if (registeredDashboardShown()) startBalanceRefresh();
  else stopBalanceRefresh();
}

function tellFormsAboutBalances() {
  refreshTransferAssetOptions();
  refreshActiveTransactionFormAfterWalletData();
}

function resetBalances(message = "Load wallet", statusMessage = "Balances refresh while dashboard is open.") {
  activeWalletBalances = [];
  tellFormsAboutBalances();
  setElementText(baseBalanceLabel, `${activeBaseCoin()} Balance`);
  baseBalanceAwaitsNode = false;
  setElementText(baseBalanceValue, message);
  if (tokenBalancesList) {
    tokenBalancesList.replaceChildren(
      makeElement("span", { className: "token-title" }, "Token Balances"),
      makeElement("span", { className: "empty-balance" }, "No wallet loaded."),
    );
  }
  dashboardLastBalanceStatus = "";
  setBalanceStatus(statusMessage);
}

// ---- A change of node -----------------------------------------------------------------------

// The requests on their way to the node left behind are dropped when they answer, and no
// longer hold back those of the node chosen; the balance card waits for the new node (the
// forms keep the balances they have until its answer replaces them).
function leaveNodeBalancesAndRegistration() {
  balanceRefreshRequestId += 1;
  registrationRequestId += 1;
  balanceRefreshInFlight = false;
  registrationCheckInFlight = false;
  if (!walletLoaded || !registrationRegistered) return;
  setElementText(baseBalanceLabel, `${activeBaseCoin()} Balance`);
  baseBalanceAwaitsNode = true;
  setElementText(baseBalanceValue, "Checking…");
  if (tokenBalancesList) {
    tokenBalancesList.replaceChildren(
      makeElement("span", { className: "token-title" }, "Token Balances"),
      makeElement("span", { className: "empty-balance" }, "Loading token balances..."),
    );
  }
  dashboardLastBalanceStatus = "";
  setBalanceStatus("Checking balances for this wallet.");
}

// ---- NFT key set ---------------------------------------------------------------------------

function nftBalanceKey(name, series) {
  return `${String(name == null ? "" : name).trim().toLowerCase()}|${Number(series || 0)}`;
}

function nftBalanceKeysReady() {
  const node = activeBroadcastNode();
  return node !== "" && knownNftBalanceNode === node;
}

function nftBalanceKeysFresh() {
  return nftBalanceKeysReady() && Date.now() - knownNftBalanceLoadedAt < DASHBOARD_NFT_BALANCE_CACHE_MS;
}

function invalidateDashboardNftBalanceKeys() {
  knownNftBalanceNode = "";
  knownNftBalanceLoadedAt = 0;
}

// Answers whether the set changed; concurrent callers share one reading.
// A reading is of one node: one of the node chosen before is not shared, and its answer is
// dropped.
let knownNftBalanceLoadNode = "";

function refreshDashboardNftBalanceKeys() {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node || nftBalanceKeysFresh()) return Promise.resolve(false);
  if (knownNftBalanceLoad && knownNftBalanceLoadNode === node) return knownNftBalanceLoad;
  const wasReady = nftBalanceKeysReady();
  const chosen = chosenNodeCheck(node);
  knownNftBalanceLoadNode = node;
  const load = (async () => {
    try {
      const list = await invoke("nft_list", { broadcastNode: node });
      if (!chosen()) return false;
      const keys = new Set();
      for (const item of Array.isArray(list) ? list : []) {
        if (item && String(item.nft_name || "").trim() !== "") keys.add(nftBalanceKey(item.nft_name, item.series));
      }
      const before = [...knownNftBalanceKeys].sort().join("\n");
      knownNftBalanceKeys = keys;
      knownNftBalanceNode = node;
      knownNftBalanceLoadedAt = Date.now();
      return !wasReady || before !== [...keys].sort().join("\n");
    } catch (error) {
      return false;
    }
  })();
  knownNftBalanceLoad = load;
  load.then(() => {
    if (knownNftBalanceLoad !== load) return;
    knownNftBalanceLoad = null;
    knownNftBalanceLoadNode = "";
  });
  return load;
}

// ---- Drawing the balances ------------------------------------------------------------------

function isBaseBalance(record) {
  return String(record.asset || "").trim().toUpperCase() === activeBaseCoin() && Number(record.nft_series || 0) === 0;
}

function isNftBalance(record) {
  const series = Number(record.nft_series || 0);
  return series > 0 || knownNftBalanceKeys.has(nftBalanceKey(record.asset, series));
}

function balanceLabel(record) {
  const series = Number(record.nft_series || 0);
  return series > 0 ? `${record.asset} #${series}` : String(record.asset ?? "");
}

function tokenBalanceRows(balances) {
  const base = balances.find((record) => record && isBaseBalance(record));
  return balances
    .filter((record) => record && record !== base && !isNftBalance(record))
    .map((record) => ({ label: balanceLabel(record), amount: lenientBigInt(record.balance), asset: record.asset }))
    .sort((a, b) => (a.amount === b.amount ? a.label.localeCompare(b.label) : a.amount > b.amount ? -1 : 1));
}

function drawTokenBalances(balances) {
  if (!tokenBalancesList) return;
  const ready = nftBalanceKeysReady();
  const rows = tokenBalanceRows(balances);
  const title = makeElement("span", { className: "token-title" }, ready ? `Token Balances (${rows.length})` : "Token Balances");
  if (!ready) {
    tokenBalancesList.replaceChildren(title, makeElement("span", { className: "empty-balance" }, "Loading token balances..."));
  } else if (rows.length === 0) {
    tokenBalancesList.replaceChildren(title, makeElement("span", { className: "empty-balance" }, "No token balances found."));
  } else {
    tokenBalancesList.replaceChildren(title, ...rows.slice(0, DASHBOARD_TOKEN_ROWS).map((row) =>
      makeElement("div", { className: "token-row" },
        makeElement("span", { className: "asset-mark" }, assetInitial(row.asset)),
        makeElement("span", { className: "token-name" }, row.label),
        makeElement("b", { className: "token-amount" }, formatAtomicBalance(row.amount.toString())))));
  }
  if (rows.length > 0 && currentView === "assets") renderAssetsPage();
}

function renderBalances(balances) {
  activeWalletBalances = Array.isArray(balances) ? balances : [];
  tellFormsAboutBalances();
  const coin = activeBaseCoin();
  const base = activeWalletBalances.find((record) => record && isBaseBalance(record));
  setElementText(baseBalanceLabel, `${coin} Balance`);
  baseBalanceAwaitsNode = false;
  setElementText(baseBalanceValue, base ? `${formatAtomicBalance(String(lenientBigInt(base.balance)))} ${coin}` : `0 ${coin}`);
  drawTokenBalances(activeWalletBalances);
  const shownSession = walletSessionCheck();
  refreshDashboardNftBalanceKeys().then((changed) => {
    if (changed && shownSession()) drawTokenBalances(activeWalletBalances);
  });
}
