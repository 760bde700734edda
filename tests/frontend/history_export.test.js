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

async function exportCsv(store) {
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
      return "/home/user/history.csv";
    },
  }, store.answers) }, ownWalletView());
  await page.clock.tickAsync(1);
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
