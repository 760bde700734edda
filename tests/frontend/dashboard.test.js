// The dashboard: registration, balances and token rows, network information and the node
// dialog, the recent-transactions panel, and the timers that belong to the view.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet, walletView } = require("./page.js");
const { OWN, OTHER, ownWalletView, payloads } = require("./transactions.js");

const NETWORK_INFO = {
  network: "testnet", wallet_prefix: "VQZT", height: 1200, time: 1700000000, next_block_difficulty: 4096,
  total_block_transactions: 5000, total_mempool_transactions: 3, largest_tx_fee: 250000,
};

function registeredAnswers(extra = {}) {
  return Object.assign({
    check_wallet_registration: { registered: true },
    get_active_wallet_balances: [{ asset: "VQZT", nft_series: 0, balance: "150000000" }],
    nft_list: [],
    network_info: NETWORK_INFO,
    current_block_height: 1200,
    latest_address_transactions: [],
    read_local_transaction_index: "{}",
    write_local_transaction_index: null,
    paged_address_history: [],
  }, extra);
}

const count = (page, command) => page.bridge.callsOf(command).length;

test("an unregistered address shows the opening balance texts and never asks for balances", async () => {
  const page = await loadPageWithWallet({ answers: registeredAnswers({ check_wallet_registration: { registered: false } }) });
  assert.equal(page.text("vqz-balance"), "0 VQZT");
  assert.equal(page.text("balance-status"), "Checking balances for this wallet.");
  const badge = page.$(".registration-badge");
  assert.equal(badge.textContent, "Unregistered");
  assert.ok(badge.classList.contains("unregistered") && !badge.classList.contains("checking"));
  assert.equal(page.hook("registration-action").textContent, "Register Address");
  assert.equal(page.hook("registration-action").disabled, false);
  assert.equal(page.text("recent-transactions-state"), "Address registration required before transactions can appear.");
  await page.clock.tickAsync(130000);
  assert.equal(count(page, "get_active_wallet_balances"), 0);
  assert.equal(count(page, "paged_address_history"), 0);
  assert.ok(count(page, "network_info") >= 2, "the network panel refreshes without registration");

  // Registering goes through checking; a failure shows no text and the button works again.
  page.bridge.hold("register_active_wallet");
  page.click(page.hook("registration-action"));
  assert.equal(page.hook("registration-action").textContent, "Checking...");
  assert.equal(page.hook("registration-action").disabled, true);
  assert.equal(page.text("registration-notice"), "Checking whether this address can receive coins and tokens.");
  page.bridge.takeHeld("register_active_wallet").reject("Registration failed: node busy");
  await page.settle();
  assert.equal(page.$(".registration-badge").textContent, "Unregistered");
  assert.equal(page.hook("registration-action").disabled, false);
  assert.ok(!page.document.body.textContent.includes("node busy"));
  await page.close();
});

test("balances: base coin, token rows by amount then label, NFT balances left out, at most four rows", async () => {
  const balances = [
    { asset: "VQZT", nft_series: 0, balance: "150000000" }, { asset: "ABC", nft_series: 0, balance: "5" },
    { asset: "XYZ", nft_series: 0, balance: "5" }, { asset: "DEF", nft_series: 0, balance: "900" },
    { asset: "art", nft_series: 3, balance: "1" }, { asset: "solo", nft_series: 0, balance: "1" },
    { asset: "big", nft_series: 0, balance: "18446744073709551615" }, { asset: "<b>x</b>", nft_series: 0, balance: "2" },
  ];
  const page = await loadPageWithWallet({ hold: ["nft_list"], answers: registeredAnswers({ get_active_wallet_balances: balances }) });
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");
  assert.match(page.text("balance-status"), /^Updated /);
  assert.equal(page.text("token-balances"), "Token BalancesLoading token balances...", "the NFT key set is not read yet");
  page.bridge.takeHeld("nft_list").resolve([{ nft_name: "Solo ", series: 0 }, { nft_name: "art", series: 3 }]);
  await page.settle();
  const rows = page.$$("[data-token-balances] .token-row").map((row) => [...row.children].map((cell) => cell.textContent));
  assert.equal(page.$("[data-token-balances] .token-title").textContent, "Token Balances (5)");
  assert.deepEqual(rows, [
    ["B", "big", "184467440737.09551615"], ["D", "DEF", "0.000009"], ["A", "ABC", "0.00000005"], ["X", "XYZ", "0.00000005"],
  ]);
  assert.equal(page.$$("[data-token-balances] b").length, 4);
  assert.equal(page.$("[data-token-balances]").querySelector("span b, span i"), null, "labels are text");

  // After a burn the next drawing reads the NFT list again.
  const reads = count(page, "nft_list");
  page.run("invalidateDashboardNftBalanceKeys(); renderBalances(activeWalletBalances)");
  await page.settle();
  assert.equal(count(page, "nft_list"), reads + 1);
  await page.close();
});

