// The local history store (index, records, numbering, the wallet guard) and the background
// sync that fills it from the node's paged address history.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView } = require("./page.js");
const { OWN, OTHER, ownWalletView, payloads } = require("./transactions.js");
const { historyStore, transferEntries, pagedHistory, txidOf, syncAnswers, storedIndex } = require("./history_fixture.js");

const inPage = async (page, expression) => JSON.parse(await page.run(`(async () => JSON.stringify(await (${expression})))()`));

test("index normalising and numbering", async () => {
  const page = loadPage();
  const index = await inPage(page, `(() => {
    const index = normalizeTransactionIndex(JSON.parse("{}"));
    const first = addIndexTransaction(index, "a", 2);
    const again = addIndexTransaction(index, "a", 2);
    index.txid_to_type.a = 0;
    addIndexTransaction(index, "a", 2);
    const second = addIndexTransaction(index, "b");
    return { first, again, second, index };
  })()`);
  assert.equal(index.first, "00000001.json");
  assert.equal(index.again, "00000001.json");
  assert.equal(index.second, "00000002.json");
  assert.deepEqual(index.index, {
    next_id: 3, ordered_txids: ["a", "b"], txid_to_file: { a: "00000001.json", b: "00000002.json" },
    txid_to_type: { a: 2, b: 0 }, type_to_txids: { 2: ["a"], 0: ["b"] },
  });
  const malformed = await inPage(page, `normalizeTransactionIndex({ next_id: 0, ordered_txids: ["x", "", "y", "x"], txid_to_file: [], updated_at: "t" })`);
  assert.deepEqual(malformed, { next_id: 1, ordered_txids: ["x", "y", "x"], txid_to_file: {}, txid_to_type: {}, type_to_txids: {}, updated_at: "t" });
  assert.deepEqual(await inPage(page, `normalizeOrderedTxids(${JSON.stringify(malformed)})`), ["x", "y"]);
  assert.deepEqual(await inPage(page, `[normalizeTransactionIndex([1]), normalizeTransactionIndex("text")].map((i) => i.next_id)`), [1, 1]);
  assert.equal(await inPage(page, "transactionRecordFileName(99999999)"), "99999999.json");
  await page.close();
});

test("reading records: blocks from older keys, status from the tip, unreadable records skipped, a wallet change empties the read", async () => {
  const store = historyStore();
  store.files.set("index.json", JSON.stringify({
    next_id: 5, ordered_txids: ["a", "b", "c", "d"],
    txid_to_file: { a: "00000001.json", b: "00000002.json", c: "00000003.json", d: "00000004.json" },
  }));
  store.files.set("00000001.json", JSON.stringify({ type: "", transaction_type: 2, block_height: 812, status: "Confirmed", transaction: [2] }));
  store.files.set("00000002.json", JSON.stringify({ txtype: 2, block: 0, status: "Confirmed", decoded_transaction: { unsigned_transfer: { txtype: 2 } } }));
  store.files.set("00000003.json", "{not json");
  store.files.set("00000004.json", JSON.stringify({ transaction: { unsigned_burn: { txtype: 10 } }, block: 990 }));
  const page = await loadPageWithWallet({ answers: Object.assign({}, store.answers, { check_wallet_registration: { registered: false } }) });
  const token = page.run("activeWalletCacheToken()");
  assert.equal(token, "abcd1234ef.vqzt");
  let cache = await inPage(page, `readTransactionCacheObject(${JSON.stringify(token)})`);
  assert.deepEqual(Object.keys(cache.transactions), ["a", "b", "d"]);
  assert.deepEqual(cache.transactions.a, {
    txid: "a", type: "transfer", txtype: 2, block: 812, status: "Pending", transaction: [2], linked_transactions: {}, miner_earnings: [],
  }, "tip unknown: every record with a block is pending");
  assert.equal(cache.transactions.b.block, null);
  assert.equal(cache.transactions.b.status, "Unconfirmed");
  assert.deepEqual(cache.transactions.b.transaction, { unsigned_transfer: { txtype: 2 } });
  assert.equal(cache.transactions.d.txtype, 10, "type from the decoded object");
  page.run("latestKnownBlockHeight = 1000");
  cache = await inPage(page, `readTransactionCacheObject(${JSON.stringify(token)})`);
  assert.deepEqual(["a", "d"].map((id) => cache.transactions[id].status), ["Confirmed", "Pending"]);

  // The wallet changes while the records are read one by one: nothing at all comes back.
  page.bridge.hold("read_local_transaction_record");
  const reading = inPage(page, `readTransactionCacheObject(${JSON.stringify(token)})`);
  await page.settle();
  page.bridge.takeHeld("read_local_transaction_record").resolve(store.files.get("00000001.json"));
  page.run(`updateActiveWallet(${JSON.stringify(walletView({ short_address: "other.vqzt" }))})`);
  page.bridge.release("read_local_transaction_record");
  const after = await reading;
  assert.deepEqual(after.transactions, {});
  assert.deepEqual(after.ordered_txids, []);
  const writes = store.writes.length;
  await page.run(`writeTransactionRecordFile("00000001.json", {}, ${JSON.stringify(token)})`);
  assert.equal(store.writes.length, writes, "a stale token writes nothing");
  await page.close();
});

