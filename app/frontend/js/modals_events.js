// Dialogs and page-wide events: opening and closing the node dialog, the wallet-switch
// dialog's handlers, the NFT instructions and their hosting links, backdrop clicks and the
// Escape key. Its last statement fills the top bar's node selector.
// Commands: load_wallet (switch dialog), open_external_url (hosting links),
// list_broadcast_nodes (through populateBroadcastNodeList).

const nftInstructionsOpenButton = hook("nft-instructions-open");
const nftInstructionsCloseButton = hook("nft-instructions-close");
const nftInstructionsMessage = hook("nft-instructions-message");
const nftHostingLinks = Array.from(document.querySelectorAll(".nft-hosting-links a"));

function isDialogOpen(backdrop) {
  return Boolean(backdrop) && !backdrop.classList.contains("hidden");
}

function toggleNodeModal(open) {
  if (!nodeModal) return;
  setHidden(nodeModal, !open);
  if (open) {
    startNodeInfoRefresh();
  } else {
    stopNodeInfoRefresh();
  }
}

function toggleNftInstructionsModal(open) {
  if (!nftInstructionsModal) return;
  setHidden(nftInstructionsModal, !open);
  if (!open) setMessageLine(nftInstructionsMessage, "", "", true);
}

// A click closes a dialog only when it lands on the dimmed backdrop, not inside the box.
function closeOnBackdropClick(backdrop, close) {
  if (!backdrop) return;
  backdrop.addEventListener("click", (event) => {
    if (event.target === backdrop) close();
  });
}

// Every open dialog and the "more" sheet close; the key prompt answers its caller with no key.
function closeAllDialogs() {
  toggleNodeModal(false);
  toggleNftInstructionsModal(false);
  if (isDialogOpen(walletSwitchModal)) closeWalletSwitchModal({ restoreSelection: false });
  if (isDialogOpen(historyExportModal)) closeHistoryExportModal();
  if (pendingBackupKeyRequest || isDialogOpen(backupKeyModal)) closeBackupKeyModal(null);
  if (isDialogOpen(cacheClearModal)) closeCacheClearModal();
  closeMobileMoreMenu();
}

// ---- Wallet switch dialog ------------------------------------------------------------------

// The actions on their way (a broadcast, a signature, an import) end first, however long their
// command takes: they keep their buttons and show their answers as if no switch had been asked
// for, while the dialog says it waits for them; then it shows what became of each and leaves
// the switch to the next press, so that the user has seen it before the next wallet resets the
// forms. Closing the dialog meanwhile is a switch that does not happen: nothing was held.
// The open wallet's session is held before load_wallet is sent (`holdWalletSession`: its work
// stops and its saves settle), so nothing asked for it reaches the back end once that holds the
// next wallet; its views stay as they are. Should the switch not happen (a wrong key, the
// dialog closed while the saves settle), the same wallet, still the back end's, takes up its session again
// with every view, form and input as it was (`resumeWalletSession`); only a switch that
// happens resets them, for the next wallet.
async function submitWalletSwitch() {
  const pending = pendingWalletSwitch;
  if (!pending) {
    closeWalletSwitchModal();
    return;
  }
  const walletKey = walletSwitchKeyInput ? walletSwitchKeyInput.value : "";
  if (walletKey.trim() === "") {
    setWalletSwitchMessage("Wallet key cannot be empty.", "error");
    if (walletSwitchKeyInput) walletSwitchKeyInput.focus();
    return;
  }
  if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = true;
  showWalletSwitchOutcomes([]);
  const closed = walletSwitchClosed;
  for (let actions = pressActionsOnTheirWay(); actions.length > 0; actions = pressActionsOnTheirWay()) {
    setWalletSwitchMessage(walletSwitchWaitText(pressLabelsOnTheirWay()));
    const outcomes = await Promise.race([Promise.all(actions), closed]);
    // Closed meanwhile, by the user or the lock.
    if (pendingWalletSwitch !== pending) return;
    const shown = outcomes.filter(Boolean);
    if (shown.length > 0) {
      showWalletSwitchOutcomes(shown);
      setWalletSwitchMessage(`Press Switch Wallet again to open ${pending.walletName}.`);
      if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
      if (walletSwitchKeyInput) walletSwitchKeyInput.focus();
      return;
    }
  }
  setWalletSwitchMessage("Unlocking wallet...");
  const ending = holdWalletSession();
  const stillCurrent = walletSessionCheck();
  await ending;
  // A lock or another opening meanwhile has ended the held session for good.
  const resume = () => {
    if (stillCurrent()) resumeWalletSession();
  };
  if (!stillCurrent() || pendingWalletSwitch !== pending) {
    resume();
    if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
    return;
  }
  let wallet;
  try {
    wallet = await loadWalletByPath(pending.walletPath, walletKey);
  } catch (error) {
    resume();
    if (pendingWalletSwitch === pending) {
      setWalletSwitchMessage(errorText(error), "error");
      if (walletSwitchKeyInput) walletSwitchKeyInput.focus();
    }
    if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
    return;
  }
  if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
  if (!stillCurrent()) {
    // The page was locked while the wallet opened: the back end must not keep it open.
    if (!walletLoaded) lockBackendAfterStaleOpen();
    return;
  }
  updateActiveWallet(wallet);
  document.body.classList.add("wallet-open");
  closeWalletSwitchModal({ restoreSelection: false });
  // The view shown stays, filled again for the wallet now open.
  setActiveView(currentView);
  await populateTopWalletList();
}