test("a balance answer that arrives after the wallet changed is dropped", async () => {
  const page = await loadPageWithWallet({ hold: ["get_active_wallet_balances"], answers: registeredAnswers() });
  const late = page.bridge.takeHeld("get_active_wallet_balances");
  page.run(`updateActiveWallet(${JSON.stringify(walletView({ short_address: "other.vqzt", wallet_path: "/w/Other.wallet" }))})`);
  late.resolve([{ asset: "VQZT", nft_series: 0, balance: "999900000000" }]);
  await page.settle();
  assert.equal(page.text("vqz-balance"), "0 VQZT", "the new wallet's opening balance stays");
  assert.equal(page.text("balance-status"), "Refreshing balances...", "the new wallet's own refresh is the one running");
  await page.close();
});

test("the dashboard's timers stop when it is left and start again on return; the node dialog refreshes every 15 s", async () => {
  const page = await loadPageWithWallet({ answers: registeredAnswers() });
  assert.equal(page.text("network-info-height"), (1200).toLocaleString());
  assert.equal(page.text("network-info-network"), "Testnet / VQZT");
  assert.equal(page.text("network-info-difficulty"), (4096).toLocaleString());
  assert.equal(page.text("bridge-status"), "Testnet / VQZT connected");
  assert.equal(page.run("latestKnownBlockHeight"), 1200);

  await page.clock.tickAsync(120000);
  const atLeave = { balances: count(page, "get_active_wallet_balances"), network: count(page, "network_info"), latest: count(page, "latest_address_transactions") };
  assert.equal(atLeave.balances, 2, "one at load, one after 120 s");
  assert.equal(atLeave.network, 3, "one at load, then every 60 s");
  page.run('setActiveView("settings")');
  await page.clock.tickAsync(300000);
  assert.equal(count(page, "get_active_wallet_balances"), atLeave.balances);
  assert.equal(count(page, "network_info"), atLeave.network);
  assert.equal(count(page, "latest_address_transactions"), atLeave.latest);
  assert.ok(count(page, "paged_address_history") > 1, "the background sync keeps running in every view");

  page.run('setActiveView("dashboard")');
  await page.settle();
  assert.equal(count(page, "get_active_wallet_balances"), atLeave.balances + 1, "coming back refreshes at once");
  assert.equal(count(page, "network_info"), atLeave.network + 1);
  await page.clock.tickAsync(120000);
  assert.equal(count(page, "get_active_wallet_balances"), atLeave.balances + 2);

  const beforeDialog = count(page, "network_info");
  page.click(page.hook("node-info"));
  await page.settle();
  assert.equal(page.text("node-info-node"), "127.0.0.1:18800");
  assert.equal(page.text("node-info-height"), (1200).toLocaleString());
  assert.equal(page.text("node-info-largest-fee"), "0.0025 VQZT");
  assert.notEqual(page.text("node-info-last-checked"), "--");
  await page.clock.tickAsync(15000);
  assert.equal(count(page, "network_info"), beforeDialog + 2);
  page.click(page.hook("node-close"));
  await page.clock.tickAsync(44000);
  assert.equal(count(page, "network_info"), beforeDialog + 2, "closing the dialog stops its refresh");
  await page.clock.tickAsync(1000);
  assert.equal(count(page, "network_info"), beforeDialog + 3, "the panel's own refresh comes 60 s after its last");
  await page.close();
});