test("the sync stores 250 transactions page by page, then idles and writes both check times", async () => {
  const store = historyStore();
  const history = pagedHistory(transferEntries(250));
  const page = await loadPageWithWallet({ answers: syncAnswers(store, history) }, ownWalletView());
  await page.clock.tickAsync(1);
  assert.deepEqual(history.skips, [0, 100, 200, 250]);
  const index = store.index();
  assert.equal(index.next_id, 251);
  assert.equal(index.ordered_txids.length, 250);
  assert.equal(index.txid_to_file[txidOf(250)], "00000250.json");
  assert.equal(index.type_to_txids["2"].length, 250);
  assert.ok(index.address_history_last_checked_at && index.address_history_synced_at && index.updated_at);
  const record = store.record("00000001.json");
  assert.deepEqual(Object.keys(record), ["type", "txtype", "block", "status", "transaction", "miner_earnings"]);
  assert.equal(record.transaction.unsigned_transfer.value, 100000000);
  assert.deepEqual(store.writes.slice(0, 3), ["00000001.json", "00000002.json", "00000003.json"]);
  assert.equal(store.writes[100], "index.json", "records first, then the index that names them");
  await page.clock.tickAsync(14998);
  assert.equal(history.skips.length, 4, "the idle wait of 15 s began with the empty page");
  await page.clock.tickAsync(1);
  assert.deepEqual(history.skips.slice(4), [250]);
  await page.close();
});

test("a failing pass backs off 15, 30, 60, 60 s; stopping during a wait ends the run without another lookup", async () => {
  const store = historyStore();
  const history = pagedHistory([]);
  const times = [];
  let page;
  const answers = syncAnswers(store, history, {
    paged_address_history: () => {
      times.push(page.clock.now);
      throw "Paged address history lookup failed: node unreachable";
    },
  });
  page = await loadPageWithWallet({ answers }, ownWalletView());
  await page.clock.tickAsync(1000 * 400);
  // Each failed pass is three attempts 1.5 s and 3 s apart; the back-off follows the third.
  const passStarts = times.filter((_, i) => i % 3 === 0);
  const gaps = passStarts.slice(1, 6).map((t, i) => (t - passStarts[i]) / 1000);
  assert.deepEqual(gaps, [19.5, 34.5, 64.5, 64.5, 64.5]);
  const calls = times.length;
  const stopped = page.run("stopBackgroundTransactionSync().then(() => 'stopped')");
  assert.equal(await stopped, "stopped");
  await page.clock.tickAsync(120000);
  assert.equal(times.length, calls);
  await page.close();
});

