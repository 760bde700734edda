// An action on its way when the top-bar switch is asked for keeps its buttons and its answer:
// the switch waits for it before load_wallet goes, shows what became of it, and opens the next
// wallet only on the next press. A switch that does not happen (the dialog closed while it
// waits, a wrong key) leaves the action running and its answer shown where it would have been;
// the lock alone ends it at once.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { walletView, DEFAULT_SETTINGS } = require("./page.js");
const { balance, openForm, enterKey, message } = require("./form_helpers.js");

const HASH = "cd".repeat(32);
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";
const MAIN = walletView();
const OTHER = walletView({ wallet_name: "Other", wallet_path: "/home/user/wallets/testnet/Other.wallet", short_address: "FFFF0000AA.vqzt" });
const WALLETS = [MAIN, OTHER].map((w) => ({ wallet_name: w.wallet_name, wallet_path: w.wallet_path }));
const BALANCES = [balance("VQZT", "20"), balance("GOLD", "5")];
const NO_PROMPT = Object.assign(structuredClone(DEFAULT_SETTINGS), { require_key_before_signing: false });
// What the switch dialog says while the actions of these groups are on their way.
const waiting = (...labels) => `Waiting for what is on its way to answer: ${labels.join(", ")}.`;

function fill(page, fields) {
  for (const [name, value] of Object.entries(fields)) {
    const element = page.hook(name);
    if (element.tagName === "SELECT") page.select(element, value);
    else page.type(element, value);
  }
}

// A saved burn as its review reads it, ready to sign and to broadcast.
function savedBurn(overrides = {}) {
  return Object.assign({
    file_name: "aa11.json", transaction_type: 9, type_name: "Burn", txid: "aa11", summary: "Burn 1 VQZT", status: "ready",
    status_message: "", can_sign: false, can_broadcast: true, record: { txtype: "9", coin: "VQZT", value: "100000000" },
    signatures: { signature: true }, transaction: { txtype: 9 },
  }, overrides);
}

async function reviewPage(review) {
  const page = await openForm("Transfer", { balances: BALANCES, settings: NO_PROMPT, answers: { list_wallets: WALLETS, list_unbroadcast_transactions: [] } });
  page.click(page.$('.nav-item[data-view="send"]'));
  await page.settle();
  if (review) {
    page.bridge.answer("load_unbroadcast_transaction", review);
    page.run(`loadUnbroadcastTransaction(${JSON.stringify(review.file_name)})`);
    await page.settle();
  }
  return page;
}

