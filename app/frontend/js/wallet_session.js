// The wallet session: ending it before the back end is asked for another wallet
// (endWalletSession), opening a wallet in the page (updateActiveWallet), closing it
// (clearActiveWallet), locking back to the start screen (lockWalletSession), and the
// wallet-switch dialog's opening and closing. Only this script writes walletLoaded,
// activeWalletPath, activeWalletAddressShort and activeWalletAddressHex.
// Commands: load_wallet, lock_wallet.

// The wallet open in the page as the back end answered it: a switch that fails opens it again.
let activeWalletView = null;
// The end of the last session (its saves settling), which every next one waits for.
let walletSessionEnding = Promise.resolve();

// Ends the open wallet's session before the back end is asked to open a wallet or to lock. At
// once: answers on their way are dropped (the session check and the wallet cache token change),
// the actions pressed for it end and free their buttons (`releasePressGuards`), the wallet's
// timers, history sync and NFT loads stop, and nothing of it starts again; a save still waiting
// for its timer is queued. The promise settles when the saves and store writes
// on their way have ended (or after WALLET_STORE_SETTLE_LIMIT_MS); from then on a save still
// queued for the wallet is dropped. Only then may the next wallet's command be sent, so no
// write composed for this wallet reaches the back end after it. What the views show stays
// until the page opens the next wallet (updateActiveWallet) or locks (clearActiveWallet).
function endWalletSession() {
  const ending = holdWalletSession();
  releasePressGuards();
  walletLoaded = false;
  resetAutoLockTimer();
  return ending;
}

// What the hold of a session stopped that a resumption starts again.
let heldWalletWork = null;

// The top-bar switch's end of the session: as endWalletSession, but the wallet stays open in
// the page while the back end is asked for the next one (walletLoaded stays true, its views,
// forms and inputs as they are, the auto-lock running), since a switch that does not happen
// leaves it the open wallet (resumeWalletSession). Its session check still changes at once, so
// no lookup asked before lands, and no save is queued and no action pressed for it until the
// session resumes. The switch holds the session only once the actions on their way have ended
// (`pressActionsOnTheirWay`), so none runs while the back end is asked for the next wallet.
function holdWalletSession() {
  sendPendingAddressBookSave();
  heldWalletWork = { registrationChecking: registrationCheckInFlight, nftsFilling: stopNftsLoads() };
  stopWalletSessionWork();
  walletSessionHeld = true;
  walletSessionEnding = walletSessionEnding
    .then(() => settledWithin([...pendingWalletStoreWrites], WALLET_STORE_SETTLE_LIMIT_MS))
    .then(() => {
      walletStoreGeneration += 1;
    });
  return walletSessionEnding;
}

// A switch that did not happen (a refused key, the dialog closed before load_wallet went): the
// wallet whose session was held is still the one the back end holds, and the page takes it up
// as it stands. Nothing it shows is reset; the work the hold stopped starts again under the
// session the hold began: the registration check or the registered dashboard's loads and the
// history sync, the history view's timer, the view's own lookups whose answers the hold dropped
// (an interrupted NFT page, the Receive assets, the address book and address data, the
// saved-transaction list or the open form's wallet data), and an address-book save the hold
// kept back.
function resumeWalletSession() {
  const held = heldWalletWork || {};
  heldWalletWork = null;
  walletSessionHeld = false;
  if (!activeWalletView) return;
  walletLoaded = true;
  resetAutoLockTimer();
  if (registrationRegistered) startRegisteredDashboardLoadSequence({ quiet: true });
  else if (held.registrationChecking) checkWalletRegistrationOnce();
  updateHistoryRefreshState();
  if (currentView === "send") {
    if (currentTransactionType === "") refreshUnbroadcastTransactions();
    else refreshActiveTransactionFormAfterWalletData();
  } else if (currentView === "nfts") {
    if (held.nftsFilling) prepareNftsPage();
  } else if (["receive", "addressbook", "addressdata"].includes(currentView)) {
    VIEW_START_FUNCTIONS[currentView]();
  }
  if (addressBookUnsaved()) queueAddressBookSave().catch((error) => console.error(error));
}