test("a new run waits for the previous one, so no record number is given twice", async () => {
  const store = historyStore();
  const history = pagedHistory(transferEntries(3));
  const page = await loadPageWithWallet({ hold: ["write_local_transaction_record"], answers: syncAnswers(store, history) }, ownWalletView());
  await page.settle();
  // The first run is writing its first record when the sync is started again.
  page.run("startBackgroundTransactionSync()");
  await page.settle();
  assert.equal(history.skips.length, 1, "the second run has not read the index or asked the node yet");
  page.bridge.release("write_local_transaction_record");
  for (const held of page.bridge.held.splice(0)) held.resolve(store.answers.write_local_transaction_record(held.args));
  await page.clock.tickAsync(1);
  const index = store.index();
  assert.deepEqual(index.ordered_txids, [txidOf(1), txidOf(2), txidOf(3)]);
  assert.deepEqual(Object.values(index.txid_to_file), ["00000001.json", "00000002.json", "00000003.json"]);
  assert.equal(index.next_id, 4);
  await page.close();
});

test("a loan payment waits 2 s and looks its contract up before its record is written; three failures back off 15 s", async () => {
  const store = historyStore();
  const contract = "ab".repeat(32);
  const entry = { txid: txidOf(9), block_height: 5, transaction_type: 8, transaction_bytes: payloads.loanPayment(OWN, contract), miner_earnings: [] };
  const history = pagedHistory([entry]);
  const lookups = [];
  let fail = false;
  let page;
  const answers = syncAnswers(store, history, {
    transaction_by_txid: ({ txid }) => {
      lookups.push([txid, page.clock.now]);
      if (fail) throw "Linked transaction lookup failed: unknown txid";
      return { txid, block_height: 3, transaction_type: 7, transaction: { unsigned_loan_contract: { txtype: 7, loan_coin: "gold", lender: "ee".repeat(20) + ".vqzt" } } };
    },
  });
  page = await loadPageWithWallet({ answers }, ownWalletView());
  const started = page.clock.now;
  await page.clock.tickAsync(1999);
  assert.equal(lookups.length, 0);
  await page.clock.tickAsync(1);
  assert.equal(lookups[0][0], contract);
  const record = store.record("00000001.json");
  assert.deepEqual(Object.keys(record), ["txid", "type", "txtype", "block", "status", "transaction", "linked_transactions", "miner_earnings"]);
  assert.equal(record.linked_transactions[contract].transaction.unsigned_loan_contract.loan_coin, "gold");
  assert.ok(lookups[0][1] - started >= 2000);

  // A second payment whose contract lookup fails three times fails the pass.
  fail = true;
  const entry2 = Object.assign({}, entry, { txid: txidOf(10), transaction_bytes: payloads.loanPayment(OWN, "cd".repeat(32)) });
  history.skips.length = 0;
  page.run("startBackgroundTransactionSync()");
  answers.paged_address_history = ({ skip }) => (skip === 1 ? [entry2] : []);
  page.bridge.answer("paged_address_history", answers.paged_address_history);
  await page.clock.tickAsync(2000 + 4500);
  assert.equal(lookups.filter(([txid]) => txid === "cd".repeat(32)).length, 3);
  assert.equal(store.files.has("00000002.json"), false);
  await page.close();
});

test("records stored without a block are looked up again once the store has caught up; only their record is rewritten", async () => {
  const store = historyStore();
  const entries = transferEntries(2);
  entries[1].block_height = 0;
  const history = pagedHistory(entries);
  const lookups = [];
  const answers = syncAnswers(store, history, {
    transaction_by_txid: ({ txid }) => {
      lookups.push(txid);
      return { txid, block_height: lookups.length > 1 ? 77 : 0, transaction_type: 2, transaction: {} };
    },
  });
  const page = await loadPageWithWallet({ answers }, ownWalletView());
  page.run('setActiveView("history")');
  await page.clock.tickAsync(1999);
  assert.equal(store.record("00000002.json").status, "Unconfirmed");
  const statuses = () => page.$$("[data-history-transactions] .table-status").map((badge) => badge.textContent);
  assert.deepEqual(statuses(), ["Unconfirmed", "Confirmed"]);
  assert.deepEqual(lookups, []);
  await page.clock.tickAsync(1);
  assert.deepEqual(lookups, [txidOf(2)], "paced like the linked lookups");
  const indexWrites = store.writes.filter((name) => name === "index.json").length;
  await page.clock.tickAsync(15000 + 2000);
  assert.deepEqual(lookups, [txidOf(2), txidOf(2)]);
  const record = store.record("00000002.json");
  assert.equal(record.block, 77);
  assert.equal(record.status, "Confirmed");
  assert.equal(record.transaction.unsigned_transfer.txtype, 2, "the stored transaction is kept");
  await page.clock.tickAsync(2000);
  assert.deepEqual(statuses(), ["Confirmed", "Confirmed"], "the view shown draws the record again");
  assert.equal(store.writes.filter((name) => name === "index.json").length, indexWrites,
    "the index is not written again: the record is rewritten, and a caught-up pass with nothing new leaves the index file alone");
  await page.clock.tickAsync(60000);
  assert.equal(lookups.length, 2, "a confirmed record is not looked up again");
  await page.close();
});

