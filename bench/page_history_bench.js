// Timings of the page's transaction code in jsdom (run: node bench/page_history_bench.js,
// after ./setup):
//   decode_10000       - decodeLightweightTransaction over 10,000 payloads of every kind the
//                        wallet writes (the payloads of tests/data/page_decoder), one pass;
//   rows_10000         - the display rows of the same 10,000 payloads;
//   history_first_page - one refresh of the history view over an index of 100,000 ids, held
//                        in memory as the sync leaves it after its read or write: the search
//                        and page window, 100 records read through a bridge that answers at
//                        once, rows built and drawn over the rows of the round before;
//   history_first_page_empty - the same drawn into empty lists (as after a wallet is opened):
//                        every row and card made anew;
//   history_first_page_cold - as history_first_page with nothing in memory: the ~30 MB index text comes
//                        through the bridge (copied as the fake bridge copies answers) and is
//                        parsed first;
//   qr_matrix          - qrBuildMatrix of a 134-byte payment URI;
//   csv_10000          - historyRowsToCsv of 10,000 export rows.
// Prints the median and the spread of each, in milliseconds, and the median CPU time.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { performance } = require("node:perf_hooks");
const { loadPageWithWallet } = require(path.join(__dirname, "../tests/frontend/page.js"));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Wall time and the process's CPU time (user and system) per sample; on a loaded machine the
// CPU time is the steadier figure.
function report(name, { wall, cpu }) {
  const sorted = [...wall].sort((a, b) => a - b);
  console.log(`${name.padEnd(26)} median ${median(wall).toFixed(3)} ms  min ${sorted[0].toFixed(3)}  max ${sorted.at(-1).toFixed(3)}`
    + `  cpu median ${median(cpu).toFixed(3)} ms  (n=${wall.length})`);
}

async function timed(rounds, body) {
  const wall = [];
  const cpu = [];
  for (let i = 0; i < rounds; i += 1) {
    const startedCpu = process.cpuUsage();
    const started = performance.now();
    await body(i);
    wall.push(performance.now() - started);
    const used = process.cpuUsage(startedCpu);
    cpu.push((used.user + used.system) / 1000);
  }
  return { wall, cpu };
}

const txidOf = (n) => n.toString(16).padStart(64, "0");

function storeAnswers(count, records) {
  const index = { next_id: count + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 2: [] } };
  for (let n = 1; n <= count; n += 1) {
    const txid = txidOf(n);
    index.ordered_txids.push(txid);
    index.txid_to_file[txid] = `${String(n).padStart(8, "0")}.json`;
    index.txid_to_type[txid] = 2;
    index.type_to_txids[2].push(txid);
  }
  index.updated_at = new Date(0).toISOString();
  const indexText = JSON.stringify(index, null, 2);
  return {
    indexText,
    answers: {
      check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [], network_info: {},
      current_block_height: 0, latest_address_transactions: [], paged_address_history: [],
      read_local_transaction_index: () => indexText,
      read_local_transaction_record: ({ fileName }) => records[Number(fileName.slice(0, 8)) % records.length],
      write_local_transaction_index: null,
    },
  };
}

async function main() {
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, "../tests/data/page_decoder/payloads.json"), "utf8"));
  const payloads = Array.from({ length: 10000 }, (_, i) => Array.from(Buffer.from(fixture[i % fixture.length].bytes, "hex")));

  // Stored records as the sync writes them (loan payments, which also carry their contract, left out).
  const storedPayloads = payloads.slice(0, fixture.length).filter((bytes) => bytes[0] !== 8);
  const records = [];
  const store = storeAnswers(100000, records);
  const page = await loadPageWithWallet({ answers: store.answers });
  for (const [i, bytes] of storedPayloads.entries()) {
    const transaction = JSON.parse(page.run(`JSON.stringify(decodeLightweightTransaction(${JSON.stringify(bytes)}))`));
    records.push(JSON.stringify({ type: "transfer", txtype: bytes[0], block: 100 + i, status: "Pending", transaction, miner_earnings: [] }));
  }
  // The payloads as arrays of the page's own realm, as the bridge hands them over.
  page.window.benchPayloadsOutside = payloads;
  page.run("var benchPayloads = benchPayloadsOutside.map((bytes) => Array.from(bytes))");

  report("decode_10000", await timed(15, () => page.run("for (const bytes of benchPayloads) decodeLightweightTransaction(bytes)")));
  report("rows_10000", await timed(15, () => page.run('for (const bytes of benchPayloads) parseDashboardTransactionRows("t", 5, bytes, {}, [])')));

  await page.run('stopBackgroundTransactionSync().then(() => { currentView = "history" })');
  const refresh = 'historyLastRenderSignature = ""; refreshHistoryFromCache()';
  await page.run("readTransactionIndexEntry(activeWalletCacheToken())");
  report("history_first_page", await timed(15, () => page.run(refresh)));
  const emptied = { wall: [], cpu: [] };
  for (let i = 0; i < 15; i += 1) {
    page.run("clearHistoryRows()");
    const round = await timed(1, () => page.run(refresh));
    emptied.wall.push(...round.wall);
    emptied.cpu.push(...round.cpu);
  }
  report("history_first_page_empty", emptied);
  report("history_first_page_cold", await timed(7, () => page.run(`forgetTransactionIndexMemory(); ${refresh}`)));
  const shown = page.$$("[data-history-transactions] tr").length;
  const cards = page.$$("[data-history-cards] .history-card").length;
  if (shown !== 100 || cards !== 100 || !page.text("history-count").startsWith("Showing 1-100 of 100")) {
    throw new Error(`history page drew ${shown} rows and ${cards} cards: ${page.text("history-count")}`);
  }

  const start = `quorvantelis:${"a".repeat(40)}.vqzt?asset=VQZT&amount=1.5&label=`;
  const uri = start + "x".repeat(134 - start.length);
  if (Buffer.byteLength(uri) !== 134) throw new Error(`URI of ${Buffer.byteLength(uri)} bytes`);
  report("qr_matrix", await timed(200, () => page.run(`qrBuildMatrix(${JSON.stringify(uri)})`)));

  page.window.benchRows = page.run(`historyExportRows(Array.from({ length: 10000 }, (_, i) => Object.assign(
    parseDashboardTransactionRows("t" + i, i, benchPayloads[i], {}, [])[0], { timestamp: 1700000000 + i })))`);
  report("csv_10000", await timed(15, () => page.run("historyRowsToCsv(benchRows)")));
  await page.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
