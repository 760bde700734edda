// The router and the send view's form switching: setActiveView is the only writer of
// currentView; it stops the timers of the view that is left and starts the view that is shown.
// Also the dashboard's quick actions, the "more" sheet of the narrow layout, the node
// selector's change handling and the receive view's copy buttons.
// Reads: the registry and globals of app_state.js. Calls the views' own start and leave
// functions, which later scripts define.

const MORE_MENU_VIEWS = ["assets", "marketing", "addressbook", "settings"];

const VIEW_START_FUNCTIONS = {
  receive: () => refreshReceivePage(),
  history: () => updateHistoryRefreshState(),
  assets: () => prepareAssetsPage(),
  nfts: () => prepareNftsPage(),
  loans: () => prepareLoansPage(),
  marketing: () => prepareMarketingCampaignPage(),
  addressdata: () => prepareAddressDataPage(),
  addressbook: () => prepareAddressBookPage(),
  settings: () => loadSettingsPage(),
};

const VIEW_LEAVE_FUNCTIONS = {
  dashboard: () => leaveRegisteredDashboard(),
  marketing: () => resetMarketingCampaignPage(),
  nfts: () => resetNftsPage(),
  addressdata: () => resetAddressDataSelection(),
};

function showOnlySection(view) {
  for (const [name, section] of Object.entries(viewSections)) setHidden(section, name !== view);
  scrollPageToTop();
}

function setActiveView(view) {
  if (!Object.prototype.hasOwnProperty.call(viewSections, view)) return;
  const previous = currentView;
  if (previous === "send" && view !== "send") resetTransactionForms();
  if (previous !== view && VIEW_LEAVE_FUNCTIONS[previous]) VIEW_LEAVE_FUNCTIONS[previous]();

  currentView = view;

  for (const button of navButtons) button.classList.toggle("active", button.dataset.view === view);
  closeMobileMoreMenu();
  if (mobileMoreButton) mobileMoreButton.classList.toggle("active", MORE_MENU_VIEWS.includes(view));

  if (view === "dashboard") {
    showOnlySection("dashboard");
    updateNetworkInfoRefreshState();
    if (registrationRegistered) {
      startRegisteredDashboardLoadSequence({ quiet: true });
    } else {
      updateBalanceRefreshState();
      updateLatestDashboardTransactionsPolling();
    }
    updateHistoryRefreshState();
    return;
  }

  updateBalanceRefreshState();
  updateNetworkInfoRefreshState();
  updateLatestDashboardTransactionsPolling();
  updateHistoryRefreshState();
  showOnlySection(view);
  if (view === "send") {
    setActiveTransactionType("Transfer");
    showTransactionList();
  } else if (view !== "history") {
    if (VIEW_START_FUNCTIONS[view]) VIEW_START_FUNCTIONS[view]();
  }
}

function showTransactionList(title = "Unbroadcast Transactions", copy = "Transactions saved locally and waiting for review.") {
  currentTransactionType = "";
  if (transactionPanelTitle) transactionPanelTitle.textContent = title;
  if (transactionPanelCopy) transactionPanelCopy.textContent = copy;
  setHidden(transactionList, false);
  setHidden(unbroadcastListMessage, unbroadcastListMessage ? unbroadcastListMessage.textContent === "" : true);
  setHidden(transactionFormPanel, true);
  setHidden(transactionReviewPanel, true);
  refreshUnbroadcastTransactions();
}

function setActiveTransactionType(type = "Transfer") {
  for (const button of transactionTypeButtons) {
    button.classList.toggle("active", button.dataset.transactionType === type);
  }
}

function showTransactionForm(type) {
  const entry = TRANSACTION_TYPES.find((item) => item.type === type);
  if (!entry) return;
  currentTransactionType = type;
  for (const item of TRANSACTION_TYPES) {
    if (item.type !== type) clearTransactionMessageLine(transactionFormParts(item.stem).message);
  }
  if (transactionPanelTitle) transactionPanelTitle.textContent = type;
  if (transactionPanelCopy) transactionPanelCopy.textContent = "Create, save, or broadcast this transaction type.";
  setHidden(transactionList, true);
  setHidden(unbroadcastListMessage, true);
  setHidden(transactionReviewPanel, true);
  setHidden(transactionFormPanel, false);
  for (const item of TRANSACTION_TYPES) {
    const parts = transactionFormParts(item.stem);
    const open = item.type === type;
    setHidden(parts.form, !open);
    setHidden(parts.actions, !open);
    if (parts.message) setHidden(parts.message, !open || parts.message.textContent === "");
  }
  const savedPathShown = (panel, ownType, inputHook) => {
    const input = hook(inputHook);
    setHidden(panel, !(type === ownType && input && input.value.trim() !== ""));
  };
  savedPathShown(swapSavedPathPanel, "Swap", "swap-saved-path");
  savedPathShown(loanSavedPathPanel, "Create Loan", "loan-saved-path");
  entry.prepare();
  bringTransactionFormIntoView();
}

// Space left between the sticky top bar and a form brought into view.
const TRANSACTION_FORM_SCROLL_GAP_PX = 12;

// Where the type list stands above the form (the narrow layouts stack them), a form opened
// below the list would be out of sight: the page scrolls so that the form's panel begins just
// below the sticky top bar. Side by side, the form is in view already and nothing moves.
function bringTransactionFormIntoView() {
  const panel = transactionFormPanel ? transactionFormPanel.closest(".transaction-main") : null;
  const types = document.querySelector(".transaction-types");
  if (!panel || !types) return;
  const panelBox = panel.getBoundingClientRect();
  const typesBox = types.getBoundingClientRect();
  if (typesBox.height === 0 || panelBox.top < typesBox.bottom) return;
  const topbar = document.querySelector(".topbar");
  const visibleTop = topbar ? Math.max(0, topbar.getBoundingClientRect().bottom) : 0;
  const root = document.scrollingElement || document.documentElement;
  if (root) root.scrollTop += panelBox.top - visibleTop - TRANSACTION_FORM_SCROLL_GAP_PX;
}