test("unconfirmed records anywhere in a large store are found a window at a time and looked up until they confirm", async () => {
  // 250 stored transfers with blocks, except four without: one in each window of 100 that the
  // sweep reads from the newest down, and one (200) that the node never confirms.
  const store = historyStore();
  const entries = transferEntries(250);
  const unconfirmed = { 5: 905, 100: 990, 180: 999, 200: 0 };
  const index = { next_id: 251, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 2: [] } };
  for (const [i, entry] of entries.entries()) {
    const name = `${String(i + 1).padStart(8, "0")}.json`;
    index.ordered_txids.push(entry.txid);
    index.txid_to_file[entry.txid] = name;
    index.txid_to_type[entry.txid] = 2;
    index.type_to_txids[2].push(entry.txid);
    store.files.set(name, JSON.stringify({ type: "transfer", txtype: 2, block: i + 1 in unconfirmed ? null : i + 1, status: "Pending",
      transaction: { unsigned_transfer: { txtype: 2, value: 1 } }, miner_earnings: [] }));
  }
  store.files.set("index.json", JSON.stringify(index));
  const lookups = [];
  const page = await loadPageWithWallet({ answers: syncAnswers(store, pagedHistory(entries), {
    transaction_by_txid: ({ txid }) => {
      const n = entries.findIndex((entry) => entry.txid === txid) + 1;
      lookups.push({ n, at: page.clock.now });
      return { txid, block_height: unconfirmed[n] ?? n, transaction_type: 2, transaction: {} };
    },
  }) }, ownWalletView());
  const reads = () => page.bridge.callsOf("read_local_transaction_record").length;
  await page.clock.tickAsync(50000);
  assert.deepEqual(lookups.map((lookup) => lookup.n), [180, 200, 200, 100, 200, 5], "the newest window first; the stuck one takes its turn");
  for (const [before, after] of lookups.slice(0, -1).map((lookup, i) => [lookup, lookups[i + 1]])) {
    assert.ok(after.at - before.at >= 2000, "paced like the linked lookups");
  }
  assert.equal(reads(), 100 + 100 + 50 + 3, "three windows cover the store once, plus one read before each rewrite");
  for (const [n, status] of [[5, "Confirmed"], [100, "Pending"], [180, "Pending"]]) {
    const record = store.record(`${String(n).padStart(8, "0")}.json`);
    assert.equal(record.block, unconfirmed[n]);
    assert.equal(record.status, status, `record ${n} at tip 1000`);
    assert.equal(record.transaction.unsigned_transfer.value, 1, "the stored transaction is kept");
  }
  assert.equal(store.record("00000200.json").block, null);
  assert.deepEqual([...new Set(store.writes)].sort(), ["00000005.json", "00000100.json", "00000180.json", "index.json"]);
  // Past the oldest window the sweep starts again at the newest.
  await page.clock.tickAsync(19000);
  assert.equal(reads(), 253 + 100);
  assert.equal(lookups.at(-1).n, 200);
  await page.close();
});

