// The assets view (token catalog cards) and the NFT view (owned NFTs, cache, metadata).
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView, sharedPage } = require("./page.js");

const WALLET = "abcd1234ef.vqzt";

function token(ticker, overrides = {}) {
  return Object.assign(
    {
      ticker,
      origin_txid: `${ticker.toLowerCase()}0000feedbeef`,
      creator: "zzzz9999zzzzzzzz99.vqzt",
      created_timestamp: 0,
      initial_supply: "100000000",
      current_supply: "100000000",
      total_burned: "0",
      holder_count: 1234,
      hard_limit: false,
    },
    overrides,
  );
}

function cardTickers(page) {
  return page.$$("[data-assets-cards] .portfolio-card .portfolio-top b").map((b) => b.textContent);
}

async function openAssets(page) {
  page.click(page.$('.nav-item[data-view="assets"]'));
  await page.settle();
}

test("assets: no wallet means no command and the prompt", async () => {
  const page = loadPage();
  await page.settle();
  page.run("prepareAssetsPage()");
  await page.settle();
  assert.equal(page.text("assets-state"), "Load a wallet to view assets.");
  assert.equal(page.bridge.callsOf("token_catalog").length, 0);
  await page.close();
});

test("assets: cards sorted, filtered and searched; texts of the card; counts on the state line", async () => {
  const catalog = [
    token("AAA", { created_timestamp: 100 }),
    token("ZED", { created_timestamp: 300, creator: "ABCD1234EF.VQZT", hard_limit: true }),
    token("MID", { created_timestamp: 200, creator: "" }),
    token("   ", {}),
    token("<b>X</b>", { created_timestamp: 50 }),
  ];
  const page = await loadPageWithWallet({ answers: { token_catalog: catalog } });
  page.run(`activeWalletBalances = [
    { asset: "zed", nft_series: 0, balance: "500000000" },
    { asset: "MID", nft_series: 0, balance: "700000000" },
    { asset: "AAA", nft_series: 3, balance: "900000000" }]`);
  await openAssets(page);
  assert.deepEqual(page.bridge.callsOf("token_catalog").map((c) => c.args), [{ broadcastNode: "127.0.0.1:18800" }]);

  // Holding first, larger balance first; an NFT balance of the same name does not count.
  assert.deepEqual(cardTickers(page), ["MID", "ZED", "<b>X</b>", "AAA"]);
  assert.equal(page.text("assets-state"), "4 tokens shown");
  assert.equal(page.$$("[data-assets-cards] b b").length, 0, "a ticker with markup stays text");

  const zed = page.$$("[data-assets-cards] .portfolio-card")[1];
  assert.equal(zed.querySelector(".portfolio-top span").textContent, "Fixed Supply");
  assert.equal(zed.querySelector(".asset-balance").textContent, "5 ZED");
  assert.deepEqual(
    Array.from(zed.querySelectorAll(".asset-card-tag"), (t) => [t.className, t.textContent]),
    [["asset-card-tag holding", "Holding"], ["asset-card-tag created", "Created by me"], ["asset-card-tag fixed", "Fixed Supply"]],
  );
  const facts = Object.fromEntries(Array.from(zed.querySelectorAll(".portfolio-meta > div"), (d) => [d.children[0].textContent, d.children[1].textContent]));
  assert.deepEqual(Object.keys(facts), ["Current Supply", "Total Burned", "Initial Supply", "Holders", "Created", "Creator"]);
  assert.equal(facts["Current Supply"], "1");
  assert.equal(facts.Holders, (1234).toLocaleString());
  assert.equal(facts.Creator, "You");
  const mid = page.$$("[data-assets-cards] .portfolio-card")[0];
  assert.equal(mid.querySelector(".portfolio-meta > div:last-child b").textContent, "Unknown");
  const aaa = page.$$("[data-assets-cards] .portfolio-card")[3];
  assert.equal(aaa.querySelector(".portfolio-meta > div:last-child b").textContent, page.run('shortenAddress("zzzz9999zzzzzzzz99.vqzt")'));
  assert.equal(page.$$("[data-assets-cards] .portfolio-card")[2].querySelector(".portfolio-meta > div:nth-child(5) b").textContent, new Date(50000).toLocaleDateString());

  const sorts = { balance: ["MID", "ZED", "<b>X</b>", "AAA"], ticker: ["<b>X</b>", "AAA", "MID", "ZED"], created: ["ZED", "MID", "AAA", "<b>X</b>"] };
  for (const [value, expected] of Object.entries(sorts)) {
    page.select(page.hook("assets-sort"), value);
    assert.deepEqual(cardTickers(page), expected, value);
  }
  page.select(page.hook("assets-sort"), "default");

  page.click(page.$('[data-assets-filter="holding"]'));
  assert.deepEqual(cardTickers(page), ["MID", "ZED"]);
  page.click(page.$('[data-assets-filter="created"]'));
  assert.deepEqual(cardTickers(page), ["ZED"], "the creator in capitals is still the wallet");
  assert.equal(page.text("assets-state"), "1 token shown");
  assert.deepEqual(page.$$("[data-assets-filter].active").map((b) => b.dataset.assetsFilter), ["created"]);
  page.click(page.$('[data-assets-filter="all"]'));
  page.type(page.hook("assets-search"), "  ID0000FEED ");
  assert.deepEqual(cardTickers(page), ["MID"], "part of an origin id finds the card");
  page.type(page.hook("assets-search"), "nothing like it");
  assert.equal(page.text("assets-state"), "No assets match the current filter.");
  await page.close();
});

