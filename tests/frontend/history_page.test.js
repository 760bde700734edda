// The History view over the local store (pages, search, footer, order, copying) and the
// export of the whole store as CSV, XML and JSON.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadPageWithWallet } = require("./page.js");
const { OWN, OTHER, shortAddress, ownWalletView, tx, payloads } = require("./transactions.js");
const { historyStore, transferEntries, pagedHistory, txidOf } = require("./history_fixture.js");

function answersFor(store, history, extra = {}) {
  return Object.assign({
    check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [], network_info: { height: 1000 },
    current_block_height: 1000, latest_address_transactions: [], paged_address_history: history.answer,
    read_address_book: "{}", write_address_book: null, lookup_address_vanity: "",
  }, store.answers, extra);
}

async function historyPageWith(entries, extra = {}) {
  const store = historyStore();
  const history = pagedHistory(entries);
  const page = await loadPageWithWallet({ answers: answersFor(store, history, extra) }, ownWalletView());
  await page.clock.tickAsync(1);
  page.run('setActiveView("history")');
  await page.settle();
  return { page, store, history };
}

const tableTxids = (page) => page.$$("[data-history-transactions] [data-copy-history-hash]").map((b) => b.dataset.copyHistoryHash);

test("250 stored transactions page by page, newest first", async () => {
  const entries = transferEntries(250);
  const { page, history } = await historyPageWith(entries);
  assert.equal(page.text("history-count"), "Showing 1-100 of 250");
  assert.equal(page.hidden(page.hook("history-pagination")), false);
  assert.equal(page.text("history-page-total"), "3");
  assert.deepEqual(tableTxids(page), Array.from({ length: 100 }, (_, i) => txidOf(250 - i)));
  assert.equal(page.$$("[data-history-cards] .history-card").length, 100);
  const pageButton = (where) => page.$(`[data-history-page="${where}"]`);
  assert.ok(pageButton("first").disabled && pageButton("previous").disabled && !pageButton("last").disabled);

  page.click(pageButton("last"));
  await page.settle();
  assert.equal(page.text("history-count"), "Showing 201-250 of 250");
  assert.deepEqual(tableTxids(page), Array.from({ length: 50 }, (_, i) => txidOf(50 - i)));
  assert.ok(pageButton("next").disabled && !pageButton("first").disabled);

  const cases = [["0", 1], ["two", 1], ["2", 2], ["99", 3]];
  for (const [typed, expected] of cases) {
    page.select(page.hook("history-page-input"), typed);
    await page.settle();
    assert.equal(page.hook("history-page-input").value, String(expected), `typed ${typed}`);
  }

  // The view follows the sync every 2 s while shown, from the index the sync holds: neither
  // reads the index text again while the run goes on. It stops when left.
  const reads = () => page.bridge.callsOf("read_local_transaction_index").length;
  const before = { reads: reads(), passes: history.skips.length };
  entries.push(...transferEntries(251).slice(250));
  await page.clock.tickAsync(15000);
  assert.deepEqual(history.skips.slice(before.passes), [250, 251], "the idle wait ended and the new transaction was stored");
  await page.clock.tickAsync(2000);
  assert.equal(page.text("history-count"), "Showing 201-251 of 251");
  assert.equal(reads() - before.reads, 0);
  page.select(page.hook("history-page-input"), "2");
  await page.settle();
  page.run('setActiveView("receive")');
  const recordReads = () => page.bridge.callsOf("read_local_transaction_record").length;
  const left = recordReads();
  await page.clock.tickAsync(10000);
  assert.equal(recordReads(), left, "no refresh reads records once the view is left");
  assert.equal(page.run("historyRefreshTimer"), null);
  assert.equal(page.run("historyCurrentPage"), 1);
  await page.close();
});

test("search over ids and type labels, with its footer texts", async () => {
  const entries = transferEntries(250);
  entries[9] = { txid: "f".repeat(64), block_height: 5, transaction_type: 7, transaction_bytes: payloads.loanContract(OTHER, OWN), miner_earnings: [] };
  entries[10] = { txid: "e".repeat(64), block_height: 6, transaction_type: 107, transaction_bytes: payloads.storageValue(107, 180, "41", OWN), miner_earnings: [] };
  const { page } = await historyPageWith(entries);
  const search = async (term) => {
    page.type(page.hook("history-search"), term);
    await page.clock.tickAsync(180);
    await page.settle();
  };
  await search("transfer-out");
  assert.equal(page.text("history-count"), "Showing 1-100 of 248 matches (250 total)");
  await search("7");
  const sevens = entries.filter((e) => e.txid.includes("7")).length + 2;
  assert.equal(page.text("history-count"), `Showing 1-${sevens} of ${sevens} matches (250 total)`);
  assert.ok(tableTxids(page).includes("f".repeat(64)) && tableTxids(page).includes("e".repeat(64)));
  await search("Loan  Contract");
  assert.deepEqual([...new Set(tableTxids(page))], ["f".repeat(64)]);
  await search("no such thing");
  assert.equal(page.text("history-count"), "No matches (250 total)");
  assert.equal(page.text("history-state"), "No transactions match this search.");
  assert.equal(page.hidden(page.hook("history-pagination")), true);
  await page.close();
});