test("History opened while the dashboard's load waits: the sync asks for the history without a return to the dashboard", async () => {
  // The await of the load sequence that is held when the person opens History.
  const cases = [
    { held: "check_wallet_registration", answer: { registered: true }, balances: 0 },
    { held: "get_active_wallet_balances", balances: 1 },
    { held: "latest_address_transactions", balances: 1 },
  ];
  for (const { held, answer, balances } of cases) {
    const store = historyStore();
    const history = pagedHistory(transferEntries(3));
    // A node that answers, late: its calls are not held back one at a time behind the one held.
    const answers = syncAnswers(store, history, { token_list: [] });
    const page = await loadPageWithWallet({ hold: [held], answers }, ownWalletView());
    await page.settle();
    assert.equal(page.bridge.held.length, 1, held);
    page.click(page.$('.nav-item[data-view="history"]'));
    await page.settle();
    // The registration check's answer comes while History is shown; the others stay held.
    if (answer) page.bridge.takeHeld(held).resolve(answer);
    await page.clock.tickAsync(1);
    assert.equal(page.run("currentView"), "history", held);
    assert.deepEqual(history.skips, [0, 3], `${held}: the first page and then the empty one`);
    assert.equal(store.index().ordered_txids.length, 3, held);
    // The dashboard's own work waits until it is shown; the view follows the store.
    await page.clock.tickAsync(10000);
    assert.equal(page.text("history-count"), "Showing 1-3 of 3", held);
    assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, balances, held);
    assert.equal(page.bridge.callsOf("latest_address_transactions").length, held === "latest_address_transactions" ? 1 : 0, held);
    assert.equal(history.skips.length, 2, `${held}: one run only, idle for 15 s after the empty page`);
    await page.close();
  }
});

// A store of `count` transactions as the sync leaves it (records 1 ... count).
function storedTransactions(store, entries, count) {
  const index = { next_id: count + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 2: [] } };
  for (const [i, entry] of entries.slice(0, count).entries()) {
    const fileName = `${String(i + 1).padStart(8, "0")}.json`;
    index.ordered_txids.push(entry.txid);
    index.txid_to_file[entry.txid] = fileName;
    index.txid_to_type[entry.txid] = 2;
    index.type_to_txids[2].push(entry.txid);
    store.files.set(fileName, JSON.stringify({ type: "transfer", txtype: 2, block: entry.block_height, status: "Confirmed",
      transaction: { unsigned_transfer: { txtype: 2, value: 100000000 + i } }, miner_earnings: [] }));
  }
  store.files.set("index.json", JSON.stringify(index));
}

// Every name in the index on disk is a record on disk, holding the transaction of its id.
function assertIndexNamesRecordsOnDisk(files, message) {
  const index = storedIndex(files);
  for (const [i, txid] of (index.ordered_txids || []).entries()) {
    const name = index.txid_to_file[txid];
    assert.equal(name, `${String(i + 1).padStart(8, "0")}.json`, message);
    assert.ok(files.has(name), `${message}: ${name} named before it was written`);
    assert.equal(JSON.parse(files.get(name)).transaction.unsigned_transfer.value, 100000000 + i, `${message}: ${name}`);
  }
  return index;
}

// Every write of the index's head (which makes what the segments and head name the index) is
// checked against the files as they are at that moment.
function checkEveryHeadWrite(store) {
  const writeIndex = store.answers.write_local_transaction_index;
  store.answers.write_local_transaction_index = (args) => {
    const result = writeIndex(args);
    if (args.segment === undefined) assertIndexNamesRecordsOnDisk(store.files, "at a head write");
    return result;
  };
}