test("assets: empty and failed catalogs say so; a failure is retried three times", async () => {
  const page = await loadPageWithWallet({ answers: { token_catalog: [] } });
  await openAssets(page);
  assert.equal(page.text("assets-state"), "Token catalog command 48 returned 0 rows from the selected node.");

  page.bridge.reject("token_catalog", "Unable to connect to broadcast node: refused");
  page.run("prepareAssetsPage()");
  await page.settle();
  assert.equal(page.text("assets-state"), "Loading assets...");
  await page.clock.tickAsync(1500);
  await page.clock.tickAsync(3000);
  await page.settle();
  assert.equal(page.bridge.callsOf("token_catalog").length, 4);
  assert.equal(page.text("assets-state"), "Token catalog command 48 failed: Unable to connect to broadcast node: refused");
  await page.close();
});

test("assets: an answer that arrives after the node changed is dropped and the previous cards stay", async () => {
  const page = await loadPageWithWallet({ answers: { token_catalog: [token("OLD")] } });
  await openAssets(page);
  assert.deepEqual(cardTickers(page), ["OLD"]);
  page.bridge.hold("token_catalog");
  page.run("prepareAssetsPage()");
  await page.settle();
  page.select(page.hook("broadcast-node"), "127.0.0.1:18801");
  page.bridge.takeHeld("token_catalog").resolve([token("NEW")]);
  await page.settle();
  assert.deepEqual(cardTickers(page), ["OLD"]);
  assert.equal(page.run("assetsLoadInFlight"), false);
  page.bridge.release("token_catalog");
  page.bridge.answer("token_catalog", [token("NEW")]);
  await openAssets(page);
  assert.deepEqual(page.bridge.callsOf("token_catalog").at(-1).args, { broadcastNode: "127.0.0.1:18801" });
  assert.deepEqual(cardTickers(page), ["NEW"]);
  await page.close();
});

// ---- NFTs ------------------------------------------------------------------------------------

test("NFT ownership share: whole percent, up to six decimals cut (not rounded), exact for 64-bit values", async () => {
  const page = await sharedPage();
  const cases = [
    [1, "1", "3", "33.333333% ownership"],
    [1, "2", "3", "66.666666% ownership"],
    [1, "1", "2", "50% ownership"],
    [1, "3", "3", "100% ownership"],
    [1, "5", "0", "0% ownership"],
    [1, "18446744073709551615", "18446744073709551615", "100% ownership"],
    [1, "1", "18446744073709551615", "0% ownership"],
    [1, "184467440738", "18446744073709551615", "0.000001% ownership"],
    [0, "1", "3", "Complete ownership"],
    [2, "1", "3", "Complete ownership"],
  ];
  for (const [type, balance, supply, expected] of cases) {
    const nft = JSON.stringify({ ownership_type: type, balance, remaining_supply: supply });
    assert.equal(page.run(`nftOwnershipPercent(${nft})`), expected, `${balance}/${supply}`);
  }
  await page.close();
});

