// The start screen: the network toggle, the four modes and their forms (load a wallet file,
// create a wallet, import a private key, import a private-key image), the file pickers, and
// the bridge status line at load. A successful form opens the wallet (updateActiveWallet)
// and shows the application.
// Commands: get_app_status, list_wallets, select_wallet_file, select_private_key_image,
// create_wallet, load_wallet, import_private_key_wallet, import_private_key_image_wallet.

// A form's message line ends the start card, below the window's lower edge once the form is
// open on a low window: a message set while the start screen shows is scrolled into sight.
function setStartFormMessage(element, message, type) {
  setMessageLine(element, message, type);
  if (!element || element.textContent === "" || document.body.classList.contains("wallet-open")) return;
  bringIntoSight(element);
}
function setStartupMessage(message, type) {
  setStartFormMessage(startupMessage, message, type);
}
function setLoadMessage(message, type) {
  setStartFormMessage(loadMessage, message, type);
}
function setImportMessage(message, type) {
  setStartFormMessage(importMessage, message, type);
}
function setImportImageMessage(message, type) {
  setStartFormMessage(importImageMessage, message, type);
}

const START_FORMS = { load: loadWalletForm, create: createWalletForm, "import-key": importKeyForm, "import-image": importImageForm };

function hideStartForms() {
  for (const form of Object.values(START_FORMS)) setHidden(form, true);
}

function clearStartMessages() {
  setStartupMessage("");
  setLoadMessage("");
  setImportMessage("");
  setImportImageMessage("");
}

function showStartForm(mode) {
  for (const [name, form] of Object.entries(START_FORMS)) setHidden(form, name !== mode);
}

async function loadAppStatus() {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  try {
    const status = await invoke("get_app_status");
    const network = status && status.network;
    setBridgeStatus(network === "mainnet" ? "Mainnet disconnected" : "Testnet disconnected", "error");
  } catch (error) {
    console.error(error);
    setBridgeStatus(activeNetwork === "mainnet" ? "Mainnet unavailable" : "Testnet unavailable", "error");
  }
}

function setActiveNetwork(network) {
  activeNetwork = network === "mainnet" ? "mainnet" : "testnet";
  for (const button of networkButtons) button.classList.toggle("active", button.dataset.networkToggle === activeNetwork);
  for (const label of networkLabels) label.textContent = activeNetwork === "mainnet" ? "Mainnet" : "Testnet";
  resetBalances(walletLoaded ? `0 ${activeBaseCoin()}` : "Load wallet");
  updateBalanceRefreshState();
  updateHistoryRefreshState();
  resetNetworkInfoDisplays();
  updateNetworkInfoRefreshState();
}

function chooseStartMode(mode) {
  setActiveStartMode(mode);
  showStartForm(mode);
  if (mode === "load") {
    setStartupMessage("");
    setImportMessage("");
    setImportImageMessage("");
    if (loadWalletKeyInput) loadWalletKeyInput.focus();
    refreshWalletList();
  } else if (mode === "import-key") {
    setStartupMessage("");
    setLoadMessage("");
    setImportImageMessage("");
    setImportMessage("Paste the private key and choose a new encrypted wallet file name.");
    if (importWalletNameInput) importWalletNameInput.focus();
  } else if (mode === "import-image") {
    setStartupMessage("");
    setLoadMessage("");
    setImportMessage("");
    setImportImageMessage("Select the private key PNG image and choose a new encrypted wallet file name.");
    if (importImageWalletNameInput) importImageWalletNameInput.focus();
  } else if (mode === "create") {
    if (walletNameInput) walletNameInput.focus();
    setLoadMessage("");
    setImportMessage("");
    setImportImageMessage("");
    setStartupMessage("Name this wallet and choose the key that will encrypt it.");
  }
}

// ---- Wallet list and pickers ---------------------------------------------------------------

let walletListReadId = 0;
// The wallet the person chose in the list, by a change or by picking a file: { value, text (as
// `listChoice` gives them), network, picked (a file picked from outside the list) }; null while
// the list selects what it selects as drawn.
let walletListChoice = null;