// Each case opens its face, fills `fields` and presses `press` once (answering the key prompt
// when the case asks for one), and the command it sends is held; `end` settles it as the back
// end would. The answer shows on `line` as `shown`, and in the switch dialog after the group's
// label. `guard` names the group's press guard.
const CASES = [
  {
    name: "Transfer, broadcast after the key prompt",
    open: () => openForm("Transfer", { balances: BALANCES, answers: { list_wallets: WALLETS } }),
    fields: { "transfer-receiver": FRIEND, "transfer-amount": "1.5" },
    press: "transfer-broadcast",
    prompt: true,
    buttons: ["transfer-save", "transfer-broadcast"],
    guard: "handleTransferAction",
    command: "broadcast_transfer_transaction",
    end: (call) => call.resolve({ response: "accepted", txid: HASH }),
    line: "transfer-message",
    shown: { text: "accepted", style: "success" },
    label: "Transfer",
  },
  {
    name: "Marketing, broadcast without the key prompt",
    open: () => openForm("Marketing", { balances: BALANCES, settings: NO_PROMPT, answers: { list_wallets: WALLETS } }),
    fields: {
      "marketing-campaign": "7", "marketing-keyword": "shoes", "marketing-displayed": "top",
      "marketing-impression-value": "1", "marketing-click-value": "1",
    },
    press: "marketing-broadcast",
    buttons: ["marketing-save", "marketing-broadcast"],
    guard: "handleMarketingAction",
    command: "broadcast_marketing_transaction",
    end: (call) => call.resolve({ response: "", txid: HASH }),
    line: "marketing-message",
    shown: { text: "Marketing transaction broadcast.", style: "success" },
    label: "Marketing",
  },
  {
    name: "Burn, a broadcast the node refuses",
    open: () => openForm("Burn", { balances: BALANCES, settings: NO_PROMPT, answers: { list_wallets: WALLETS, get_active_wallet_balances: BALANCES } }),
    fields: { "burn-asset": "GOLD|0", "burn-amount": "1" },
    press: "burn-broadcast",
    buttons: ["burn-save", "burn-broadcast"],
    guard: "handleBurnAction",
    command: "broadcast_burn_transaction",
    end: (call) => call.reject("error: mempool full"),
    line: "burn-message",
    shown: { text: "error: mempool full", style: "error" },
    label: "Burn",
  },
  {
    name: "Issue More Tokens, whose buttons follow the token's eligibility",
    open: () => openForm("Issue More Tokens", {
      balances: [balance("VQZT", "200")],
      settings: NO_PROMPT,
      answers: {
        list_wallets: WALLETS,
        token_list: [{ ticker: "GOLD", origin_txid: "1" }],
        issue_token_details: (args) => ({ ticker: args.ticker, creator: "abcd1234ef.vqzt", hard_limit: false, eligible: true, reason: "" }),
      },
    }),
    fields: { "issue-token-number": "5" },
    press: "issue-token-broadcast",
    buttons: ["issue-token-save", "issue-token-broadcast"],
    guard: "handleIssueTokenAction",
    command: "broadcast_issue_token_transaction",
    end: (call) => call.resolve({ response: "accepted", txid: HASH }),
    line: "issue-token-message",
    shown: { text: "accepted", style: "success" },
    label: "Issue More Tokens",
  },
  {
    name: "Swap offer, saved",
    open: () => openForm("Swap", {
      balances: BALANCES,
      settings: NO_PROMPT,
      answers: { list_wallets: WALLETS, token_list: [{ ticker: "GOLD", origin_txid: "1" }], list_unbroadcast_transactions: [] },
    }),
    fields: {
      "swap-offer-asset": "token|GOLD|0", "swap-offer-amount": "2", "swap-request-asset": "token|GOLD|0", "swap-request-amount": "1",
      "swap-counterparty": FRIEND, "swap-expiration": "48",
    },
    press: "swap-offer-save",
    buttons: ["swap-offer-save"],
    guard: "saveSwapOffer",
    command: "save_swap_offer",
    end: (call) => call.resolve({ review: { file_name: `${HASH}.json` }, file_path: `/home/user/unbroadcast/${HASH}.json` }),
    line: "swap-offer-message",
    shown: { text: `Swap offer signed and saved as ${HASH}.json. Send this file to the counterparty.`, style: "success" },
    label: "Swap",
  },
  {
    name: "the review's Broadcast",
    open: () => reviewPage(savedBurn()),
    press: "unbroadcast-broadcast",
    buttons: ["unbroadcast-broadcast"],
    guard: "unbroadcastReviewGuard",
    command: "broadcast_unbroadcast_transaction",
    end: (call) => call.resolve({ response: "accepted", txid: "aa11" }),
    line: "unbroadcast-list-message",
    shown: { text: "accepted", style: "success" },
    label: "Saved transaction",
  },
  {
    name: "the review's Sign",
    open: () => reviewPage(savedBurn({ can_sign: true, can_broadcast: false, status: "needs_active_signature" })),
    press: "unbroadcast-sign",
    buttons: ["unbroadcast-sign"],
    guard: "unbroadcastReviewGuard",
    command: "sign_unbroadcast_transaction",
    end: (call) => call.resolve(savedBurn()),
    line: "unbroadcast-review-message",
    shown: { text: "Transaction signed.", style: "success" },
    label: "Saved transaction",
  },
  {
    name: "the review's Delete Local Copy, refused",
    open: () => reviewPage(savedBurn()),
    press: "unbroadcast-delete",
    buttons: ["unbroadcast-delete", "unbroadcast-broadcast"],
    guard: "unbroadcastReviewGuard",
    command: "delete_unbroadcast_transaction",
    end: (call) => call.reject("Unable to delete unbroadcast transaction: Permission denied"),
    line: "unbroadcast-review-message",
    shown: { text: "Unable to delete unbroadcast transaction: Permission denied", style: "error" },
    label: "Saved transaction",
  },
  {
    name: "Import",
    open: () => reviewPage(null),
    press: "import-transaction",
    buttons: ["import-transaction"],
    guard: "unbroadcastImportGuard",
    command: "import_unbroadcast_transaction",
    end: (call) => call.reject("Imported swap signature1 is invalid."),
    line: "unbroadcast-list-message",
    shown: { text: "Imported swap signature1 is invalid.", style: "error" },
    label: "Import",
  },
];