test("NFT picture addresses: the page's IPFS rule, only http(s) or raster data: addresses go to the back end, and a card shows only the cached picture", async () => {
  const page = await sharedPage();
  const gateway = "https://gw.example/ipfs/";
  const cases = [
    ["", ""],
    ["ipfs://bafyCID/1.png", `${gateway}bafyCID/1.png`],
    ["IPFS://bafyCID", `${gateway}bafyCID`],
    ["ipfs:/ipfs/bafyCID", `${gateway}bafyCID`],
    ["  /IPFS/ipfs://bafyCID ", `${gateway}bafyCID`],
    ["//bafyCID", `${gateway}bafyCID`],
    ["https://img.example/a.png", "https://img.example/a.png"],
    ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
    ["data:image/webp;base64,UklGRg==", "data:image/webp;base64,UklGRg=="],
    ["data:image/svg+xml,<svg onload=alert(1)>", ""],
    ["data:text/html,<script>alert(1)</script>", ""],
    ["javascript:alert(1)", ""],
    ["JavaScript:alert(1)", ""],
    ["file:///etc/passwd", ""],
    ["ipfs://javascript:alert(1)", ""],
  ];
  for (const [address, expected] of cases) {
    assert.equal(page.run(`metadataPictureUrl(${JSON.stringify({ image: address })}, ${JSON.stringify(gateway)})`), expected, address);
    // The card never loads a metadata address itself, whatever it is.
    assert.equal(page.run(`nftImageUri(${JSON.stringify({ metadata: { image: address }, gateway })})`), "", address);
  }
  assert.equal(page.run(`nftImageUri({ image_data_url: "data:image/gif;base64,R0lG", metadata: { image: "ipfs://x" } })`), "data:image/gif;base64,R0lG");
  for (const cached of ["https://img.example/a.png", "data:image/svg+xml,<svg/>", "javascript:alert(1)"]) {
    assert.equal(page.run(`nftImageUri({ image_data_url: ${JSON.stringify(cached)} })`), "", cached);
  }
  assert.equal(page.run(`metadataPictureUrl({ image_url: "ipfs://b" }, ${JSON.stringify(gateway)})`), `${gateway}b`);
  assert.equal(page.run(`metadataPictureUrl({ animation_url: "ipfs://c", image: 7 }, ${JSON.stringify(gateway)})`), `${gateway}c`);
  await page.close();
});

function registryEntry(name, series, overrides = {}) {
  return Object.assign({ nft_name: name, series, origin_txid: `origin-${name}-${series}`, ownership_type: 0, remaining_supply: "1" }, overrides);
}

function details(name, series, overrides = {}) {
  return Object.assign(
    {
      nft_name: name, series, asset_name: `${name}_${series}`, genesis_txid: "a".repeat(64), creator: "zzzz9999zz.vqzt",
      item_ipfs: "", metadata_uri: `ipfs://meta/${name}/${series}.json`, current_holder: WALLET, history_count: 0, history: [],
    },
    overrides,
  );
}

// A wallet owning `count` NFTs of the series "art" 1..count; the cache holds the odd ones.
function nftAnswers(count) {
  const balances = [{ asset: "VQZT", nft_series: 0, balance: "100" }, { asset: "ghost", nft_series: 1, balance: "1" }];
  const registry = [];
  for (let series = 1; series <= count; series += 1) {
    balances.push({ asset: "ART", nft_series: series, balance: "1" });
    registry.push(registryEntry("Art", series));
  }
  registry.push(registryEntry("Unowned", 1));
  return {
    get_active_wallet_balances: balances,
    nft_list: registry,
    prune_nft_cache: null,
    read_nft_cache: ({ nftName, series }) =>
      series % 2 === 1 ? { detail: details("Art", series), metadata: { name: `Cached ${nftName} ${series}` }, image_data_url: null } : null,
    nft_details: ({ series }) => details("Art", series),
    fetch_ipfs_metadata: ({ ipfsPath }) => ({ name: `Fetched ${ipfsPath}`, image: "ipfs://pic/1.png" }),
    write_nft_cache: ({ detailJson, metadataJson }) => ({
      detail: JSON.parse(detailJson), metadata: JSON.parse(metadataJson), image_data_url: "data:image/png;base64,AAAA",
    }),
  };
}

