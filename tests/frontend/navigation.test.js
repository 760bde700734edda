// The router, the send view's forms, the "more" sheet, the node selector and the dialogs.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadPage, loadPageWithWallet, FRONTEND_DIR } = require("./page.js");

const SECTIONS = {
  dashboard: "#dashboard-view", send: "#transaction-view", receive: "#receive-view", history: "#history-view",
  assets: "#assets-view", nfts: "#nfts-view", loans: "#loans-view", marketing: "#marketing-view",
  addressdata: "#address-data-view", addressbook: "#addressbook-view", settings: "#settings-view",
};

function shownSections(page) {
  return Object.entries(SECTIONS).filter(([, id]) => !page.hidden(page.$(id))).map(([view]) => view);
}

test("each navigation button shows its view alone and marks every button of that view", async () => {
  const page = await loadPageWithWallet();
  for (const view of Object.keys(SECTIONS)) {
    page.click(page.$(`.nav-item[data-view="${view}"]`));
    assert.deepEqual(shownSections(page), [view]);
    assert.equal(page.run("currentView"), view);
    const marked = page.$$("[data-view]").filter((b) => b.classList.contains("active"));
    assert.ok(marked.length >= 1 && marked.every((b) => b.dataset.view === view), view);
    assert.equal(page.hook("mobile-more").classList.contains("active"), ["assets", "marketing", "addressbook", "settings"].includes(view));
  }
  await page.close();
});

test("views start when entered and stop when left: the hooks the other scripts provide", async () => {
  const page = await loadPageWithWallet();
  const calls = [];
  const record = (name) => (page.window[name] = (...args) => calls.push(name));
  for (const name of [
    "updateNetworkInfoRefreshState", "updateBalanceRefreshState", "updateLatestDashboardTransactionsPolling",
    "updateHistoryRefreshState", "refreshReceivePage", "prepareAssetsPage", "resetNftsPage", "prepareNftsPage",
    "resetMarketingCampaignPage", "prepareMarketingCampaignPage", "resetAddressDataSelection", "prepareAddressDataPage",
    "refreshUnbroadcastTransactions", "clearTransferForm", "resetBurnSession",
  ]) {
    record(name);
  }
  const visit = (view) => {
    calls.length = 0;
    page.run(`setActiveView(${JSON.stringify(view)})`);
    return [...calls];
  };
  const stopDashboard = ["updateBalanceRefreshState", "updateNetworkInfoRefreshState", "updateLatestDashboardTransactionsPolling", "updateHistoryRefreshState"];
  assert.deepEqual(visit("receive"), [...stopDashboard, "refreshReceivePage"]);
  assert.deepEqual(visit("nfts"), [...stopDashboard, "prepareNftsPage"]);
  assert.deepEqual(visit("marketing"), ["resetNftsPage", ...stopDashboard, "prepareMarketingCampaignPage"]);
  assert.deepEqual(visit("addressdata"), ["resetMarketingCampaignPage", ...stopDashboard, "prepareAddressDataPage"]);
  assert.deepEqual(visit("history"), ["resetAddressDataSelection", ...stopDashboard]);
  assert.deepEqual(visit("send"), [...stopDashboard, "refreshUnbroadcastTransactions"]);
  assert.deepEqual(visit("dashboard"), [
    "resetBurnSession", "clearTransferForm",
    "updateNetworkInfoRefreshState", "updateBalanceRefreshState", "updateLatestDashboardTransactionsPolling", "updateHistoryRefreshState",
  ]);
  await page.close();
});