// The case's one press, its command held.
async function pressOnce(page, spec) {
  fill(page, spec.fields || {});
  page.bridge.hold(spec.command);
  page.click(page.hook(spec.press));
  await page.settle();
  if (spec.prompt) await enterKey(page);
}

function askSwitch(page, key) {
  page.select(page.hook("top-wallet-list"), OTHER.wallet_path);
  submitSwitch(page, key);
}

function submitSwitch(page, key) {
  page.hook("wallet-switch-key").value = key;
  page.submit(page.hook("wallet-switch-form"));
}

function lineOf(page, hookName) {
  const line = page.hook(hookName);
  const style = line.classList.contains("error") ? "error" : line.classList.contains("success") ? "success" : "";
  return { text: line.textContent, style };
}

const busy = (page, spec) => spec.buttons.map((name) => page.hook(name).disabled);
const outcomes = (page) => page.$$("[data-wallet-switch-outcomes] p").map((p) => p.textContent);

// Every button of the group pressed twice, as a double-click or an Enter on the focused button
// would: nothing more is sent.
async function pressAgain(page, spec) {
  for (const name of spec.buttons) {
    page.click(page.hook(name));
    page.click(page.hook(name));
  }
  await page.settle();
  const prompt = page.hook("backup-key-modal");
  assert.ok(page.hidden(prompt), "no key prompt opens for a second press");
  assert.equal(page.bridge.callsOf(spec.command).length, 1);
}

async function pressedAndWaiting(spec, key) {
  const page = await spec.open();
  await pressOnce(page, spec);
  assert.equal(page.bridge.callsOf(spec.command).length, 1, "the press sent its command");
  assert.ok(busy(page, spec).every(Boolean), "busy from the press");
  const loads = page.bridge.callsOf("load_wallet").length;
  askSwitch(page, key);
  await page.settle();
  assert.equal(page.text("wallet-switch-message"), waiting(spec.label));
  assert.equal(page.bridge.callsOf("load_wallet").length, loads, "load_wallet waits for the action");
  assert.ok(busy(page, spec).every(Boolean), "the action keeps its buttons while the switch waits");
  await pressAgain(page, spec);
  return { page, loads };
}