function openTransactionType(type) {
  setActiveView("send");
  setActiveTransactionType(type);
  showTransactionForm(type);
}

function openImportTransaction() {
  setActiveView("send");
  showUnbroadcastList();
}

const REPREPARED_TYPES = new Set([
  "Issue More Tokens", "Create NFT", "Swap", "Create Loan", "Loan Payment", "Collateral Claim", "Burn", "Data Storage",
]);

function refreshActiveTransactionFormAfterWalletData() {
  if (currentView !== "send" || currentTransactionType === "" || !walletLoaded || !registrationRegistered) return;
  if (currentTransactionType === "Transfer") {
    Promise.resolve()
      .then(() => refreshTransferBalancesIfNeeded())
      .catch(() => {});
    return;
  }
  if (REPREPARED_TYPES.has(currentTransactionType)) {
    const entry = TRANSACTION_TYPES.find((item) => item.type === currentTransactionType);
    entry.prepare();
  }
}

// ---- The "more" sheet ----------------------------------------------------------------------

function setMobileMoreMenuOpen(open) {
  if (mobileMoreButton) mobileMoreButton.setAttribute("aria-expanded", open ? "true" : "false");
  setHidden(mobileMoreSheet, !open);
  setHidden(mobileMoreBackdrop, !open);
}

function closeMobileMoreMenu() {
  setMobileMoreMenuOpen(false);
}

// ---- Copy buttons --------------------------------------------------------------------------

const copyButtonRestoreTimers = new WeakMap();

// Shows "Copied" on the button for 1.2 s, then its former text. A button whose text was
// rewritten meanwhile (a list refilled it for another value) keeps the new text.
function flashCopyButton(button) {
  if (!button) return;
  const flashing = copyButtonRestoreTimers.get(button);
  const label = flashing ? flashing.label : button.textContent || "Copy";
  if (flashing) clearTimeout(flashing.timer);
  button.textContent = "Copied";
  const timer = setTimeout(() => {
    copyButtonRestoreTimers.delete(button);
    if (button.textContent === "Copied") button.textContent = label;
  }, 1200);
  copyButtonRestoreTimers.set(button, { label, timer });
}

async function copyReceiveValue(selector, button) {
  const element = document.querySelector(selector);
  const text = element ? element.textContent.trim() : "";
  if (text === "" || text === "N/A") return false;
  const copied = await copiedToClipboard(text);
  if (copied) flashCopyButton(button);
  return copied;
}

// ---- Node selector -------------------------------------------------------------------------

// What the dashboard shows under the node chosen comes from that node, or waits for it: the
// requests to the node left behind are dropped when they answer (and the node gate sends it
// nothing more), the balance card and the side bar read "Checking…" until the new node answers.
function handleBroadcastNodeChange() {
  if (!walletLoaded) return;
  const nodeDialogOpen = nodeModal ? !nodeModal.classList.contains("hidden") : false;
  leaveNodeBalancesAndRegistration();
  if (currentView === "send" && currentTransactionType === "Issue More Tokens") refreshIssueTokenList();
  if (registrationRegistered) {
    resetLatestDashboardTransactionsMemory();
    stopLatestDashboardTransactionsPolling();
    refreshReceivePage();
    startRegisteredDashboardLoadSequence({ resetTransactions: true });
    stopNetworkInfoRefresh();
    updateNetworkInfoRefreshState();
    // Away from the dashboard its timer does not run; the side bar still names this node's state.
    if (currentView !== "dashboard" && !nodeDialogOpen) refreshNetworkInfo({ target: "dashboard" });
    if (nodeDialogOpen) refreshNetworkInfo({ target: "node", force: true });
    return;
  }
  refreshNetworkInfo({ target: "dashboard", force: nodeDialogOpen });
  refreshReceivePage();
  checkWalletRegistrationOnce();
}

// ---- Wiring --------------------------------------------------------------------------------

for (const button of navButtons) {
  button.addEventListener("click", () => setActiveView(button.dataset.view));
}
for (const button of transactionTypeButtons) {
  button.addEventListener("click", () => {
    setActiveTransactionType(button.dataset.transactionType);
    showTransactionForm(button.dataset.transactionType);
  });
}
if (openCreateTransactionButton) openCreateTransactionButton.addEventListener("click", () => openTransactionType("Transfer"));
if (openImportTransactionButton) openImportTransactionButton.addEventListener("click", () => openImportTransaction());
if (openVanityTransactionButton) openVanityTransactionButton.addEventListener("click", () => openTransactionType("Vanity Address"));
if (openAddressBookButton) openAddressBookButton.addEventListener("click", () => setActiveView("addressbook"));
if (viewAllTransactionsButton) viewAllTransactionsButton.addEventListener("click", () => setActiveView("history"));
if (mobileMoreButton) {
  mobileMoreButton.addEventListener("click", () => {
    setMobileMoreMenuOpen(mobileMoreButton.getAttribute("aria-expanded") !== "true");
  });
}
if (mobileMoreBackdrop) mobileMoreBackdrop.addEventListener("click", () => closeMobileMoreMenu());
if (broadcastNodeSelect) broadcastNodeSelect.addEventListener("change", () => handleBroadcastNodeChange());
for (const button of hooks("copy-address")) {
  button.addEventListener("click", () => copyReceiveValue("[data-active-address]", button));
}
for (const button of hooks("copy-vanity")) {
  button.addEventListener("click", () => copyReceiveValue("[data-active-vanity]", button));
}
