// The address book: the addresses the open wallet has dealt with, filled by the history
// sync, by vanity registrations and by payment URIs, with labels the user can edit. One JSON
// document kept by the back end beside the wallet files; the page holds it in memory while a
// wallet is loaded and saves it shortly after each change.
// A book that could not be read is never overwritten: its saves are skipped (quietly for the
// sync, whose pass goes on), so a file the page failed to read keeps what it holds. A save
// that fails is shown on the view's state line, and the book stays unsaved and is saved
// again until a save succeeds.
// Reads: the registry and globals of app_state.js, the decoder helpers of dashboard_network.js.
// Commands: read_address_book, write_address_book, lookup_address_vanity.

const ADDRESS_BOOK_UNKNOWN = "<unknown>";
const ADDRESS_BOOK_WRITE_DELAY_MS = 500;
const ADDRESS_BOOK_RETRY_DELAY_MS = 10000;
const ADDRESS_BOOK_VANITY_DELAY_MS = 650;
const ADDRESS_BOOK_COPIED_MS = 1000;
const ADDRESS_BOOK_ADDRESS_KEYS = new Set(["sender", "receiver", "creator", "advertiser", "sender1", "sender2", "lender", "borrower", "address"]);

let addressBookCache = new Map();
let addressBookLoaded = false;
let addressBookLoad = null;
// False after a read or parse failure: the file holds something this page cannot read.
let addressBookWritable = false;
let addressBookWriteTimer = null;
let addressBookWriteChain = Promise.resolve();
// Every change moves the revision on; a save that succeeds records the revision it wrote. The
// book is unsaved while they differ, and `addressBookSaveError` holds the last failure's text.
let addressBookRevision = 0;
let addressBookSavedRevision = 0;
let addressBookSaveError = "";
let addressBookVanityRefreshRunning = false;
let addressBookVanityRefreshWallet = "";
let addressBookVanityQueue = new Set();
let addressBookVanityQueueRunning = false;

const addressBookSearchInput = hook("address-book-search");
const addressBookSortSelect = hook("address-book-sort");
const addressBookRows = hook("address-book-rows");
const addressBookCards = hook("address-book-cards");
const addressBookState = hook("address-book-state");
const addressBookRefreshVanityButton = hook("address-book-refresh-vanity");

// ---- Addresses -----------------------------------------------------------------------------

const NETWORK_SUFFIXES = { "01": "vqz", "02": "vqzt" };

function vanityAddressFromRawAddressHex(text) {
  const hex = String(text == null ? "" : text).trim().toLowerCase();
  if (!/^[0-9a-f]{44}$/.test(hex) || hex.slice(40, 42) !== "2e" || !NETWORK_SUFFIXES[hex.slice(42)]) return "";
  let name = "";
  for (let index = 0; index < 40; index += 2) name += String.fromCharCode(parseInt(hex.slice(index, index + 2), 16));
  name = name.replace(/^\s+/, "");
  if (!/^[A-Za-z]+$/.test(name)) return "";
  return `${name.toLowerCase()}.${NETWORK_SUFFIXES[hex.slice(42)]}`;
}

function canonicalAddressBookAddress(text) {
  const value = String(text == null ? "" : text).trim().toLowerCase();
  if (/^[0-9a-f]{40}\.[a-z0-9]+$/.test(value)) return value;
  if (!/^[0-9a-f]{44}$/.test(value) || vanityAddressFromRawAddressHex(value) !== "") return "";
  const suffix = value.slice(40, 42) === "2e" ? NETWORK_SUFFIXES[value.slice(42)] : undefined;
  return suffix ? `${value.slice(0, 40)}.${suffix}` : "";
}

function shouldSkipAddressBookAddress(address) {
  const canonical = canonicalAddressBookAddress(address);
  return canonical === "" || (activeWalletAddressShort !== "" && canonical === activeWalletAddressShort.toLowerCase());
}

// ---- Document ------------------------------------------------------------------------------

function unixSecondsNow() {
  return Math.floor(Date.now() / 1000);
}

function trimmedEntryText(value) {
  return typeof value === "string" ? value.trim() : value == null ? "" : String(value).trim();
}

function entryTime(value) {
  const number = Number(value);
  return typeof value === "number" && Number.isFinite(number) && number !== 0 ? number : unixSecondsNow();
}

