// The settings view and what acts on the settings while the page runs: the auto-lock timer,
// the clipboard-clear timer, the wallet key prompt used by backups and signing, the wallet
// backups (key image, private-key text, printable page) and the cache-clearing dialog.
// Commands: read_gui_settings, save_gui_settings, select_settings_path,
// test_broadcast_node_time, backup_active_wallet_image, backup_active_wallet_private_key,
// printable_wallet_backup, clear_wallet_cache, lock_wallet, clear_system_clipboard.

let settingsLoaded = false;
// The value of auto_load_trusted_nft_images last read from the settings file: the view has no
// control for it, so a save writes back what was read instead of changing it.
let lastReadAutoLoadTrustedNftImages = true;

const ACTIVITY_EVENTS = ["click", "keydown", "mousemove", "pointerdown", "touchstart"];

// The line a press writes (save, browse, backup, print): brought into sight. The settings'
// read writes it without scrolling.
function setSettingsMessage(message, type) {
  setPressMessageLine(settingsMessage, message, type);
}

function htmlEscape(value) {
  if (value === null || value === undefined) return "";
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

function durationSettingMs(value) {
  const text = String(value == null ? "" : value).trim().toLowerCase();
  if (text === "" || text === "never") return 0;
  const match = /^[+-]?(\d+(\.\d*)?|\.\d+)/.exec(text);
  if (!match) return 0;
  const number = Number(match[0]);
  if (!(number > 0)) return 0;
  if (text.includes("second")) return number * 1000;
  if (text.includes("minute")) return number * 60000;
  return 0;
}

// ---- Timers of any length ------------------------------------------------------------------

// The longest wait one page timer holds: the engine reads a longer delay as a 32-bit count of
// milliseconds, and the timer fires at once (or some other time), not after the delay.
const PAGE_TIMER_LIMIT_MS = 2 ** 31 - 1;

// Calls `fire` once `delay` ms have passed, however long that is: a longer wait is a chain of
// timers of at most PAGE_TIMER_LIMIT_MS, each armed when the one before it ends. Answers the
// handle stopPageTimer takes (the auto-lock and the clipboard clearing keep theirs in
// autoLockTimer and clipboardClearTimer, null when none runs).
function startPageTimer(delay, fire) {
  const timer = { id: null };
  let left = delay;
  const arm = () => {
    const step = Math.min(left, PAGE_TIMER_LIMIT_MS);
    left -= step;
    timer.id = setTimeout(() => (left > 0 ? arm() : fire()), step);
  };
  arm();
  return timer;
}

// Stops a timer of startPageTimer (null: none) and answers null, for the handle's holder.
function stopPageTimer(timer) {
  if (timer !== null) clearTimeout(timer.id);
  return null;
}

// ---- Auto-lock -----------------------------------------------------------------------------

function resetAutoLockTimer() {
  autoLockTimer = stopPageTimer(autoLockTimer);
  if (!walletLoaded) return;
  const delay = durationSettingMs(guiRuntimeSettings.auto_lock_timeout);
  if (delay === 0) return;
  autoLockTimer = startPageTimer(delay, () => {
    autoLockTimer = null;
    if (walletLoaded) lockWallet();
  });
}

for (const name of ACTIVITY_EVENTS) {
  document.addEventListener(
    name,
    () => {
      if (walletLoaded) resetAutoLockTimer();
    },
    { passive: true, capture: true },
  );
}

// ---- Clipboard -----------------------------------------------------------------------------

function clearSystemClipboard() {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  Promise.resolve(invoke("clear_system_clipboard")).catch(() => {});
}

function scheduleClipboardClear(text) {
  clipboardClearTimer = stopPageTimer(clipboardClearTimer);
  lastClipboardText = text;
  const delay = durationSettingMs(guiRuntimeSettings.clipboard_clear_timeout);
  if (delay === 0 || !text) return;
  clipboardClearTimer = startPageTimer(delay, () => {
    clipboardClearTimer = null;
    lastClipboardText = "";
    clearSystemClipboard();
  });
}

// How long a clipboard write may stay unsettled before it counts as failed. The web view's
// promise of a write is not bound to settle, and a copy must end either way.
const CLIPBOARD_WRITE_LIMIT_MS = 4000;

// `writing` (the web view's promise of a clipboard write) as a promise that settles as it
// does, or rejects once it has not settled within CLIPBOARD_WRITE_LIMIT_MS; what it does
// after that changes nothing for the copy. A write that lands once the wallet it was made in
// is locked or changed holds that wallet's data: the clipboard is cleared again at once (the
// lock's own clearing has already run).
function settledClipboardWrite(writing) {
  const sameSession = walletSessionCheck();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("The clipboard did not take the copy in time.")), CLIPBOARD_WRITE_LIMIT_MS);
    Promise.resolve(writing).then(
      (value) => {
        clearTimeout(timer);
        if (!sameSession()) clearSystemClipboard();
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// False when there is nothing to copy or no clipboard; a refusal of the web view, or a write
// that does not settle in time, rejects with its error, so callers tell it from a copy.
async function writeClipboardText(text) {
  const value = text == null ? "" : String(text);
  const clipboard = navigator.clipboard;
  if (value === "" || !clipboard || typeof clipboard.writeText !== "function") return false;
  const sameSession = walletSessionCheck();
  await settledClipboardWrite(clipboard.writeText(value));
  // After a lock or a change of wallet the write has been cleared already.
  if (sameSession()) scheduleClipboardClear(value);
  return true;
}

// For copy buttons: whether the text was copied, a refusal counting as not copied.
function copiedToClipboard(text) {
  return writeClipboardText(text).catch((error) => {
    console.error(error);
    return false;
  });
}

function clearWalletClipboard() {
  clipboardClearTimer = stopPageTimer(clipboardClearTimer);
  lastClipboardText = "";
  clearSystemClipboard();
}

// ---- Runtime settings and the view's fields ------------------------------------------------

function applyRuntimeGuiSettings(settings) {
  const answer = settings || {};
  if (answer.auto_lock_timeout) guiRuntimeSettings.auto_lock_timeout = String(answer.auto_lock_timeout);
  if (answer.clipboard_clear_timeout) guiRuntimeSettings.clipboard_clear_timeout = String(answer.clipboard_clear_timeout);
  guiRuntimeSettings.require_key_before_signing = answer.require_key_before_signing !== false;
  if (typeof answer.auto_load_trusted_nft_images === "boolean") {
    lastReadAutoLoadTrustedNftImages = answer.auto_load_trusted_nft_images;
  }
  resetAutoLockTimer();
}

function settingsFieldMap() {
  return {
    wallet_path: settingsWalletPathInput,
    default_node: settingsDefaultNodeInput,
    unbroadcast_transactions_path: settingsUnbroadcastPathInput,
    address_book_path: settingsAddressBookPathInput,
    ipfs_gateway: settingsIpfsGatewayInput,
    auto_lock_timeout: settingsAutoLockTimeoutSelect,
    clipboard_clear_timeout: settingsClipboardTimeoutSelect,
  };
}

function applyGuiSettings(settings) {
  const answer = settings || {};
  applyRuntimeGuiSettings(answer);
  for (const [key, field] of Object.entries(settingsFieldMap())) {
    if (!field) continue;
    field.value = answer[key] == null ? "" : String(answer[key]);
  }
  if (settingsSavedNodesInput) {
    settingsSavedNodesInput.value = Array.isArray(answer.saved_nodes) ? answer.saved_nodes.join("\n") : "";
  }
  if (settingsRequireKeyInput) settingsRequireKeyInput.checked = answer.require_key_before_signing !== false;
  showSecurityTimeouts(guiRuntimeSettings);
  settingsLoaded = true;
}

// The Security drop-downs show the timeouts in force (the runtime settings: a value the file
// leaves empty keeps the one before it; one that is no option selects nothing), or nothing
// (`timeouts` null) when the settings could not be read, rather than a first option that is
// not in force.
function showSecurityTimeouts(timeouts) {
  if (settingsAutoLockTimeoutSelect) settingsAutoLockTimeoutSelect.value = timeouts ? timeouts.auto_lock_timeout : "";
  if (settingsClipboardTimeoutSelect) settingsClipboardTimeoutSelect.value = timeouts ? timeouts.clipboard_clear_timeout : "";
}

let settingsReadId = 0;
// The read of the view's fields on its way, or null.
let settingsRead = null;

// Answers the read's error text, or "" once the fields hold what was read.
async function loadSettingsPage({ force = false } = {}) {
  const invoke = bridgeInvoke();
  if (!invoke || (settingsLoaded && !force)) return "";
  const readId = ++settingsReadId;
  // A press answered while the settings are read (a backup, a print) keeps its message.
  const showReadMessage = loadMessageWriter(settingsMessage, (text, type) => setMessageLine(settingsMessage, text, type));
  let reading = null;
  try {
    reading = invoke("read_gui_settings");
    settingsRead = reading;
    const settings = await reading;
    if (readId !== settingsReadId) return "";
    applyGuiSettings(settings);
    showReadMessage("");
    return "";
  } catch (error) {
    if (readId !== settingsReadId) return "";
    showSecurityTimeouts(null);
    showReadMessage(errorText(error), "error");
    return errorText(error);
  } finally {
    if (settingsRead === reading) settingsRead = null;
  }
}

function trimmedValue(field) {
  return field ? field.value.trim() : "";
}

function collectGuiSettings() {
  const savedNodes = (settingsSavedNodesInput ? settingsSavedNodesInput.value : "")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return {
    wallet_path: trimmedValue(settingsWalletPathInput),
    unbroadcast_transactions_path: trimmedValue(settingsUnbroadcastPathInput),
    address_book_path: trimmedValue(settingsAddressBookPathInput),
    default_node: trimmedValue(settingsDefaultNodeInput),
    saved_nodes: savedNodes,
    ipfs_gateway: trimmedValue(settingsIpfsGatewayInput),
    auto_load_trusted_nft_images: lastReadAutoLoadTrustedNftImages,
    auto_lock_timeout: (settingsAutoLockTimeoutSelect && settingsAutoLockTimeoutSelect.value) || "15 minutes",
    clipboard_clear_timeout: (settingsClipboardTimeoutSelect && settingsClipboardTimeoutSelect.value) || "60 seconds",
    require_key_before_signing: settingsRequireKeyInput ? settingsRequireKeyInput.checked : true,
    settings_path: "",
  };
}

// Saving writes every field, so it is refused unless the fields hold a read of the file: after
// a failed read they are empty (or what was typed into them since), and saving them would
// replace the person's own paths and nodes with nothing.
async function saveSettingsPage() {
  const invoke = bridgeInvoke();
  if (!invoke) {
    setSettingsMessage("Settings can only be saved from the desktop app.", "error");
    return;
  }
  if (!settingsLoaded) {
    setSettingsMessage(settingsRead
      ? "Settings are still being read, so they were not saved. Save again once they are shown."
      : "Settings could not be read, so they were not saved. Open Settings again to reload them.", "error");
    return;
  }
  if (settingsSaveButton) settingsSaveButton.disabled = true;
  setSettingsMessage("Saving settings...");
  try {
    const settings = collectGuiSettings();
    await invoke("save_gui_settings", { settings });
    settingsLoaded = false;
    // What was written is in force even when the file cannot be read back.
    applyRuntimeGuiSettings(settings);
    const readFailure = await loadSettingsPage({ force: true });
    populateBroadcastNodeList();
    // What a node test answered was about the nodes as they were before this save; one still
    // running shows its own answer when it comes.
    if (!nodeTestRunning) setNodeTestStatus("");
    if (readFailure === "") setSettingsMessage("Settings saved.", "success");
    else {
      setSettingsMessage(`Settings saved, but they could not be read back (${readFailure}). ` +
        "Open Settings again to reload them.", "error");
    }
  } catch (error) {
    setSettingsMessage(errorText(error), "error");
  } finally {
    if (settingsSaveButton) settingsSaveButton.disabled = false;
  }
}

// One dialog per "..." button: busy while its dialog is open (a press meanwhile does nothing),
// whatever the session does meanwhile, since the dialog stays open.
const settingsPickerGuard = createKeyedPressGuard((key, busy) => {
  for (const button of settingsBrowseButtons) if (button.dataset.settingsBrowse === key) button.disabled = busy;
}, "Settings path picker", { outlivesSession: true });

function browseSettingsPath(button) {
  const invoke = bridgeInvoke();
  const field = settingsFieldMap()[button.dataset.settingsBrowse];
  if (!invoke || !field) return undefined;
  return settingsPickerGuard.run(button.dataset.settingsBrowse, async () => {
    try {
      const path = await invoke("select_settings_path", {
        kind: button.dataset.settingsBrowseKind || "folder",
        currentPath: field.value,
      });
      if (path) field.value = String(path);
    } catch (error) {
      setSettingsMessage(errorText(error), "error");
    }
  });
}

// The node test's status line, hidden while empty.
function setNodeTestStatus(message, type) {
  setPressMessageLine(settingsNodeTestStatus, message, type, true);
}

let nodeTestRunning = false;

async function testSelectedNode() {
  const invoke = bridgeInvoke();
  if (!invoke) {
    setNodeTestStatus("Node testing is only available in the desktop app.", "error");
    return;
  }
  const node = trimmedValue(settingsDefaultNodeInput) || activeBroadcastNode();
  if (!node) {
    setNodeTestStatus("Select a node before testing.", "error");
    return;
  }
  if (settingsTestNodeButton) settingsTestNodeButton.disabled = true;
  nodeTestRunning = true;
  setNodeTestStatus("Testing node...");
  try {
    const time = await invoke("test_broadcast_node_time", { broadcastNode: node });
    setNodeTestStatus(`Active - node time ${formatNetworkTime(time)}`, "success");
  } catch (error) {
    setNodeTestStatus(errorText(error), "error");
  } finally {
    nodeTestRunning = false;
    if (settingsTestNodeButton) settingsTestNodeButton.disabled = false;
  }
}

// ---- Cache clearing ------------------------------------------------------------------------

const CACHE_CLEAR_FOLLOW_UPS = {
  history: () => {
    clearHistoryRows();
    resetLatestDashboardTransactionsMemory();
  },
  nft: () => {
    resetNftsPage();
    if (currentView === "nfts") prepareNftsPage({ force: true });
  },
  address_book: () => {
    resetAddressBookPage();
    if (currentView === "addressbook") prepareAddressBookPage();
  },
};
CACHE_CLEAR_FOLLOW_UPS.nft_details = CACHE_CLEAR_FOLLOW_UPS.nft;

function setCacheClearMessage(message, type) {
  setPressMessageLine(cacheClearMessage, message, type);
}

function openCacheClearModal() {
  setCacheClearMessage("");
  setHidden(cacheClearModal, false);
}

function closeCacheClearModal() {
  setHidden(cacheClearModal, true);
}

// One clearing at a time for the dialog's buttons, which share its message line: each is busy
// from a press to its end, and a press meanwhile clears nothing.
const cacheClearGuard = createPressGuard((busy) => {
  for (const button of cacheClearButtons) button.disabled = busy;
}, "Clear cache");

function clearSelectedWalletCache(kind) {
  return cacheClearGuard.run(() => runWalletCacheClear(kind));
}

async function runWalletCacheClear(kind) {
  const invoke = bridgeInvoke();
  if (!invoke || !walletLoaded) {
    setCacheClearMessage("Load a wallet before clearing local cache.", "error");
    return;
  }
  const stillCurrent = walletSessionCheck();
  setCacheClearMessage("Clearing cache...");
  if (kind === "history") await stopBackgroundTransactionSync();
  try {
    await invoke("clear_wallet_cache", { cacheKind: kind });
    if (stillCurrent()) {
      const followUp = CACHE_CLEAR_FOLLOW_UPS[kind];
      if (followUp) followUp();
      setCacheClearMessage("Cache cleared.", "success");
    }
  } catch (error) {
    if (stillCurrent()) setCacheClearMessage(errorText(error), "error");
  }
  if (kind === "history" && stillCurrent()) startBackgroundTransactionSync();
}

// ---- Wallet key prompt ---------------------------------------------------------------------

function setBackupKeyMessage(message, type) {
  setMessageLine(backupKeyMessage, message, type);
}

function closeBackupKeyModal(value) {
  const answer = pendingBackupKeyRequest;
  pendingBackupKeyRequest = null;
  setHidden(backupKeyModal, true);
  if (backupKeyInput) backupKeyInput.value = "";
  setBackupKeyMessage("");
  if (answer) answer(value);
}

// Answers the key as typed, or null when the prompt is closed another way. A prompt that
// was opened for one wallet session answers null once that session has ended.
function requestWalletBackupKey(copy, title) {
  if (!backupKeyModal) return Promise.resolve(null);
  if (pendingBackupKeyRequest) closeBackupKeyModal(null);
  const stillCurrent = walletSessionCheck();
  if (backupKeyTitle) backupKeyTitle.textContent = title || "Wallet Backup";
  if (backupKeyCopy) backupKeyCopy.textContent = copy || "Enter the wallet encryption key.";
  if (backupKeyInput) backupKeyInput.value = "";
  setBackupKeyMessage("");
  return new Promise((resolve) => {
    pendingBackupKeyRequest = (value) => resolve(value !== null && stillCurrent() ? value : null);
    setHidden(backupKeyModal, false);
    if (backupKeyInput) backupKeyInput.focus();
  });
}

function requestSigningWalletKey() {
  if (guiRuntimeSettings.require_key_before_signing === false) return Promise.resolve(null);
  return requestWalletBackupKey("Enter the wallet encryption key to sign this transaction.", "Sign Transaction");
}

function submitBackupKey() {
  const key = backupKeyInput ? backupKeyInput.value : "";
  if (key.trim() === "") {
    setBackupKeyMessage("Wallet encryption key cannot be empty.", "error");
    if (backupKeyInput) backupKeyInput.focus();
    return;
  }
  closeBackupKeyModal(key);
}

// ---- Backups -------------------------------------------------------------------------------

// One backup at a time for the three backup buttons, from the press (the key prompt included)
// to the end of the save or print: a press meanwhile asks for nothing.
const walletBackupGuard = createPressGuard((busy) => {
  for (const button of [backupWalletImageButton, backupPrivateKeyButton, printPrivateKeyButton]) {
    if (button) button.disabled = busy;
  }
}, "Wallet backup");

// One backup: without the bridge or a wallet it says so; with a key line it asks for the key
// first (no key: the cancel text); then the progress text, the command, and its answer
// handed to done while the wallet session is still the one that asked.
function runWalletBackup(backup) {
  return walletBackupGuard.run(() => runGuardedWalletBackup(backup));
}

async function runGuardedWalletBackup({ noWallet, keyCopy, cancelled, progress, command, done }) {
  const invoke = bridgeInvoke();
  if (!invoke || !walletLoaded) {
    setSettingsMessage(noWallet, "error");
    return;
  }
  let args;
  if (keyCopy) {
    const walletKey = await requestWalletBackupKey(keyCopy, "Wallet Backup");
    if (walletKey === null || !walletLoaded) {
      setSettingsMessage(cancelled);
      return;
    }
    args = { walletKey };
  }
  const stillCurrent = walletSessionCheck();
  setSettingsMessage(progress);
  try {
    const answer = await invoke(command, args);
    if (stillCurrent()) done(answer);
  } catch (error) {
    if (stillCurrent()) setSettingsMessage(errorText(error), "error");
  }
}

function savedPathMessage(savedText, cancelled) {
  return (path) => {
    if (path) {
      setSettingsMessage(`${savedText} ${path}`, "success");
    } else {
      setSettingsMessage(cancelled);
    }
  };
}

function backupWalletImage() {
  return runWalletBackup({
    noWallet: "Load a wallet before backing it up.",
    progress: "Waiting for the save dialog...",
    command: "backup_active_wallet_image",
    done: savedPathMessage("Wallet image saved to", "Wallet image backup cancelled."),
  });
}

function backupPrivateKeyText() {
  return runWalletBackup({
    noWallet: "Load a wallet before backing it up.",
    keyCopy: "Enter the wallet encryption key to decrypt the private key for backup.",
    cancelled: "Private key backup cancelled.",
    // One command decrypts (at once) and then shows the save dialog (as long as the user likes).
    progress: "Waiting for the save dialog...",
    command: "backup_active_wallet_private_key",
    done: savedPathMessage("Private key saved to", "Private key backup cancelled."),
  });
}

function printPrivateKeyBackup() {
  return runWalletBackup({
    noWallet: "Load a wallet before printing backup details.",
    keyCopy: "Enter the wallet encryption key to print the private key and encryption key.",
    cancelled: "Print backup cancelled.",
    progress: "Decrypting wallet backup for printing...",
    command: "printable_wallet_backup",
    done: printWalletBackup,
  });
}

// The print document's one style element. The page's content policy admits exactly this text
// by its hash, so it must stay byte for byte as the policy's hash was taken.
const PRINT_BACKUP_STYLE =
  "body{font-family:Arial,sans-serif;color:#111;padding:28px}" +
  "h1{font-size:24px;margin:0 0 8px}" +
  "p{color:#444;margin:0 0 18px}" +
  "section{margin:0 0 18px}" +
  "h2{font-size:15px;margin:0 0 8px}" +
  "pre{white-space:pre-wrap;overflow-wrap:anywhere;word-break:break-all;border:1px solid #bbb;padding:10px;border-radius:6px}" +
  ".warning{border:2px solid #9b1c1c;padding:10px;color:#7a1111;font-weight:bold}";

function printBackupDocument(data) {
  const section = (heading, value) => `<section><h2>${heading}</h2><pre>${htmlEscape(value)}</pre></section>`;
  return (
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quorvantelis Wallet Backup</title>" +
    `<style>${PRINT_BACKUP_STYLE}</style></head><body>` +
    "<h1>Quorvantelis Wallet Backup</h1>" +
    "<p class=\"warning\">Keep this page private. Anyone with the private key and encryption key can control this wallet.</p>" +
    section("Wallet", data && data.wallet_name) +
    section("Private Key", data && data.private_key) +
    section("Encryption Key", data && data.encryption_key) +
    "</body></html>"
  );
}

// The print frame holds the decrypted private key and the encryption key: it goes 500 ms
// after printing ends (the web view's print() returns once its dialog has closed; the
// afterprint event says so where print() does not wait), at once when the wallet locks or
// changes, and after PRINT_FRAME_LIMIT_MS in any case.
const PRINT_FRAME_REMOVE_DELAY_MS = 500;
const PRINT_FRAME_LIMIT_MS = 60000;
let printBackupFrame = null;
let printBackupFrameTimers = [];

function removePrintBackupFrame() {
  for (const timer of printBackupFrameTimers) clearTimeout(timer);
  printBackupFrameTimers = [];
  const frame = printBackupFrame;
  printBackupFrame = null;
  if (!frame) return;
  const frameDocument = frame.contentDocument;
  if (frameDocument && frameDocument.documentElement) frameDocument.documentElement.replaceChildren();
  frame.remove();
}

function removePrintBackupFrameAfter(ms) {
  printBackupFrameTimers.push(setTimeout(removePrintBackupFrame, ms));
}

function printWalletBackup(data) {
  removePrintBackupFrame();
  const frame = document.createElement("iframe");
  frame.title = "Quorvantelis Wallet Backup Print";
  frame.className = "print-frame";
  frame.setAttribute("aria-hidden", "true");
  document.body.append(frame);
  printBackupFrame = frame;
  const frameDocument = frame.contentDocument;
  if (!frameDocument) {
    removePrintBackupFrame();
    setSettingsMessage("Unable to prepare print document.", "error");
    return;
  }
  frameDocument.open();
  frameDocument.write(printBackupDocument(data));
  frameDocument.close();
  removePrintBackupFrameAfter(PRINT_FRAME_LIMIT_MS);
  const printed = () => removePrintBackupFrameAfter(PRINT_FRAME_REMOVE_DELAY_MS);
  if (frame.contentWindow) frame.contentWindow.addEventListener("afterprint", printed, { once: true });
  // Said before the dialog opens: the page is not drawn again until print() returns. Whether
  // the dialog printed or was cancelled the page cannot tell, only that it closed.
  setSettingsMessage("Waiting for the print dialog...");
  printBackupFrameTimers.push(setTimeout(() => {
    try {
      frame.contentWindow.focus();
      frame.contentWindow.print();
      printed();
      setSettingsMessage("Print dialog closed.");
    } catch (error) {
      printed();
      setSettingsMessage(`Unable to open print dialog: ${errorText(error)}`, "error");
    }
  }, 100));
}

// ---- Wiring and load -----------------------------------------------------------------------

if (settingsSaveButton) settingsSaveButton.addEventListener("click", () => saveSettingsPage());
for (const button of settingsBrowseButtons) button.addEventListener("click", () => browseSettingsPath(button));
if (settingsTestNodeButton) settingsTestNodeButton.addEventListener("click", () => testSelectedNode());
if (settingsCacheOpenButton) settingsCacheOpenButton.addEventListener("click", () => openCacheClearModal());
if (cacheClearCloseButton) cacheClearCloseButton.addEventListener("click", () => closeCacheClearModal());
if (cacheClearModal) {
  cacheClearModal.addEventListener("click", (event) => {
    if (event.target === cacheClearModal) closeCacheClearModal();
  });
}
for (const button of cacheClearButtons) {
  button.addEventListener("click", () => clearSelectedWalletCache(button.dataset.cacheClearKind));
}
if (backupKeyForm) {
  backupKeyForm.addEventListener("submit", (event) => {
    event.preventDefault();
    submitBackupKey();
  });
}
for (const button of [backupKeyCancelButton, backupKeyCloseButton]) {
  if (button) button.addEventListener("click", () => closeBackupKeyModal(null));
}
if (backupKeyModal) {
  backupKeyModal.addEventListener("click", (event) => {
    if (event.target === backupKeyModal) closeBackupKeyModal(null);
  });
}
if (backupWalletImageButton) backupWalletImageButton.addEventListener("click", () => backupWalletImage());
if (backupPrivateKeyButton) backupPrivateKeyButton.addEventListener("click", () => backupPrivateKeyText());
if (printPrivateKeyButton) printPrivateKeyButton.addEventListener("click", () => printPrivateKeyBackup());

async function loadRuntimeGuiSettings() {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  try {
    applyRuntimeGuiSettings(await invoke("read_gui_settings"));
  } catch (error) {
    console.error(error);
    resetAutoLockTimer();
  }
}

loadRuntimeGuiSettings();
