// The page's cost of the background history sync as the store grows (run: node
// bench/page_sync_bench.js [stored counts...], after ./setup; default 1000 20000 100000).
//
// For each count N: a store of N transactions (index texts as the back end keeps them, pretty:
// segments of 5,000 ids and a head; BENCH_LAYOUT=whole: one index.json as written before
// segments, which the run's first write seals; and a record for every id) and a node whose paged address history holds N + 10,000
// transfers; the page's own scripts in jsdom sync the 100 pages of 100 new transactions, find
// the empty page and idle (what the page writes when caught up is counted). The bridge answers
// from memory, each answer in a task of its own (as the shell's answers arrive), so the page
// runs in stretches between answers; a call's arguments are turned into the envelope text as
// the shell's bridge does, and an answer is parsed from its text (the making of the answer's
// text, the back end's work, is left out). The view is Settings (the history view's own
// refresh is timed apart, below). On a loaded machine the wall-clock stretches include time the
// process waited for a core: compare the cpu figure of the whole run.
//
// Printed per N (BENCH_VERBOSE=1 also lists the six longest stretches):
//   busy per 100 tx - the page's time between the answers, summed over the 100 pages, / 100;
//   written per 100 - bytes of index and record texts sent to be written, / 100;
//   longest         - the longest stretch the page was busy at once (between two answers or
//                     turns of its own, the run's start included), wall clock, with what began
//                     it; and the stretch that took the most cpu time of the process (main
//                     thread and the collector's);
//   first pass      - the start of the run: the index files read and parsed once, summed (not a
//                     per-page cost), and the longest of its stretches;
//   history refresh - one refresh of the history view (index in memory, 100 records read and
//                     drawn), median of 15, after the sync.
"use strict";

const path = require("node:path");
const { performance } = require("node:perf_hooks");
const { loadPageWithWallet } = require(path.join(__dirname, "../tests/frontend/page.js"));
const { OWN, OTHER, ownWalletView, payloads } = require(path.join(__dirname, "../tests/frontend/transactions.js"));
const { storedIndex, indexFileName } = require(path.join(__dirname, "../tests/frontend/history_fixture.js"));

// BENCH_PAGES: fewer pages for a quick look (the figures are amortised over these).
const PAGES = Number(process.env.BENCH_PAGES) > 0 ? Number(process.env.BENCH_PAGES) : 100;
const PAGE = 100;
const txidOf = (n) => n.toString(16).padStart(64, "0");
const fileOf = (n) => `${String(n).padStart(8, "0")}.json`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const SEGMENT = 5000;
const pretty = (value) => JSON.stringify(value, null, 2);

// The index files of a store of `count` transfers: `whole`, index.json alone; else a segment
// of every 5,000 ids and the head.
function storedIndexFiles(count, whole) {
  const part = (from, to) => {
    const index = { ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 2: [] } };
    for (let n = from; n <= to; n += 1) {
      const txid = txidOf(n);
      index.ordered_txids.push(txid);
      index.txid_to_file[txid] = fileOf(n);
      index.txid_to_type[txid] = 2;
      index.type_to_txids[2].push(txid);
    }
    return index;
  };
  const segments = whole ? 0 : Math.floor(count / SEGMENT);
  const files = new Map();
  for (let k = 1; k <= segments; k += 1) files.set(indexFileName(k), pretty(part((k - 1) * SEGMENT + 1, k * SEGMENT)));
  const head = Object.assign({ next_id: count + 1 }, part(segments * SEGMENT + 1, count));
  head.address_history_synced_at = new Date(0).toISOString();
  head.updated_at = new Date(0).toISOString();
  if (segments > 0) head.segments = segments;
  files.set("index.json", pretty(head));
  return files;
}

