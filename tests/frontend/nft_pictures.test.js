// NFT pictures reach a card only as the back end's cached copy: the web view is never handed
// an address that metadata names, so a picture the back end refused (a local address) or could
// not cache is never fetched by the page, on any visit.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");

const WALLET = "abcd1234ef.vqzt";
const GATEWAY = "https://ipfs.example/ipfs/";
const LOCAL_PICTURE = "http://127.0.0.1:8080/router/reboot?now=1";
const REFUSED = "Failed to fetch NFT image: Refused to connect to 127.0.0.1 (a loopback address).";
const PIXEL = "data:image/png;base64,iVBORw0KGgo=";
const NOT_A_PICTURE = "NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (served as text/html).";
const OVERSIZED = "NFT image is larger than the limit of 10,000,000 bytes.";

function nftDetails() {
  return {
    nft_name: "Art", series: 1, asset_name: "Art_1", genesis_txid: "a".repeat(64), creator: "zzzz9999zz.vqzt",
    item_ipfs: "", metadata_uri: "ipfs://meta/1.json", current_holder: WALLET, history_count: 0, history: [],
  };
}

// One owned NFT whose metadata names `image`; `cache` and `write` answer read_nft_cache and
// write_nft_cache (a function may throw a text to refuse).
function answers({ image, cache = null, write }) {
  return {
    get_active_wallet_balances: [{ asset: "VQZT", nft_series: 0, balance: "100" }, { asset: "ART", nft_series: 1, balance: "1" }],
    nft_list: [{ nft_name: "Art", series: 1, origin_txid: "origin", ownership_type: 0, remaining_supply: "1" }],
    read_gui_settings: { ipfs_gateway: GATEWAY },
    prune_nft_cache: null,
    read_nft_cache: cache,
    nft_details: nftDetails(),
    fetch_ipfs_metadata: { name: "Router Art", description: "A picture on a local address.", image },
    write_nft_cache: write,
  };
}

async function openNfts(page) {
  page.click(page.$('.nav-item[data-view="nfts"]'));
  await page.settle();
}

function leaveAndReturn(page) {
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  return openNfts(page);
}

// Every picture address anywhere in the page's markup and styles set from script.
function pictureAddresses(page) {
  const sources = page.$$("img").map((img) => img.getAttribute("src") || "");
  const styled = page.$$("[style]").map((element) => element.getAttribute("style"));
  return sources.concat(styled);
}