// The book as a map from canonical address to entry, in the document's order.
function normalizeAddressBookEntries(document) {
  const entries = isJsonObject(document) && isJsonObject(document.entries) ? document.entries : {};
  const book = new Map();
  for (const [key, value] of Object.entries(entries)) {
    if (vanityAddressFromRawAddressHex(key) !== "" || !isJsonObject(value)) continue;
    const address = canonicalAddressBookAddress(key);
    if (address === "") continue;
    book.delete(address);
    book.set(address, {
      label: trimmedEntryText(value.label) || ADDRESS_BOOK_UNKNOWN,
      label_source: trimmedEntryText(value.label_source) || "sync",
      vanity: trimmedEntryText(value.vanity) || ADDRESS_BOOK_UNKNOWN,
      latest_txid: trimmedEntryText(value.latest_txid),
      created_at: entryTime(value.created_at),
      updated_at: entryTime(value.updated_at),
    });
  }
  return book;
}

function normalizeAddressBook(document) {
  return { entries: Object.fromEntries(normalizeAddressBookEntries(document)) };
}

function addressBookDocument() {
  return { entries: Object.fromEntries(addressBookCache) };
}

// ---- Load and save -------------------------------------------------------------------------

function loadAddressBookCache(force = false) {
  if (!walletLoaded) {
    addressBookCache = new Map();
    addressBookLoaded = false;
    return Promise.resolve(addressBookCache);
  }
  if (addressBookLoaded && !force) return Promise.resolve(addressBookCache);
  if (addressBookLoad) return addressBookLoad;
  const sameSession = walletSessionCheck();
  const load = (async () => {
    const invoke = bridgeInvoke();
    let book = new Map();
    let writable = false;
    if (invoke) {
      const read = await readSmallStoreDocument(invoke, "read_address_book", "entries");
      book = normalizeAddressBookEntries(read.document);
      writable = read.writable;
    }
    if (!sameSession()) return addressBookCache;
    addressBookCache = book;
    addressBookWritable = writable;
    addressBookLoaded = true;
    renderAddressBookPage();
    return addressBookCache;
  })();
  addressBookLoad = load;
  load.finally(() => {
    if (addressBookLoad === load) addressBookLoad = null;
  });
  return load;
}

function addressBookUnsaved() {
  return addressBookSavedRevision !== addressBookRevision;
}

// One save after any save in progress; nothing is written once the back end has been handed to
// another wallet, or over a file the page could not read. A failure is kept for the view and
// the save is tried again later.
function queueAddressBookSave() {
  const stillWritable = walletStoreWriteCheck();
  const save = addressBookWriteChain.catch(() => {}).then(async () => {
    const invoke = bridgeInvoke();
    if (!invoke || !stillWritable() || !addressBookLoaded || !addressBookWritable) return;
    const revision = addressBookRevision;
    try {
      await invoke("write_address_book", { addressBookJson: JSON.stringify(normalizeAddressBook(addressBookDocument())) });
    } catch (error) {
      if (stillWritable() && walletLoaded) {
        // The first failure after a change (a label, a delete) is brought into sight; its
        // retries leave the view where it is.
        const firstFailure = addressBookSaveError === "";
        addressBookSaveError = errorText(error);
        startAddressBookWriteTimer(ADDRESS_BOOK_RETRY_DELAY_MS);
        renderAddressBookPage();
        if (firstFailure) bringIntoSight(addressBookState);
      }
      throw error;
    }
    if (!stillWritable()) return;
    addressBookSavedRevision = Math.max(addressBookSavedRevision, revision);
    if (!addressBookUnsaved()) addressBookSaveError = "";
    renderAddressBookPage();
  });
  addressBookWriteChain = save;
  trackWalletStoreWrite(save);
  return save;
}

function startAddressBookWriteTimer(delay) {
  clearTimeout(addressBookWriteTimer);
  addressBookWriteTimer = setTimeout(() => {
    addressBookWriteTimer = null;
    queueAddressBookSave().catch((error) => console.error(error));
  }, delay);
}

function scheduleAddressBookWrite() {
  if (!walletLoaded || !addressBookLoaded) return;
  addressBookRevision += 1;
  startAddressBookWriteTimer(ADDRESS_BOOK_WRITE_DELAY_MS);
}

// When the session ends: a save still waiting for its timer (a change, or the retry of a
// failed save) is queued now, while it can still go to this wallet's file.
function sendPendingAddressBookSave() {
  if (addressBookWriteTimer === null) return;
  clearTimeout(addressBookWriteTimer);
  addressBookWriteTimer = null;
  if (walletLoaded && addressBookLoaded) queueAddressBookSave().catch((error) => console.error(error));
}

async function flushAddressBookWrite() {
  clearTimeout(addressBookWriteTimer);
  addressBookWriteTimer = null;
  if (!walletLoaded || !addressBookLoaded) return;
  await queueAddressBookSave();
}

