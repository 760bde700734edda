// The Address Data view: the application data the open wallet has stored on chain, rebuilt
// from the local history store: each storage ID with the current value of each field key,
// local labels for the IDs, and deleting a field (a signed storage-delete transaction).
// A labels file that could not be read is never overwritten by a label save.
// Reads: the store of transaction_history.js and the decoder helpers of dashboard_network.js.
// Commands: read_storage_labels, write_storage_labels, transaction_by_txid (stale records),
// write_local_transaction_record (through the store), broadcast_delete_storage_transaction.

const STORAGE_TRANSACTION_TYPES = Array.from({ length: 14 }, (_, i) => 100 + i);
const STORAGE_ZERO_HASH = "0".repeat(64);
const ADDRESS_DATA_DELETE_FEE_ATOMIC = 100000000;
const ADDRESS_DATA_LABEL_LIMIT = 80;
const STRING_CHUNK_LIMIT = 20;

const STORAGE_TYPE_LABELS = {
  101: "Bool", 102: "U8", 103: "U16", 104: "U32", 105: "U64", 106: "U128", 107: "String",
  108: "I8", 109: "I16", 110: "I32", 111: "I64", 112: "I128",
};

let addressDataRecords = [];
let addressDataLoading = false;
let addressDataToken = "";
let addressDataError = "";
let addressDataLabels = new Map();
let addressDataLabelsLoaded = false;
// False after a read or parse failure of the labels file: label saves then leave it alone.
let addressDataLabelsWritable = false;
let addressDataLabelSaveChain = Promise.resolve();
// The state line of the latest deletion (its progress, then its answer), shown by every redraw:
// its answer until the person acts again in the view.
let addressDataDeleteLine = null;

const addressDataSelect = hook("address-data-select");
const addressDataRefreshButton = hook("address-data-refresh");
const addressDataSelection = hook("address-data-selection");
const addressDataGroupsPanel = hook("address-data-groups");
const addressDataState = hook("address-data-state");

// One deletion per field at a time, from the press (the key prompt included) to the answer: its
// guard is named by the storage ID and the field key, so every redraw of the list (the storage
// chosen again, Refresh, the view shown again) draws that row's Delete busy until it ends.
const addressDataDeleteKey = (storageId, fieldKey) => JSON.stringify([storageId, fieldKey]);
const addressDataDeleteGuard = createKeyedPressGuard((key, busy) => {
  for (const button of addressDataGroupsPanel ? addressDataGroupsPanel.querySelectorAll("[data-address-data-delete]") : []) {
    if (addressDataDeleteButtonKey(button) === key) button.disabled = busy;
  }
}, "Address Data delete");

function storageTypeLabel(type) {
  return STORAGE_TYPE_LABELS[Number(type)] || "Value";
}

const trimStorageText = (value) => String(value == null ? "" : value).replace(/[\u0000 ]+$/, "");

function storageDisplayValue(type, value) {
  if (Number(type) === 101) return value === true || value === 1 || value === "1" ? "true" : "false";
  return trimStorageText(value);
}

// ---- Labels --------------------------------------------------------------------------------

function normalizeAddressDataLabels(document) {
  const labels = new Map();
  const source = isJsonObject(document) && isJsonObject(document.labels) ? document.labels : {};
  for (const [id, label] of Object.entries(source)) {
    const storageId = id.trim().toLowerCase();
    const text = String(label == null ? "" : label).trim().slice(0, ADDRESS_DATA_LABEL_LIMIT);
    if (/^[0-9a-f]{64}$/.test(storageId) && text !== "") labels.set(storageId, text);
  }
  return labels;
}

async function loadAddressDataLabels() {
  if (addressDataLabelsLoaded) return;
  const invoke = bridgeInvoke();
  if (!walletLoaded || !invoke) return;
  const sameSession = walletSessionCheck();
  const read = await readSmallStoreDocument(invoke, "read_storage_labels", "labels");
  if (!sameSession()) return;
  addressDataLabels = normalizeAddressDataLabels(read.document);
  addressDataLabelsWritable = read.writable;
  addressDataLabelsLoaded = true;
}

function setLabelStatus(storageId, text, type) {
  const status = hook("address-data-label-status");
  if (!status || status.dataset.addressDataLabelStatus !== storageId) return;
  status.textContent = text;
  status.classList.toggle("error", type === "error");
}