async function openNfts(page) {
  page.click(page.$('.nav-item[data-view="nfts"]'));
  await page.settle();
}

function cardNames(page) {
  return page.$$("[data-nfts-list] .nft-record .nft-record-top b").map((b) => b.textContent);
}

test("NFTs: 31 owned give two pages; cache hits, misses fetched and cached; prune keeps every owned key", async () => {
  const page = await loadPageWithWallet({ answers: nftAnswers(31) });
  await openNfts(page);
  assert.equal(page.text("nfts-state"), "Showing 1-30 of 31 NFTs");
  assert.equal(page.hidden(page.hook("nfts-pagination")), false);
  assert.equal(page.text("nfts-page-total"), "2");
  assert.equal(page.$('[data-nfts-page="previous"]').disabled, true);
  assert.equal(page.$('[data-nfts-page="next"]').disabled, false);

  const prune = page.bridge.callsOf("prune_nft_cache");
  assert.equal(prune.length, 1);
  assert.equal(prune[0].args.keepKeys.length, 31, "all pages, not the visible one; no card for a name outside the registry");
  assert.equal(prune[0].args.keepKeys[0], "art_1");
  assert.equal(page.bridge.callsOf("read_nft_cache").length, 30);
  assert.equal(page.bridge.callsOf("nft_details").length, 15, "only the misses go to the node");
  const write = page.bridge.callsOf("write_nft_cache")[0].args;
  assert.equal(write.nftName, "art");
  assert.equal(write.series, 2);
  assert.equal(write.imageUrl, "https://ipfs.example/ipfs/pic/1.png");
  assert.equal(JSON.parse(write.metadataJson).name, "Fetched ipfs://meta/Art/2.json");
  assert.deepEqual(page.bridge.callsOf("fetch_ipfs_metadata")[0].args, { ipfsPath: "ipfs://meta/Art/2.json", gateway: "https://ipfs.example/ipfs/" });

  const names = cardNames(page);
  assert.equal(names.length, 30);
  assert.equal(names[0], "Cached art 1");
  assert.equal(names[1], "Fetched ipfs://meta/Art/2.json");
  const second = page.$$("[data-nfts-list] .nft-record")[1];
  assert.equal(second.querySelector("img").getAttribute("src"), "data:image/png;base64,AAAA");
  assert.equal(second.querySelector(".nft-record-top span").textContent, "Image NFT - Art_2");
  assert.equal(second.querySelector(".nft-ownership").textContent, "Complete ownership");
  // A cached record without a picture still shows nothing it cannot load: here the metadata has none.
  assert.equal(page.$$("[data-nfts-list] .nft-record")[0].querySelector(".asset-mark.art").textContent, "C");

  // The first card is selected and shown in the side panel.
  assert.equal(page.text("nft-detail-title"), "Cached art 1");
  assert.equal(page.text("nft-detail-genesis"), "aaaaaa...aaaaaaaa");
  assert.equal(page.text("nft-history"), "No provenance records returned.");
  page.click(page.$$("[data-nft-select]")[1]);
  assert.equal(page.text("nft-detail-title"), "Fetched ipfs://meta/Art/2.json");
  assert.deepEqual(page.$$(".nft-record.active").map((c) => c.dataset.nftKey), ["art|2"]);

  page.click(page.$('[data-nfts-page="next"]'));
  await page.settle();
  assert.equal(page.text("nfts-state"), "Showing 31-31 of 31 NFTs");
  assert.deepEqual(cardNames(page), ["Cached art 31"]);
  assert.equal(page.$('[data-nfts-page="last"]').disabled, true);
  assert.equal(page.hook("nfts-page-input").value, "2");

  // Leaving and coming back starts from page 1.
  page.click(page.$('.nav-item[data-view="assets"]'));
  await openNfts(page);
  assert.equal(page.text("nfts-state"), "Showing 1-30 of 31 NFTs");
  await page.close();
});

test("NFTs: a wallet without NFTs prunes the whole cache; failures of the lookups show their text", async () => {
  const page = await loadPageWithWallet({ answers: Object.assign(nftAnswers(0), { get_active_wallet_balances: [] }) });
  await openNfts(page);
  assert.deepEqual(page.bridge.callsOf("prune_nft_cache").map((c) => c.args), [{ keepKeys: [] }]);
  assert.equal(page.text("nfts-state"), "No owned NFTs found for this address.");

  page.bridge.reject("nft_list", "NFT list lookup failed: timed out");
  page.run("prepareNftsPage({ force: true })");
  await page.settle();
  assert.equal(page.text("nfts-state"), "NFT list lookup failed: timed out");
  await page.close();
});

