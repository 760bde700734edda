// The data storage form of the send view: creates a storage key, or writes a value under a
// storage key and a data key. The value's type is inferred from the value itself: the
// smallest unsigned or signed integer type that holds a number, bool for yes/no words,
// string for anything else.
// Commands: save_data_storage_transaction, broadcast_data_storage_transaction.

const DATA_STORAGE_KEY_FEE_ATOMIC = 50000000000n;
const DATA_STORAGE_WRITE_FEE_ATOMIC = 100000000n;
const DATA_STORAGE_NEW_KEY = "__new__";

const DATA_STORAGE_UNSIGNED_TYPES = [["u8", 8n], ["u16", 16n], ["u32", 32n], ["u64", 64n], ["u128", 128n]];
const DATA_STORAGE_SIGNED_TYPES = [["i8", 8n], ["i16", 16n], ["i32", 32n], ["i64", 64n], ["i128", 128n]];

const dataStorageModeSelect = hook("data-storage-mode");
const dataStorageKeySelect = hook("data-storage-key-select");
const dataStorageKeyInput = hook("data-storage-key");
const dataStorageFieldKeyInput = hook("data-storage-field-key");
const dataStorageValueInput = hook("data-storage-value");
const dataStorageValueTypeInput = hook("data-storage-value-type");
const dataStorageFeeInput = hook("data-storage-fee");
const dataStoragePreviousInput = hook("data-storage-previous");
const dataStorageMessage = hook("data-storage-message");
const dataStorageSaveButton = hook("data-storage-save");
const dataStorageBroadcastButton = hook("data-storage-broadcast");

let dataStorageKeyOptionsId = 0;
// The storage-key choice (as `listChoice` gives it) to select again once the keys are read:
// taken when a reading starts and kept by the readings that start while one runs (the list then
// shows only "Loading storage keys...", which is no choice); undefined while none is taken.
let dataStorageKeyChoice;

function setDataStorageMessage(message, type) {
  setScopedTransactionMessage("Data Storage", dataStorageMessage, message, type);
}

function isDataStorageKeyMode() {
  return !dataStorageModeSelect || dataStorageModeSelect.value !== "write_value";
}

function dataStorageFeeAtomic() {
  return isDataStorageKeyMode() ? DATA_STORAGE_KEY_FEE_ATOMIC : DATA_STORAGE_WRITE_FEE_ATOMIC;
}

function inferDataStorageValueType(value) {
  const text = String(value == null ? "" : value).trim();
  if (text === "") return "";
  if (/^(true|false|yes|no)$/i.test(text)) return "bool";
  const unsigned = /^\+?([0-9]+)$/.exec(text);
  if (unsigned) {
    const number = BigInt(unsigned[1]);
    const fit = DATA_STORAGE_UNSIGNED_TYPES.find(([, bits]) => number < 1n << bits);
    return fit ? fit[0] : "string";
  }
  const signed = /^-([0-9]+)$/.exec(text);
  if (signed) {
    const magnitude = BigInt(signed[1]);
    const fit = DATA_STORAGE_SIGNED_TYPES.find(([, bits]) => magnitude <= 1n << (bits - 1n));
    return fit ? fit[0] : "string";
  }
  return "string";
}

function dataStorageValueTypeName() {
  return isDataStorageKeyMode() ? "" : inferDataStorageValueType(dataStorageValueInput ? dataStorageValueInput.value : "");
}

function selectedDataStorageKey() {
  const choice = dataStorageKeySelect ? dataStorageKeySelect.value : "";
  if (choice === DATA_STORAGE_NEW_KEY) return dataStorageKeyInput ? dataStorageKeyInput.value.trim() : "";
  return choice.trim();
}

function dataStorageNormalizedBool(value) {
  return /^(true|yes)$/i.test(String(value).trim()) ? "true" : "false";
}

// A whole number of the given range in plain decimal (no sign, no leading zeros), or throws
// "<label> is out of range." (the inferred type already keeps the value in range).
function dataStorageParseBigInt(value, max, label) {
  const match = /^\+?([0-9]+)$/.exec(String(value).trim());
  const number = match ? BigInt(match[1]) : null;
  if (number === null || number > max) throw new Error(`${label} is out of range.`);
  return number.toString();
}

