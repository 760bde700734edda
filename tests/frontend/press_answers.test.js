// A press's answer is brought into sight and stays: each form's and view's line written by a
// press is scrolled into view (the least scroll, `block: "nearest"`), a load's or a refresh's
// text is not, and the refreshes that follow the wallet's data leave a press's answer in place
// until the person acts again.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet } = require("./page.js");
const { balance, openForm, act, message } = require("./form_helpers.js");
const { OTHER, shortAddress, ownWalletView } = require("./transactions.js");
const { bookAnswers } = require("./history_fixture.js");

const HASH = "ab".repeat(32);
const BALANCES = [balance("VQZT", "20"), balance("GOLD", "5")];

// Lays the page out as far as sight goes (an element inside something hidden has no boxes) and
// records each element scrolled into view: [its first data hook, its text, the block asked].
function watchSight(page) {
  const seen = [];
  const { Element } = page.window;
  Element.prototype.getClientRects = function getClientRects() {
    return this.closest(".hidden, [hidden]") ? [] : [{}];
  };
  Element.prototype.scrollIntoView = function scrollIntoView(options) {
    const hook = [...this.attributes].map((a) => a.name).find((name) => name.startsWith("data-")) || this.tagName;
    seen.push([hook.replace(/^data-/, ""), this.textContent, options && options.block]);
  };
  return seen;
}

test("a form's refusal and success come into sight; the form's refreshes neither scroll nor replace them", async () => {
  const page = await openForm("Transfer", {
    balances: BALANCES,
    answers: { get_active_wallet_balances: BALANCES, save_transfer_transaction: { file_name: `${HASH}.json` } },
  });
  const seen = watchSight(page);
  await act(page, "transfer-save");
  assert.deepEqual(seen, [["transfer-message", "Enter a receiver address.", "nearest"]]);

  // The dashboard's balances come in while the cached list is empty (a burn leaves it so): the
  // form loads its list again ("Loading spendable assets..." on the same line); the refusal
  // stays, unmoved, through the load and after it.
  page.run("activeWalletBalances = []");
  page.bridge.hold("get_active_wallet_balances");
  page.run("refreshActiveTransactionFormAfterWalletData()");
  await page.settle();
  assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, 1, "the refresh loads");
  assert.deepEqual(message(page, "transfer"), { text: "Enter a receiver address.", style: "error", hidden: false });
  page.bridge.takeHeld("get_active_wallet_balances").resolve(BALANCES);
  await page.settle();
  assert.deepEqual(message(page, "transfer"), { text: "Enter a receiver address.", style: "error", hidden: false });
  assert.equal(seen.length, 1);

  // Typing is acting again: the refusal goes. The press that follows: its progress and its
  // success each come into sight.
  page.type(page.hook("transfer-receiver"), shortAddress(OTHER));
  assert.equal(message(page, "transfer").text, "");
  page.type(page.hook("transfer-amount"), "1");
  await act(page, "transfer-save");
  assert.deepEqual(seen.slice(1).map(([hook, text]) => [hook, text]), [
    ["transfer-message", "Signing and saving transfer..."],
    ["transfer-message", `Transfer saved to unbroadcast transactions: ${HASH}.json`],
  ]);
  await page.close();
});

test("a re-prepared form keeps a press's answer until the person acts; a new session does not keep it", async () => {
  const page = await openForm("Burn", {
    balances: BALANCES,
    answers: { get_active_wallet_balances: BALANCES, save_burn_transaction: { file_name: `${HASH}.json` } },
  });
  page.select(page.hook("burn-asset"), "GOLD|0");
  page.type(page.hook("burn-amount"), "1");
  await act(page, "burn-save");
  const saved = message(page, "burn");
  assert.equal(saved.style, "success", saved.text);
  page.run("refreshActiveTransactionFormAfterWalletData()");
  await page.settle();
  assert.deepEqual(message(page, "burn"), saved, "a balance refresh prepares the form again and keeps the answer");

  // The answer belongs to its wallet session: the next session's preparation clears it.
  page.run("walletSessionGeneration += 1; refreshActiveTransactionFormAfterWalletData()");
  await page.settle();
  assert.equal(message(page, "burn").text, "");
  await page.close();
});

