// NFT page timing in jsdom (run: node bench/nft_page_bench.js, after ./setup):
//   nft_page_30_cached - one load of the NFT view whose 30 owned NFTs are all in the cache:
//                        balances, settings and registry answered, the cache entry of each
//                        read, every card built and the side panel drawn (the bridge answers
//                        at once, so this is the page's own cost).
// Prints the median and the spread of the wall time in milliseconds, and the median CPU time
// of the process (the figure to compare on a loaded machine). jsdom is slower than the web view.
"use strict";

const path = require("node:path");
const { performance } = require("node:perf_hooks");
const { loadPageWithWallet } = require(path.join(__dirname, "../tests/frontend/page.js"));

const PICTURE = `data:image/png;base64,${"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}`;

function answers() {
  const balances = [];
  const registry = [];
  for (let series = 1; series <= 30; series += 1) {
    balances.push({ asset: "Art", nft_series: series, balance: "1" });
    registry.push({ nft_name: "Art", series, origin_txid: "ab".repeat(32), ownership_type: 1, remaining_supply: "3" });
  }
  return {
    get_active_wallet_balances: balances,
    nft_list: registry,
    prune_nft_cache: null,
    read_nft_cache: ({ series }) => ({
      detail: {
        nft_name: "Art", series, asset_name: `Art_${series}`, genesis_txid: "cd".repeat(32), creator: "abcd1234ef.vqzt",
        item_ipfs: "", metadata_uri: `ipfs://bafyfolder/metadata/${series}.json`, current_holder: "abcd1234ef.vqzt",
        history_count: 2,
        history: [
          { txid: "ef".repeat(32), block: 10, txtype: 4, action: "Created", from: "", to: "abcd1234ef.vqzt", received_asset: "", received_series: 0, received_value: "0" },
          { txid: "12".repeat(32), block: 20, txtype: 2, action: "Transfer", from: "ffff0000aa.vqzt", to: "abcd1234ef.vqzt", received_asset: "", received_series: 0, received_value: "0" },
        ],
      },
      metadata: {
        name: `Art #${series}`, description: "A short description of the NFT.", image: `ipfs://bafyfolder/images/${series}.png`,
        attributes: [{ trait_type: "Background", value: "Blue" }, { trait_type: "Edition", value: `${series} of 30` }],
      },
      image_data_url: PICTURE,
    }),
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const page = await loadPageWithWallet({ answers: answers() });
  page.run("currentView = 'nfts'");
  const samples = [];
  const cpu = [];
  for (let i = 0; i < 25; i += 1) {
    const started = performance.now();
    const used = process.cpuUsage();
    await page.run("prepareNftsPage()");
    samples.push(performance.now() - started);
    const spent = process.cpuUsage(used);
    cpu.push((spent.user + spent.system) / 1000);
    if (page.run("ownedNfts.length") !== 30) throw new Error("the page did not fill 30 cards");
  }
  const measured = samples.slice(5);
  const sorted = [...measured].sort((a, b) => a - b);
  console.log(
    `nft_page_30_cached   median ${median(measured).toFixed(3)} ms  min ${sorted[0].toFixed(3)}  max ${sorted.at(-1).toFixed(3)}  (n=${measured.length}); CPU time median ${median(cpu.slice(5)).toFixed(3)} ms`,
  );
  await page.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