// An option of a file picked from outside the list.
function pickedWalletOption(path, name) {
  const option = optionElement(path, name);
  option.dataset.pickedWallet = "";
  return option;
}

function takeWalletListChoice() {
  const choice = listChoice(walletListSelect);
  const option = walletListSelect.options[walletListSelect.selectedIndex];
  const picked = Boolean(option && option.dataset.pickedWallet !== undefined);
  walletListChoice = choice ? Object.assign(choice, { network: activeNetwork, picked }) : null;
}

async function refreshWalletList() {
  const invoke = bridgeInvoke();
  if (!invoke) {
    setLoadMessage("Wallet loading requires the desktop app build.", "error");
    return;
  }
  const readId = ++walletListReadId;
  const network = activeNetwork;
  // A submit made before the list comes keeps its refusal: the list's texts give way to it.
  const showListMessage = loadMessageWriter(loadMessage, setLoadMessage);
  showListMessage("Checking saved wallets...");
  try {
    const wallets = await invoke("list_wallets", { network });
    if (readId !== walletListReadId || network !== activeNetwork) return;
    const list = Array.isArray(wallets) ? wallets : [];
    if (walletListSelect) {
      // The wallet chosen stays chosen through a redraw: a file picked stays in the list of its
      // network, one no longer listed is named, never replaced by another wallet.
      const choice = walletListChoice && walletListChoice.network === network ? walletListChoice : null;
      const listed = (path) => list.some((wallet) => String(wallet.wallet_path || "") === path);
      walletListSelect.replaceChildren();
      for (const wallet of list) {
        walletListSelect.append(optionElement(String(wallet.wallet_path || ""), String(wallet.wallet_name || "")));
      }
      if (choice && choice.picked && !listed(choice.value)) walletListSelect.append(pickedWalletOption(choice.value, choice.text));
      if (walletListSelect.options.length === 0) walletListSelect.append(optionElement("", "No wallets found"));
      restoreListChoice(walletListSelect, choice);
    }
    showListMessage(
      list.length === 0
        ? "No app-managed wallets found. You can load an external wallet path."
        : "Choose a saved wallet or enter an external wallet path.",
    );
  } catch (error) {
    if (readId !== walletListReadId) return;
    showListMessage(errorText(error), "error");
  }
  populateTopWalletList();
}

if (walletListSelect) walletListSelect.addEventListener("change", () => takeWalletListChoice());

function selectWalletOption(wallet) {
  if (!walletListSelect || !wallet) return;
  const path = String(wallet.wallet_path || "");
  const existing = Array.from(walletListSelect.options).find((option) => option.value === path);
  if (existing) {
    walletListSelect.value = path;
    takeWalletListChoice();
    return;
  }
  for (const option of Array.from(walletListSelect.options)) if (option.value === "") option.remove();
  walletListSelect.append(pickedWalletOption(path, String(wallet.wallet_name || "")));
  walletListSelect.value = path;
  takeWalletListChoice();
}

// One dialog per picker: a "..." button is busy while its dialog is open and a press meanwhile
// does nothing. The dialog stays open whatever a submit does to the session, so the guard is
// not the session's.
const START_PICKER_BUTTONS = { "wallet-file": browseWalletButton, "private-key-image": browsePrivateKeyImageButton };
const startPickerGuard = createKeyedPressGuard((key, busy) => {
  if (START_PICKER_BUTTONS[key]) START_PICKER_BUTTONS[key].disabled = busy;
}, "File picker", { outlivesSession: true });

function browseWalletFile() {
  return startPickerGuard.run("wallet-file", async () => {
    const invoke = bridgeInvoke();
    if (!invoke) {
      setLoadMessage("Wallet browsing requires the desktop app build.", "error");
      return;
    }
    setLoadMessage("Opening wallet file picker...");
    try {
      const chosen = await invoke("select_wallet_file", { network: activeNetwork });
      if (!chosen) {
        setLoadMessage("Wallet selection cancelled.");
        return;
      }
      selectWalletOption(chosen);
      setLoadMessage(`Selected ${chosen.wallet_name}.`);
      if (loadWalletKeyInput) loadWalletKeyInput.focus();
    } catch (error) {
      setLoadMessage(errorText(error), "error");
    }
  });
}