for (const spec of CASES) {
  test(`${spec.name}: the dialog closed while the switch waits leaves the action running; its answer is shown`, async () => {
    const { page, loads } = await pressedAndWaiting(spec, "other key");
    page.click(page.hook("wallet-switch-cancel"));
    await page.settle();
    assert.equal(page.run("walletSessionHeld"), false, "nothing was held");
    assert.ok(busy(page, spec).every(Boolean), "the buttons stay busy after the switch that did not happen");
    await pressAgain(page, spec);

    spec.end(page.bridge.takeHeld(spec.command));
    await page.settle();
    assert.deepEqual(lineOf(page, spec.line), spec.shown);
    assert.equal(page.hidden(page.hook(spec.line)), false);
    assert.equal(page.run(`${spec.guard}.busy()`), false, "the action's end frees its buttons");
    assert.equal(page.bridge.callsOf(spec.command).length, 1);
    assert.equal(page.bridge.callsOf("load_wallet").length, loads, "no wallet was asked for");
    assert.equal(page.run("activeWalletPath"), MAIN.wallet_path);
    await page.close();
  });

  test(`${spec.name}: the switch shows the action's answer before it opens the next wallet; a wrong key changes nothing`, async () => {
    const { page, loads } = await pressedAndWaiting(spec, "wrong key");
    spec.end(page.bridge.takeHeld(spec.command));
    await page.settle();
    // The answer is on its own line behind the dialog and, named, in the dialog.
    assert.deepEqual(lineOf(page, spec.line), spec.shown);
    assert.deepEqual(outcomes(page), [`${spec.label}: ${spec.shown.text}`]);
    assert.equal(page.text("wallet-switch-message"), "Press Switch Wallet again to open Other.");
    assert.equal(page.hidden(page.hook("wallet-switch-modal")), false);
    assert.equal(page.hook("wallet-switch-submit").disabled, false);
    assert.equal(page.bridge.callsOf("load_wallet").length, loads, "the next wallet waits for the next press");

    page.bridge.reject("load_wallet", "Wallet key is incorrect.");
    submitSwitch(page, "wrong key");
    await page.settle();
    assert.equal(page.text("wallet-switch-message"), "Wallet key is incorrect.");
    assert.equal(page.run("activeWalletPath"), MAIN.wallet_path);
    assert.equal(page.bridge.callsOf(spec.command).length, 1);

    page.bridge.answer("load_wallet", OTHER);
    submitSwitch(page, "other key");
    await page.settle();
    const commands = page.bridge.commands();
    assert.ok(commands.lastIndexOf("load_wallet") > commands.indexOf(spec.command));
    assert.equal(page.run("activeWalletPath"), OTHER.wallet_path);
    assert.ok(page.hidden(page.hook("wallet-switch-modal")));
    assert.equal(page.bridge.callsOf(spec.command).length, 1, "one press, one command");
    await page.close();
  });
}

test("the lock while the switch waits is immediate: the action's buttons are freed and its late answer dropped", async () => {
  const spec = CASES[0];
  const { page, loads } = await pressedAndWaiting(spec, "other key");
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(page.bridge.callsOf("lock_wallet").length, 1, "lock_wallet does not wait for the broadcast");
  assert.equal(page.document.body.classList.contains("wallet-open"), false);
  assert.ok(page.hidden(page.hook("wallet-switch-modal")));
  assert.deepEqual(busy(page, spec), [false, false]);
  page.bridge.takeHeld(spec.command).resolve({ response: "late", txid: HASH });
  await page.settle();
  assert.equal(page.text("transfer-message"), "");
  assert.equal(page.bridge.callsOf("load_wallet").length, loads);
  await page.close();
});

test("no press starts an action while the back end is asked for the next wallet; after a wrong key one does", async () => {
  const page = await reviewPage(null);
  page.bridge.hold("load_wallet");
  askSwitch(page, "wrong key");
  await page.settle();
  assert.equal(page.text("wallet-switch-message"), "Unlocking wallet...");
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.bridge.callsOf("import_unbroadcast_transaction").length, 0, "nothing composed for this wallet goes after load_wallet");
  page.bridge.takeHeld("load_wallet").reject("Wallet key is incorrect.");
  await page.settle();
  page.bridge.answer("import_unbroadcast_transaction", null);
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.bridge.callsOf("import_unbroadcast_transaction").length, 1);
  await page.close();
});

test("no press starts an action while the lock waits for a save", async () => {
  const page = await reviewPage(savedBurn());
  page.bridge.hold("write_address_book");
  page.run("addressBookLoaded = true; addressBookWritable = true; addressBookRevision += 1; queueAddressBookSave()");
  await page.settle();
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(page.bridge.callsOf("lock_wallet").length, 0, "the lock waits for the save");
  page.click(page.hook("unbroadcast-broadcast"));
  await page.settle();
  assert.equal(page.bridge.callsOf("broadcast_unbroadcast_transaction").length, 0);
  page.bridge.takeHeld("write_address_book").resolve(null);
  await page.settle();
  assert.equal(page.bridge.callsOf("lock_wallet").length, 1);
  await page.close();
});