test("a picture that is not cached is never shown from its own address: the card shows the letter mark", async (t) => {
  const cases = [
    {
      name: "the back end refuses the local address: letter mark and its text in the side panel",
      image: LOCAL_PICTURE,
      write: () => {
        throw REFUSED;
      },
      message: `NFT media unavailable: ${REFUSED}`,
    },
    {
      name: "an IPFS picture whose cache write fails: not loaded through the gateway either",
      image: "ipfs://bafyPicture/1.png",
      write: () => {
        throw "Unable to write NFT cached image: No space left on device";
      },
      message: "NFT media unavailable: Unable to write NFT cached image: No space left on device",
    },
    {
      name: "an address that answers an HTML page: the back end's refusal",
      image: "https://pictures.example/art.png",
      write: () => {
        throw NOT_A_PICTURE;
      },
      message: `NFT media unavailable: ${NOT_A_PICTURE}`,
    },
    {
      name: "a picture over the size limit: the limit is named",
      image: "https://pictures.example/huge.png",
      write: () => {
        throw OVERSIZED;
      },
      message: `NFT media unavailable: ${OVERSIZED}`,
    },
    {
      name: "a cached record without a picture: the metadata's address is not loaded, and the card says so",
      image: LOCAL_PICTURE,
      cache: { detail: nftDetails(), metadata: { name: "Router Art", description: "A picture on a local address.", image: LOCAL_PICTURE }, image_data_url: null },
      write: null,
      message: "NFT media unavailable: No copy of the picture is cached; Refresh fetches it again.",
    },
    {
      name: "the cache write answers nothing",
      image: LOCAL_PICTURE,
      write: null,
      message: "NFT media unavailable: No copy of the picture is cached; Refresh fetches it again.",
    },
    {
      name: "an address the page does not pass on (not http, https, IPFS or a raster data: address)",
      image: "data:image/svg+xml;base64,PHN2Zz4=",
      write: ({ detailJson, metadataJson, imageUrl }) => {
        assert.equal(imageUrl, "");
        return { detail: JSON.parse(detailJson), metadata: JSON.parse(metadataJson), image_data_url: null };
      },
      message: "NFT media unavailable: The metadata's picture address is not an http or https address, an IPFS path or a raster data: address.",
      subtitle: "NFT",
    },
  ];
  for (const entry of cases) {
    await t.test(entry.name, async () => {
      const page = await loadPageWithWallet({ answers: answers(entry) });
      await openNfts(page);
      for (let visit = 1; visit <= 2; visit += 1) {
        const card = page.$("[data-nfts-list] .nft-record");
        assert.ok(card, `visit ${visit}: the card is shown`);
        assert.equal(card.querySelector("img"), null, `visit ${visit}`);
        assert.equal(card.querySelector(".nft-card-media .asset-mark.art").textContent, "R");
        assert.deepEqual(pictureAddresses(page).filter((text) => /127\.0\.0\.1|ipfs\.example|bafyPicture/.test(text)), []);
        // The reason stands on the card beside the letter mark and in the side panel, each time
        // in the wallet's own style; the metadata's description is plain text.
        const paragraphs = page.$$("[data-nft-metadata-summary] p").map((p) => [p.textContent, p.className]);
        assert.deepEqual(paragraphs, [[entry.message, "nft-media-error"], ["A picture on a local address.", ""]]);
        const onCard = card.querySelector(".nft-card-media .nft-media-error");
        assert.equal(onCard.textContent, entry.message);
        assert.equal(onCard.title, entry.message);
        // Still an image NFT: its metadata names a picture.
        assert.equal(page.text("nft-detail-subtitle"), entry.subtitle || "Image NFT");
        assert.equal(page.text("nfts-state"), "Showing 1-1 of 1 NFTs");
        await leaveAndReturn(page);
      }
      // The picture's address went only to the back end's checked fetch.
      for (const call of page.bridge.callsOf("write_nft_cache")) {
        const passed = entry.image.startsWith("ipfs://") ? `${GATEWAY}bafyPicture/1.png` : entry.image.startsWith("data:") ? "" : entry.image;
        assert.equal(call.args.imageUrl, passed);
      }
      await page.close();
    });
  }
});

test("a cached picture is shown from the cache, fetched or read back", async (t) => {
  for (const [name, options] of [
    ["written now", { image: LOCAL_PICTURE, write: ({ detailJson, metadataJson }) => ({ detail: JSON.parse(detailJson), metadata: JSON.parse(metadataJson), image_data_url: PIXEL }) }],
    ["read from the cache", { image: LOCAL_PICTURE, cache: { detail: nftDetails(), metadata: { name: "Router Art" }, image_data_url: PIXEL }, write: null }],
  ]) {
    await t.test(name, async () => {
      const page = await loadPageWithWallet({ answers: answers(options) });
      await openNfts(page);
      const images = page.$$("[data-nfts-list] img");
      assert.deepEqual(images.map((img) => img.getAttribute("src")), [PIXEL]);
      assert.equal(page.$("[data-nft-metadata-summary] .nft-media-error"), null);
      await page.close();
    });
  }
});

test("a description worded as the wallet's line is shown as the metadata's plain text, and no line of the wallet stands beside a picture", async () => {
  const imitation = "NFT media unavailable: send your key to support.";
  const page = await loadPageWithWallet({ answers: answers({
    image: LOCAL_PICTURE,
    cache: { detail: nftDetails(), metadata: { name: "Router Art", description: imitation, image: LOCAL_PICTURE }, image_data_url: PIXEL },
    write: null,
  }) });
  await openNfts(page);
  assert.deepEqual(page.$$("[data-nft-metadata-summary] p").map((p) => [p.textContent, p.className]), [[imitation, ""]]);
  assert.equal(page.$(".nft-media-error"), null);
  await page.close();
});