// Three records: an unconfirmed transfer in (bytes, no time), a token creation and a transfer
// out from lookups by id, with texts that CSV and XML must escape.
const EXPORT_RECORDS = [
  ["00000001.json", txidOf(1), { txtype: 2, block: 800, transaction: { unsigned_transfer: {
    txtype: 2, time: 1700000000, value: 150000000, coin: "vqzt", sender: shortAddress(OWN), receiver: "<&>\"'", txfee: 10000 } } }],
  ["00000002.json", txidOf(2), { txtype: 3, block: 900, transaction: { unsigned_create_token: {
    txtype: 3, time: 1700000000, creator: shortAddress(OWN), ticker: 'a,"b"', number: "2100000000", txfee: 50 } } }],
  ["00000003.json", txidOf(3), { txtype: 2, block: null, transaction: tx(2).u32(0).u64(50000000).text("vqzt", 15).u32(0)
    .address(OTHER).address(OWN).u64(7).done() }],
];

function exportStore() {
  const store = historyStore();
  store.files.set("index.json", JSON.stringify({
    next_id: 4, ordered_txids: EXPORT_RECORDS.map((r) => r[1]),
    txid_to_file: Object.fromEntries(EXPORT_RECORDS.map((r) => [r[1], r[0]])),
  }));
  for (const [name, , record] of EXPORT_RECORDS) store.files.set(name, JSON.stringify(record));
  return store;
}