function dataStorageParseSignedBigInt(value, min, max, label) {
  const match = /^([+-]?)([0-9]+)$/.exec(String(value).trim());
  const number = match ? (match[1] === "-" ? -BigInt(match[2]) : BigInt(match[2])) : null;
  if (number === null || number < min || number > max) throw new Error(`${label} is out of range.`);
  return number.toString();
}

function normalizedDataStorageValue() {
  const text = dataStorageValueInput ? dataStorageValueInput.value.trim() : "";
  const type = inferDataStorageValueType(text);
  if (type === "bool") return dataStorageNormalizedBool(text);
  const unsigned = DATA_STORAGE_UNSIGNED_TYPES.find(([name]) => name === type);
  if (unsigned) return dataStorageParseBigInt(text, (1n << unsigned[1]) - 1n, "Value");
  const signed = DATA_STORAGE_SIGNED_TYPES.find(([name]) => name === type);
  if (signed) {
    const half = 1n << (signed[1] - 1n);
    return dataStorageParseSignedBigInt(text, -half, half - 1n, "Value");
  }
  return text;
}

function updateDataStorageDerivedFields() {
  const keyMode = isDataStorageKeyMode();
  const type = dataStorageValueTypeName();
  const newKey = dataStorageKeySelect && dataStorageKeySelect.value === DATA_STORAGE_NEW_KEY;
  setHidden(hook("data-storage-key-choice-row"), keyMode);
  setHidden(hook("data-storage-key-row"), keyMode || !newKey);
  setHidden(hook("data-storage-field-row"), keyMode);
  setHidden(hook("data-storage-value-row"), keyMode);
  setHidden(hook("data-storage-type-row"), keyMode);
  setHidden(hook("data-storage-previous-row"), keyMode || type !== "string");
  if (dataStorageValueTypeInput) dataStorageValueTypeInput.value = type;
  if (dataStorageFeeInput) dataStorageFeeInput.value = atomicToDecimal(dataStorageFeeAtomic());
  setElementText(hook("data-storage-fee-label"), feeWithBaseCoin(dataStorageFeeAtomic()));
  setElementText(hook("data-storage-action-label"), keyMode ? "Create storage key" : "Write storage value");
  setElementText(hook("data-storage-type-label"), type === "" ? "--" : type.toUpperCase());
  setElementText(hook("data-storage-writer"), signerAddressText());
}

// Rebuilds the storage-key choices from the keys found in the address's data (labels first).
async function refreshDataStorageKeyOptions() {
  if (!dataStorageKeySelect || isDataStorageKeyMode()) return;
  const id = ++dataStorageKeyOptionsId;
  if (dataStorageKeyChoice === undefined) dataStorageKeyChoice = listChoice(dataStorageKeySelect);
  dataStorageKeySelect.disabled = true;
  dataStorageKeySelect.replaceChildren(optionElement("", "Loading storage keys..."));
  let keys = [];
  try {
    const found = await knownAddressDataStorageKeys();
    keys = Array.isArray(found) ? found : [];
  } catch (error) {
    keys = [];
  }
  if (id !== dataStorageKeyOptionsId) return;
  const remembered = dataStorageKeyChoice;
  dataStorageKeyChoice = undefined;
  const entries = keys
    .filter((entry) => entry && String(entry.storageId == null ? "" : entry.storageId).trim() !== "")
    .map((entry) => ({
      key: String(entry.storageId).trim(),
      label: String(entry.label == null ? "" : entry.label).trim(),
    }))
    .sort((a, b) => compareText(a.label || a.key, b.label || b.key));
  dataStorageKeySelect.replaceChildren(
    optionElement("", "Select storage key"),
    ...entries.map((entry) => optionElement(entry.key, entry.label || entry.key)),
    optionElement(DATA_STORAGE_NEW_KEY, "Enter new storage key"),
  );
  dataStorageKeySelect.disabled = false;
  // A key no longer found is named, never replaced by another key.
  restoreListChoice(dataStorageKeySelect, remembered);
  updateDataStorageDerivedFields();
}

