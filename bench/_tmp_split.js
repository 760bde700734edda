"use strict";
const path = require("node:path");
const fs = require("node:fs");
const { performance } = require("node:perf_hooks");
const bench = __dirname;
const { loadPageWithWallet } = require(path.join(bench, "../tests/frontend/page.js"));
const txidOf = (n) => n.toString(16).padStart(64, "0");
async function main() {
  const fixture = JSON.parse(fs.readFileSync(path.join(bench, "../tests/data/page_decoder/payloads.json"), "utf8"));
  const index = { next_id: 100001, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: { 2: [] } };
  for (let n = 1; n <= 100000; n += 1) { const t = txidOf(n); index.ordered_txids.push(t); index.txid_to_file[t] = `${String(n).padStart(8, "0")}.json`; index.txid_to_type[t] = 2; index.type_to_txids[2].push(t); }
  const indexText = JSON.stringify(index, null, 2);
  const records = [];
  const page = await loadPageWithWallet({ answers: {
      check_wallet_registration: { registered: true }, get_active_wallet_balances: [], nft_list: [], network_info: {},
      current_block_height: 0, latest_address_transactions: [], paged_address_history: [],
      read_local_transaction_index: () => indexText,
      read_local_transaction_record: ({ fileName }) => records[Number(fileName.slice(0, 8)) % records.length],
      write_local_transaction_index: null } });
  for (const [i, f] of fixture.entries()) {
    const bytes = Array.from(Buffer.from(f.bytes, "hex")); if (bytes[0] === 8) continue;
    const transaction = JSON.parse(page.run(`JSON.stringify(decodeLightweightTransaction(${JSON.stringify(bytes)}))`));
    records.push(JSON.stringify({ type: "transfer", txtype: bytes[0], block: 100 + i, status: "Pending", transaction, miner_earnings: [] }));
  }
  page.run('stopBackgroundTransactionSync(); currentView = "history"');
  await page.run('historyLastRenderSignature = ""; refreshHistoryFromCache()');
  page.run(`var __t = {}; const __wrap = (name) => { const f = globalThis[name]; globalThis[name] = function (...a) { const s = performance.now(); const r = f.apply(this, a);
    if (r && r.then) return r.then((v) => { __t[name] = (__t[name] || 0) + performance.now() - s; return v; }); __t[name] = (__t[name] || 0) + performance.now() - s; return r; }; };
    ["clearHistoryRows", "readTransactionCacheRecords", "normalizeHistoryTransactions", "renderHistoryTransactions", "transactionIndexEntryFor", "setHistoryFooter"].forEach(__wrap);`);
  const tot = []; const cpu = [];
  for (let i = 0; i < 15; i++) { page.run("clearHistoryRows()"); const c0 = process.cpuUsage(); const t = performance.now(); await page.run('historyLastRenderSignature = ""; refreshHistoryFromCache()'); tot.push(performance.now() - t); const c = process.cpuUsage(c0); cpu.push((c.user + c.system) / 1000); }
  tot.sort((a, b) => a - b);
  cpu.sort((a, b) => a - b); console.log("median total", tot[7].toFixed(1), "min", tot[0].toFixed(1), "cpu median", cpu[7].toFixed(1), "min", cpu[0].toFixed(1));
  console.log(JSON.stringify(page.run("__t"), (k, v) => typeof v === "number" ? +(v / 15).toFixed(1) : v));
  await page.close();
}
main();