function browsePrivateKeyImage() {
  return startPickerGuard.run("private-key-image", async () => {
    const invoke = bridgeInvoke();
    if (!invoke) {
      setImportImageMessage("Private key image browsing requires the desktop app build.", "error");
      return;
    }
    setImportImageMessage("Opening private key image picker...");
    try {
      const chosen = await invoke("select_private_key_image", { network: activeNetwork });
      if (!chosen) {
        setImportImageMessage("Private key image selection cancelled.");
        return;
      }
      if (importImagePathInput) importImagePathInput.value = String(chosen.file_path || "");
      setImportImageMessage(`Selected ${chosen.file_name}.`);
      if (importImageWalletKeyInput) importImageWalletKeyInput.focus();
    } catch (error) {
      setImportImageMessage(errorText(error), "error");
    }
  });
}

// ---- Submitting ----------------------------------------------------------------------------

const isBlank = (element) => !element || element.value.trim() === "";

// Each form: its checks in order (the first failure is shown and its field focused), the text
// without the bridge, the progress text, the call, and what a success keeps.
const START_FORM_SUBMITS = [
  {
    form: createWalletForm,
    button: createWalletSubmitButton,
    setMessage: setStartupMessage,
    checks: () => [
      [isBlank(walletNameInput), "Wallet name cannot be empty.", walletNameInput],
      [isBlank(walletKeyInput), "Wallet key cannot be empty.", walletKeyInput],
      [walletKeyInput.value !== walletKeyConfirmInput.value, "Wallet keys do not match.", walletKeyConfirmInput],
    ],
    noBridge: "Wallet creation requires the desktop app build.",
    progress: "Creating encrypted wallet...",
    call: (invoke) =>
      invoke("create_wallet", { network: activeNetwork, walletName: walletNameInput.value, walletKey: walletKeyInput.value }),
    clear: [walletNameInput, walletKeyInput, walletKeyConfirmInput],
    done: "Wallet saved to",
  },
  {
    form: loadWalletForm,
    button: loadWalletSubmitButton,
    setMessage: setLoadMessage,
    checks: () => [
      [!walletListSelect || walletListSelect.value === "", "Choose a saved wallet or browse for a wallet file.", walletListSelect],
      [isBlank(loadWalletKeyInput), "Wallet key cannot be empty.", loadWalletKeyInput],
    ],
    noBridge: null,
    progress: "Loading wallet...",
    call: () => loadWalletByPath(walletListSelect.value, loadWalletKeyInput.value),
    clear: [loadWalletKeyInput],
    done: "Wallet loaded from",
  },
  {
    form: importKeyForm,
    button: importKeySubmitButton,
    setMessage: setImportMessage,
    checks: () => [
      [isBlank(importWalletNameInput), "Wallet name cannot be empty.", importWalletNameInput],
      [isBlank(importPrivateKeyInput), "Private key cannot be empty.", importPrivateKeyInput],
      [isBlank(importWalletKeyInput), "Wallet key cannot be empty.", importWalletKeyInput],
      [importWalletKeyInput.value !== importWalletKeyConfirmInput.value, "Wallet keys do not match.", importWalletKeyConfirmInput],
    ],
    noBridge: "Private key import requires the desktop app build.",
    progress: "Importing encrypted wallet...",
    call: (invoke) =>
      invoke("import_private_key_wallet", {
        network: activeNetwork,
        walletName: importWalletNameInput.value,
        walletKey: importWalletKeyInput.value,
        privateKey: importPrivateKeyInput.value,
      }),
    clear: [importWalletNameInput, importPrivateKeyInput, importWalletKeyInput, importWalletKeyConfirmInput],
    done: "Wallet saved to",
  },
  {
    form: importImageForm,
    button: importImageSubmitButton,
    setMessage: setImportImageMessage,
    checks: () => [
      [isBlank(importImageWalletNameInput), "Wallet name cannot be empty.", importImageWalletNameInput],
      [isBlank(importImagePathInput), "Select a private key PNG image.", browsePrivateKeyImageButton],
      [isBlank(importImageWalletKeyInput), "Wallet key cannot be empty.", importImageWalletKeyInput],
      [
        importImageWalletKeyInput.value !== importImageWalletKeyConfirmInput.value,
        "Wallet keys do not match.",
        importImageWalletKeyConfirmInput,
      ],
    ],
    noBridge: "Private key image import requires the desktop app build.",
    progress: "Importing encrypted wallet from image...",
    call: (invoke) =>
      invoke("import_private_key_image_wallet", {
        network: activeNetwork,
        walletName: importImageWalletNameInput.value,
        walletKey: importImageWalletKeyInput.value,
        imagePath: importImagePathInput.value,
      }),
    clear: [importImageWalletNameInput, importImagePathInput, importImageWalletKeyInput, importImageWalletKeyConfirmInput],
    done: "Wallet saved to",
  },
];