test("the send view shows the saved list with Transfer marked; a form opens alone; leaving clears it", async () => {
  const page = await loadPageWithWallet();
  page.click(page.$('.nav-item[data-view="send"]'));
  assert.equal(page.hidden(page.hook("transaction-list")), false);
  assert.ok(page.hidden(page.hook("form-panel")));
  assert.equal(page.$("#transaction-panel-title").textContent, "Unbroadcast Transactions");
  assert.equal(page.$("#transaction-panel-copy").textContent, "Transactions saved locally and waiting for review.");
  assert.deepEqual(page.$$("[data-transaction-type].active").map((b) => b.dataset.transactionType), ["Transfer"]);
  assert.equal(page.run("currentTransactionType"), "");

  page.hook("transfer-message").textContent = "old transfer message";
  page.click(page.$('[data-transaction-type="Burn"]'));
  assert.equal(page.run("currentTransactionType"), "Burn");
  assert.equal(page.$("#transaction-panel-title").textContent, "Burn");
  assert.equal(page.$("#transaction-panel-copy").textContent, "Create, save, or broadcast this transaction type.");
  assert.ok(page.hidden(page.hook("transaction-list")));
  const shownForms = page.$$("[data-form-panel] form").filter((f) => !page.hidden(f));
  assert.deepEqual(shownForms.map((f) => Object.keys(f.dataset)[0]), ["burnForm"]);
  assert.equal(page.text("transfer-message"), "", "other forms' messages are emptied");

  // A message of a form that is no longer open is dropped.
  page.run('setScopedTransactionMessage("Transfer", document.querySelector("[data-transfer-message]"), "late", "error")');
  assert.equal(page.text("transfer-message"), "");
  page.run('setScopedTransactionMessage("Burn", document.querySelector("[data-burn-message]"), "Burn saved.", "success")');
  assert.equal(page.text("burn-message"), "Burn saved.");

  page.click(page.$('.nav-item[data-view="history"]'));
  assert.equal(page.run("currentTransactionType"), "");
  assert.equal(page.text("burn-message"), "");
  page.click(page.$('.nav-item[data-view="send"]'));
  assert.equal(page.hidden(page.hook("transaction-list")), false);
  await page.close();
});

test("quick actions open their targets", async () => {
  const page = await loadPageWithWallet();
  page.click(page.hook("open-vanity-transaction"));
  assert.equal(page.run("currentView + '/' + currentTransactionType"), "send/Vanity Address");
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  page.click(page.hook("open-create-transaction"));
  assert.equal(page.run("currentView + '/' + currentTransactionType"), "send/Transfer");
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  page.click(page.hook("open-import-transaction"));
  assert.equal(page.run("currentView + '/' + currentTransactionType"), "send/");
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  page.click(page.hook("open-address-book"));
  assert.equal(page.run("currentView"), "addressbook");
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  page.click(page.hook("view-all-transactions"));
  assert.equal(page.run("currentView"), "history");
  await page.close();
});

test("the more sheet opens and closes from its button, its backdrop and any view choice", async () => {
  const page = await loadPageWithWallet();
  const more = page.hook("mobile-more");
  page.click(more);
  assert.equal(more.getAttribute("aria-expanded"), "true");
  assert.equal(page.hidden(page.hook("mobile-more-sheet")), false);
  assert.equal(page.hidden(page.hook("mobile-more-backdrop")), false);
  page.click(more);
  assert.equal(more.getAttribute("aria-expanded"), "false");
  assert.ok(page.hidden(page.hook("mobile-more-sheet")));
  page.click(more);
  page.click(page.hook("mobile-more-backdrop"));
  assert.ok(page.hidden(page.hook("mobile-more-sheet")) && page.hidden(page.hook("mobile-more-backdrop")));
  page.click(more);
  page.click(page.$('.mobile-more-item[data-view="assets"]'));
  assert.ok(page.hidden(page.hook("mobile-more-sheet")));
  assert.ok(more.classList.contains("active"));
  page.click(page.$('.mobile-item[data-view="dashboard"]'));
  assert.ok(!more.classList.contains("active"));
  await page.close();
});