// Names what the switch waits for: "Waiting for what is on its way to answer: Transfer, Import."
function walletSwitchWaitText(labels) {
  return `Waiting for what is on its way to answer: ${labels.join(", ")}.`;
}

if (walletSwitchForm) {
  walletSwitchForm.addEventListener("submit", (event) => {
    event.preventDefault();
    submitWalletSwitch();
  });
}
for (const button of [walletSwitchCancelButton, walletSwitchCloseButton]) {
  if (button) button.addEventListener("click", () => closeWalletSwitchModal());
}
closeOnBackdropClick(walletSwitchModal, () => closeWalletSwitchModal());

if (topWalletList) {
  topWalletList.addEventListener("change", () => {
    const path = topWalletList.value;
    if (path === "" || path === activeWalletPath) {
      restoreActiveWalletSelection();
      return;
    }
    openWalletSwitchModal(path);
  });
}

// ---- Node dialog ---------------------------------------------------------------------------

if (nodeInfoButton) nodeInfoButton.addEventListener("click", () => toggleNodeModal(true));
if (nodeCloseButton) nodeCloseButton.addEventListener("click", () => toggleNodeModal(false));
closeOnBackdropClick(nodeModal, () => toggleNodeModal(false));

// ---- NFT instructions and hosting links ----------------------------------------------------

if (nftInstructionsOpenButton) nftInstructionsOpenButton.addEventListener("click", () => toggleNftInstructionsModal(true));
if (nftInstructionsCloseButton) nftInstructionsCloseButton.addEventListener("click", () => toggleNftInstructionsModal(false));
closeOnBackdropClick(nftInstructionsModal, () => toggleNftInstructionsModal(false));

// A hosting link opens in the desktop's browser. The page never opens a remote page in a
// window of its own: when the browser cannot be asked, the address is shown to copy.
async function openExternalLink(url) {
  const invoke = bridgeInvoke();
  try {
    if (!invoke) throw new Error("The desktop browser can only be opened from the desktop app.");
    await invoke("open_external_url", { url });
    setMessageLine(nftInstructionsMessage, "", "", true);
  } catch (error) {
    console.error(error);
    setMessageLine(nftInstructionsMessage, `Open this address in your browser: ${url}`, "error", true);
  }
}

for (const link of nftHostingLinks) {
  link.addEventListener("click", (event) => {
    event.preventDefault();
    openExternalLink(link.href);
  });
}

// ---- Export and cache dialogs' generic closers ---------------------------------------------

function closeHistoryExportModal() {
  toggleHistoryExportModal(false);
}

const historyExportCloseButton = hook("history-export-close");
if (historyExportCloseButton) historyExportCloseButton.addEventListener("click", () => closeHistoryExportModal());
closeOnBackdropClick(historyExportModal, () => closeHistoryExportModal());

// ---- Escape --------------------------------------------------------------------------------

document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape") return;
  toggleNodeModal(false);
  toggleNftInstructionsModal(false);
  if (isDialogOpen(walletSwitchModal)) closeWalletSwitchModal();
  if (isDialogOpen(historyExportModal)) closeHistoryExportModal();
  if (isDialogOpen(backupKeyModal)) closeBackupKeyModal(null);
});

populateBroadcastNodeList();