// ---- Changes -------------------------------------------------------------------------------

// Set when an entry changed without the view drawn again (`draw` false: the history sync, which
// draws once a page, not once a transaction).
let addressBookDrawPending = false;

function drawAddressBookPageWhenChanged() {
  if (!addressBookDrawPending) return;
  addressBookDrawPending = false;
  renderAddressBookPage();
}

async function upsertAddressBookEntry(address, { label, labelSource, vanity, latestTxid, draw = true } = {}) {
  const canonical = canonicalAddressBookAddress(address);
  if (shouldSkipAddressBookAddress(canonical)) return false;
  const sameSession = walletSessionCheck();
  await loadAddressBookCache();
  if (!sameSession() || !addressBookLoaded) return false;
  const newLabel = trimmedEntryText(label);
  const source = labelSource || "sync";
  const newVanity = trimmedEntryText(vanity);
  const txid = latestTxid === undefined || latestTxid === null ? "" : trimmedEntryText(latestTxid);
  const existing = addressBookCache.get(canonical);
  const now = unixSecondsNow();
  if (!existing) {
    addressBookCache.set(canonical, {
      label: newLabel || ADDRESS_BOOK_UNKNOWN,
      label_source: newLabel ? source : "sync",
      vanity: newVanity || ADDRESS_BOOK_UNKNOWN,
      latest_txid: txid,
      created_at: now,
      updated_at: now,
    });
    if (!newVanity) queueAddressBookVanityLookup(canonical);
  } else {
    let changed = false;
    const labelOpen = existing.label === "" || existing.label === ADDRESS_BOOK_UNKNOWN || existing.label_source === "sync";
    if (newLabel && existing.label_source !== "user" && labelOpen && (existing.label !== newLabel || existing.label_source !== source)) {
      existing.label = newLabel;
      existing.label_source = source;
      changed = true;
    }
    if (txid && existing.latest_txid !== txid) {
      existing.latest_txid = txid;
      changed = true;
    }
    if (newVanity && existing.vanity !== newVanity) {
      existing.vanity = newVanity;
      changed = true;
    }
    if (!changed) return false;
    existing.updated_at = now;
  }
  scheduleAddressBookWrite();
  if (draw) renderAddressBookPage();
  else addressBookDrawPending = true;
  return true;
}

// Addresses a decoded transaction names, in the order found, without repeats or skipped ones.
function addressesInTransaction(transaction) {
  const found = [];
  const seen = new Set();
  const visit = (value, key, depth) => {
    if (depth > 32) return;
    if (typeof value === "string") {
      const named = ADDRESS_BOOK_ADDRESS_KEYS.has(String(key).toLowerCase());
      const canonical = canonicalAddressBookAddress(value);
      if ((named || canonical !== "") && !shouldSkipAddressBookAddress(value) && !seen.has(canonical)) {
        seen.add(canonical);
        found.push(canonical);
      }
      return;
    }
    if (Array.isArray(value)) value.forEach((item) => visit(item, "", depth + 1));
    else if (isJsonObject(value)) for (const [name, item] of Object.entries(value)) visit(item, name, depth + 1);
  };
  visit(transaction, "", 0);
  return found;
}

async function syncAddressBookFromTransactionRecord(txid, record, { draw = true } = {}) {
  const transaction = record ? record.transaction : null;
  let vanityChanged = false;
  const registration = isJsonObject(transaction) ? transaction.unsigned_vanity_address : null;
  if (isJsonObject(registration)) {
    const vanity = vanityAddressFromRawAddressHex(registration.vanity_address);
    if (canonicalAddressBookAddress(registration.address) !== "" && vanity !== "") {
      vanityChanged = await upsertAddressBookEntry(registration.address, { vanity, latestTxid: txid, labelSource: "sync", draw });
    }
  }
  const addresses = addressesInTransaction(transaction);
  if (addresses.length === 0) {
    if (vanityChanged) await flushAddressBookWrite();
    return;
  }
  for (const address of addresses) await upsertAddressBookEntry(address, { latestTxid: txid, labelSource: "sync", draw });
}

async function addPaymentUriAddressBookEntry(address, label) {
  const changed = await upsertAddressBookEntry(address, { label, labelSource: "payment_uri" });
  if (changed) await flushAddressBookWrite();
  return changed;
}

// ---- Vanity names --------------------------------------------------------------------------

function queueAddressBookVanityLookup(address) {
  addressBookVanityQueue.add(address);
  runAddressBookVanityQueue();
}

async function lookupAddressVanity(address) {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node || !walletLoaded) return null;
  const answer = await invoke("lookup_address_vanity", { broadcastNode: node, address });
  return answer == null ? "" : String(answer).trim();
}