test("node selector: labels, placeholder cases, keeping the chosen node, and a stale list dropped", async () => {
  const page = loadPage({ hold: ["list_broadcast_nodes"] });
  await page.settle();
  assert.equal(page.run("activeBroadcastNode()"), "", "Loading nodes... is no node");
  const first = page.bridge.takeHeld("list_broadcast_nodes");
  first.resolve([
    { label: "Local", address: "10.0.0.1:1" },
    { label: "", address: "10.0.0.2:1" },
    { label: "No address", address: "" },
  ]);
  await page.settle();
  const options = () => Array.from(page.hook("broadcast-node").options, (o) => [o.value, o.title]);
  assert.deepEqual(options(), [["10.0.0.1:1", "Local: 10.0.0.1:1"], ["10.0.0.2:1", "10.0.0.2:1"]]);
  page.hook("broadcast-node").value = "10.0.0.2:1";

  page.run("populateBroadcastNodeList()");
  const kept = page.bridge.takeHeld("list_broadcast_nodes");
  kept.resolve([{ label: "", address: "10.0.0.3:1" }, { label: "", address: "10.0.0.2:1" }]);
  await page.settle();
  assert.equal(page.run("activeBroadcastNode()"), "10.0.0.2:1", "the chosen node stays chosen");

  page.run("populateBroadcastNodeList()");
  const older = page.bridge.takeHeld("list_broadcast_nodes");
  page.run("populateBroadcastNodeList()");
  const newer = page.bridge.takeHeld("list_broadcast_nodes");
  newer.resolve([{ label: "", address: "10.0.0.9:1" }]);
  await page.settle();
  older.resolve([{ label: "", address: "10.0.0.8:1" }]);
  await page.settle();
  assert.equal(page.run("activeBroadcastNode()"), "10.0.0.9:1", "gone node: the first is chosen; older answer dropped");

  page.run("populateBroadcastNodeList()");
  page.bridge.takeHeld("list_broadcast_nodes").resolve([{ label: "x", address: "" }]);
  await page.settle();
  assert.deepEqual(options(), [["", ""]]);
  assert.equal(page.hook("broadcast-node").options[0].textContent, "No broadcast nodes");
  assert.equal(page.run("activeBroadcastNode()"), "");

  page.run("populateBroadcastNodeList()");
  page.bridge.takeHeld("list_broadcast_nodes").reject("Settings file unreadable");
  await page.settle();
  assert.equal(page.hook("broadcast-node").options[0].textContent, "No broadcast nodes");
  await page.close();
});

test("dialogs: a click inside the box keeps it, on the backdrop closes it", async () => {
  const page = await loadPageWithWallet();
  page.click(page.hook("node-info"));
  const node = page.hook("node-modal");
  page.click(node.querySelector(".node-modal h2"));
  assert.equal(page.hidden(node), false);
  page.click(node);
  assert.ok(page.hidden(node));
  page.run("openCacheClearModal()");
  page.click(page.hook("cache-clear-modal").querySelector("p"));
  assert.equal(page.hidden(page.hook("cache-clear-modal")), false);
  page.click(page.hook("cache-clear-modal"));
  assert.ok(page.hidden(page.hook("cache-clear-modal")));
  await page.close();
});

test("Escape closes every dialog but the cache dialog, and answers the key prompt with no key", async () => {
  const page = await loadPageWithWallet();
  const stops = [];
  page.window.stopNodeInfoRefresh = () => stops.push("stopNodeInfoRefresh");
  page.click(page.hook("node-info"));
  page.run("toggleNftInstructionsModal(true); openCacheClearModal()");
  page.hook("history-export-modal").classList.remove("hidden");
  const keyAnswer = page.run('requestWalletBackupKey("Enter it.", "Title")');
  page.hook("backup-key-input").value = "typed";
  page.key("Escape", page.hook("backup-key-input"));
  assert.equal(await keyAnswer, null);
  for (const name of ["node-modal", "nft-instructions-modal", "history-export-modal", "backup-key-modal"]) {
    assert.ok(page.hidden(page.hook(name)), name);
  }
  assert.equal(page.hidden(page.hook("cache-clear-modal")), false);
  assert.deepEqual(stops, ["stopNodeInfoRefresh"]);
  await page.close();
});