test("NFTs: hostile metadata is shown as text and its pictures never load", async () => {
  const hostile = {
    name: '<img src=x onerror="window.pwned=1">',
    description: "<script>window.pwned=2</script>".repeat(200),
    image: "javascript:window.pwned=3",
    attributes: [{ trait_type: "<b>t</b>", value: "<i>v</i>" }, { type: "Kind", value: 5 }, { value: { nested: 1 } }],
    quorvantelis: { metadata_type: " RWA ", "<u>issuer</u>": "<a href='javascript:1'>x</a>" },
  };
  const answers = Object.assign(nftAnswers(1), {
    read_nft_cache: null,
    nft_details: details("Art", 1, {
      creator: "<b>c</b>",
      history: [{ txid: "t".repeat(64), block: 1234567, action: "<svg onload=1>", from: "", to: WALLET, received_asset: "ART", received_series: 2 }],
    }),
    fetch_ipfs_metadata: hostile,
    write_nft_cache: ({ detailJson, metadataJson }) => ({ detail: JSON.parse(detailJson), metadata: JSON.parse(metadataJson), image_data_url: null }),
  });
  const page = await loadPageWithWallet({ answers });
  await openNfts(page);
  const card = page.$("[data-nfts-list] .nft-record");
  assert.equal(card.querySelector(".nft-record-top b").textContent, hostile.name);
  assert.equal(card.querySelector("img"), null, "no picture for a javascript: address");
  assert.equal(page.bridge.callsOf("write_nft_cache")[0].args.imageUrl, "");
  assert.equal(page.text("nft-detail-subtitle"), "RWA");
  const summary = page.hook("nft-metadata-summary");
  assert.equal(summary.querySelector("p.nft-media-error").textContent,
    "NFT media unavailable: The metadata's picture address is not an http or https address, an IPFS path or a raster data: address.");
  assert.equal(summary.querySelector("p:not(.nft-media-error)").textContent.length, 2003, "a huge description is cut for display");
  assert.deepEqual(
    Array.from(summary.querySelectorAll(".nft-attributes > div"), (d) => [d.children[0].textContent, d.children[1].textContent]),
    [["<b>t</b>", "<i>v</i>"], ["Kind", "5"], ["Trait", ""]],
  );
  assert.equal(summary.querySelector(".nft-rwa-fields > div:last-child span").textContent, "<u>issuer</u>");
  const history = page.hook("nft-history").querySelector(".nft-history-row");
  assert.deepEqual(Array.from(history.children, (c) => c.textContent), [
    "<svg onload=1>", `Block ${(1234567).toLocaleString()}`, "tttttt...tttttttt", `To ${WALLET}`, "Received ART #2",
  ]);
  for (const selector of ["script", "svg", "u", "i", "a[href]", "img[onerror]"]) {
    assert.equal(page.$(`#nfts-view ${selector}`), null, selector);
  }
  assert.equal(page.run("window.pwned"), undefined);
  await page.close();
});

test("NFTs: a metadata failure is cached as the NFT's metadata; Refresh skips the cache and fetches again", async () => {
  const answers = Object.assign(nftAnswers(1), { read_nft_cache: null });
  answers.fetch_ipfs_metadata = () => {
    throw "IPFS metadata request failed: HTTP 504";
  };
  const page = await loadPageWithWallet({ answers });
  await openNfts(page);
  assert.equal(JSON.parse(page.bridge.callsOf("write_nft_cache")[0].args.metadataJson).description, "Metadata unavailable: IPFS metadata request failed: HTTP 504");
  assert.equal(page.$("[data-nft-metadata-summary] p").textContent, "Metadata unavailable: IPFS metadata request failed: HTTP 504");

  page.bridge.answer("fetch_ipfs_metadata", { name: "Now Fine" });
  page.click(page.hook("nfts-refresh"));
  await page.settle();
  assert.equal(page.bridge.callsOf("read_nft_cache").length, 1, "a forced load reads no cache entry");
  assert.equal(page.bridge.callsOf("fetch_ipfs_metadata").length, 2);
  assert.deepEqual(cardNames(page), ["Now Fine"]);
  await page.close();
});

