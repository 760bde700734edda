// The history export of the page in jsdom over a large store (run: node --expose-gc
// bench/page_export_bench.js [--counts=20000,100000] [--formats=csv,xml,json], after ./setup).
// The page's own scripts run against a bridge that answers like the back end's commands:
// the index and every record come as the back end's JSON text through the shell's bridge
// script (the record files made on demand from records of every kind the decoder fixture
// holds, as the sync writes them: a loan payment with its contract, blocks shared by several
// transactions, the newest twenty unconfirmed, one in 10,000 unreadable). Each count and
// format runs in a process of its own, twice:
//   timed - the export from the press of its button to its message (the index already in
//           memory, as the sync leaves it), with the process's resident high-water (maxRSS)
//           over its size before the press, and the heap as
//           sampled at every 500th record read and at the save (garbage included);
//   live  - the same export with a full collection before each sample, so the samples are
//           what the page holds then: records, rows and text; its time is not the export's.
// Prints the growth per stored transaction, the longest the page ran between two bridge calls
// (in the shell each answer is a task of its own, so the page is busy at most that long) and
// how long it ran from the last record read to the save (sorting the rows, joining the text), the export text's size and its SHA-256 (the same
// store gives the same text, which a change to the export must keep).
"use strict";

const { spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { performance } = require("node:perf_hooks");
const { loadPageWithWallet, jsonAnswer } = require(path.join(__dirname, "../tests/frontend/page.js"));
const { ownWalletView } = require(path.join(__dirname, "../tests/frontend/transactions.js"));

const txidOf = (n) => n.toString(16).padStart(64, "0");
const SAMPLE_EVERY = 500;
const UNCONFIRMED = 20;
const UNREADABLE_EVERY = 10000;

// One record text per payload kind as the sync writes it, with a mark where its block goes.
function recordTemplates(page) {
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, "../tests/data/page_decoder/payloads.json"), "utf8"));
  page.window.benchFixture = JSON.stringify(fixture);
  return JSON.parse(page.run(`(() => {
    const fixture = JSON.parse(benchFixture);
    const bytesOf = (hex) => Array.from({ length: hex.length / 2 }, (_, i) => parseInt(hex.slice(2 * i, 2 * i + 2), 16));
    const contract = fixture.find((entry) => entry.kind === "loan_contract");
    return JSON.stringify(fixture.map((entry) => {
      const bytes = bytesOf(entry.bytes);
      const record = transactionRecordFromRpc({ transaction_bytes: bytes, transaction_type: bytes[0], block_height: 1, miner_earnings: [] });
      const linked = {};
      for (const id of linkedTransactionIdsFor(record.transaction)) {
        linked[id] = linkedRecordFromLookup(id, { block_height: 1, transaction: decodeLightweightTransaction(bytesOf(contract.bytes)), transaction_type: 7 });
      }
      if (Object.keys(linked).length > 0) record.linked_transactions = linked;
      record.block = "@BLOCK@";
      return JSON.stringify(record).split('"@BLOCK@"');
    }));
  })()`));
}