test("hosting links go to the desktop browser; on refusal the address is shown, never opened in the app", async () => {
  const page = loadPage();
  await page.settle();
  page.run("toggleNftInstructionsModal(true)");
  const link = page.$(".nft-hosting-links a");
  const event = new page.window.MouseEvent("click", { bubbles: true, cancelable: true });
  link.dispatchEvent(event);
  await page.settle();
  assert.ok(event.defaultPrevented);
  assert.equal(page.window.location.href, "qv://localhost/index.html");
  assert.deepEqual(page.bridge.callsOf("open_external_url")[0].args, { url: link.href });
  // The fake bridge does not know the command: the call is refused.
  assert.equal(page.text("nft-instructions-message"), `Open this address in your browser: ${link.href}`);
  assert.deepEqual(page.opened, []);

  page.bridge.answer("open_external_url", null);
  page.click(link);
  await page.settle();
  assert.equal(page.text("nft-instructions-message"), "");
  await page.close();
});

// The back end opens only the addresses of its allow-list, byte for byte; a link whose address
// (as the page resolves and sends it) is missing there could never be opened.
test("the four hosting links are the providers named and exactly the addresses the back end allows", async () => {
  const header = fs.readFileSync(path.join(FRONTEND_DIR, "../src/wallet_app/sync_commands.hpp"), "utf8");
  const list = header.match(/kExternalUrlAllowList = \{([^}]*)\}/);
  assert.ok(list, "allow-list not found in sync_commands.hpp");
  const allowed = [...list[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  assert.equal(allowed.length, 4);

  const page = loadPage();
  await page.settle();
  const links = page.$$(".nft-hosting-links a");
  assert.deepEqual(links.map((a) => a.textContent), ["Pinata", "Filebase", "thirdweb Storage", "Lighthouse"]);
  assert.deepEqual(links.map((a) => a.getAttribute("href")).sort(), [...allowed].sort());
  page.bridge.answer("open_external_url", null);
  page.run("toggleNftInstructionsModal(true)");
  for (const link of links) page.click(link);
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("open_external_url").map((call) => call.args.url).sort(), [...allowed].sort());
  await page.close();
});

test("copy buttons copy the shown address and flash Copied for 1.2 s; N/A copies nothing", async () => {
  const page = await loadPageWithWallet();
  const button = page.hook("copy-address");
  page.click(button);
  await page.settle();
  assert.deepEqual(page.clipboard.writes, ["ABCD1234EF.vqzt"]);
  assert.equal(button.textContent, "Copied");
  page.clock.tick(1199);
  assert.equal(button.textContent, "Copied");
  page.clock.tick(1);
  assert.equal(button.textContent, "Copy");
  const vanity = page.hook("copy-vanity");
  vanity.disabled = false;
  page.click(vanity);
  await page.settle();
  assert.deepEqual(page.clipboard.writes, ["ABCD1234EF.vqzt"]);
  assert.equal(vanity.textContent, "Copy");
  await page.close();
});

test("a copy button clicked twice returns to its own text, and one relabelled while it flashes keeps the new text", async () => {
  const page = await loadPageWithWallet();
  const button = page.hook("copy-address");
  page.click(button);
  await page.settle();
  page.clock.tick(600);
  page.click(button);
  await page.settle();
  page.clock.tick(1200);
  assert.equal(button.textContent, "Copy");
  assert.equal(button.hasAttribute("data-copy-label"), false);

  page.click(button);
  await page.settle();
  button.textContent = "bbbb...2e02";
  page.clock.tick(1200);
  assert.equal(button.textContent, "bbbb...2e02");
  await page.close();
});
