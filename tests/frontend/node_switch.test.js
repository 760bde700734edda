// A change of node in the top bar: the node gate (a node that has not answered is asked one call
// at a time, and a node left is asked nothing more), answers of a node left dropped, and what
// the side bar and the dashboard's cards show until the node chosen answers.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");

const GOOD = "127.0.0.1:18800";
const OTHER = "127.0.0.1:18801";
const STALL_TEXT = "Balance lookup failed: Timed out waiting for handshake response";

const NETWORK_INFO = {
  network: "testnet", wallet_prefix: "VQZT", height: 1200, time: 1700000000, next_block_difficulty: 4096,
  total_block_transactions: 5000, total_mempool_transactions: 3, largest_tx_fee: 250000,
};

// The answers of the good node; the other node's calls are held by the tests.
function answers() {
  return {
    check_wallet_registration: { registered: true },
    get_active_wallet_balances: [{ asset: "VQZT", nft_series: 0, balance: "150000000" }],
    nft_list: [],
    network_info: NETWORK_INFO,
    current_block_height: 1200,
    latest_address_transactions: [],
    read_local_transaction_index: "{}",
    write_local_transaction_index: null,
    paged_address_history: [],
    token_list: [],
  };
}

const NODE_LOOKUPS = ["check_wallet_registration", "get_active_wallet_balances", "nft_list", "network_info",
  "current_block_height", "latest_address_transactions", "paged_address_history", "token_list"];

// Holds every lookup from now on; a test answers the held calls of each node itself (those of
// the good node with the page's answers, `answerHeldTo`).
function holdLookups(page) {
  for (const command of NODE_LOOKUPS) page.bridge.hold(command);
}
function heldTo(page, node) {
  return page.bridge.held.filter((call) => call.args && call.args.broadcastNode === node);
}
function callsTo(page, node) {
  return page.bridge.calls.filter((call) => call.args && call.args.broadcastNode === node);
}
function take(page, call) {
  page.bridge.held.splice(page.bridge.held.indexOf(call), 1);
  return call;
}
async function answerHeldTo(page, node) {
  for (let round = 0; round < 20 && heldTo(page, node).length > 0; round += 1) {
    for (const call of heldTo(page, node)) take(page, call).resolve(structuredClone(page.bridge.answers[call.command]));
    await page.settle();
  }
}
const cards = (page) => ({
  side: page.text("bridge-status"),
  balance: page.text("vqz-balance"),
  status: page.text("balance-status"),
  registration: page.$(".registration-badge").textContent,
  transactions: page.text("recent-transactions-state"),
});

test("a node that has not answered is asked one call at a time; ticks meanwhile add nothing; once it answers its calls go", async () => {
  const page = await loadPageWithWallet({ answers: answers() });
  await page.clock.tickAsync(1000);
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");
  holdLookups(page);
  page.select(page.hook("broadcast-node"), OTHER);
  await page.settle();
  assert.equal(heldTo(page, OTHER).length, 1, "one call on its way to the node chosen");

  // The node dialog's timer (15 s), the dashboard's network timer (60 s) and the balance
  // timer (120 s) tick while it waits: none adds a call.
  page.click(page.hook("node-info"));
  await page.clock.tickAsync(130000);
  assert.equal(callsTo(page, OTHER).length, 1, "ticks and retries while it waits add nothing");

  // It fails: the next call goes, still one at a time.
  const first = take(page, heldTo(page, OTHER)[0]);
  first.reject(`${first.command} failed: Timed out waiting for handshake response`);
  await page.settle();
  assert.equal(heldTo(page, OTHER).length, 1, "the next call once the first has failed");
  assert.equal(callsTo(page, OTHER).length, 2);

  // It answers: every call waiting goes at once.
  const second = take(page, heldTo(page, OTHER)[0]);
  second.resolve(structuredClone(answers()[second.command]));
  await page.settle();
  assert.ok(heldTo(page, OTHER).length > 1, `once it answers its calls go together: ${heldTo(page, OTHER).map((c) => c.command)}`);
  await answerHeldTo(page, OTHER);
  for (const command of NODE_LOOKUPS) page.bridge.release(command);
  await page.clock.tickAsync(20000);
  assert.equal(page.text("bridge-status"), "Testnet / VQZT connected");
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");
  await page.close();
});