function storeIndexEnvelope(count, templates) {
  const index = { next_id: count + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  for (let n = 1; n <= count; n += 1) {
    const txid = txidOf(n);
    const type = Number(JSON.parse(templates[n % templates.length].join("1")).txtype);
    index.ordered_txids.push(txid);
    index.txid_to_file[txid] = `${String(n).padStart(8, "0")}.json`;
    index.txid_to_type[txid] = type;
    (index.type_to_txids[type] = index.type_to_txids[type] || []).push(txid);
  }
  index.updated_at = new Date(0).toISOString();
  return JSON.stringify(JSON.stringify(index));
}

// The answers over `store` ({ count, templates, indexEnvelope }, filled once the page is up).
function storeAnswers(store, samples, saved) {
  let reads = 0;
  return {
    check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [], network_info: { height: 1000000 },
    current_block_height: 1000000, latest_address_transactions: [], paged_address_history: [],
    read_address_book: "{}", write_address_book: null, lookup_address_vanity: "", write_local_transaction_index: null,
    read_local_transaction_index: () => jsonAnswer(store.indexEnvelope || '"{}"'),
    read_local_transaction_record: ({ fileName }) => {
      samples.call();
      reads += 1;
      if (reads % SAMPLE_EVERY === 0) samples.take();
      const { count, templates } = store;
      const n = Number(fileName.slice(0, 8));
      if (n % UNREADABLE_EVERY === 0) return jsonAnswer('"{}"');
      const block = n > count - UNCONFIRMED ? "null" : String(100 + Math.floor(n / 3));
      return jsonAnswer(JSON.stringify(templates[n % templates.length].join(block)));
    },
    save_history_export: ({ contents }) => {
      samples.final = performance.now() - samples.lastCall;
      samples.call();
      samples.take();
      saved.push({ bytes: Buffer.byteLength(contents), sha256: crypto.createHash("sha256").update(contents).digest("hex") });
      return "/home/user/history";
    },
  };
}

async function child(count, format, mode) {
  const samples = {
    heap: [],
    take() {
      if (mode === "live") global.gc();
      this.heap.push(process.memoryUsage().heapUsed);
    },
    // The longest the page ran between two calls to the bridge: in the shell every answer
    // arrives as a task of its own, so this is the longest the export keeps the page busy.
    lastCall: 0,
    longest: 0,
    final: 0,
    call() {
      const now = performance.now();
      if (this.lastCall > 0) this.longest = Math.max(this.longest, now - this.lastCall);
      this.lastCall = now;
    },
  };
  const saved = [];
  const store = { count };
  const page = await loadPageWithWallet({ answers: storeAnswers(store, samples, saved) }, ownWalletView());
  store.templates = recordTemplates(page);
  store.indexEnvelope = storeIndexEnvelope(count, store.templates);
  await page.run("stopBackgroundTransactionSync()");
  // The index in memory as the sync and the view leave it: the page holds it before any export.
  await page.run("readTransactionIndexEntry(activeWalletCacheToken())");
  await page.settle();
  page.click(page.hook("history-export-open"));
  global.gc();
  const before = process.memoryUsage();
  const cpuBefore = process.cpuUsage();
  const started = performance.now();
  page.click(page.$(`[data-history-export-format="${format}"]`));
  const line = page.hook("history-export-message");
  while (line.textContent === "Preparing export. This may take several minutes.") {
    await new Promise((resolve) => setImmediate(resolve));
  }
  const wall = performance.now() - started;
  const cpu = process.cpuUsage(cpuBefore);
  const maxRss = process.resourceUsage().maxRSS * 1024;
  const message = line.textContent;
  await page.close();
  const peakHeap = Math.max(...samples.heap);
  console.log(JSON.stringify({
    count, format, mode, wall, longest: samples.longest, final: samples.final, cpu: (cpu.user + cpu.system) / 1000, message,
    rssGrowth: maxRss - before.rss, heapGrowth: peakHeap - before.heapUsed, samples: samples.heap.length, saved: saved[0],
  }));
}

// What holding the whole store at once costs, step by step (the export as it was, run through
// the page's own functions with a full collection after each step): the store's records read
// and kept, their history rows, the export rows, the text. Also the mean size of a record's
// answer text (the envelope the bridge script reads; each is garbage once read).
async function breakdown(count, format) {
  const samples = { take() {}, call() {}, lastCall: 0 };
  const store = { count };
  let answerBytes = 0;
  let answers = 0;
  const storeAnswer = storeAnswers(store, samples, []);
  const record = storeAnswer.read_local_transaction_record;
  storeAnswer.read_local_transaction_record = (args) => {
    const answer = record(args);
    answerBytes += answer.text.length;
    answers += 1;
    return answer;
  };
  const page = await loadPageWithWallet({ answers: storeAnswer }, ownWalletView());
  store.templates = recordTemplates(page);
  store.indexEnvelope = storeIndexEnvelope(count, store.templates);
  await page.run("stopBackgroundTransactionSync()");
  await page.settle();
  const live = () => {
    global.gc();
    return process.memoryUsage().heapUsed;
  };
  const steps = [];
  let last = live();
  const step = (name) => {
    const now = live();
    steps.push(`${name} ${((now - last) / count / 1024).toFixed(2)} KB`);
    last = now;
  };
  await page.run("readTransactionCacheObject(activeWalletCacheToken()).then((cache) => { benchCache = cache })");
  step("records read and kept (with the index)");
  page.run("benchRows = normalizeHistoryTransactions(benchCache)");
  step("history rows");
  page.run("benchExportRows = historyExportRows(benchRows)");
  step("export rows");
  page.run(`benchText = historyRowsToExport(benchExportRows, ${JSON.stringify(format)})`);
  step("text");
  console.log(`breakdown ${format} of ${count}, per transaction: ${steps.join("; ")}; `
    + `record answer text ${(answerBytes / answers / 1024).toFixed(2)} KB each`);
  await page.close();
}

function parentRun() {
  if (process.argv.includes("--breakdown")) {
    const counts = (process.argv.find((a) => a.startsWith("--counts=")) || "--counts=20000").slice(9).split(",");
    for (const count of counts) {
      const run = spawnSync(process.execPath, ["--expose-gc", "--max-old-space-size=16384", __filename, "--child-breakdown", count, "csv"],
        { encoding: "utf8", maxBuffer: 1 << 24 });
      if (run.status !== 0) throw new Error(`breakdown failed:\n${run.stderr}`);
      console.log(run.stdout.trim());
    }
    return;
  }
  const option = (name, fallback) => {
    const given = process.argv.find((argument) => argument.startsWith(`--${name}=`));
    return (given ? given.slice(name.length + 3) : fallback).split(",");
  };
  const counts = option("counts", "20000,100000").map(Number);
  const formats = option("formats", "csv");
  const kb = (bytes, count) => (bytes / count / 1024).toFixed(2);
  for (const count of counts) {
    for (const format of formats) {
      const results = {};
      for (const mode of ["timed", "live"]) {
        const run = spawnSync(process.execPath, ["--expose-gc", "--max-old-space-size=16384", __filename, "--child", String(count), format, mode],
          { encoding: "utf8", maxBuffer: 1 << 24 });
        if (run.status !== 0) throw new Error(`${count} ${format} ${mode} failed:\n${run.stderr}`);
        results[mode] = JSON.parse(run.stdout.trim().split("\n").at(-1));
      }
      const { timed, live } = results;
      console.log(`export ${format} of ${count}: ${(timed.wall / 1000).toFixed(2)} s (cpu ${(timed.cpu / 1000).toFixed(2)} s); `
        + `peak growth per transaction: rss ${kb(timed.rssGrowth, count)} KB, heap sampled ${kb(timed.heapGrowth, count)} KB, `
        + `live heap ${kb(live.heapGrowth, count)} KB; longest busy ${timed.longest.toFixed(0)} ms (after the last read ${timed.final.toFixed(0)} ms); text ${timed.saved.bytes} bytes, sha256 ${timed.saved.sha256.slice(0, 16)}`
        + `${live.saved.sha256 === timed.saved.sha256 ? "" : " (live run differs!)"}`);
      console.log(`  message: ${timed.message}`);
    }
  }
}

if (require.main !== module) {
  module.exports = { recordTemplates };
} else if (process.argv[2] === "--child-breakdown") {
  breakdown(Number(process.argv[3]), process.argv[4]).catch((error) => {
    console.error(error);
    process.exit(1);
  });
} else if (process.argv[2] === "--child") {
  child(Number(process.argv[3]), process.argv[4], process.argv[5]).catch((error) => {
    console.error(error);
    process.exit(1);
  });
} else {
  parentRun();
}