// Answers on their way for the open wallet are dropped; its balance, dashboard and history
// timers and its history sync (not awaited) stop.
function stopWalletSessionWork() {
  walletSessionGeneration += 1;
  balanceRefreshRequestId += 1;
  registrationRequestId += 1;
  balanceRefreshInFlight = false;
  registrationCheckInFlight = false;
  stopBalanceRefresh();
  stopBackgroundTransactionSync();
  stopLatestDashboardTransactionsPolling();
  stopHistoryRefresh();
}

// Settles when every promise of `promises` has, or after `ms`.
function settledWithin(promises, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    Promise.allSettled(promises).then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function setWalletSwitchMessage(message, type) {
  setMessageLine(walletSwitchMessage, message, type);
}

// Opens a wallet file with its key; rejects with the back end's text, or with a page error
// outside the desktop shell.
async function loadWalletByPath(walletPath, walletKey) {
  const invoke = bridgeInvoke();
  if (!invoke) throw new Error("Wallet loading requires the desktop app build.");
  return invoke("load_wallet", { walletPath, walletKey });
}

// A wallet that the back end opened after the page was locked is closed again there, so the
// back end never holds a wallet that the page no longer shows.
function lockBackendAfterStaleOpen() {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  Promise.resolve(invoke("lock_wallet")).catch((error) => console.error(error));
}

function showActiveWalletTexts(address, vanity) {
  const vanityText = vanity == null || String(vanity) === "" ? "N/A" : String(vanity);
  for (const element of hooks("active-address")) element.textContent = address;
  for (const element of hooks("active-vanity")) element.textContent = vanityText;
  for (const button of hooks("copy-vanity")) {
    button.textContent = "Copy";
    button.disabled = vanityText === "N/A";
  }
}

// The views that hold data of the open wallet drop it.
function resetWalletDataViews() {
  resetMarketingCampaignPage();
  resetAddressBookPage();
  resetAddressDataPage();
  resetAssetsPage();
  resetNftsPage();
  resetLoansPage();
  clearUnbroadcastReview();
  removePrintBackupFrame();
}

function updateActiveWallet(wallet) {
  const view = wallet || {};
  activeWalletView = Object.assign({}, view);
  heldWalletWork = null;
  walletSessionHeld = false;
  walletStoreGeneration += 1;
  stopWalletSessionWork();
  releasePressGuards();
  clearHistoryRows();

  resetTransactionForms();
  if (currentView === "send") {
    setActiveTransactionType("Transfer");
    showTransactionList();
  }
  resetWalletDataViews();

  resetLatestDashboardTransactionsMemory();
  dashboardLastBalanceStatus = "";
  resetBalances(`0 ${activeBaseCoin()}`, "Checking balances for this wallet.");

  activeWalletPath = String(view.wallet_path || "");
  walletLoaded = true;
  activeWalletAddressHex = String(view.short_address_hex || "").toLowerCase();
  activeWalletAddressShort = String(view.short_address || "").toLowerCase();
  setWalletImageMarks(view.private_key_image);

  const shortAddress = String(view.short_address || "");
  showActiveWalletTexts(shortAddress, view.vanity_address);
  const shortened = shortenAddress(shortAddress).replace(".vqzt", "");
  for (const element of hooks("active-wallet-short")) element.textContent = shortened;

  registrationRegistered = false;
  setRegistrationState("checking");
  checkWalletRegistrationOnce();

  resetAutoLockTimer();
  populateTopWalletList();
  updateHistoryRefreshState();
  refreshAddressBookVanitiesOnce();
}

function clearActiveWallet() {
  activeWalletView = null;
  heldWalletWork = null;
  walletSessionHeld = false;
  walletStoreGeneration += 1;
  stopWalletSessionWork();
  releasePressGuards();
  walletLoaded = false;
  resetAutoLockTimer();

  activeWalletAddressHex = "";
  activeWalletAddressShort = "";
  activeWalletPath = "";
  latestKnownBlockHeight = 0;
  registrationRegistered = false;

  stopNetworkInfoRefresh();
  stopNodeInfoRefresh();

  resetTransactionForms();
  resetWalletDataViews();

  clearHistoryRows();
  setWalletImageMarks("");
  refreshReceivePage();
  resetBalances();
  resetNetworkInfoDisplays();
  setRegistrationState("unregistered");
  setRecentTransactionsForWalletState("none");
  setHistoryState("Load a wallet to view transaction history.");

  showActiveWalletTexts("No wallet loaded", null);
  for (const element of hooks("active-wallet-short")) element.textContent = "No wallet";
}

const START_FORM_FIELDS = [
  walletNameInput, walletKeyInput, walletKeyConfirmInput, loadWalletKeyInput, importWalletNameInput,
  importPrivateKeyInput, importWalletKeyInput, importWalletKeyConfirmInput, importImageWalletNameInput,
  importImagePathInput, importImageWalletKeyInput, importImageWalletKeyConfirmInput,
];

function lockWalletSession() {
  clearWalletClipboard();
  for (const field of START_FORM_FIELDS) if (field) field.value = "";
  hideStartForms();
  clearStartMessages();
  closeAllDialogs();
  clearActiveWallet();
  setActiveView("dashboard");
  document.body.classList.remove("wallet-open");
}

// The lock button and the auto-lock: every dialog closes at once, so a key typed into a
// prompt after this point never reaches the action that asked for it, and the session ends;
// the back end is told once the wallet's saves have settled, and the page locks whatever its
// answer.
async function lockWallet() {
  closeAllDialogs();
  await endWalletSession();
  const invoke = bridgeInvoke();
  if (invoke) {
    try {
      await invoke("lock_wallet");
    } catch (error) {
      console.error(error);
    }
  }
  lockWalletSession();
}

if (lockWalletButton) lockWalletButton.addEventListener("click", () => lockWallet());

// ---- Switch dialog -------------------------------------------------------------------------

const walletSwitchOutcomes = hook("wallet-switch-outcomes");
// Settles when the switch dialog open now closes: a switch waiting for actions stops waiting.
let walletSwitchClosed = Promise.resolve();
let settleWalletSwitchClosed = () => {};

// What became of the actions a switch waited for, one line each ("Transfer: <its message>"),
// shown before the next wallet opens.
function showWalletSwitchOutcomes(outcomes) {
  if (!walletSwitchOutcomes) return;
  walletSwitchOutcomes.replaceChildren(
    ...outcomes.map((outcome) =>
      makeElement("p", { className: `startup-message ${outcome.style}`.trim() }, outcome.label === "" ? outcome.text : `${outcome.label}: ${outcome.text}`),
    ),
  );
  setHidden(walletSwitchOutcomes, outcomes.length === 0);
}

function restoreActiveWalletSelection() {
  if (topWalletList) topWalletList.value = activeWalletPath;
}

function openWalletSwitchModal(walletPath) {
  const option = topWalletList ? Array.from(topWalletList.options).find((item) => item.value === walletPath) : null;
  const walletName = (option ? option.textContent.trim() : "") || "selected wallet";
  pendingWalletSwitch = { walletPath, walletName };
  walletSwitchClosed = new Promise((resolve) => (settleWalletSwitchClosed = resolve));
  if (walletSwitchName) walletSwitchName.textContent = `Unlock ${walletName}`;
  showWalletSwitchOutcomes([]);
  setWalletSwitchMessage("");
  if (walletSwitchKeyInput) walletSwitchKeyInput.value = "";
  setHidden(walletSwitchModal, false);
  if (walletSwitchKeyInput) walletSwitchKeyInput.focus();
}

function closeWalletSwitchModal({ restoreSelection = true } = {}) {
  setHidden(walletSwitchModal, true);
  pendingWalletSwitch = null;
  settleWalletSwitchClosed();
  if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
  if (walletSwitchKeyInput) walletSwitchKeyInput.value = "";
  showWalletSwitchOutcomes([]);
  setWalletSwitchMessage("");
  if (restoreSelection) restoreActiveWalletSelection();
}