function saveAddressDataLabel(storageId, label) {
  const id = String(storageId == null ? "" : storageId).trim().toLowerCase();
  if (!/^[0-9a-f]{64}$/.test(id)) return Promise.resolve();
  const text = String(label == null ? "" : label).trim().slice(0, ADDRESS_DATA_LABEL_LIMIT);
  if (text) addressDataLabels.set(id, text);
  else addressDataLabels.delete(id);
  renderAddressDataChoice();
  setLabelStatus(id, "Saving...");
  // A save queued for this wallet is sent to its file until the back end is handed to the
  // next wallet, and dropped after.
  const stillWritable = walletStoreWriteCheck();
  const save = addressDataLabelSaveChain.catch(() => {}).then(async () => {
    const invoke = bridgeInvoke();
    if (!invoke || !stillWritable()) return;
    if (!addressDataLabelsWritable) throw new Error("The storage labels file could not be read.");
    const document = { labels: Object.fromEntries(addressDataLabels) };
    await invoke("write_storage_labels", { storageLabelsJson: JSON.stringify({ labels: Object.fromEntries(normalizeAddressDataLabels(document)) }) });
  });
  addressDataLabelSaveChain = save;
  trackWalletStoreWrite(save);
  return save.then(() => setLabelStatus(id, "Saved"), (error) => {
    console.error(error);
    setLabelStatus(id, "Unable to save label", "error");
  });
}

// ---- Groups --------------------------------------------------------------------------------

function storageRecordTime(storage) {
  for (const key of ["time", "timestamp"]) {
    const value = Number(storage[key]);
    if (value > 0) return value;
  }
  return 0;
}

function storageRecordsOfWallet(cache) {
  const records = [];
  for (const record of transactionRecordsForTxids(cache, cache.ordered_txids)) {
    const type = Number(record.txtype);
    if (type < 100 || type > 113) continue;
    const storage = storageObjectOf(record.transaction);
    if (!storage || !isActiveWalletAddress(storage.address)) continue;
    records.push({ txid: String(record.txid).toLowerCase(), type, block: Number(record.block || 0), time: storageRecordTime(storage), storage });
  }
  return records.sort((a, b) => a.block - b.block || a.time - b.time || a.txid.localeCompare(b.txid));
}

function stringChainDepths(records) {
  const strings = new Map(records.filter((r) => r.type === 107).map((r) => [r.txid, r]));
  const depths = new Map();
  const depthOf = (record, visiting) => {
    if (depths.has(record.txid)) return depths.get(record.txid);
    const previous = String(record.storage.previous || "").toLowerCase();
    let depth = null;
    if (previous === "" || previous === STORAGE_ZERO_HASH) depth = 0;
    else if (strings.has(previous) && !visiting.has(previous)) {
      visiting.add(record.txid);
      const parent = depthOf(strings.get(previous), visiting);
      depth = parent === null ? null : parent + 1;
    }
    depths.set(record.txid, depth);
    return depth;
  };
  for (const record of strings.values()) depthOf(record, new Set());
  return depths;
}

function buildAddressDataGroups(cache) {
  const records = storageRecordsOfWallet(cache);
  const depths = stringChainDepths(records);
  const groups = new Map();
  const group = (id) => {
    if (!groups.has(id)) groups.set(id, { storageId: id, created: 0, updated: 0, scalars: new Map(), strings: new Map() });
    return groups.get(id);
  };
  for (const record of records) {
    if (record.type === 100) {
      const own = group(record.txid);
      own.created = record.time;
      own.updated = Math.max(own.updated, record.time);
      continue;
    }
    if (record.storage.storagekey === undefined || record.storage.storagekey === null) continue;
    const target = group(String(record.storage.storagekey).toLowerCase());
    const key = trimStorageText(record.storage.key);
    target.updated = Math.max(target.updated, record.time);
    if (record.type === 113) {
      const chunk = /^(.*)_(\d\d)$/.exec(key);
      if (chunk && Number(chunk[2]) < STRING_CHUNK_LIMIT) {
        const field = target.strings.get(chunk[1]);
        if (field) field.delete(Number(chunk[2]));
      } else {
        target.scalars.delete(key);
        target.strings.delete(key);
      }
    } else if (record.type === 107) {
      const depth = depths.get(record.txid);
      if (depth === null || depth === undefined || depth >= STRING_CHUNK_LIMIT) continue;
      if (!target.strings.has(key)) target.strings.set(key, new Map());
      target.strings.get(key).set(depth, { value: trimStorageText(record.storage.value), time: record.time, txid: record.txid });
    } else {
      target.scalars.set(key, { key, value: storageDisplayValue(record.type, record.storage.value), type: storageTypeLabel(record.type), timestamp: record.time, txid: record.txid });
    }
  }
  const result = [...groups.values()].map((entry) => {
    const fields = [...entry.scalars.values()];
    for (const [key, chunks] of entry.strings) {
      if (chunks.size === 0) continue;
      const ordered = [...chunks.entries()].sort((a, b) => a[0] - b[0]).map(([, chunk]) => chunk);
      fields.push({ key, value: ordered.map((chunk) => chunk.value).join(""), type: "String",
        timestamp: Math.max(...ordered.map((chunk) => chunk.time)), txid: ordered.at(-1).txid });
    }
    fields.sort((a, b) => a.key.localeCompare(b.key));
    return { storageId: entry.storageId, created: entry.created, updated: entry.updated, fields };
  });
  return result.sort((a, b) => (b.updated || b.created) - (a.updated || a.created));
}

