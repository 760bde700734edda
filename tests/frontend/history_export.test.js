// The history export's counts when some records cannot be read, and CSV cells that a
// spreadsheet would take for a formula.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet, sharedPage } = require("./page.js");
const { OWN, OTHER, ownWalletView, payloads } = require("./transactions.js");
const { historyStore, txidOf } = require("./history_fixture.js");

function storeOf(records) {
  const store = historyStore();
  store.files.set("index.json", JSON.stringify({
    next_id: records.length + 1, ordered_txids: records.map((_, i) => txidOf(i + 1)),
    txid_to_file: Object.fromEntries(records.map((_, i) => [txidOf(i + 1), `0000000${i + 1}.json`])),
  }));
  records.forEach((text, i) => {
    if (text !== null) store.files.set(`0000000${i + 1}.json`, text);
  });
  return store;
}

const transfer = (block) => JSON.stringify({ txtype: 2, block, transaction: payloads.transfer(OTHER, OWN, 100000000) });

// A registered wallet's page over `store` (the node has no history of it); the export's save
// answers `path` and keeps each text it was handed in `saved`, and the message line shown
// meanwhile in `whileDialog`.
async function exportPage(store, path) {
  const saved = [];
  const whileDialog = [];
  let page = null;
  page = await loadPageWithWallet({ answers: Object.assign({
    check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [], network_info: { height: 1000 },
    current_block_height: 1000, latest_address_transactions: [], paged_address_history: [],
    read_address_book: "{}", write_address_book: null, lookup_address_vanity: "",
    save_history_export: (args) => {
      saved.push(args.contents);
      whileDialog.push(page.text("history-export-message"));
      return path;
    },
  }, store.answers) }, ownWalletView());
  await page.clock.tickAsync(1);
  return { page, saved, whileDialog };
}

async function exportCsv(store) {
  const { page, saved, whileDialog } = await exportPage(store, "/home/user/history.csv");
  page.click(page.hook("history-export-open"));
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  const line = page.hook("history-export-message");
  const result = { text: line.textContent, error: line.classList.contains("error"), saved, whileDialog };
  await page.close();
  return result;
}

test("the export waits for the save dialog, then says how many transactions it saved and how many could not be read", async () => {
  const cases = [
    { name: "all read", records: [transfer(800), transfer(801)], text: "Saved to /home/user/history.csv", error: false, lines: 3 },
    {
      name: "one unparsable, one missing", records: [transfer(800), "{not json", null, transfer(802)],
      text: "Saved 2 of 4 transactions to /home/user/history.csv; 2 could not be read.", error: true, lines: 3,
    },
    { name: "an empty record", records: ["{}", transfer(801)], text: "Saved 1 of 2 transactions to /home/user/history.csv; 1 could not be read.", error: true, lines: 2 },
    { name: "none readable", records: ["{not json", "[1]", null], text: "Error: None of the 3 stored transactions could be read.", error: true, lines: null },
  ];
  for (const { name, records, text, error, lines } of cases) {
    const result = await exportCsv(storeOf(records));
    assert.deepEqual([result.text, result.error], [text, error], name);
    if (lines === null) assert.equal(result.saved.length, 0, `${name}: nothing saved`);
    else assert.equal(result.saved[0].split("\r\n").length, lines, `${name}: header and one line per readable record`);
    if (lines !== null) assert.deepEqual(result.whileDialog, ["Waiting for the save dialog..."], `${name}: the line while the dialog is open`);
  }
});

test("CSV cells that begin like a formula get a leading apostrophe; plain numbers and text stay", async () => {
  const page = await sharedPage();
  const cases = [
    ["=1+1", "'=1+1"],
    ["=HYPERLINK(A1)", "'=HYPERLINK(A1)"],
    ["+x", "'+x"],
    ["-5", "-5"],
    ["-12.5", "-12.5"],
    ["+0.5", "+0.5"],
    ["-0.0000005", "-0.0000005"],
    ["-", "'-"],
    ["--", "--"],
    ["--1", "'--1"],
    ["---", "'---"],
    ["-1e5", "'-1e5"],
    ["@a", "'@a"],
    ["\tx", "'\tx"],
    ["\rx", "\"'\rx\""],
    ["=a,b", "\"'=a,b\""],
    ["=\"q\"", "\"'=\"\"q\"\"\""],
    ["plain text", "plain text"],
    ["a=b", "a=b"],
    [" =x", " =x"],
    ["", ""],
    [null, ""],
    [800, "800"],
  ];
  for (const [value, expected] of cases) {
    assert.equal(page.run(`csvValue(${JSON.stringify(value)})`), expected, JSON.stringify(value));
  }
  const csv = page.run(`historyRowsToCsv([{ date: "--", timestamp: 0, type: "Transfer In", asset: "=HYPERLINK(A1)", counterparty: "@x", amount: "+0.5", fee: "--", block: null }])`);
  assert.equal(csv.split("\r\n")[1], "--,0,Transfer In,'=HYPERLINK(A1),'@x,,+0.5,--,,");
  await page.close();
});

// A store of 250 records, read by the export in batches of 100: blocks shared by records on
// both sides of a batch's end, unconfirmed records in the first and last batch, swaps (two
// rows each) and unreadable records in three batches.
function batchedStoreRecords() {
  const unreadable = { 50: "{not json", 150: null, 201: "{}", 250: "[1]" };
  return Array.from({ length: 250 }, (_, i) => {
    const n = i + 1;
    if (n in unreadable) return unreadable[n];
    const block = n === 80 || n > 240 ? null : 800 + Math.floor(n / 7);
    const transaction = n % 5 === 0 ? payloads.swap(OWN, OTHER, { value1: n })
      : n % 3 === 0 ? payloads.transfer(OWN, OTHER, 1000 + n) : payloads.transfer(OTHER, OWN, 100000000 + n);
    return JSON.stringify({ txtype: transaction[0], block, transaction });
  });
}