// One wallet opened at a time: the four forms' buttons are busy from a submit to its end, and a
// submit meanwhile (of the same form or another) sends nothing, so no open that a later one made
// stale locks the wallet the later one opens. Not a press guard of the session: each submit
// ends the session before it, and that end releases the session's guards.
let startFormSubmitting = false;

async function submitStartForm(entry) {
  if (startFormSubmitting) return;
  startFormSubmitting = true;
  const setBusy = (busy) => {
    for (const other of START_FORM_SUBMITS) if (other.button) other.button.disabled = busy;
  };
  setBusy(true);
  try {
    await runStartFormSubmit(entry);
  } finally {
    startFormSubmitting = false;
    setBusy(false);
  }
}

async function runStartFormSubmit(entry) {
  for (const [failed, message, focus] of entry.checks()) {
    if (failed) {
      entry.setMessage(message, "error");
      if (focus) focus.focus();
      return;
    }
  }
  const invoke = bridgeInvoke();
  if (!invoke && entry.noBridge) {
    entry.setMessage(entry.noBridge, "error");
    return;
  }
  entry.setMessage(entry.progress);
  // The session before (a lock's, still settling) ends before another wallet is opened.
  const ending = endWalletSession();
  const stillCurrent = walletSessionCheck();
  try {
    await ending;
    if (!stillCurrent()) return;
    const wallet = await entry.call(invoke);
    if (!stillCurrent()) {
      if (!walletLoaded) lockBackendAfterStaleOpen();
      return;
    }
    updateActiveWallet(wallet);
    for (const field of entry.clear) if (field) field.value = "";
    entry.setMessage(`${entry.done} ${wallet && wallet.wallet_path ? wallet.wallet_path : ""}`, "success");
    document.body.classList.add("wallet-open");
    scrollPageToTop();
  } catch (error) {
    entry.setMessage(errorText(error), "error");
  }
}

// ---- Wiring --------------------------------------------------------------------------------

for (const button of networkButtons) {
  button.addEventListener("click", () => {
    setActiveNetwork(button.dataset.networkToggle);
    if (loadWalletForm && !loadWalletForm.classList.contains("hidden")) refreshWalletList();
  });
}
for (const button of startModeButtons) {
  button.addEventListener("click", () => chooseStartMode(button.dataset.startMode));
}
for (const button of cancelStartupButtons) {
  button.addEventListener("click", () => {
    hideStartForms();
    clearStartMessages();
  });
}
for (const entry of START_FORM_SUBMITS) {
  if (!entry.form) continue;
  entry.form.addEventListener("submit", (event) => {
    event.preventDefault();
    submitStartForm(entry);
  });
}
if (refreshWalletListButton) {
  refreshWalletListButton.addEventListener("click", () => {
    if (loadWalletKeyInput) loadWalletKeyInput.value = "";
    refreshWalletList();
  });
}
if (browseWalletButton) browseWalletButton.addEventListener("click", () => browseWalletFile());
if (browsePrivateKeyImageButton) browsePrivateKeyImageButton.addEventListener("click", () => browsePrivateKeyImage());

loadAppStatus();