function setEntryVanity(address, vanity) {
  const entry = addressBookCache.get(address);
  if (!entry || vanity === entry.vanity) return;
  entry.vanity = vanity;
  entry.updated_at = unixSecondsNow();
  scheduleAddressBookWrite();
  renderAddressBookPage();
}

async function runAddressBookVanityQueue() {
  if (addressBookVanityQueueRunning) return;
  addressBookVanityQueueRunning = true;
  const sameSession = walletSessionCheck();
  try {
    while (addressBookVanityQueue.size > 0 && walletLoaded && sameSession()) {
      const [address] = addressBookVanityQueue;
      addressBookVanityQueue.delete(address);
      const entry = addressBookCache.get(address);
      if (!entry || entry.vanity !== ADDRESS_BOOK_UNKNOWN) continue;
      try {
        const vanity = await lookupAddressVanity(address);
        if (sameSession() && vanity) setEntryVanity(address, vanity);
      } catch (error) {
        // A failed lookup leaves the entry as it was.
      }
      if (addressBookVanityQueue.size > 0) await sleepMs(ADDRESS_BOOK_VANITY_DELAY_MS);
    }
  } finally {
    if (sameSession()) addressBookVanityQueueRunning = false;
  }
}

async function refreshAddressBookVanitiesOnce(force = false) {
  if (!walletLoaded || addressBookVanityRefreshRunning) return;
  const wallet = activeWalletAddressShort || activeWalletPath;
  if (!force && addressBookVanityRefreshWallet === wallet) return;
  addressBookVanityRefreshRunning = true;
  addressBookVanityRefreshWallet = wallet;
  const sameSession = walletSessionCheck();
  try {
    await loadAddressBookCache();
    for (const address of [...addressBookCache.keys()]) {
      if (!sameSession()) return;
      try {
        const vanity = await lookupAddressVanity(address);
        if (sameSession() && vanity !== null) setEntryVanity(address, vanity || ADDRESS_BOOK_UNKNOWN);
      } catch (error) {
        // Failures are ignored; the entry keeps its vanity.
      }
      await sleepMs(ADDRESS_BOOK_VANITY_DELAY_MS);
    }
  } finally {
    if (sameSession()) addressBookVanityRefreshRunning = false;
  }
}

// ---- View ----------------------------------------------------------------------------------

function addressBookEntriesShown() {
  const term = addressBookSearchInput ? addressBookSearchInput.value.trim().toLowerCase() : "";
  const sort = addressBookSortSelect ? addressBookSortSelect.value : "latest";
  const entries = [...addressBookCache.entries()].filter(([address, entry]) =>
    term === "" || [address, entry.label, entry.vanity, entry.latest_txid].some((text) => String(text).toLowerCase().includes(term)));
  if (sort === "label") entries.sort((a, b) => a[1].label.localeCompare(b[1].label));
  else if (sort === "vanity") entries.sort((a, b) => a[1].vanity.localeCompare(b[1].vanity));
  else entries.sort((a, b) => b[1].updated_at - a[1].updated_at);
  return entries;
}

function addressBookLabelInput(address, entry, ariaLabel) {
  const input = makeElement("input", {
    type: "text", className: "addressbook-label-input", placeholder: ADDRESS_BOOK_UNKNOWN, spellcheck: "false",
    autocomplete: "off", "aria-label": ariaLabel, dataset: { addressBookLabel: address },
  });
  input.value = entry.label === ADDRESS_BOOK_UNKNOWN ? "" : entry.label;
  return input;
}

function addressBookCopyButton(value, code) {
  const text = code ? makeElement("code", {}, value) : value;
  return makeElement("button", { type: "button", className: "addressbook-copy-value", dataset: { addressBookCopy: value } }, text);
}

function addressBookVanityCell(entry) {
  return entry.vanity === ADDRESS_BOOK_UNKNOWN ? ADDRESS_BOOK_UNKNOWN : addressBookCopyButton(entry.vanity, false);
}

function addressBookDeleteButton(address) {
  return makeElement("button", {
    type: "button", className: "icon-button addressbook-delete-button", title: "Delete address", "aria-label": "Delete address",
    dataset: { addressBookDelete: address },
  }, "x");
}

function addressBookLastTransaction(entry) {
  return entry.latest_txid ? makeElement("code", {}, shortenAddress(entry.latest_txid)) : "--";
}