test("a press starts its action again once the dialog is closed, while the switch's hold still waits for a save", async () => {
  const page = await reviewPage(null);
  page.bridge.hold("write_address_book");
  page.run("addressBookLoaded = true; addressBookWritable = true; addressBookRevision += 1; queueAddressBookSave()");
  await page.settle();
  askSwitch(page, "other key");
  await page.settle();
  page.click(page.hook("wallet-switch-cancel"));
  assert.equal(page.run("walletSessionHeld"), true, "the save still holds the session");
  page.bridge.answer("import_unbroadcast_transaction", null);
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.bridge.callsOf("import_unbroadcast_transaction").length, 1);
  page.bridge.takeHeld("write_address_book").resolve(null);
  await page.settle();
  assert.equal(page.bridge.callsOf("load_wallet").length, 1, "only the first wallet's load");
  await page.close();
});

test("a press still waiting for its balances when the switch is asked for goes on with them, and sends once", async () => {
  const page = await openForm("Burn", {
    balances: BALANCES,
    settings: NO_PROMPT,
    answers: { list_wallets: WALLETS, get_active_wallet_balances: BALANCES, broadcast_burn_transaction: { response: "burnt", txid: HASH } },
  });
  fill(page, { "burn-asset": "GOLD|0", "burn-amount": "1" });
  // The cached balances are gone (as after a burn) and the node is slow to give them again.
  page.run("activeWalletBalances = []");
  page.bridge.hold("get_active_wallet_balances");
  page.click(page.hook("burn-broadcast"));
  await page.settle();
  askSwitch(page, "other key");
  await page.settle();
  assert.equal(page.text("wallet-switch-message"), waiting("Burn"));
  page.bridge.takeHeld("get_active_wallet_balances").resolve(BALANCES);
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("broadcast_burn_transaction").map((call) => [call.args.coin, call.args.value]), [["GOLD", "100000000"]]);
  assert.deepEqual(message(page, "burn"), { text: "burnt", style: "success", hidden: false });
  assert.deepEqual(outcomes(page), ["Burn: burnt"]);
  assert.equal(page.bridge.callsOf("load_wallet").length, 1, "only the first wallet's load");
  await page.close();
});

test("an answer its form no longer shows (another form was opened meanwhile) is still named in the dialog", async () => {
  const spec = CASES[0];
  const page = await spec.open();
  await pressOnce(page, spec);
  page.click(page.$('[data-transaction-type="Burn"]'));
  await page.settle();
  askSwitch(page, "other key");
  await page.settle();
  spec.end(page.bridge.takeHeld(spec.command));
  await page.settle();
  assert.equal(page.text("transfer-message"), "", "the form's line is not shown, as without a switch");
  assert.deepEqual(outcomes(page), ["Transfer: accepted"]);
  await page.close();
});

test("an import that opened its review leaves nothing to show: the switch goes on to the next wallet", async () => {
  const page = await reviewPage(null);
  page.bridge.hold("import_unbroadcast_transaction");
  page.click(page.hook("import-transaction"));
  await page.settle();
  page.bridge.answer("load_wallet", OTHER);
  askSwitch(page, "other key");
  await page.settle();
  assert.equal(page.text("wallet-switch-message"), waiting("Import"));
  page.bridge.takeHeld("import_unbroadcast_transaction").resolve(savedBurn());
  await page.settle();
  const commands = page.bridge.commands();
  assert.ok(commands.lastIndexOf("load_wallet") > commands.indexOf("import_unbroadcast_transaction"));
  assert.equal(page.run("activeWalletPath"), OTHER.wallet_path);
  assert.ok(page.hidden(page.hook("wallet-switch-modal")));
  await page.close();
});