test("export as CSV, XML and JSON gives the expected files; cancelling, an empty store and a wallet change", async () => {
  const store = exportStore();
  const saved = [];
  let answer = "/home/user/export";
  const page = await loadPageWithWallet({ answers: answersFor(store, pagedHistory([]), {
    save_history_export: (args) => {
      saved.push(args);
      return answer;
    },
    paged_address_history: () => [],
  }) }, ownWalletView());
  await page.clock.tickAsync(1);
  page.run('setActiveView("history")');
  await page.settle();
  assert.equal(page.$$("[data-history-transactions] tr")[0].children[8].textContent, "Pending", "unconfirmed first, no block");
  page.click(page.hook("history-export-open"));
  assert.equal(page.hidden(page.hook("history-export-modal")), false);
  const date = page.run("new Date(1700000000 * 1000).toLocaleString()");
  for (const format of ["csv", "xml", "json"]) {
    page.click(page.$(`[data-history-export-format="${format}"]`));
    assert.equal(page.text("history-export-message"), "Preparing export. This may take several minutes.");
    assert.ok(page.$(`[data-history-export-format="${format}"]`).disabled);
    await page.settle();
    const call = saved.at(-1);
    assert.equal(call.defaultFileName, `${"a".repeat(40)}.vqzt-history.${format}`);
    assert.equal(call.format, format);
    const dateText = { csv: /[",]/.test(date) ? `"${date.replace(/"/g, '""')}"` : date, xml: date, json: JSON.stringify(date).slice(1, -1) };
    let expected = fs.readFileSync(path.join(__dirname, "expected", `history.${format}`), "utf8").replaceAll("{{date}}", dateText[format]);
    let contents = call.contents;
    if (format === "json") {
      const exportedAt = JSON.parse(contents).exported_at;
      assert.equal(exportedAt, new Date(page.clock.now).toISOString());
      expected = expected.replace("{{exported_at}}", exportedAt);
    }
    assert.equal(contents, expected, format);
    assert.equal(page.text("history-export-message"), "Saved to /home/user/export");
    assert.ok(page.hook("history-export-message").classList.contains("success"));
    assert.ok(!page.$(`[data-history-export-format="${format}"]`).disabled);
  }
  answer = null;
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  assert.equal(page.text("history-export-message"), "Export cancelled.");
  assert.ok(!page.hook("history-export-message").classList.contains("error"));

  page.bridge.reject("save_history_export", "Unable to save history export: Permission denied (os error 13)");
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  assert.equal(page.text("history-export-message"), "Unable to save history export: Permission denied (os error 13)");

  page.bridge.hold("read_local_transaction_record");
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  page.run(`updateActiveWallet(${JSON.stringify(ownWalletView({ short_address: "other.vqzt", short_address_hex: "" }))})`);
  page.bridge.release("read_local_transaction_record");
  for (const held of page.bridge.held.splice(0)) held.resolve("{}");
  await page.settle();
  assert.equal(page.text("history-export-message"), "Error: Wallet changed before export completed.");

  // An empty store (no sync holds an index of it).
  await page.run("stopBackgroundTransactionSync()");
  store.files.clear();
  page.run("registrationRegistered = true");
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  assert.equal(page.text("history-export-message"), "Error: No local transaction history is available to export.");
  assert.ok(page.hook("history-export-message").classList.contains("error"));
  page.key("Escape");
  assert.equal(page.hidden(page.hook("history-export-modal")), true);
  await page.close();
});

test("rows are text, ids copy, a loan payment on the shown page gets its contract and is written back", async () => {
  const contract = "ab".repeat(32);
  const store = exportStore();
  const payment = { txtype: 8, block: 950, transaction: { unsigned_contract_payment: {
    txtype: 8, time: 5, payback_amount: 400, contract_hash: contract, address: shortAddress(OTHER), tip: 0, txfee: 15 } } };
  store.files.set("00000004.json", JSON.stringify(payment));
  const index = JSON.parse(store.files.get("index.json"));
  index.ordered_txids.push(txidOf(4));
  index.txid_to_file[txidOf(4)] = "00000004.json";
  store.files.set("index.json", JSON.stringify(index));
  let lookups = 0;
  const page = await loadPageWithWallet({ answers: answersFor(store, pagedHistory([]), {
    transaction_by_txid: ({ txid }) => {
      if (txid === contract) lookups += 1;
      return { txid, block_height: 3, transaction_type: 7, transaction: { unsigned_loan_contract: { txtype: 7, loan_coin: "gold", lender: shortAddress(OWN) } } };
    },
  }) }, ownWalletView());
  await page.clock.tickAsync(1);
  page.run('setActiveView("history")');
  await page.settle();
  const cells = page.$$("[data-history-transactions] tr").map((row) => row.children[1].textContent + "|" + row.children[3].textContent);
  assert.ok(cells.includes("Loan Payment Received|bbbbbbbb...bbb.vqzt"));
  assert.equal(lookups, 1);
  assert.equal(JSON.parse(store.files.get("00000004.json")).linked_transactions[contract].transaction.unsigned_loan_contract.loan_coin, "gold");
  await page.clock.tickAsync(4000);
  assert.equal(lookups, 1, "the completed record is read back complete");
  const outCell = page.$$("[data-history-transactions] td").find((cell) => cell.textContent.startsWith("<&>"));
  assert.equal(outCell.children.length, 0);
  page.click(page.$(`[data-history-transactions] [data-copy-history-hash="${txidOf(2)}"]`));
  await page.settle();
  assert.deepEqual(page.clipboard.writes, [txidOf(2)]);
  await page.close();
});

// A refresh refills the rows already shown and clones only the rows it adds; whatever the
// lists held before, the result is the markup of the same rows drawn into empty lists.
test("rows refilled in place read as rows drawn anew", async () => {
  const page = await loadPageWithWallet({ answers: answersFor(historyStore(), pagedHistory([])) }, ownWalletView());
  const row = (n, changes = {}) => Object.assign({ type: "Transfer Out", asset: "VQZT", counterparty: `party ${n}`, status: "Pending",
    amount: `-${n}`, fee: "0.0001", txid: txidOf(n), block_height: 0, timestamp: 0 }, changes);
  const lists = () => ["history-transactions", "history-cards"].map((name) => page.hook(name).innerHTML);
  const draw = (rows) => page.run(`renderHistoryTransactions(${JSON.stringify(rows)})`);
  const drawnAnew = (rows) => {
    page.run("clearHistoryRows()");
    draw(rows);
    return lists();
  };
  const cases = [
    ["more rows", [row(1), row(2)], [row(1), row(2), row(3)]],
    ["fewer rows", [row(1), row(2), row(3)], [row(3)]],
    ["the same rows", [row(1), row(2)], [row(1), row(2)]],
    ["each place changed", [row(1), row(2)], [
      row(3, { status: "Confirmed", block_height: 1200, amount: "", type: "Burn", timestamp: 1700000000 }),
      row(4, { counterparty: "", fee: "", asset: "" })]],
    ["confirmed back to pending", [row(1, { status: "Confirmed", block_height: 9 })], [row(1)]],
    ["no rows", [row(1)], []],
  ];
  for (const [name, before, after] of cases) {
    const expected = drawnAnew(after);
    drawnAnew(before);
    draw(after);
    assert.deepEqual(lists(), expected, name);
    assert.equal(page.$$("[data-history-transactions] tr").length, after.length, name);
  }
  const badges = () => page.$$("[data-history-cards] .table-status").map((badge) => badge.className);
  assert.deepEqual(badges(), []);
  draw([row(1, { status: "Confirmed" }), row(2)]);
  assert.deepEqual(badges(), ["table-status confirmed", "table-status pending"]);
  await page.close();
});

test("the index the view keeps in memory follows the store: cleared at once, never older than the last write", async () => {
  const entries = transferEntries(3);
  const { page, store, history } = await historyPageWith(entries);
  assert.equal(page.text("history-count"), "Showing 1-3 of 3");

  // Clearing the history while the node has nothing new: the sync's page lookup is held, so
  // only the forgotten memory and the read after the clear can empty the view.
  entries.length = 0;
  page.bridge.answer("clear_wallet_cache", () => {
    store.files.clear();
    return null;
  });
  page.bridge.hold("paged_address_history");
  page.click(page.$('[data-cache-clear-kind="history"]'));
  await page.settle();
  await page.clock.tickAsync(2000);
  assert.equal(page.text("history-count"), "");
  assert.equal(page.text("history-state"), "No transaction history has synced yet.");
  page.bridge.release("paged_address_history");
  for (const held of page.bridge.held.splice(0)) held.resolve([]);
  await page.settle();

  // A read that began before a write and ends after it does not replace the written index.
  page.run("stopBackgroundTransactionSync()");
  await page.settle();
  const token = page.run("activeWalletCacheToken()");
  page.bridge.hold("read_local_transaction_index");
  page.run(`forgetTransactionIndexMemory(); var slowRead = readTransactionIndexEntry(${JSON.stringify(token)})`);
  const written = { next_id: 2, ordered_txids: [txidOf(1)], txid_to_file: { [txidOf(1)]: "00000001.json" } };
  await page.run(`writeTransactionCacheObject(${JSON.stringify(written)}, ${JSON.stringify(token)})`);
  page.bridge.takeHeld("read_local_transaction_index").resolve("{}");
  await page.run("slowRead");
  assert.deepEqual(JSON.parse(page.run("JSON.stringify(transactionIndexMemory.ordered)")), [txidOf(1)]);

  // A failed write leaves the disk unknown: the next view reads the index again.
  page.bridge.reject("write_local_transaction_index", "Unable to write local transaction index: No space left on device (os error 28)");
  await assert.rejects(page.run(`writeTransactionCacheObject(${JSON.stringify(written)}, ${JSON.stringify(token)})`));
  assert.equal(page.run("transactionIndexMemory"), null);
  assert.ok(history.skips.length > 0);
  await page.close();
});

// A record file is the store's text: its integers beyond 2^53 are read as they are written.
test("a stored record's amounts of 17 to 20 digits are shown exactly", async () => {
  const store = historyStore();
  const amounts = ["12345678901234567", "9007199254740993", "18446744073709551615"];
  const txids = amounts.map((_, i) => txidOf(i + 1));
  store.files.set("index.json", JSON.stringify({ next_id: 4, ordered_txids: txids, txid_to_file: Object.fromEntries(txids.map((t, i) => [t, `${i}.json`])) }));
  amounts.forEach((digits, i) => {
    const record = { txtype: 2, block: 900 + i, transaction: { unsigned_transfer: {
      txtype: 2, time: 1700000000, value: 0, coin: "vqzt", sender: shortAddress(OTHER), receiver: shortAddress(OWN), txfee: 0 } } };
    store.files.set(`${i}.json`, JSON.stringify(record).replace('"value":0', `"value":${digits}`).replace('"txfee":0', `"txfee":${digits}`));
  });
  const page = await loadPageWithWallet({ answers: answersFor(store, pagedHistory([]), { paged_address_history: () => [] }) }, ownWalletView());
  await page.clock.tickAsync(1);
  page.run('setActiveView("history")');
  await page.settle();
  const shown = page.$$("[data-history-transactions] tr").map((row) => row.children[5].textContent).sort();
  assert.deepEqual(shown, ["+123456789.01234567", "+184467440737.09551615", "+90071992.54740993"]);
  await page.close();
});

test("a row's date is the text toLocaleString() gives, from one formatter kept for every row", async () => {
  const { page } = await historyPageWith([]);
  // Winter and summer (either side of a change to daylight time), a fraction, past the range of
  // a Date (toLocaleString's "Invalid Date"), and no time at all.
  const cases = [1700000000, 1688000000, 1700000000.75, 9e15, 0, -5, "", null];
  const shown = JSON.parse(page.run(`JSON.stringify(${JSON.stringify(cases)}.map((t) => formatHistoryDate(t)))`));
  const expected = JSON.parse(page.run(`JSON.stringify(${JSON.stringify(cases)}.map((t) =>
    Number(t || 0) > 0 ? new Date(Number(t) * 1000).toLocaleString() : "--"))`));
  assert.deepEqual(shown, expected);
  assert.equal(shown.at(-5), "Invalid Date");
  assert.equal(page.run("historyDateFormat === null"), false);
  await page.close();
});