test("the vanity Check's answer comes into sight; a receiver's lookup only when a press asked it", async () => {
  const page = await openForm("Vanity Address", {
    balances: BALANCES,
    answers: { check_vanity_address_availability: { available: true, vanity_address: "alice.vqzt" } },
  });
  const seen = watchSight(page);
  page.type(page.hook("vanity-name"), "alice");
  page.click(page.hook("vanity-check"));
  await page.settle();
  assert.deepEqual(seen.map(([hook, text]) => [hook, text]).at(-1), ["vanity-message", "alice.vqzt is available."]);
  await page.close();

  const transfer = await openForm("Transfer", {
    balances: BALANCES,
    answers: { check_vanity_address_availability: { available: true } },
  });
  const lookups = watchSight(transfer);
  transfer.type(transfer.hook("transfer-receiver"), "nobody.vqzt");
  await transfer.clock.tickAsync(1000);
  await transfer.settle();
  const failed = message(transfer, "transfer");
  assert.equal(failed.style, "error", "the failed lookup is named on the line");
  assert.deepEqual(lookups, []);
  // A press asks again; the answer to it comes into sight.
  transfer.type(transfer.hook("transfer-amount"), "1");
  transfer.click(transfer.hook("transfer-save"));
  await transfer.settle();
  assert.equal(transfer.bridge.callsOf("check_vanity_address_availability").length, 2);
  assert.deepEqual(lookups.map(([hook, text]) => [hook, text]), [["transfer-message", failed.text]]);
  await transfer.close();
});

// The views' lines that a press writes, each: how the view is set up, the press, and the line
// with the text it must bring into sight.
const VIEW_PRESSES = [
  {
    name: "settings: Save",
    load: () => loadPage({ answers: { save_gui_settings: null } }),
    view: "settings",
    press: (page) => page.click(page.hook("settings-save")),
    line: ["settings-message", "Settings saved."],
  },
  {
    name: "settings: Test node",
    load: () => loadPage({ answers: { test_broadcast_node_time: 1767225600 } }),
    view: "settings",
    press: (page) => page.click(page.hook("settings-test-node")),
    line: ["settings-node-test-status", /^Active - node time /],
  },
  {
    name: "receive: Copy Payment URI",
    load: () => loadPageWithWallet(),
    view: "receive",
    press: (page) => page.click(page.hook("copy-payment-uri")),
    line: ["payment-message", "Payment URI copied."],
  },
  {
    name: "marketing: a refused query",
    load: () => loadPageWithWallet(),
    view: "marketing",
    press: (page) => page.submit(page.hook("marketing-campaign-form")),
    line: ["marketing-campaign-state", "Agency wallet address is required."],
  },
  {
    name: "history: Export, refused",
    load: () => loadPageWithWallet(),
    view: "history",
    press: (page) => {
      page.run("registrationRegistered = false");
      page.click(page.hook("history-export-open"));
      page.click(page.$('[data-history-export-format="csv"]'));
    },
    line: ["history-export-message", "Load a registered wallet before exporting history."],
  },
];

for (const spec of VIEW_PRESSES) {
  test(`${spec.name}: the press's answer comes into sight`, async () => {
    const page = await spec.load();
    await page.settle();
    const seen = watchSight(page);
    page.run(`setActiveView(${JSON.stringify(spec.view)})`);
    await page.settle();
    assert.deepEqual(seen, [], "showing the view and its loads do not scroll to a line");
    spec.press(page);
    await page.settle();
    const [hook, text] = spec.line;
    const last = seen.filter(([line]) => line === hook).at(-1);
    assert.ok(last, `${hook} was never brought into sight: ${JSON.stringify(seen)}`);
    if (text instanceof RegExp) assert.match(last[1], text);
    else assert.equal(last[1], text);
    assert.equal(page.text(hook), last[1], "the answer is what the line shows");
    await page.close();
  });
}

test("the settings read's failure stays where it is", async () => {
  const page = loadPage();
  page.bridge.reject("read_gui_settings", "Settings file is unreadable.");
  await page.settle();
  const seen = watchSight(page);
  page.run('setActiveView("settings")');
  await page.settle();
  assert.equal(page.text("settings-message"), "Settings file is unreadable.");
  assert.deepEqual(seen, []);
  await page.close();
});

test("an address book save's first failure comes into sight, its retries do not scroll again", async () => {
  const entry = { label: "Shop", label_source: "user", vanity: "<unknown>", latest_txid: "", created_at: 5, updated_at: 6 };
  const book = bookAnswers(JSON.stringify({ entries: { [shortAddress(OTHER)]: entry } }));
  book.answers.write_address_book = () => {
    throw "Unable to write address book: No space left on device (os error 28)";
  };
  const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
  page.run('setActiveView("addressbook")');
  await page.settle();
  const seen = watchSight(page);
  page.select(page.$("[data-address-book-rows] [data-address-book-label]"), "Corner shop");
  await page.clock.tickAsync(500);
  assert.deepEqual(seen.map(([hook, text]) => [hook, text]), [
    ["address-book-state", "1 contact - the address book could not be saved, trying again: Unable to write address book: No space left on device (os error 28)"],
  ]);
  await page.clock.tickAsync(30000);
  assert.ok(page.bridge.callsOf("write_address_book").length > 1, "tried again");
  assert.equal(seen.length, 1);
  await page.close();
});