test("a large store: the index is written once it has grown by an eighth, naming only records on disk; a kill before it is written, a stop and a restart resume", async () => {
  const entries = transferEntries(1300);
  const store = historyStore();
  storedTransactions(store, entries, 1000);
  checkEveryHeadWrite(store);
  const history = pagedHistory(entries);
  // The page is killed as the 251st new record is about to be written: what is on disk then
  // is what a restart finds. The index was written once, after the second page (200 new,
  // above an eighth of 1000).
  let onDisk = null;
  let indexWritesThen = 0;
  const answers = syncAnswers(store, history, {
    write_local_transaction_record: (args) => {
      if (args.fileName === "00001251.json" && !onDisk) {
        onDisk = new Map(store.files);
        indexWritesThen = store.writes.filter((name) => name === "index.json").length;
      }
      return store.answers.write_local_transaction_record(args);
    },
  });
  const page = await loadPageWithWallet({ answers }, ownWalletView());
  await page.clock.tickAsync(1);
  assert.deepEqual(history.skips, [1000, 1100, 1200, 1300]);
  assert.equal(indexWritesThen, 1);
  assert.equal(assertIndexNamesRecordsOnDisk(onDisk, "at the kill").ordered_txids.length, 1200);
  assert.ok(onDisk.has("00001250.json") && !onDisk.has("00001251.json"));
  assert.equal(assertIndexNamesRecordsOnDisk(store.files, "caught up").ordered_txids.length, 1300, "caught up: written");
  await page.close();

  // The restart reads the index as the kill left it and fetches the page it did not name
  // again: the same transactions under the same numbers, then the rest.
  const restarted = historyStore();
  for (const [name, text] of onDisk) restarted.files.set(name, text);
  const again = pagedHistory(entries);
  const second = await loadPageWithWallet({ answers: syncAnswers(restarted, again) }, ownWalletView());
  await second.clock.tickAsync(1);
  assert.deepEqual(again.skips, [1200, 1300]);
  assert.equal(restarted.writes[0], "00001201.json");
  assert.equal(assertIndexNamesRecordsOnDisk(restarted.files, "caught up").ordered_txids.length, 1300);
  assert.equal(restarted.index().next_id, 1301);

  // A stop in the middle of a page writes what the run stored: the index names the records
  // written so far, and the next run goes on from there without fetching them again.
  entries.push(...transferEntries(1450).slice(1300));
  second.bridge.hold("write_local_transaction_record");
  await second.clock.tickAsync(15000);
  assert.deepEqual(again.skips.slice(2), [1300]);
  for (let n = 0; n < 40; n += 1) {
    second.bridge.takeHeld("write_local_transaction_record").resolve(restarted.answers.write_local_transaction_record(
      second.bridge.callsOf("write_local_transaction_record").at(-1).args));
    await second.settle();
  }
  // The history view shows what the sync holds, not only what the index file names.
  second.run('setActiveView("history")');
  await second.settle();
  assert.equal(second.text("history-count"), "Showing 1-100 of 1,340");
  assert.equal(restarted.index().ordered_txids.length, 1300);
  const stopping = second.run("stopBackgroundTransactionSync()");
  second.bridge.release("write_local_transaction_record");
  second.bridge.takeHeld("write_local_transaction_record").resolve(null);
  await stopping;
  assert.equal(assertIndexNamesRecordsOnDisk(restarted.files, "after the stop").ordered_txids.length, 1340);
  second.run("startBackgroundTransactionSync()");
  await second.clock.tickAsync(1);
  assert.deepEqual(again.skips.slice(3), [1340, 1440, 1450]);
  assert.equal(assertIndexNamesRecordsOnDisk(restarted.files, "caught up again").ordered_txids.length, 1450);
  await second.close();
});

// An index of `count` ids in the page, `bigIndex`: a txid of digits only, and kinds whose keys
// JSON orders as numbers, with a list by kind that is not in the order of the ids.
function makeBigIndex(page, count) {
  page.run(`var bigIndex = { next_id: ${count + 1}, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 107: [], 0: [] } };
    for (let n = 1; n <= ${count}; n += 1) {
      const txid = n === 7 ? "1".repeat(64) : "t" + n;
      const type = n % 3 === 0 ? 8 : n % 1000 === 0 ? 107 : 2;
      bigIndex.ordered_txids.push(txid);
      bigIndex.txid_to_file[txid] = String(n).padStart(8, "0") + ".json";
      bigIndex.txid_to_type[txid] = type;
      (bigIndex.type_to_txids[type] = bigIndex.type_to_txids[type] || []).push(txid);
    }
    bigIndex.type_to_txids[0].push("t4", "t5");
    bigIndex.address_history_synced_at = "2026-01-02T03:04:06.000Z";
    bigIndex.updated_at = "2026-01-02T03:04:05.000Z"`);
  return JSON.parse(page.run("JSON.stringify(bigIndex)"));
}

