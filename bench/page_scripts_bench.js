// Page logic timings in jsdom (run: node bench/page_scripts_bench.js, after ./setup):
//   parse_and_init  - the 30 page scripts compiled and run into a window that holds the markup,
//                     up to the end of their load-time work (the bridge answers at once);
//   bridge_round_trip - one command call from page script through a bridge that answers at
//                     once, awaited by the page.
// Prints the median and the spread of each, in milliseconds. jsdom is slower than the web
// view, so these bound the page's own cost from above.
"use strict";

const path = require("node:path");
const { performance } = require("node:perf_hooks");
const { loadPage } = require(path.join(__dirname, "../tests/frontend/page.js"));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function report(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  console.log(
    `${name.padEnd(20)} median ${median(samples).toFixed(3)} ms  min ${sorted[0].toFixed(3)}  max ${sorted.at(-1).toFixed(3)}  (n=${samples.length})`,
  );
}

async function main() {
  const loads = [];
  for (let i = 0; i < 15; i += 1) {
    const page = loadPage({ markupOnly: true });
    const started = performance.now();
    page.runScripts();
    loads.push(performance.now() - started);
    await page.close();
  }
  report("parse_and_init", loads);

  const page = loadPage();
  await page.settle();
  page.bridge.answer("get_app_status", { network: "testnet" });
  const trips = [];
  for (let i = 0; i < 2000; i += 1) {
    const started = performance.now();
    await page.run('bridgeInvoke()("get_app_status")');
    trips.push(performance.now() - started);
  }
  report("bridge_round_trip", trips.slice(200));
  await page.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