// ---- Load ----------------------------------------------------------------------------------

function storageIdsOfIndex(index) {
  const seen = new Set();
  const ids = [];
  for (const type of STORAGE_TRANSACTION_TYPES) {
    const list = index.type_to_txids[String(type)];
    for (const txid of Array.isArray(list) ? list : []) {
      if (typeof txid === "string" && !seen.has(txid)) {
        seen.add(txid);
        ids.push(txid);
      }
    }
  }
  return ids;
}

async function refetchStaleStorageRecords(cache, token) {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return;
  for (const txid of cache.ordered_txids) {
    const record = cache.transactions[txid];
    if (!record || !STORAGE_TRANSACTION_TYPES.includes(Number(record.txtype))) continue;
    if (!isJsonObject(record.transaction) || !isJsonObject(record.transaction.unknown)) continue;
    if (!isActiveWalletCacheToken(token)) return;
    setStateLine(addressDataState, "Updating cached storage records...", "loading");
    try {
      const answer = await invoke("transaction_by_txid", { broadcastNode: node, txid });
      if (!isActiveWalletCacheToken(token)) return;
      const fresh = repairCachedTransactionRecord(txid, Object.assign(linkedRecordFromLookup(txid, answer), { linked_transactions: {} }));
      cache.transactions[txid] = fresh;
      await writeTransactionRecordFile(cache.txid_to_file[txid], fresh, token);
    } catch (error) {
      // A failed lookup keeps the stale record.
    }
  }
}

async function loadAddressDataPage({ force = false } = {}) {
  const token = activeWalletCacheToken();
  if (!walletLoaded || token === "" || addressDataLoading) {
    renderAddressDataPage();
    return;
  }
  await loadAddressDataLabels();
  if (!isActiveWalletCacheToken(token)) return;
  if (!force && addressDataToken === token && addressDataRecords.length > 0) {
    renderAddressDataPage();
    return;
  }
  addressDataLoading = true;
  addressDataError = "";
  renderAddressDataPage();
  try {
    const index = await readTransactionIndexObject(token);
    const cache = await readTransactionCacheRecords(index, storageIdsOfIndex(index), token);
    await refetchStaleStorageRecords(cache, token);
    if (!isActiveWalletCacheToken(token)) return;
    addressDataRecords = buildAddressDataGroups(cache);
    addressDataToken = token;
  } catch (error) {
    if (!isActiveWalletCacheToken(token)) return;
    addressDataRecords = [];
    addressDataError = errorText(error);
  } finally {
    if (isActiveWalletCacheToken(token)) {
      addressDataLoading = false;
      renderAddressDataPage();
    }
  }
}

function prepareAddressDataPage() {
  renderAddressDataPage();
  return loadAddressDataPage();
}

async function knownAddressDataStorageKeys() {
  await loadAddressDataPage();
  return addressDataRecords.map((group) => ({ storageId: group.storageId, label: addressDataLabels.get(group.storageId) || "" }));
}

function resetAddressDataSelection() {
  dropAddressDataDeleteAnswer();
  clearListChoice(addressDataSelect);
  renderAddressDataPage();
}