test("a store larger than a segment is written as whole segments of 5,000 ids and a head, each file bounded, and reads back whole", async () => {
  const store = historyStore();
  const page = await loadPageWithWallet({ answers: Object.assign({}, store.answers, { check_wallet_registration: { registered: false } }) }, ownWalletView());
  const big = makeBigIndex(page, 12345);
  const token = JSON.stringify(page.run("activeWalletCacheToken()"));
  assert.equal(await page.run(`writeTransactionCacheObject(bigIndex, ${token})`), true);
  assert.deepEqual(store.writes, ["index-000001.json", "index-000002.json", "index.json"]);
  const head = JSON.parse(store.files.get("index.json"));
  assert.deepEqual(Object.keys(head), ["next_id", "ordered_txids", "txid_to_file", "txid_to_type", "type_to_txids", "address_history_synced_at", "updated_at", "segments"]);
  assert.equal(head.segments, 2);
  assert.equal(head.ordered_txids.length, 2345);
  for (const name of store.writes) assert.ok(store.files.get(name).length < 800000, `${name}: ${store.files.get(name).length} bytes`);
  // Read by the folder's format, and by the page, it is the index that was written.
  const expected = Object.assign({}, big, { updated_at: head.updated_at });
  assert.equal(JSON.stringify(store.index()), JSON.stringify(Object.assign({}, expected, { segments: undefined })));
  page.run("forgetTransactionIndexMemory()");
  const read = await inPage(page, `readTransactionIndexObject(${token})`);
  assert.equal(JSON.stringify(read), JSON.stringify(expected));

  // Written again with what the segments hold, only the head moves.
  page.run(`var stored = null; readTransactionIndexEntryFromDisk(${token}).then((entry) => { stored = entry; })`);
  await page.settle();
  page.run(`for (let n = 12346; n <= 12400; n += 1) addIndexTransaction(stored.source, "t" + n, 2)`);
  assert.equal(await page.run(`writeTransactionCacheObject(stored.source, ${token}, false, stored.seal)`), true);
  assert.deepEqual(store.writes.slice(3), ["index.json"]);
  assert.equal(store.index().ordered_txids.length, 12400);
  assert.equal(store.index().type_to_txids[2].at(-1), "t12400");
  await page.close();
});

test("segments: a wallet change during the write sends nothing more; a head counting a segment that is gone fails the read and the sync writes nothing", async () => {
  const store = historyStore();
  const page = await loadPageWithWallet({ answers: Object.assign({}, store.answers, { check_wallet_registration: { registered: false } }) }, ownWalletView());
  makeBigIndex(page, 12345);
  const token = JSON.stringify(page.run("activeWalletCacheToken()"));
  page.bridge.hold("write_local_transaction_index");
  page.run(`var writing = writeTransactionCacheObject(bigIndex, ${token})`);
  await page.settle();
  page.run(`updateActiveWallet(${JSON.stringify(walletView({ short_address: "other.vqzt" }))})`);
  page.bridge.release("write_local_transaction_index");
  const held = page.bridge.takeHeld("write_local_transaction_index");
  held.resolve(store.answers.write_local_transaction_index(held.args));
  assert.equal(await page.run("writing"), false);
  assert.deepEqual(store.writes, ["index-000001.json"], "the first segment only, which no head counts");
  assert.deepEqual(store.index(), {});
  await page.close();

  // A head that counts a segment the folder does not hold.
  const damaged = historyStore();
  storedTransactions(damaged, transferEntries(10100), 10100);
  const whole = damaged.index();
  const segment = (from) => JSON.stringify({ ordered_txids: whole.ordered_txids.slice(from, from + 5000),
    txid_to_file: {}, txid_to_type: {}, type_to_txids: {} });
  damaged.files.set("index-000001.json", segment(0));
  damaged.files.set("index.json", JSON.stringify({ next_id: 10101, ordered_txids: whole.ordered_txids.slice(10000), segments: 2 }));
  const history = pagedHistory(transferEntries(10200));
  const second = await loadPageWithWallet({ answers: syncAnswers(damaged, history) }, ownWalletView());
  await second.clock.tickAsync(1);
  const failed = await second.run(`readTransactionIndexObject(${JSON.stringify(second.run("activeWalletCacheToken()"))}).then(() => "read", (error) => error.message)`);
  assert.equal(failed, "Transaction index segment 2 is missing or damaged.");
  await second.clock.tickAsync(120000);
  assert.deepEqual(history.skips, [], "no page is asked for over an index that cannot be read");
  assert.deepEqual(damaged.writes, []);
  // A segment of the wrong length is damaged too.
  damaged.files.set("index-000002.json", JSON.stringify({ ordered_txids: whole.ordered_txids.slice(5000, 9999) }));
  assert.equal(await second.run(`readTransactionIndexObject(${JSON.stringify(second.run("activeWalletCacheToken()"))}).then(() => "read", (error) => error.message)`),
    "Transaction index segment 2 is missing or damaged.");
  await second.close();
});

