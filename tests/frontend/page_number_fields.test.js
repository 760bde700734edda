// The page-number fields of History, NFTs and Marketing Campaigns: what a typed text turns
// into, read as the page's whole-number fields read theirs.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");
const { OWN, shortAddress, ownWalletView } = require("./transactions.js");
const { historyStore, transferEntries, pagedHistory, syncAnswers } = require("./history_fixture.js");
const { typeNumber } = require("./form_helpers.js");

// Each view below has two pages. A plain whole number is that page, raised to 1 and lowered to
// the last page however long it is; anything else is page 1: a fraction, an exponent, a minus,
// an empty field, and a text the field cannot read (typeNumber: " 3 " and "+4" set as a whole,
// "two"; the window's engine drops blanks and a plus sign as they are typed).
const TYPED = [
  ["2", 2], ["1", 1], ["99", 2], ["9".repeat(30), 2], ["0", 1], ["-3", 1],
  ["2.5", 1], ["1e2", 1], [" 3 ", 1], ["+4", 1], ["two", 1], ["", 1],
];

// A wallet with 101 stored transactions, 31 NFTs (all cached) and a campaign of 150 records
// (one row a page is enough to place it).
function answers() {
  const balances = [{ asset: "VQZT", nft_series: 0, balance: "100" }];
  const registry = [];
  for (let series = 1; series <= 31; series += 1) {
    balances.push({ asset: "ART", nft_series: series, balance: "1" });
    registry.push({ nft_name: "Art", series, origin_txid: `origin-${series}`, ownership_type: 0, remaining_supply: "1" });
  }
  const detail = (series) => ({
    nft_name: "Art", series, asset_name: `Art_${series}`, genesis_txid: "a".repeat(64), creator: shortAddress(OWN),
    item_ipfs: "", metadata_uri: "", current_holder: shortAddress(OWN), history_count: 0, history: [],
  });
  const row = { status: "Mined", time: 0, campaign: "7", ad_type: "banner", keyword: "shoes", displayed: "top",
    impression: 1, click: 0, impression_value: 1, click_value: 0 };
  return syncAnswers(historyStore(), pagedHistory(transferEntries(101)), {
    get_active_wallet_balances: balances,
    nft_list: registry,
    prune_nft_cache: null,
    read_nft_cache: ({ series }) => ({ detail: detail(series), metadata: { name: `Art ${series}` }, image_data_url: null }),
    marketing_campaign_history: {
      total_records: "150", total_impressions: "150", total_clicks: "0", total_impression_value: "150",
      total_click_value: "0", rows: [row],
    },
  });
}

const VIEWS = [
  { view: "history", size: 100, line: "history-count", field: "history-page-input", button: (to) => `[data-history-page="${to}"]` },
  { view: "nfts", size: 30, line: "nfts-state", field: "nfts-page-input", button: (to) => `[data-nfts-page="${to}"]` },
  {
    view: "marketing", size: 100, line: "marketing-campaign-count", field: "marketing-campaign-page-input",
    button: (to) => `[data-marketing-campaign-page][value="${to}"]`,
    load: (page) => {
      page.hook("marketing-campaign-advertiser").value = "agency.vqzt";
      page.hook("marketing-campaign-id").value = "7";
      page.submit(page.hook("marketing-campaign-form"));
    },
  },
];

test("page-number fields over History, NFTs and Marketing Campaigns: one reading of what is typed", async () => {
  const page = await loadPageWithWallet({ answers: answers() }, ownWalletView());
  await page.clock.tickAsync(1);
  for (const view of VIEWS) {
    page.click(page.$(`.nav-item[data-view="${view.view}"]`));
    await page.settle();
    if (view.load) view.load(page);
    await page.settle();
    // The page shown: where the view's "Showing <first>-..." line starts.
    const shown = () => {
      const first = /^Showing ([\d,]+)-/.exec(page.text(view.line));
      return first ? (Number(first[1].replace(/,/g, "")) - 1) / view.size + 1 : page.text(view.line);
    };
    const field = page.hook(view.field);
    const outcomes = [];
    for (const [text, expected] of TYPED) {
      // Start from the other page, so a field that is not read cannot pass.
      page.click(page.$(view.button(expected === 1 ? "last" : "first")));
      await page.settle();
      typeNumber(page, field, text);
      field.dispatchEvent(new page.window.Event("change", { bubbles: true }));
      await page.settle();
      outcomes.push([text, shown(), field.value]);
    }
    assert.deepEqual(outcomes, TYPED.map(([text, expected]) => [text, expected, String(expected)]), view.view);
  }
  await page.close();
});