function renderAddressBookPage() {
  addressBookDrawPending = false;
  const entries = walletLoaded ? addressBookEntriesShown() : [];
  if (addressBookRows) {
    addressBookRows.replaceChildren(...entries.map(([address, entry]) => makeElement("tr", {},
      makeElement("td", {}, addressBookLabelInput(address, entry, "Address label")),
      makeElement("td", {}, addressBookVanityCell(entry)),
      makeElement("td", {}, addressBookCopyButton(address, true)),
      makeElement("td", {}, addressBookLastTransaction(entry)),
      makeElement("td", { className: "addressbook-actions" }, addressBookDeleteButton(address)))));
  }
  if (addressBookCards) {
    const row = (caption, value) => makeElement("div", {}, makeElement("span", {}, caption), makeElement("div", {}, value));
    addressBookCards.replaceChildren(...entries.map(([address, entry]) => makeElement("article", { className: "addressbook-card" },
      makeElement("div", { className: "addressbook-card-top" }, addressBookLabelInput(address, entry, "Address label"), addressBookDeleteButton(address)),
      row("Vanity", addressBookVanityCell(entry)),
      row("Address", addressBookCopyButton(address, true)),
      row("Last Transaction", addressBookLastTransaction(entry)))));
  }
  if (!addressBookState) return;
  if (!walletLoaded) {
    addressBookState.textContent = "Load a wallet to view the address book.";
    return;
  }
  const count = `${entries.length} ${entries.length === 1 ? "contact" : "contacts"}`;
  const saveFailed = addressBookSaveError !== "" && addressBookUnsaved();
  if (saveFailed) addressBookState.textContent = `${count} - the address book could not be saved, trying again: ${addressBookSaveError}`;
  else if (addressBookLoaded && !addressBookWritable && bridgeInvoke()) {
    addressBookState.textContent = `${count} - the address book file could not be read, so changes are not saved.`;
  } else addressBookState.textContent = count;
}

async function prepareAddressBookPage() {
  renderAddressBookPage();
  await loadAddressBookCache();
  renderAddressBookPage();
}

function resetAddressBookPage() {
  addressBookCache = new Map();
  addressBookLoaded = false;
  addressBookLoad = null;
  addressBookWritable = false;
  clearTimeout(addressBookWriteTimer);
  addressBookWriteTimer = null;
  addressBookRevision = 0;
  addressBookSavedRevision = 0;
  addressBookSaveError = "";
  addressBookVanityRefreshRunning = false;
  addressBookVanityRefreshWallet = "";
  addressBookVanityQueue = new Set();
  addressBookVanityQueueRunning = false;
  if (addressBookSearchInput) addressBookSearchInput.value = "";
  renderAddressBookPage();
}

function editAddressBookLabel(input) {
  const entry = addressBookCache.get(input.dataset.addressBookLabel);
  if (!entry) return;
  entry.label = input.value.trim() || ADDRESS_BOOK_UNKNOWN;
  entry.label_source = "user";
  entry.updated_at = unixSecondsNow();
  scheduleAddressBookWrite();
  renderAddressBookPage();
}

const addressBookCopyTimers = new WeakMap();

async function copyAddressBookValue(button) {
  if (!(await copiedToClipboard(button.dataset.addressBookCopy))) return;
  if (!addressBookCopyTimers.has(button)) addressBookCopyTimers.set(button, [...button.childNodes]);
  const previous = addressBookCopyTimers.get(button);
  button.replaceChildren("Copied");
  setTimeout(() => {
    if (button.isConnected) button.replaceChildren(...previous);
    addressBookCopyTimers.delete(button);
  }, ADDRESS_BOOK_COPIED_MS);
}

for (const list of [addressBookRows, addressBookCards]) {
  if (!list) continue;
  list.addEventListener("change", (event) => {
    if (event.target.matches("[data-address-book-label]")) editAddressBookLabel(event.target);
  });
  list.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target.matches("[data-address-book-label]")) event.target.blur();
  });
  list.addEventListener("click", (event) => {
    const copy = event.target.closest("[data-address-book-copy]");
    if (copy) {
      copyAddressBookValue(copy);
      return;
    }
    const remove = event.target.closest("[data-address-book-delete]");
    if (remove && addressBookCache.delete(remove.dataset.addressBookDelete)) {
      scheduleAddressBookWrite();
      renderAddressBookPage();
    }
  });
}
if (addressBookSearchInput) addressBookSearchInput.addEventListener("input", () => renderAddressBookPage());
if (addressBookSortSelect) addressBookSortSelect.addEventListener("change", () => renderAddressBookPage());
if (addressBookRefreshVanityButton) addressBookRefreshVanityButton.addEventListener("click", () => refreshAddressBookVanitiesOnce(true));
