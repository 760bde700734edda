// The marketing campaign viewer: number formatting, the form checks, pages and stale answers.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet } = require("./page.js");

test("marketing numbers: integers grouped, hundredths and averages exact beyond 2^53", async () => {
  const page = loadPage();
  const table = [
    ["formatMarketingInteger", ["1234567"], "1,234,567"],
    ["formatMarketingInteger", ["-1234"], "-1,234"],
    ["formatMarketingInteger", ["999"], "999"],
    ["formatMarketingInteger", [null], "0"],
    ["formatMarketingInteger", [false], "0"],
    ["formatMarketingInteger", ["1.5"], "0"],
    ["formatMarketingInteger", ["18446744073709551615"], "18,446,744,073,709,551,615"],
    ["formatMarketingCents", ["5"], "0.05"],
    ["formatMarketingCents", ["123456"], "1,234.56"],
    ["formatMarketingCents", ["-5"], "-0.05"],
    ["formatMarketingCents", ["18446744073709551615"], "184,467,440,737,095,516.15"],
    ["formatMarketingAverage", ["1000", "3"], "3.33"],
    ["formatMarketingAverage", ["1000", "0"], "--"],
    ["formatMarketingAverage", ["18446744073709551615", "1"], "184,467,440,737,095,516.15"],
    ["marketingStatusClass", ["PENDING"], "pending"],
    ["marketingStatusClass", ["Mined"], "confirmed"],
    ["marketingStatusClass", ["Unknown"], "confirmed"],
  ];
  for (const [name, args, expected] of table) {
    assert.equal(page.run(`${name}(...${JSON.stringify(args)})`), expected, `${name}(${args.join(", ")})`);
  }
  await page.close();
});

function campaignRow(overrides = {}) {
  return Object.assign(
    {
      status: "Mined", txid: "ab".repeat(32), block_height: 10, time: 0, campaign: "7", ad_type: "banner",
      keyword: "<b>shoes</b>", displayed: "<img src=x onerror=window.pwned=1>", impression: 3, click: 1,
      impression_value: 150, click_value: 5,
    },
    overrides,
  );
}

function campaignAnswer(total, rows) {
  return {
    total_records: String(total), total_impressions: "3", total_clicks: "0", total_impression_value: "1000",
    total_click_value: "5", rows,
  };
}

function tiles(page) {
  return ["marketing-total-records", "marketing-total-impressions", "marketing-total-clicks", "marketing-avg-impression-value", "marketing-avg-click-value", "marketing-total-value"].map((name) => page.text(name));
}

async function openMarketing(page) {
  page.click(page.$('.nav-item[data-view="marketing"]'));
  await page.settle();
}

test("marketing form checks in order; nothing sent for a refused query", async () => {
  const page = loadPage();
  await page.settle();
  page.run("setActiveView('marketing')");
  page.submit(page.hook("marketing-campaign-form"));
  assert.equal(page.text("marketing-campaign-state"), "Load a wallet before viewing campaign data.");
  await page.close();

  const open = await loadPageWithWallet({ answers: { marketing_campaign_history: campaignAnswer(0, []) } });
  await openMarketing(open);
  const cases = [
    ["", "1", "Agency wallet address is required."],
    ["agency.vqzt", "", "Campaign ID must be a whole number."],
    ["agency.vqzt", "1.5", "Campaign ID must be a whole number."],
    ["agency.vqzt", "-3", "Campaign ID must be a whole number."],
    ["agency.vqzt", "1 2", "Campaign ID must be a whole number."],
  ];
  for (const [advertiser, campaign, expected] of cases) {
    open.hook("marketing-campaign-advertiser").value = advertiser;
    open.hook("marketing-campaign-id").value = campaign;
    open.submit(open.hook("marketing-campaign-form"));
    assert.equal(open.text("marketing-campaign-state"), expected, `${advertiser} / ${campaign}`);
    assert.ok(open.hook("marketing-campaign-state").classList.contains("error"));
  }
  assert.equal(open.bridge.callsOf("marketing_campaign_history").length, 0);
  open.run("broadcastNodeSelect.replaceChildren()");
  open.submit(open.hook("marketing-campaign-form"));
  assert.equal(open.text("marketing-campaign-state"), "Select a broadcast node before viewing campaign data.");
  await open.close();
});