test("network lookups retry: two failures then figures after 4.5 s; three failures turn the status to disconnected", async () => {
  let failures = 2;
  const answers = registeredAnswers({
    check_wallet_registration: { registered: false },
    network_info: () => {
      if (failures > 0) {
        failures -= 1;
        throw "Network info lookup failed: connection refused";
      }
      return NETWORK_INFO;
    },
  });
  const page = await loadPageWithWallet({ answers });
  assert.equal(page.text("network-info-height"), "--");
  await page.clock.tickAsync(4499);
  assert.equal(page.text("network-info-height"), "--");
  await page.clock.tickAsync(1);
  assert.equal(page.text("network-info-height"), (1200).toLocaleString());

  failures = 3;
  page.click(page.hook("node-info"));
  await page.clock.tickAsync(4500);
  assert.equal(page.text("bridge-status"), "Testnet disconnected");
  assert.equal(page.text("node-info-last-checked"), "Network info lookup failed: connection refused");
  assert.equal(page.text("network-info-height"), (1200).toLocaleString(), "figures keep their last values");
  await page.close();
});

test("the node dialog names the selected node, also while its lookup fails, and drops another node's figures", async () => {
  const answers = registeredAnswers({
    network_info: ({ broadcastNode }) => {
      if (broadcastNode === "127.0.0.1:18801") throw "Network info lookup failed: connection refused";
      return NETWORK_INFO;
    },
  });
  const page = await loadPageWithWallet({ answers });
  const dialog = () => ["node", "height", "time", "last-checked", "largest-fee"].map((name) => page.text(`node-info-${name}`));
  const opened = () => page.hidden(page.hook("node-modal")) === false;

  // Chosen while the dialog is closed: opening it names the new node at once and keeps it
  // named once the lookup has failed.
  page.click(page.hook("node-info"));
  await page.settle();
  assert.equal(page.text("node-info-node"), "127.0.0.1:18800");
  page.click(page.hook("node-close"));
  page.select(page.hook("broadcast-node"), "127.0.0.1:18801");
  await page.clock.tickAsync(5000);
  page.click(page.hook("node-info"));
  assert.ok(opened());
  assert.deepEqual(dialog(), ["127.0.0.1:18801", "--", "--", "--", "--"], "asking the new node");
  await page.clock.tickAsync(4500);
  assert.deepEqual(dialog(), ["127.0.0.1:18801", "--", "--", "Network info lookup failed: connection refused", "--"]);

  // Chosen while the dialog is open: the dialog follows the top bar both ways.
  page.select(page.hook("broadcast-node"), "127.0.0.1:18800");
  await page.settle();
  assert.equal(page.text("node-info-node"), "127.0.0.1:18800");
  assert.equal(page.text("node-info-height"), (1200).toLocaleString());
  page.select(page.hook("broadcast-node"), "127.0.0.1:18801");
  assert.deepEqual(dialog().slice(0, 3), ["127.0.0.1:18801", "--", "--"], "the first node's figures are not shown under the second");
  await page.clock.tickAsync(20000);
  assert.equal(page.text("node-info-node"), "127.0.0.1:18801");
  assert.equal(page.text("node-info-last-checked"), "Network info lookup failed: connection refused");
  await page.close();
});