function validateDataStorageForm() {
  if (!walletLoaded) return "Load a wallet before creating a data storage transaction.";
  if (!registrationRegistered) return "Address registration is required before creating a data storage transaction.";
  if (baseCoinBalanceAtomic() < dataStorageFeeAtomic()) {
    return `Data storage requires ${feeWithBaseCoin(dataStorageFeeAtomic())} for the fee.`;
  }
  if (isDataStorageKeyMode()) return "";
  const storageKey = selectedDataStorageKey();
  if (storageKey === "") return "Select a storage key or choose Enter new storage key.";
  if (!/^[0-9a-fA-F]{64}$/.test(storageKey)) return "Storage key hash must be exactly 64 hexadecimal characters.";
  const fieldKey = dataStorageFieldKeyInput ? dataStorageFieldKeyInput.value.trim() : "";
  if (fieldKey === "") return "Data key is required.";
  if (fieldKey.length > 50 || !isPrintableAscii(fieldKey)) return "Data key must be ASCII and no longer than 50 characters.";
  const raw = dataStorageValueInput ? dataStorageValueInput.value : "";
  const type = inferDataStorageValueType(raw);
  if (type === "") return "Value is required.";
  if (type === "string") {
    if (!isPrintableAscii(raw) || raw.length > 180) return "String value must be ASCII and no longer than 180 characters.";
    const previous = dataStoragePreviousInput ? dataStoragePreviousInput.value.trim() || "0" : "0";
    if (previous !== "0" && !/^[0-9a-fA-F]{64}$/.test(previous)) {
      return "Previous string transaction must be 0 or a 64 character hash.";
    }
  }
  return "";
}

function dataStoragePayload() {
  const keyMode = isDataStorageKeyMode();
  const previous = dataStoragePreviousInput ? dataStoragePreviousInput.value.trim() : "";
  return {
    mode: dataStorageModeSelect.value,
    valueType: dataStorageValueTypeName(),
    storageKey: selectedDataStorageKey(),
    fieldKey: dataStorageFieldKeyInput.value.trim(),
    value: keyMode ? "" : normalizedDataStorageValue(),
    previousHash: keyMode || previous === "" ? "0" : previous,
    txfee: dataStorageFeeAtomic().toString(),
  };
}

function clearDataStorageForm() {
  if (dataStorageModeSelect) dataStorageModeSelect.value = "create_key";
  clearListChoice(dataStorageKeySelect);
  for (const field of [dataStorageValueTypeInput, dataStorageKeyInput, dataStorageFieldKeyInput, dataStorageValueInput,
    dataStoragePreviousInput]) {
    if (field) field.value = "";
  }
  updateDataStorageDerivedFields();
}

function resetDataStorageSession() {
  dataStorageKeyOptionsId += 1;
  dataStorageKeyChoice = undefined;
  clearDataStorageForm();
  setDataStorageMessage("");
}

function prepareDataStorageForm() {
  updateDataStorageDerivedFields();
  const loaded = refreshDataStorageKeyOptions();
  setDataStorageMessage("");
  return loaded;
}

const handleDataStorageAction = createTransactionFormAction({
  type: "Data Storage",
  message: dataStorageMessage,
  buttons: () => [dataStorageSaveButton, dataStorageBroadcastButton],
  before: ensureFormBalances,
  validate: validateDataStorageForm,
  payload: dataStoragePayload,
  clear: clearDataStorageForm,
  save: {
    command: "save_data_storage_transaction",
    progress: "Signing and saving data storage transaction...",
    success: (answer) => `Data storage transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_data_storage_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting data storage transaction...",
    success: (answer) => nodeResponse(answer, "Data storage transaction broadcast."),
  },
});

const dataStorageFields = [dataStorageModeSelect, dataStorageKeySelect, dataStorageKeyInput, dataStorageFieldKeyInput,
  dataStorageValueInput, dataStoragePreviousInput];
clearMessageOnInput(dataStorageFields, () => {
  updateDataStorageDerivedFields();
  setDataStorageMessage("");
});
if (dataStorageModeSelect) dataStorageModeSelect.addEventListener("change", () => refreshDataStorageKeyOptions());
if (dataStorageSaveButton) dataStorageSaveButton.addEventListener("click", () => handleDataStorageAction("save"));
if (dataStorageBroadcastButton) {
  dataStorageBroadcastButton.addEventListener("click", () => handleDataStorageAction("broadcast"));
}