test("marketing: a campaign of 250 records over three pages; rows, cards and tiles as text", async () => {
  const page = await loadPageWithWallet({
    answers: {
      marketing_campaign_history: ({ skip }) => campaignAnswer(250, skip === 200 ? Array.from({ length: 50 }, () => campaignRow()) : [campaignRow({ status: "pending", time: 1767225600 })]),
    },
  });
  await openMarketing(page);
  assert.equal(page.text("marketing-campaign-state"), "Enter an agency wallet and campaign ID to load campaign activity.");
  assert.deepEqual(tiles(page), ["--", "--", "--", "--", "--", "--"]);
  page.hook("marketing-campaign-advertiser").value = "  agency.vqzt ";
  page.hook("marketing-campaign-id").value = "007";
  page.submit(page.hook("marketing-campaign-form"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("marketing_campaign_history")[0].args, {
    broadcastNode: "127.0.0.1:18800", advertiser: "agency.vqzt", campaign: "007", skip: 0, limit: 100,
  });
  assert.deepEqual(tiles(page), ["250", "3", "0", "3.33", "--", "10.05"]);
  assert.ok(page.hidden(page.hook("marketing-campaign-state")));
  assert.equal(page.text("marketing-campaign-count"), "Showing 1-1 of 250");
  assert.equal(page.text("marketing-campaign-page-total"), "3");

  const cells = Array.from(page.$$("[data-marketing-campaign-rows] tr")[0].children, (td) => td.textContent);
  assert.deepEqual(cells, [
    new Date(1767225600000).toLocaleString(), "7", "banner", "<b>shoes</b>", "<img src=x onerror=window.pwned=1>", "3", "1", "1.50", "0.05", "pending",
  ]);
  assert.equal(page.$("[data-marketing-campaign-rows] .marketing-displayed-cell").title, "<img src=x onerror=window.pwned=1>");
  assert.ok(page.$("[data-marketing-campaign-rows] .table-status").classList.contains("pending"));
  const card = page.$("[data-marketing-campaign-cards] .history-card");
  assert.deepEqual(Array.from(card.children, (row) => row.children[0].textContent), ["Time", "Campaign", "Ad Type", "Keyword", "Displayed", "Impressions", "Clicks", "Status"]);
  assert.equal(page.$("#marketing-view img"), null);
  assert.equal(page.$("#marketing-view td b"), null);

  page.click(page.$('[data-marketing-campaign-page][value="last"]'));
  await page.settle();
  assert.equal(page.bridge.callsOf("marketing_campaign_history").at(-1).args.skip, 200);
  assert.equal(page.text("marketing-campaign-count"), "Showing 201-250 of 250");
  assert.equal(page.$('[data-marketing-campaign-page][value="next"]').disabled, true);
  assert.equal(page.$('[data-marketing-campaign-page][value="last"]').disabled, true);
  assert.equal(page.$$("[data-marketing-campaign-rows] .table-status.confirmed").length, 50);

  for (const [typed, skip] of [["9", 200], ["0", 0], ["-3", 0], ["", 0], ["2", 100]]) {
    page.select(page.hook("marketing-campaign-page-input"), typed);
    await page.settle();
    assert.equal(page.bridge.callsOf("marketing_campaign_history").at(-1).args.skip, skip, `page field ${typed}`);
  }
  // Refresh reads the fields as they are now.
  page.hook("marketing-campaign-id").value = "8";
  page.click(page.hook("marketing-campaign-refresh"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("marketing_campaign_history").at(-1).args, {
    broadcastNode: "127.0.0.1:18800", advertiser: "agency.vqzt", campaign: "8", skip: 100, limit: 100,
  });

  // Leaving resets the view; coming back shows the prompt with empty fields.
  page.click(page.$('.nav-item[data-view="assets"]'));
  await openMarketing(page);
  assert.equal(page.text("marketing-campaign-state"), "Enter an agency wallet and campaign ID to load campaign activity.");
  assert.equal(page.hook("marketing-campaign-advertiser").value, "");
  assert.equal(page.$$("[data-marketing-campaign-rows] tr").length, 0);
  assert.ok(page.hidden(page.hook("marketing-campaign-pagination")));
  await page.close();
});

test("marketing: an empty campaign, a failure that keeps the view, a late answer after a reset dropped", async () => {
  const page = await loadPageWithWallet({ answers: { marketing_campaign_history: campaignAnswer(0, []) } });
  await openMarketing(page);
  page.hook("marketing-campaign-advertiser").value = "agency.vqzt";
  page.hook("marketing-campaign-id").value = "1";
  page.submit(page.hook("marketing-campaign-form"));
  await page.settle();
  assert.equal(page.text("marketing-campaign-state"), "No campaign records found.");
  assert.equal(page.text("marketing-campaign-count"), "");
  assert.ok(page.hidden(page.hook("marketing-campaign-pagination")));
  assert.equal(page.hook("marketing-campaign-page-input").disabled, true);
  assert.deepEqual(tiles(page), ["0", "3", "0", "3.33", "--", "10.05"]);

  page.bridge.answer("marketing_campaign_history", campaignAnswer(1, [campaignRow()]));
  page.submit(page.hook("marketing-campaign-form"));
  await page.settle();
  page.bridge.reject("marketing_campaign_history", "Marketing campaign lookup failed: timed out");
  page.click(page.hook("marketing-campaign-refresh"));
  await page.settle();
  assert.equal(page.text("marketing-campaign-state"), "Marketing campaign lookup failed: timed out");
  assert.equal(page.$$("[data-marketing-campaign-rows] tr").length, 1, "a request error keeps the rows");

  page.bridge.hold("marketing_campaign_history");
  page.click(page.hook("marketing-campaign-refresh"));
  assert.equal(page.hook("marketing-campaign-load").disabled, true);
  page.click(page.hook("marketing-campaign-refresh"));
  assert.equal(page.bridge.held.length, 1, "one load at a time");
  page.run("resetMarketingCampaignPage()");
  page.bridge.takeHeld("marketing_campaign_history").resolve(campaignAnswer(1, [campaignRow()]));
  await page.settle();
  assert.equal(page.$$("[data-marketing-campaign-rows] tr").length, 0);
  assert.equal(page.text("marketing-campaign-state"), "Enter an agency wallet and campaign ID to load campaign activity.");
  assert.equal(page.run("marketingCampaignLastQuery"), null);
  await page.close();
});