test("recent transactions: at most five rows in rule order, errors only while empty, answers for another view dropped", async () => {
  const latest = [
    { txid: "1".repeat(64), block_height: 1000, transaction_type: 6, transaction_bytes: payloads.swap(OWN, OTHER, { tip1: 1 }), miner_earnings: [] },
    { txid: "2".repeat(64), block_height: 0, transaction_type: 2, transaction_bytes: payloads.transfer(OTHER, OWN), miner_earnings: [] },
    { txid: "3".repeat(64), block_height: 1190, transaction_type: 2, transaction_bytes: payloads.transfer(OWN, OTHER), miner_earnings: [] },
  ];
  let latestAnswer = () => latest;
  const page = await loadPageWithWallet({ answers: registeredAnswers({ latest_address_transactions: (args) => latestAnswer(args) }) }, ownWalletView());
  const shown = () => page.$$("[data-recent-transactions] tr").map((row) => [...row.children].map((cell) => cell.textContent));
  assert.deepEqual(shown(), [
    ["Swap Out", "abc", "bbbbbbbb...bbbb2e02", "Confirmed", "-0.000005"],
    ["Miner Tip Paid", "abc", "bbbbbbbb...bbbb2e02", "Confirmed", "-0.00000001"],
    ["Swap In", "xyz #2", "bbbbbbbb...bbbb2e02", "Confirmed", "+0.000007"],
    ["Transfer In", "vqzt", "bbbbbbbb...bbbb2e02", "Unconfirmed", "+1.5"],
    ["Transfer Out", "vqzt", "bbbbbbbb...bbbb2e02", "Pending", "-1.5"],
  ]);
  assert.ok(page.$$("[data-recent-transactions] .table-status")[4].classList.contains("pending"));
  assert.equal(page.bridge.callsOf("latest_address_transactions")[0].args.limit, 5);

  latestAnswer = () => {
    throw "Latest address transaction lookup failed: timeout";
  };
  await page.clock.tickAsync(5000 + 4500);
  assert.equal(shown().length, 5, "with rows shown a failing poll leaves them");

  page.run("setRecentTransactionsForWalletState('registered')");
  await page.clock.tickAsync(4500);
  assert.equal(page.text("recent-transactions-state"), "Latest address transaction lookup failed: timeout");

  // An answer that arrives after the view changed does not touch the panel.
  latestAnswer = () => latest;
  page.bridge.hold("latest_address_transactions");
  await page.clock.tickAsync(5000);
  const held = page.bridge.takeHeld("latest_address_transactions");
  page.run('setActiveView("history")');
  held.resolve(latest);
  await page.settle();
  assert.equal(shown().length, 0);
  await page.close();
});

test("the latest-transactions poll never runs beside itself: a held poll, leaving and returning, then its release", async () => {
  const page = await loadPageWithWallet({ hold: ["latest_address_transactions"], answers: registeredAnswers() }, ownWalletView());
  const outstanding = () => page.bridge.held.filter((call) => call.command === "latest_address_transactions").length;
  assert.equal(outstanding(), 1);
  page.run('setActiveView("history")');
  await page.settle();
  page.run('setActiveView("dashboard")');
  await page.clock.tickAsync(12000);
  assert.equal(outstanding(), 1, "no second poll while the first is held");

  // The stale poll's answer is dropped; the next tick polls again, one call at a time.
  page.bridge.takeHeld("latest_address_transactions").resolve([
    { txid: "1".repeat(64), block_height: 1000, transaction_type: 2, transaction_bytes: payloads.transfer(OTHER, OWN), miner_earnings: [] },
  ]);
  await page.settle();
  assert.equal(page.$$("[data-recent-transactions] tr").length, 0);
  await page.clock.tickAsync(5000);
  assert.equal(outstanding(), 1);
  await page.clock.tickAsync(15000);
  assert.equal(outstanding(), 1);
  page.bridge.takeHeld("latest_address_transactions").resolve([
    { txid: "2".repeat(64), block_height: 1000, transaction_type: 2, transaction_bytes: payloads.transfer(OTHER, OWN), miner_earnings: [] },
  ]);
  await page.settle();
  assert.equal(page.$$("[data-recent-transactions] tr").length, 1);
  await page.close();
});

test("a node that answers with an error: its text stays on the panel, without the loading line, until a poll succeeds", async () => {
  let answer = () => {
    throw "Latest address transaction lookup failed: node error";
  };
  const page = await loadPageWithWallet({ answers: registeredAnswers({ latest_address_transactions: (args) => answer(args) }) }, ownWalletView());
  const state = page.hook("recent-transactions-state");
  await page.clock.tickAsync(4500);
  const seen = new Set();
  for (let step = 0; step < 120; step += 1) {
    seen.add(`${state.textContent}|${state.classList.contains("loading")}`);
    await page.clock.tickAsync(250);
  }
  assert.deepEqual([...seen], ["Latest address transaction lookup failed: node error|false"]);
  assert.ok(count(page, "latest_address_transactions") >= 15, "the poll keeps asking");

  answer = () => [{ txid: "1".repeat(64), block_height: 1000, transaction_type: 2, transaction_bytes: payloads.transfer(OTHER, OWN), miner_earnings: [] }];
  await page.clock.tickAsync(5000);
  assert.equal(page.$$("[data-recent-transactions] tr").length, 1);
  assert.equal(state.textContent, "");

  // After a success a new failure on an empty panel shows the loading line first again.
  page.run("setRecentTransactionsForWalletState('registered')");
  assert.equal(state.textContent, "Checking latest transactions...");
  await page.close();
});