function resetAddressDataPage() {
  addressDataRecords = [];
  addressDataLoading = false;
  addressDataToken = "";
  addressDataError = "";
  addressDataLabels = new Map();
  addressDataLabelsLoaded = false;
  addressDataLabelsWritable = false;
  addressDataDeleteLine = null;
  clearListChoice(addressDataSelect);
  renderAddressDataPage();
}

// ---- View ----------------------------------------------------------------------------------

const keysShownText = (count) => `${count} ${count === 1 ? "key" : "keys"} shown`;

function chosenAddressDataGroup() {
  const id = addressDataSelect ? addressDataSelect.value : "";
  return addressDataRecords.find((group) => group.storageId === id) || null;
}

// The storage ID chosen stays chosen through a redraw, one without records included; one no
// longer found is named (no other ID's fields are shown), until another is chosen.
function renderAddressDataChoice() {
  if (!addressDataSelect) return;
  const previous = listChoice(addressDataSelect);
  addressDataSelect.replaceChildren(optionElement("", "Select storage key"),
    ...addressDataRecords.map((group) => optionElement(group.storageId, addressDataLabels.get(group.storageId) || group.storageId)));
  addressDataSelect.disabled = addressDataRecords.length === 0;
  restoreListChoice(addressDataSelect, previous);
}

function renderAddressDataSelection(group) {
  if (!addressDataSelection) return;
  setHidden(addressDataSelection, !group);
  if (!group) {
    addressDataSelection.replaceChildren();
    return;
  }
  const input = makeElement("input", {
    type: "text", maxlength: ADDRESS_DATA_LABEL_LIMIT, placeholder: "Add a label", autocomplete: "off",
    dataset: { addressDataLabel: group.storageId },
  });
  input.value = addressDataLabels.get(group.storageId) || "";
  addressDataSelection.replaceChildren(
    makeElement("label", { className: "address-data-label-field" }, makeElement("span", {}, "Application Label"), input,
      makeElement("small", { dataset: { addressDataLabelStatus: group.storageId } })),
    makeElement("div", { className: "address-data-selected-id" }, makeElement("span", {}, "Storage Key"), makeElement("code", {}, group.storageId)));
}

function renderAddressDataFields(group) {
  if (!addressDataGroupsPanel) return;
  if (!group) {
    addressDataGroupsPanel.replaceChildren();
    return;
  }
  const header = makeElement("div", { className: "address-data-field address-data-field-header" },
    makeElement("span", {}, "Key"), makeElement("span", {}, "Value"), makeElement("span", {}, "Type"), makeElement("span", {}, "Action"));
  const rows = group.fields.map((field) => makeElement("div", { className: "address-data-field" },
    makeElement("div", { className: "address-data-field-key" }, makeElement("code", {}, field.key === "" ? "<empty>" : field.key)),
    makeElement("div", { className: "address-data-field-value" }, field.value),
    makeElement("div", {}, field.type),
    makeElement("div", { className: "address-data-field-action" },
      makeElement("button", {
        type: "button", className: "address-data-delete-button", dataset: { addressDataDelete: field.key },
        disabled: addressDataDeleteGuard.busy(addressDataDeleteKey(group.storageId, field.key)),
      }, "Delete"))));
  const body = group.fields.length > 0 ? rows : [makeElement("p", { className: "address-data-empty" }, "No values have been stored under this storage ID.")];
  addressDataGroupsPanel.replaceChildren(makeElement("div", { className: "address-data-group" },
    makeElement("div", { className: "address-data-fields" }, header, ...body)));
}

function renderAddressDataPage() {
  renderAddressDataChoice();
  const group = walletLoaded ? chosenAddressDataGroup() : null;
  renderAddressDataSelection(group);
  renderAddressDataFields(group);
  renderAddressDataState(group);
}

function renderAddressDataState(group) {
  if (!walletLoaded) setStateLine(addressDataState, "Load a wallet to view stored address data.");
  else if (addressDataError) setStateLine(addressDataState, addressDataError, "error");
  else if (addressDataLoading) setStateLine(addressDataState, "Loading stored address data...", "loading");
  else if (addressDataDeleteLine) setStateLine(addressDataState, addressDataDeleteLine.text, addressDataDeleteLine.mode);
  else if (addressDataRecords.length === 0) setStateLine(addressDataState, "No stored address data found in the local transaction cache.");
  else if (!group) setStateLine(addressDataState, "Select a storage ID to view its keys.");
  else setStateLine(addressDataState, keysShownText(group.fields.length));
}