async function measure(count) {
  const entries = Array.from({ length: count + PAGES * PAGE }, (_, i) => ({
    txid: txidOf(i + 1), block_height: i + 1, transaction_type: 2,
    transaction_bytes: payloads.transfer(OTHER, OWN, 100000000 + i), miner_earnings: [],
  }));
  const files = storedIndexFiles(count, process.env.BENCH_LAYOUT === "whole");
  const storedRecord = JSON.stringify({ type: "transfer", txtype: 2, block: 5, status: "Pending",
    transaction: { unsigned_transfer: { txtype: 2, value: 100000000 } }, miner_earnings: [] });
  const answers = {
    check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [],
    network_info: { height: count + PAGES * PAGE + 100 }, current_block_height: count + PAGES * PAGE + 100,
    latest_address_transactions: [], read_address_book: "{}", write_address_book: null, lookup_address_vanity: "",
    read_local_transaction_index: ({ segment } = {}) => files.get(indexFileName(segment)) || "{}",
    read_local_transaction_record: ({ fileName }) => files.get(fileName) || (Number(fileName.slice(0, 8)) <= count ? storedRecord : "{}"),
    write_local_transaction_index: ({ indexJson, segment }) => { files.set(indexFileName(segment), indexJson); return null; },
    write_local_transaction_record: ({ fileName, recordJson }) => { files.set(fileName, recordJson); return null; },
  };
  const page = await loadPageWithWallet({ answers: Object.assign({}, answers, { check_wallet_registration: { registered: false } }) }, ownWalletView());
  page.run('setActiveView("settings")');
  await page.settle();

  const stats = { written: 0, stretches: [], skips: [], done: null };
  let outstanding = 0;
  let lastStart = 0;
  let lastLabel = "";
  // Time the bench's own bridge spends making an answer's text (the back end's work) is left
  // out of the stretch it falls in.
  let excluded = 0;
  let lastCpu = null;
  const closeStretch = (now, label) => {
    const cpuNow = process.cpuUsage();
    if (lastStart > 0) {
      const cpu = (cpuNow.user - lastCpu.user + cpuNow.system - lastCpu.system) / 1000;
      stats.stretches.push({ ms: now - lastStart - excluded, cpu: Math.max(0, cpu - excluded), after: lastLabel });
    }
    lastCpu = cpuNow;
    lastStart = now;
    lastLabel = label;
    excluded = 0;
  };
  const PageError = page.window.Error;
  page.window.__QV__.core.invoke = (command, args) => {
    // The shell's bridge sends the call as one envelope text.
    const envelope = JSON.stringify({ command, args });
    const answering = performance.now();
    if (command === "write_local_transaction_index") stats.written += args.indexJson.length;
    if (command === "write_local_transaction_record") stats.written += args.recordJson.length;
    let value;
    let failed = null;
    if (command === "paged_address_history") {
      stats.skips.push(args.skip);
      value = entries.slice(args.skip, args.skip + args.limit);
      if (value.length === 0 && !stats.done) stats.done = performance.now();
    } else if (Object.prototype.hasOwnProperty.call(answers, command)) {
      const answer = answers[command];
      value = typeof answer === "function" ? answer(structuredClone(args)) : answer;
    } else {
      failed = `Command ${command} not found`;
    }
    const text = JSON.stringify(value === undefined ? null : value);
    excluded += performance.now() - answering;
    outstanding += 1;
    return new page.window.Promise((resolve, reject) => setImmediate(() => {
      closeStretch(performance.now(), command);
      outstanding -= 1;
      if (failed) reject(failed);
      else resolve(page.window.JSON.parse(text));
    }));
  };

  const started = performance.now();
  const startedCpu = process.cpuUsage();
  page.run('setRegistrationState("registered")');
  // Until the page idles after the empty page (its index write, the sweep of the newest
  // records). The page's zero-delay turns (between two slices of a large index's text) are
  // let run one at a time, each a stretch of its own.
  for (let idle = 0; idle < 5;) {
    await new Promise((resolve) => setImmediate(resolve));
    if (outstanding > 0) continue;
    closeStretch(performance.now(), "a turn");
    const timers = page.clock.countTimers();
    page.clock.tick(0);
    idle = stats.done && page.clock.countTimers() === timers ? idle + 1 : 0;
  }
  const cpu = process.cpuUsage(startedCpu);
  closeStretch(performance.now(), "");
  const total = performance.now() - started;
  // The run's start: the stretches that began with an index file's answer (the view shown
  // reads none later).
  const reads = stats.stretches.filter((s) => s.after === "read_local_transaction_index");
  const firstPass = reads.reduce((sum, s) => sum + s.ms, 0);
  const firstPassLongest = reads.reduce((most, s) => Math.max(most, s.ms), 0);
  const busy = stats.stretches.reduce((sum, s) => sum + s.ms, 0) - firstPass;
  const longest = stats.stretches.reduce((a, b) => (b.ms > a.ms ? b : a), { ms: 0, after: "" });
  const slowest = stats.stretches.map((s, i) => Object.assign({ i }, s)).sort((a, b) => b.ms - a.ms).slice(0, 6);
  const longestCpu = stats.stretches.reduce((a, b) => (b.cpu > a.cpu ? b : a), { cpu: 0, after: "" });
  if (process.env.BENCH_VERBOSE) console.log(slowest.map((s) => `#${s.i} ${s.ms.toFixed(0)} ms (cpu ${s.cpu.toFixed(0)}) after ${s.after}`).join(", "));
  const expected = Array.from({ length: PAGES + 1 }, (_, i) => count + i * PAGE);
  if (JSON.stringify(stats.skips.slice(0, PAGES + 1)) !== JSON.stringify(expected)) {
    throw new Error(`skips ${stats.skips.slice(0, 5)}... not the ${PAGES} pages from ${count}`);
  }

  // Everything stored: the index on disk names every id (after the run wrote it).
  await page.run("stopBackgroundTransactionSync()");
  await new Promise((resolve) => setTimeout(resolve, 10));
  const stored = storedIndex(files);
  if (stored.ordered_txids.length !== count + PAGES * PAGE || stored.next_id !== count + PAGES * PAGE + 1) {
    throw new Error(`index on disk names ${stored.ordered_txids.length} ids, next_id ${stored.next_id}`);
  }

  // One refresh of the history view over the store as the sync left it.
  page.run('currentView = "history"');
  const refreshes = [];
  for (let i = 0; i < 15; i += 1) {
    const t = performance.now();
    await page.run('historyLastRenderSignature = ""; refreshHistoryFromCache()');
    refreshes.push(performance.now() - t);
  }
  page.run('currentView = "settings"');
  await page.close();
  return { count, busy: busy / PAGES, written: stats.written / PAGES, longest, longestCpu, firstPass, firstPassLongest, total, cpu: (cpu.user + cpu.system) / 1000, refresh: median(refreshes) };
}

async function main() {
  const counts = process.argv.slice(2).map(Number).filter((n) => n > 0);
  for (const count of counts.length ? counts : [1000, 20000, 100000]) {
    const r = await measure(count);
    console.log(`${String(r.count).padStart(7)} stored: busy per 100 tx ${r.busy.toFixed(1)} ms, written per 100 ${(r.written / 1024).toFixed(0)} KiB, `
      + `longest ${r.longest.ms.toFixed(1)} ms (after ${r.longest.after}; by cpu ${r.longestCpu.cpu.toFixed(1)} ms after ${r.longestCpu.after}), first pass ${r.firstPass.toFixed(0)} ms (longest stretch ${r.firstPassLongest.toFixed(0)} ms), `
      + `run ${(r.total / 1000).toFixed(1)} s wall / ${(r.cpu / 1000).toFixed(1)} s cpu, history refresh ${r.refresh.toFixed(1)} ms`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