test("the node left is asked nothing more and its late answers are dropped; the cards read Checking… until the node chosen answers", async () => {
  const page = await loadPageWithWallet({ answers: answers() });
  await page.clock.tickAsync(1000);
  assert.deepEqual(cards(page), {
    side: "Testnet / VQZT connected", balance: "1.5 VQZT", status: page.text("balance-status"), registration: "Registered",
    transactions: "No transactions found.",
  });
  assert.match(page.text("balance-status"), /^Updated /);

  // The other node never answers; the good node is left for it.
  holdLookups(page);
  page.select(page.hook("broadcast-node"), OTHER);
  await page.settle();
  const waiting = {
    side: "Checking…", balance: "Checking…", status: "Refreshing balances...", registration: "Registered",
    transactions: "Checking address registration before loading transactions.",
  };
  assert.deepEqual(cards(page), waiting, "nothing of the good node stays under the other");
  assert.equal(page.text("network-info-height"), "--");
  await page.clock.tickAsync(30000);
  assert.deepEqual(cards(page), waiting, "nor of the other: it has not answered");
  assert.equal(heldTo(page, OTHER).length, 1);
  const late = take(page, heldTo(page, OTHER)[0]);

  // Back to the good node: its calls go at once (it has answered before), and its answers show.
  const otherCalls = callsTo(page, OTHER).length;
  page.select(page.hook("broadcast-node"), GOOD);
  assert.deepEqual(cards(page), waiting, "the good node is asked again before anything of it shows");
  await answerHeldTo(page, GOOD);
  assert.deepEqual(cards(page), {
    side: "Testnet / VQZT connected", balance: "1.5 VQZT", status: page.text("balance-status"), registration: "Registered",
    transactions: "No transactions found.",
  });
  assert.match(page.text("balance-status"), /^Updated /);

  // The call that was on its way to the other node answers late: a failure, or figures of its
  // own; neither is shown, and the calls that waited behind it are never sent.
  if (late.command === "get_active_wallet_balances") late.reject(STALL_TEXT);
  else late.resolve(late.command === "network_info" ? Object.assign({}, NETWORK_INFO, { height: 7 }) : []);
  await page.settle();
  for (const command of NODE_LOOKUPS) page.bridge.release(command);
  await page.clock.tickAsync(130000);
  assert.equal(callsTo(page, OTHER).length, otherCalls, "the node left was asked nothing more");
  assert.equal(page.text("bridge-status"), "Testnet / VQZT connected");
  assert.equal(page.text("network-info-height"), (1200).toLocaleString());
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");
  assert.ok(!page.document.body.textContent.includes("Timed out"));
  await page.close();
});

// What the other node would answer, each unlike the good node's.
function otherAnswer(command) {
  if (command === "check_wallet_registration") return { registered: true };
  if (command === "get_active_wallet_balances") return [{ asset: "VQZT", nft_series: 0, balance: "900" }];
  if (command === "network_info") return Object.assign({}, NETWORK_INFO, { height: 7 });
  if (command === "current_block_height") return 7;
  return [];
}

test("answers of the node left that come after the choice are dropped: registration, balances, network figures", async () => {
  for (const registered of [false, true]) {
    const page = await loadPageWithWallet({ answers: Object.assign(answers(), { check_wallet_registration: { registered } }) });
    await page.clock.tickAsync(1000);
    holdLookups(page);
    page.select(page.hook("broadcast-node"), OTHER);
    await page.settle();
    // The other node answers its first call, so the calls behind it go at once and are on their
    // way when the good node is chosen again.
    const first = take(page, heldTo(page, OTHER)[0]);
    first.resolve(otherAnswer(first.command));
    await page.settle();
    const late = heldTo(page, OTHER).map((call) => take(page, call));
    const asked = late.map((call) => call.command);
    assert.ok(asked.includes(registered ? "get_active_wallet_balances" : "check_wallet_registration"), `${registered}: ${asked}`);
    page.select(page.hook("broadcast-node"), GOOD);
    await answerHeldTo(page, GOOD);
    for (const command of NODE_LOOKUPS) page.bridge.release(command);
    await page.clock.tickAsync(1000);
    const shown = cards(page);
    assert.deepEqual([shown.side, shown.registration, shown.balance],
      ["Testnet / VQZT connected", registered ? "Registered" : "Unregistered", registered ? "1.5 VQZT" : "0 VQZT"]);
    for (const call of late) call.resolve(otherAnswer(call.command));
    await page.clock.tickAsync(1000);
    assert.deepEqual(cards(page), shown, `${registered}: the late answers of ${asked} are dropped`);
    assert.equal(page.text("network-info-height"), (1200).toLocaleString());
    await page.close();
  }
});

// Every lookup of `failing` is refused by the node; the good node answers.
function answersWithFailingNode(failing) {
  const refusing = {};
  for (const [command, answer] of Object.entries(answers())) {
    refusing[command] = (args) => {
      if (args && args.broadcastNode === failing) throw "error: refused by scenario";
      return answer;
    };
  }
  return refusing;
}

test("a node that refuses the balance lookup: the card's value reads -- beside the failure, not Checking…; a value it gave stays", async () => {
  const page = await loadPageWithWallet({ answers: answersWithFailingNode(OTHER) });
  await page.clock.tickAsync(1000);
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");

  page.select(page.hook("broadcast-node"), OTHER);
  await page.clock.tickAsync(5000);
  const status = page.hook("balance-status");
  assert.deepEqual([page.text("vqz-balance"), status.textContent, status.classList.contains("error")],
    ["--", "error: refused by scenario", true]);
  assert.equal(page.text("token-balances"), "Token BalancesLoading token balances...", "the token list keeps its own text");
  assert.equal(page.text("bridge-status"), "Testnet disconnected", "the side bar names the failure too");
  assert.deepEqual(["network-info-height", "network-info-difficulty", "network-info-mempool", "network-info-chain-tx"].map((hook) => page.text(hook)),
    ["--", "--", "--", "--"]);
  await page.clock.tickAsync(125000);
  assert.equal(page.text("vqz-balance"), "--", "and after the timer's next try");

  // Back to the good node: its balance shows; when a later refresh fails, the value stays.
  page.select(page.hook("broadcast-node"), GOOD);
  await page.clock.tickAsync(1000);
  assert.equal(page.text("vqz-balance"), "1.5 VQZT");
  page.bridge.answers.get_active_wallet_balances = () => {
    throw "error: refused by scenario";
  };
  await page.clock.tickAsync(121000);
  assert.deepEqual([page.text("vqz-balance"), page.text("balance-status")], ["1.5 VQZT", "error: refused by scenario"]);
  await page.close();
});