// ---- Deleting a field ----------------------------------------------------------------------

function addressDataDeleteButtonKey(button) {
  const group = chosenAddressDataGroup();
  return group ? addressDataDeleteKey(group.storageId, button.dataset.addressDataDelete) : "";
}

function pressAddressDataDelete(button) {
  const group = chosenAddressDataGroup();
  const fieldKey = button.dataset.addressDataDelete;
  if (!group || !fieldKey) return deleteAddressDataField(group, fieldKey);
  return addressDataDeleteGuard.run(addressDataDeleteKey(group.storageId, fieldKey), () => deleteAddressDataField(group, fieldKey));
}

async function deleteAddressDataField(group, fieldKey) {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !group || !fieldKey || !node) {
    showAddressDataDeleteLine("Unable to prepare the storage delete transaction.", "error");
    return;
  }
  let walletKey = null;
  if (guiRuntimeSettings.require_key_before_signing !== false) {
    const fee = formatAtomicBalance(String(ADDRESS_DATA_DELETE_FEE_ATOMIC));
    walletKey = await requestWalletBackupKey(
      `Deleting this key requires a transaction fee of ${fee} ${activeBaseCoin()}. Enter the wallet encryption key to sign and broadcast the transaction.`,
      "Delete Stored Data");
    if (!walletKey) return;
  }
  const sameSession = walletSessionCheck();
  const storageId = group.storageId;
  const progress = showAddressDataDeleteLine("Signing and broadcasting storage deletion...", "loading");
  try {
    await invoke("broadcast_delete_storage_transaction", {
      walletKey, broadcastNode: node, storageKey: storageId, fieldKey, txfee: String(ADDRESS_DATA_DELETE_FEE_ATOMIC),
    });
    if (!sameSession()) return;
    // The group shown now may be a later build of the list than the one pressed.
    const shown = addressDataRecords.find((entry) => entry.storageId === storageId) || group;
    shown.fields = shown.fields.filter((field) => field.key !== fieldKey);
    addressDataDeleteLine = { text: `Delete transaction broadcast. ${keysShownText(shown.fields.length)}`, mode: "" };
    renderAddressDataPage();
    bringIntoSight(addressDataState);
  } catch (error) {
    if (sameSession()) showAddressDataDeleteLine(errorText(error), "error");
  } finally {
    // An answer dropped with its session (a switch that did not happen keeps the wallet open)
    // leaves no progress line behind.
    if (addressDataDeleteLine === progress) {
      addressDataDeleteLine = null;
      renderAddressDataState(walletLoaded ? chosenAddressDataGroup() : null);
    }
  }
}

// What a Delete press leads to, on the state line below the fields: brought into sight.
function showAddressDataDeleteLine(text, mode) {
  addressDataDeleteLine = { text, mode };
  renderAddressDataState(walletLoaded ? chosenAddressDataGroup() : null);
  bringIntoSight(addressDataState);
  return addressDataDeleteLine;
}

// The person acts again in the view: a deletion's answer has been seen and gives way; one still
// on its way keeps its line.
function dropAddressDataDeleteAnswer() {
  if (addressDataDeleteLine && addressDataDeleteLine.mode !== "loading") addressDataDeleteLine = null;
}

if (addressDataSelect) {
  addressDataSelect.addEventListener("change", () => {
    dropAddressDataDeleteAnswer();
    renderAddressDataPage();
  });
}
if (addressDataRefreshButton) {
  addressDataRefreshButton.addEventListener("click", () => {
    dropAddressDataDeleteAnswer();
    loadAddressDataPage({ force: true });
  });
}
if (addressDataSelection) {
  addressDataSelection.addEventListener("change", (event) => {
    if (event.target.matches("[data-address-data-label]")) saveAddressDataLabel(event.target.dataset.addressDataLabel, event.target.value);
  });
  addressDataSelection.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target.matches("[data-address-data-label]")) event.target.blur();
  });
}
if (addressDataGroupsPanel) {
  addressDataGroupsPanel.addEventListener("click", (event) => {
    const button = event.target.closest("[data-address-data-delete]");
    if (button && !button.disabled) pressAddressDataDelete(button);
  });
}