test("the export read in batches gives the text of the whole store read at once, in every format, and counts the unreadable records", async () => {
  const store = storeOf(batchedStoreRecords());
  const { page, saved } = await exportPage(store, "/home/user/history");
  page.click(page.hook("history-export-open"));
  for (const format of ["csv", "xml", "json"]) {
    page.click(page.$(`[data-history-export-format="${format}"]`));
    await page.settle();
    assert.equal(page.text("history-export-message"), "Saved 246 of 250 transactions to /home/user/history; 4 could not be read.", format);
    assert.ok(page.hook("history-export-message").classList.contains("error"), format);
    const whole = await page.run(`readTransactionCacheObject(activeWalletCacheToken()).then((cache) =>
      historyRowsToExport(historyExportRows(normalizeHistoryTransactions(cache)), ${JSON.stringify(format)}))`);
    assert.equal(saved.at(-1), whole, format);
  }
  const [csv, , json] = saved;
  const lines = csv.split("\r\n");
  // 246 records, 47 of them swaps of two rows each.
  assert.equal(lines.length, 1 + 246 + 47);
  const txids = lines.slice(1).map((line) => line.split(",").at(-2));
  // Unconfirmed first; then higher block, later time (a swap's is 1), later record; a swap's two rows together.
  assert.deepEqual(txids.slice(0, 12), [249, 248, 247, 246, 244, 243, 242, 241, 245, 245, 80, 80].map(txidOf),
    "the unconfirmed records of the last and the first batch come first");
  // Block 814 holds records 98 to 104, across the first batch's end.
  assert.deepEqual(txids.filter((txid) => [98, 99, 100, 101, 102, 103, 104].some((n) => txid === txidOf(n))),
    [104, 103, 102, 101, 99, 98, 100, 100].map(txidOf));
  for (const n of [50, 150, 201, 250]) assert.ok(!txids.includes(txidOf(n)), `unreadable record ${n} gives no row`);
  assert.equal(json, JSON.stringify(JSON.parse(json), null, 2), "the JSON file is its document with two-blank indentation");
  assert.equal(JSON.parse(json).transactions.length, 246 + 47);
  await page.close();
});

test("the export takes the stored ids once, when it begins: a record the sync adds meanwhile waits for the next export", async () => {
  const store = storeOf(Array.from({ length: 150 }, (_, i) => transfer(800 + i)));
  const { page, saved } = await exportPage(store, "/home/user/history.csv");
  // The test plays the sync's part in the files below, so no run of the page's own sync holds
  // an index of the store meanwhile.
  await page.run("stopBackgroundTransactionSync()");
  page.bridge.hold("read_local_transaction_record");
  page.click(page.hook("history-export-open"));
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  const first = page.bridge.takeHeld("read_local_transaction_record");
  assert.equal(first.args.fileName, "00000001.json");
  // The sync stores a 151st record, then the index that names it.
  const index = JSON.parse(store.files.get("index.json"));
  store.files.set("00000151.json", transfer(950));
  index.ordered_txids.push(txidOf(151));
  index.txid_to_file[txidOf(151)] = "00000151.json";
  index.next_id = 152;
  store.files.set("index.json", JSON.stringify(index));
  page.bridge.release("read_local_transaction_record");
  first.resolve(store.files.get(first.args.fileName));
  await page.settle();
  assert.equal(page.text("history-export-message"), "Saved to /home/user/history.csv");
  const txids = saved[0].split("\r\n").slice(1).map((line) => line.split(",").at(-2));
  assert.equal(txids.length, 150);
  assert.deepEqual(new Set(txids), new Set(Array.from({ length: 150 }, (_, i) => txidOf(i + 1))));
  page.click(page.$('[data-history-export-format="csv"]'));
  await page.settle();
  assert.equal(saved[1].split("\r\n").length, 1 + 151, "the next export has it");
  await page.close();
});

test("the files of no rows and of one row: CSV its header, XML its frame, JSON its document with two-blank indentation", async () => {
  const page = await sharedPage();
  const header = "date,timestamp,type,asset,counterparty,status,amount,fee,txid,block";
  const row = { date: "--", timestamp: 0, type: "Transfer In", asset: "vqzt", counterparty: "a\nb", status: "Confirmed",
    amount: "+1", fee: "--", txid: "t", block: null };
  const cases = [
    { rows: [], csv: header, elements: 0 },
    { rows: [row], csv: `${header}\r\n--,0,Transfer In,vqzt,"a\nb",Confirmed,+1,--,t,`, elements: 1 },
  ];
  for (const { rows, csv, elements } of cases) {
    const [csvText, xml, json] = page.run(`(() => {
      const rows = ${JSON.stringify(rows)};
      return ["csv", "xml", "json"].map((format) => historyRowsToExport(rows, format));
    })()`);
    assert.equal(csvText, csv);
    assert.ok(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<history>\n') && xml.endsWith("</history>\n"));
    assert.equal(xml.split("<transaction>").length - 1, elements);
    const document = JSON.parse(json);
    assert.deepEqual(document.transactions, rows);
    assert.equal(json, JSON.stringify({ exported_at: document.exported_at, address: document.address, transactions: rows }, null, 2));
  }
  await page.close();
});