test("the sync over an index written before segments seals it on its first write, and a restart goes on from the segments", async () => {
  const entries = transferEntries(10600);
  const store = historyStore();
  storedTransactions(store, entries, 9800);
  checkEveryHeadWrite(store);
  const history = pagedHistory(entries.slice(0, 10300));
  const page = await loadPageWithWallet({ answers: syncAnswers(store, history) }, ownWalletView());
  await page.clock.tickAsync(1);
  assert.deepEqual(history.skips, [9800, 9900, 10000, 10100, 10200, 10300]);
  // 500 new (fewer than an eighth of 9,800): written once, caught up, as two segments and a head.
  assert.deepEqual(store.writes.filter((name) => name.startsWith("index")), ["index-000001.json", "index-000002.json", "index.json"]);
  assert.equal(JSON.parse(store.files.get("index.json")).ordered_txids.length, 300);
  assert.equal(assertIndexNamesRecordsOnDisk(store.files, "caught up").ordered_txids.length, 10300);
  await page.close();

  const again = pagedHistory(entries);
  const second = await loadPageWithWallet({ answers: syncAnswers(store, again) }, ownWalletView());
  await second.clock.tickAsync(1);
  assert.deepEqual(again.skips, [10300, 10400, 10500, 10600]);
  assert.deepEqual(store.writes.filter((name) => name.startsWith("index")).slice(3), ["index.json"], "the segments are not written again");
  assert.equal(assertIndexNamesRecordsOnDisk(store.files, "caught up again").ordered_txids.length, 10600);
  assert.equal(store.index().next_id, 10601);
  second.run('setActiveView("history")');
  await second.settle();
  assert.equal(second.text("history-count"), "Showing 1-100 of 10,600");
  await second.close();
});

test("a switch holding the session: the sync's unwritten pages are not written after the hold began", async () => {
  const entries = transferEntries(1100);
  const store = historyStore();
  storedTransactions(store, entries, 1000);
  const history = pagedHistory(entries);
  const page = await loadPageWithWallet({ answers: syncAnswers(store, history) }, ownWalletView());
  await page.clock.tickAsync(1);
  // 100 new records, fewer than an eighth of 1000: caught up, the index is written.
  assert.deepEqual(history.skips, [1000, 1100]);
  assert.equal(store.index().ordered_txids.length, 1100);
  entries.push(...transferEntries(1150).slice(1100));
  const indexWrites = () => store.writes.filter((name) => name === "index.json").length;
  const before = indexWrites();
  page.bridge.hold("write_local_transaction_record");
  await page.clock.tickAsync(15000);
  // The 50th new record is on its way when the switch holds the session.
  for (let n = 0; n < 49; n += 1) {
    page.bridge.takeHeld("write_local_transaction_record").resolve(store.answers.write_local_transaction_record(
      page.bridge.callsOf("write_local_transaction_record").at(-1).args));
    await page.settle();
  }
  const holding = page.run("holdWalletSession()");
  page.bridge.release("write_local_transaction_record");
  page.bridge.takeHeld("write_local_transaction_record").resolve(null);
  await holding;
  await page.clock.tickAsync(60000);
  assert.equal(indexWrites(), before, "nothing written once the hold began");
  assert.equal(assertIndexNamesRecordsOnDisk(store.files, "after the hold").ordered_txids.length, 1100);
  await page.close();
});