test("NFTs: work of a load that was reset stops and is never shown", async () => {
  const page = await loadPageWithWallet({ answers: Object.assign(nftAnswers(3), { read_nft_cache: null }) });
  page.bridge.hold("nft_details");
  await openNfts(page);
  assert.equal(page.text("nfts-state"), "Loading 1-3 of 3 NFTs - Caching media...");
  page.click(page.$('.nav-item[data-view="loans"]'));
  page.bridge.release("nft_details");
  page.bridge.takeHeld("nft_details").resolve(details("Art", 1));
  await page.settle();
  assert.equal(page.$$("[data-nfts-list] .nft-record").length, 0);
  assert.equal(page.bridge.callsOf("nft_details").length, 1, "no further NFT is asked for");
  assert.equal(page.run("nftsLoading"), false);
  await page.close();
});

test("every element hook that the asset, NFT, loan, marketing and saved-transaction scripts look up exists", async () => {
  const fs = require("node:fs");
  const path = require("node:path");
  const { FRONTEND_DIR } = require("./page.js");
  const page = await sharedPage({ bridge: false });
  const missing = [];
  for (const script of ["assets_page.js", "nfts_page.js", "loans_page.js", "marketing_campaign_page.js", "unbroadcast_transactions.js"]) {
    const source = fs.readFileSync(path.join(FRONTEND_DIR, "js", script), "utf8");
    for (const match of source.matchAll(/\bhooks?\("([a-z0-9-]+)"\)/g)) {
      if (!page.hook(match[1])) missing.push(`${script}: ${match[1]}`);
    }
  }
  await page.close();
  assert.deepEqual(missing, []);
});

test("the NFT metadata instructions: four sections in order, each example a valid metadata document", async () => {
  const page = await sharedPage({ bridge: false });
  const sections = page.$$("[data-nft-instructions-modal] .nft-instructions-body section");
  assert.deepEqual(sections.map((s) => s.querySelector("h3").textContent), ["Hosting", "Single Image NFT", "Collection / Series", "RWA / Non-Image NFT"]);
  const examples = page.$$("[data-nft-instructions-modal] pre code").map((c) => c.textContent).filter((t) => t.startsWith("{")).map((t) => JSON.parse(t));
  assert.deepEqual(examples.map((e) => e.name), ["Example Artwork #1", "Example Collection #1", "Equipment Certificate #42"]);
  assert.equal(examples[1].image, "ipfs://PARENT_FOLDER_CID/images/1.png");
  assert.deepEqual(examples[2].quorvantelis, { metadata_type: "rwa", issuer: "Example Agency", document: "ipfs://DOCUMENT_CID/asset-record.pdf" });
  // What the page reads from such a document: the RWA example is typed RWA, its picture under the gateway.
  const rwa = JSON.stringify({ metadata: examples[2], gateway: "https://gw.example/ipfs/" });
  assert.equal(page.run(`nftTypeLabel(${rwa})`), "RWA");
  assert.equal(page.run(`metadataPictureUrl(${rwa}.metadata, ${rwa}.gateway)`), "https://gw.example/ipfs/IMAGE_CID/certificate-preview.png");
  await page.close();
});

test("NFTs: details or metadata that arrive after the wallet changed are never written to the new wallet's cache", async () => {
  for (const held of ["nft_details", "fetch_ipfs_metadata"]) {
    const page = await loadPageWithWallet({ answers: Object.assign(nftAnswers(1), { read_nft_cache: null }) });
    page.bridge.hold(held);
    await openNfts(page);
    const late = page.bridge.takeHeld(held);
    page.run(`updateActiveWallet(${JSON.stringify(walletView({ short_address: "other.vqzt", wallet_path: "/w/Other.wallet" }))})`);
    late.resolve(held === "nft_details" ? details("Art", 1) : { name: "Art 1" });
    page.bridge.release(held);
    await page.settle();
    assert.equal(page.bridge.callsOf("write_nft_cache").length, 0, held);
    assert.equal(page.$$("[data-nfts-list] .nft-record").length, 0, held);
    await page.close();
  }
});
