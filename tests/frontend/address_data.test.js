// The Address Data view: storage groups rebuilt from the local store, labels that never
// overwrite an unreadable file, stale records fetched again, and deleting a field.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");
const { OWN, OTHER, shortAddress, addressHex, ownWalletView } = require("./transactions.js");
const { historyStore } = require("./history_fixture.js");

const STORAGE_ID = "5".repeat(64);
const OTHER_ID = "6".repeat(64);

// One stored record of a storage kind, as the sync keeps it (decoded object, hexadecimal address).
function storageRecord(txid, type, block, fields, owner = OWN) {
  const wrappers = { 100: "unsigned_storagekey", 102: "unsigned_storageu8", 107: "unsigned_storage", 113: "unsigned_deletekey", 101: "unsigned_storagebool" };
  return [txid, { txtype: type, block, transaction: { [wrappers[type]]: Object.assign({ txtype: type, time: block * 10, address: addressHex(owner), txfee: 1 }, fields) } }];
}

function storeWith(records, extra = {}) {
  const store = historyStore();
  const index = { next_id: records.length + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  records.forEach(([txid, record], i) => {
    const name = `${String(i + 1).padStart(8, "0")}.json`;
    index.ordered_txids.push(txid);
    index.txid_to_file[txid] = name;
    index.type_to_txids[String(record.txtype)] = (index.type_to_txids[String(record.txtype)] || []).concat(txid);
    store.files.set(name, JSON.stringify(record));
  });
  store.files.set("index.json", JSON.stringify(index));
  return Object.assign(store, extra);
}

async function addressDataPage(store, answers = {}, wallet = ownWalletView()) {
  const labels = { text: answers.labels ?? "{}", writes: [] };
  const page = await loadPageWithWallet({ answers: Object.assign({
    check_wallet_registration: { registered: false },
    read_storage_labels: () => labels.text,
    write_storage_labels: ({ storageLabelsJson }) => {
      labels.writes.push(JSON.parse(storageLabelsJson));
      labels.text = storageLabelsJson;
      return null;
    },
  }, store.answers, answers.extra || {}) }, wallet);
  page.run('setActiveView("addressdata")');
  await page.settle();
  return { page, labels };
}

const fieldRows = (page) => page.$$("[data-address-data-groups] .address-data-field:not(.address-data-field-header)")
  .map((row) => [...row.children].slice(0, 3).map((cell) => cell.textContent));

test("groups: latest values by block, string chains joined, deletes of chunks and keys, other owners left out", async () => {
  const store = storeWith([
    storageRecord(STORAGE_ID, 100, 1, {}),
    storageRecord("a1", 102, 3, { storagekey: STORAGE_ID, key: "level\u0000\u0000", value: 9 }),
    storageRecord("a2", 102, 2, { storagekey: STORAGE_ID, key: "level", value: 4 }),
    storageRecord("s1", 107, 4, { storagekey: STORAGE_ID, key: "note", value: "Hello", previous: "0".repeat(64) }),
    storageRecord("s2", 107, 5, { storagekey: STORAGE_ID, key: "note", value: " world\u0000", previous: "S1" }),
    storageRecord("s3", 107, 5, { storagekey: STORAGE_ID, key: "lost", value: "x", previous: "f".repeat(64) }),
    storageRecord("s4", 107, 6, { storagekey: STORAGE_ID, key: "memo", value: "a", previous: "" }),
    storageRecord("s5", 107, 7, { storagekey: STORAGE_ID, key: "memo", value: "b", previous: "s4" }),
    storageRecord("d1", 113, 8, { storagekey: STORAGE_ID, key: "memo_01" }),
    storageRecord("b1", 101, 8, { storagekey: STORAGE_ID, key: "memo_01", value: 1 }),
    storageRecord("x1", 102, 9, { storagekey: STORAGE_ID, key: "theirs", value: 1 }, OTHER),
    storageRecord(OTHER_ID, 100, 10, {}),
    storageRecord("e1", 102, 11, { storagekey: OTHER_ID, key: "", value: 2 }),
  ]);
  const { page } = await addressDataPage(store);
  const select = page.hook("address-data-select");
  assert.deepEqual([...select.options].map((o) => o.value), ["", OTHER_ID, STORAGE_ID], "newest group first");
  assert.equal(page.text("address-data-state"), "Select a storage ID to view its keys.");
  page.select(select, STORAGE_ID);
  assert.deepEqual(fieldRows(page), [
    ["level", "9", "U8"], ["memo", "a", "String"], ["memo_01", "true", "Bool"], ["note", "Hello world", "String"],
  ]);
  assert.equal(page.text("address-data-state"), "4 keys shown");
  page.select(select, OTHER_ID);
  assert.deepEqual(fieldRows(page), [["<empty>", "2", "U8"]]);
  assert.equal(page.text("address-data-state"), "1 key shown");
  page.click(page.$("[data-address-data-delete]"));
  await page.settle();
  assert.equal(page.text("address-data-state"), "Unable to prepare the storage delete transaction.");
  page.run('setActiveView("dashboard"); setActiveView("addressdata")');
  assert.equal(select.value, "", "leaving the view clears the choice");
  await page.close();
});

test("a storage key without values, an empty store, and the store's error", async () => {
  const { page } = await addressDataPage(storeWith([storageRecord(STORAGE_ID, 100, 1, {})]));
  page.select(page.hook("address-data-select"), STORAGE_ID);
  assert.match(page.text("address-data-groups"), /No values have been stored under this storage ID\.$/);
  assert.equal(page.text("address-data-state"), "0 keys shown");
  await page.close();

  const empty = await addressDataPage(storeWith([]));
  assert.equal(empty.page.text("address-data-state"), "No stored address data found in the local transaction cache.");
  assert.equal(empty.page.hook("address-data-select").disabled, true);
  await empty.page.close();

  const broken = historyStore();
  broken.files.set("index.json", "{broken");
  const failing = await addressDataPage(broken);
  assert.match(failing.page.text("address-data-state"), /JSON/);
  assert.ok(failing.page.hook("address-data-state").classList.contains("error"));
  await failing.page.close();
});

test("labels: cut to 80, empty removes, saved one after another; an unreadable labels file is never overwritten", async () => {
  const store = storeWith([storageRecord(STORAGE_ID, 100, 1, {})]);
  const { page, labels } = await addressDataPage(store, { labels: JSON.stringify({ labels: { [STORAGE_ID.toUpperCase()]: " Game ", bad: "x" } }) });
  const select = page.hook("address-data-select");
  assert.equal(select.options[1].textContent, "Game");
  page.select(select, STORAGE_ID);
  const input = () => page.$("[data-address-data-label]");
  assert.equal(input().value, "Game");
  page.select(input(), "L".repeat(100));
  assert.equal(page.$("[data-address-data-label-status]").textContent, "Saving...");
  await page.settle();
  assert.deepEqual(labels.writes.at(-1), { labels: { [STORAGE_ID]: "L".repeat(80) } });
  assert.equal(page.$("[data-address-data-label-status]").textContent, "Saved");
  page.select(input(), "");
  await page.settle();
  assert.deepEqual(labels.writes.at(-1), { labels: {} });
  assert.equal(select.options[1].textContent, STORAGE_ID);
  await page.close();

  for (const unreadable of ["{not json", '{"labels": []}']) {
    const second = await addressDataPage(storeWith([storageRecord(STORAGE_ID, 100, 1, {})]), { labels: unreadable });
    second.page.select(second.page.hook("address-data-select"), STORAGE_ID);
    second.page.select(second.page.$("[data-address-data-label]"), "Mine");
    await second.page.settle();
    assert.deepEqual(second.labels.writes, []);
    assert.equal(second.labels.text, unreadable);
    assert.equal(second.page.$("[data-address-data-label-status]").textContent, "Unable to save label");
    assert.equal(second.page.hook("address-data-select").options[1].textContent, "Mine", "the label stays in memory");
    await second.page.close();
  }
});

test("stale records are fetched again and written back; deleting a field asks for the key and sends the delete", async () => {
  const store = storeWith([
    storageRecord(STORAGE_ID, 100, 1, {}),
    ["u1", { txtype: 102, block: 2, transaction: { unknown: { txtype: 102 } } }],
  ]);
  const sent = [];
  const { page } = await addressDataPage(store, { extra: {
    transaction_by_txid: ({ txid }) => ({ txid, block_height: 2, transaction_type: 102, transaction: { unsigned_storageu8: {
      txtype: 102, time: 20, storagekey: STORAGE_ID, key: "level", value: 7, address: shortAddress(OWN), txfee: 1 } } }),
    broadcast_delete_storage_transaction: (args) => {
      sent.push(args);
      return { response: "ok", hash: "h" };
    },
  } });
  page.select(page.hook("address-data-select"), STORAGE_ID);
  assert.deepEqual(fieldRows(page), [["level", "7", "U8"]]);
  assert.equal(JSON.parse(store.files.get("00000002.json")).transaction.unsigned_storageu8.value, 7);

  page.click(page.$('[data-address-data-delete="level"]'));
  await page.settle();
  assert.equal(page.text("backup-key-title"), "Delete Stored Data");
  assert.equal(page.text("backup-key-copy"),
    "Deleting this key requires a transaction fee of 1 VQZT. Enter the wallet encryption key to sign and broadcast the transaction.");
  page.hook("backup-key-input").value = "secret";
  page.submit(page.hook("backup-key-form"));
  await page.settle();
  assert.deepEqual(sent, [{ walletKey: "secret", broadcastNode: "127.0.0.1:18800", storageKey: STORAGE_ID, fieldKey: "level", txfee: "100000000" }]);
  assert.equal(page.text("address-data-state"), "Delete transaction broadcast. 0 keys shown");

  // With the signing-key setting off there is no prompt and no key.
  page.run("guiRuntimeSettings.require_key_before_signing = false; loadAddressDataPage({ force: true })");
  await page.settle();
  page.select(page.hook("address-data-select"), STORAGE_ID);
  page.bridge.reject("broadcast_delete_storage_transaction", "Insufficient balance for the storage delete fee.");
  page.click(page.$('[data-address-data-delete="level"]'));
  await page.settle();
  assert.equal(page.bridge.callsOf("broadcast_delete_storage_transaction").at(-1).args.walletKey, null);
  assert.equal(page.text("address-data-state"), "Insufficient balance for the storage delete fee.");
  assert.equal(page.$('[data-address-data-delete="level"]').disabled, false);
  await page.close();
});

test("a deletion on its way: every redraw of the list draws its Delete busy, a press sends nothing, the answer is shown once", async () => {
  const store = storeWith([
    storageRecord(STORAGE_ID, 100, 1, {}),
    storageRecord("a1", 102, 2, { storagekey: STORAGE_ID, key: "level", value: 9 }),
    storageRecord("a2", 102, 3, { storagekey: STORAGE_ID, key: "mode", value: 1 }),
  ]);
  const { page } = await addressDataPage(store, { extra: { broadcast_delete_storage_transaction: { response: "ok", hash: "h" } } });
  const select = page.hook("address-data-select");
  const deleteOf = (key) => page.$(`[data-address-data-delete="${key}"]`);
  const sent = () => page.bridge.callsOf("broadcast_delete_storage_transaction").length;
  const state = () => page.text("address-data-state");
  page.select(select, STORAGE_ID);
  page.bridge.hold("broadcast_delete_storage_transaction");

  // Busy from the press: the key prompt is part of the deletion.
  page.click(deleteOf("level"));
  await page.settle();
  assert.equal(deleteOf("level").disabled, true);
  page.hook("backup-key-input").value = "secret";
  page.submit(page.hook("backup-key-form"));
  await page.settle();
  assert.equal(sent(), 1);

  const redraws = {
    "the storage chosen again": async () => page.select(select, STORAGE_ID),
    "Refresh": async () => {
      page.click(page.hook("address-data-refresh"));
      await page.settle();
    },
    "the view left and shown again": async () => {
      page.run('setActiveView("dashboard")');
      await page.settle();
      page.run('setActiveView("addressdata")');
      await page.settle();
      page.select(select, STORAGE_ID);
    },
  };
  for (const [name, redraw] of Object.entries(redraws)) {
    await redraw();
    assert.deepEqual([deleteOf("level").disabled, deleteOf("mode").disabled], [true, false], name);
    assert.equal(state(), "Signing and broadcasting storage deletion...", name);
    page.click(deleteOf("level"));
    await page.settle();
    assert.equal(page.hidden(page.hook("backup-key-modal")), true, name);
    assert.equal(sent(), 1, name);
  }

  page.bridge.takeHeld("broadcast_delete_storage_transaction").resolve({ response: "ok", hash: "h" });
  await page.settle();
  assert.deepEqual(fieldRows(page), [["mode", "1", "U8"]]);
  assert.equal(state(), "Delete transaction broadcast. 1 key shown");
  assert.equal(deleteOf("mode").disabled, false);
  page.select(select, STORAGE_ID);
  assert.equal(state(), "1 key shown", "the answer gives way once the person acts again");

  // A failure that comes while the view is left is shown when it is shown again, and frees the row.
  page.run("guiRuntimeSettings.require_key_before_signing = false");
  page.click(deleteOf("mode"));
  await page.settle();
  page.run('setActiveView("dashboard")');
  page.bridge.takeHeld("broadcast_delete_storage_transaction").reject("Insufficient balance for the storage delete fee.");
  await page.settle();
  page.run('setActiveView("addressdata")');
  await page.settle();
  assert.equal(state(), "Insufficient balance for the storage delete fee.");
  page.select(select, STORAGE_ID);
  assert.equal(deleteOf("mode").disabled, false);
  assert.equal(sent(), 2);
  await page.close();
});

// A page whose deletion of the field "level" (no key prompt) is on its way, held.
async function heldDeletion() {
  const store = storeWith([
    storageRecord(STORAGE_ID, 100, 1, {}),
    storageRecord("a1", 102, 2, { storagekey: STORAGE_ID, key: "level", value: 9 }),
  ]);
  const { page } = await addressDataPage(store, { extra: { broadcast_delete_storage_transaction: { response: "ok", hash: "h" } } });
  page.run("guiRuntimeSettings.require_key_before_signing = false");
  page.select(page.hook("address-data-select"), STORAGE_ID);
  page.bridge.hold("broadcast_delete_storage_transaction");
  page.click(page.$('[data-address-data-delete="level"]'));
  await page.settle();
  return page;
}

test("a deletion whose answer a switch that did not happen dropped leaves no progress line behind", async () => {
  const page = await heldDeletion();
  page.run("holdWalletSession()");
  await page.settle();
  page.run("resumeWalletSession()");
  await page.settle();
  page.bridge.takeHeld("broadcast_delete_storage_transaction").resolve({ response: "ok", hash: "h" });
  await page.settle();
  assert.notEqual(page.text("address-data-state"), "Signing and broadcasting storage deletion...");
  await page.close();
});

test("the lock frees a deletion's row, and the late answer changes nothing", async () => {
  const page = await heldDeletion();
  const rowBusy = `addressDataDeleteGuard.busy(addressDataDeleteKey("${STORAGE_ID}", "level"))`;
  assert.equal(page.run(rowBusy), true);
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(page.run(rowBusy), false);
  page.bridge.takeHeld("broadcast_delete_storage_transaction").resolve({ response: "ok", hash: "h" });
  await page.settle();
  assert.equal(page.text("address-data-state"), "Load a wallet to view stored address data.");
  await page.close();
});
