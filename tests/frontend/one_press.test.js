// One press, one action: a form's buttons are busy from the press that starts an action to its
// end, whatever it awaits first, and a press meanwhile sends nothing more.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { DEFAULT_SETTINGS } = require("./page.js");
const { balance, openForm, enterKey, message } = require("./form_helpers.js");

const HASH = "cd".repeat(32);
const NO_PROMPT = Object.assign(structuredClone(DEFAULT_SETTINGS), { require_key_before_signing: false });

// The forms whose press first waits for the balances (here emptied, as a burn leaves them).
const FORMS = [
  { type: "Marketing", prefix: "marketing",
    fields: { "marketing-campaign": "7", "marketing-keyword": "shoes", "marketing-displayed": "top",
      "marketing-impression-value": "1", "marketing-click-value": "1" } },
  { type: "Vanity Address", prefix: "vanity", fields: { "vanity-name": "alice" } },
  { type: "Burn", prefix: "burn", fields: { "burn-asset": "GOLD|0", "burn-amount": "1" } },
  { type: "Create NFT", prefix: "create-nft", fields: { "create-nft-name": "Art", "create-nft-ipfs": "bafycid" } },
];

const BALANCES = [balance("VQZT", "20"), balance("GOLD", "5")];

async function formPage(spec, settings) {
  const commands = {};
  for (const action of ["save", "broadcast"]) {
    const stem = spec.prefix === "vanity" ? "vanity_address" : spec.prefix.replace(/-/g, "_");
    commands[action] = `${action}_${stem}_transaction`;
  }
  const page = await openForm(spec.type, {
    balances: BALANCES,
    settings,
    answers: {
      get_active_wallet_balances: BALANCES,
      [commands.save]: { file_name: `${HASH}.json` },
      [commands.broadcast]: { response: "accepted", txid: HASH },
    },
  });
  for (const [name, value] of Object.entries(spec.fields)) {
    const element = page.hook(name);
    if (element.tagName === "SELECT") page.select(element, value);
    else page.type(element, value);
  }
  // The cached balances are gone and the node is slow to give them again.
  page.run("activeWalletBalances = []");
  page.bridge.hold("get_active_wallet_balances");
  return { page, commands };
}

const buttonsOf = (page, prefix) => [page.hook(`${prefix}-save`), page.hook(`${prefix}-broadcast`)];
const disabled = (buttons) => buttons.map((button) => button.disabled);

for (const spec of FORMS) {
  test(`${spec.type}: a second press of either button while the balances load sends nothing more`, async () => {
    for (const first of ["save", "broadcast"]) {
      const { page, commands } = await formPage(spec, NO_PROMPT);
      const buttons = buttonsOf(page, spec.prefix);
      page.click(page.hook(`${spec.prefix}-${first}`));
      assert.deepEqual(disabled(buttons), [true, true], "busy from the press");
      // A double-click, a second Enter on the focused button, the other button.
      for (const button of [buttons[first === "save" ? 0 : 1], ...buttons]) page.click(button);
      await page.settle();
      assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, 1);
      page.bridge.takeHeld("get_active_wallet_balances").resolve(BALANCES);
      await page.settle();
      const other = first === "save" ? "broadcast" : "save";
      assert.deepEqual([page.bridge.callsOf(commands[first]).length, page.bridge.callsOf(commands[other]).length], [1, 0], first);
      assert.equal(message(page, spec.prefix).style, "success", first);
      assert.deepEqual(disabled(buttons), [false, false], "free again at the end");
      await page.close();
    }
  });
}

test("with the key prompt: busy while it is open, one command for the key, free after a cancel", async () => {
  const { page, commands } = await formPage(FORMS[0]);
  const buttons = buttonsOf(page, "marketing");
  page.bridge.release("get_active_wallet_balances");
  page.bridge.answer("get_active_wallet_balances", BALANCES);
  page.click(buttons[1]);
  await page.settle();
  assert.equal(page.hidden(page.hook("backup-key-modal")), false);
  assert.deepEqual(disabled(buttons), [true, true]);
  page.click(buttons[0]);
  page.click(buttons[1]);
  await page.settle();
  await enterKey(page);
  assert.deepEqual([page.bridge.callsOf(commands.broadcast).length, page.bridge.callsOf(commands.save).length], [1, 0]);

  // Cancelled: the buttons come back with the neutral message.
  Object.entries(FORMS[0].fields).forEach(([name, value]) => page.type(page.hook(name), value));
  page.click(buttons[0]);
  await page.settle();
  page.click(page.hook("backup-key-cancel"));
  await page.settle();
  assert.deepEqual(message(page, "marketing"), { text: "Signing cancelled.", style: "", hidden: false });
  assert.deepEqual(disabled(buttons), [false, false]);
  await page.close();
});

test("a refusal, a failed command and a locked wallet each free the buttons", async () => {
  const { page, commands } = await formPage(FORMS[0], NO_PROMPT);
  const buttons = buttonsOf(page, "marketing");
  page.bridge.release("get_active_wallet_balances");
  page.bridge.answer("get_active_wallet_balances", BALANCES);

  page.type(page.hook("marketing-keyword"), "");
  page.click(buttons[1]);
  await page.settle();
  assert.equal(message(page, "marketing").text, "Keyword is required.");
  assert.deepEqual(disabled(buttons), [false, false], "after a refusal");

  page.type(page.hook("marketing-keyword"), "shoes");
  page.bridge.reject(commands.broadcast, "error: refused by the node");
  page.click(buttons[1]);
  await page.settle();
  assert.equal(message(page, "marketing").text, "error: refused by the node");
  assert.deepEqual(disabled(buttons), [false, false], "after a failed command");

  // The wallet is locked while the command is on its way: the buttons do not wait for it, and
  // its late answer changes nothing.
  page.bridge.hold(commands.broadcast);
  page.click(buttons[1]);
  await page.settle();
  assert.deepEqual(disabled(buttons), [true, true]);
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.deepEqual(disabled(buttons), [false, false], "after the lock");
  page.bridge.takeHeld(commands.broadcast).resolve({ response: "late", txid: HASH });
  await page.settle();
  assert.equal(message(page, "marketing").text, "");
  await page.close();
});

test("Issue More Tokens: an eligibility answer that comes while an action runs leaves its buttons busy", async () => {
  const eligible = (args) => ({ ticker: args.ticker, creator: "abcd1234ef.vqzt", hard_limit: false, eligible: true, reason: "" });
  const page = await openForm("Issue More Tokens", {
    balances: [balance("VQZT", "200")],
    settings: NO_PROMPT,
    answers: {
      token_list: [{ ticker: "GOLD", origin_txid: "1" }, { ticker: "SILVER", origin_txid: "2" }],
      issue_token_details: eligible,
      broadcast_issue_token_transaction: { response: "accepted", txid: HASH },
    },
  });
  const buttons = buttonsOf(page, "issue-token");
  assert.deepEqual(disabled(buttons), [false, false]);
  page.type(page.hook("issue-token-number"), "5");
  page.bridge.hold("broadcast_issue_token_transaction");
  page.click(buttons[1]);
  await page.settle();
  assert.equal(page.bridge.callsOf("broadcast_issue_token_transaction").length, 1);
  // The other token is chosen and found eligible while the broadcast is on its way.
  page.select(page.hook("issue-token-ticker"), "SILVER");
  await page.settle();
  assert.equal(page.text("issue-token-creator"), "abcd1234ef.vqzt");
  assert.deepEqual(disabled(buttons), [true, true], "busy until the broadcast ends");
  page.click(buttons[1]);
  page.click(buttons[0]);
  await page.settle();
  page.bridge.takeHeld("broadcast_issue_token_transaction").resolve({ response: "accepted", txid: HASH });
  await page.settle();
  assert.equal(page.bridge.callsOf("broadcast_issue_token_transaction").length, 1);
  assert.equal(page.bridge.callsOf("save_issue_token_transaction").length, 0);
  assert.deepEqual(disabled(buttons), [false, false], "free again at the end");
  await page.close();
});

test("Vanity Address: Check, Save and Broadcast hold the same buttons; a check's answer never frees them under an action", async () => {
  const { page, commands } = await formPage(FORMS[1], NO_PROMPT);
  page.bridge.release("get_active_wallet_balances");
  page.bridge.answer("get_active_wallet_balances", BALANCES);
  const check = page.hook("vanity-check");
  const buttons = [...buttonsOf(page, "vanity"), check];
  const checks = () => page.bridge.callsOf("check_vanity_address_availability").length;
  const sent = () => [commands.save, commands.broadcast].map((command) => page.bridge.callsOf(command).length);

  // A check on its way: the three are busy, and none of them sends anything more.
  page.bridge.hold("check_vanity_address_availability");
  page.click(check);
  await page.settle();
  assert.deepEqual(disabled(buttons), [true, true, true], "busy from the Check press");
  for (const button of [...buttons, ...buttons]) page.click(button);
  await page.settle();
  assert.deepEqual([checks(), ...sent()], [1, 0, 0]);
  page.bridge.takeHeld("check_vanity_address_availability").resolve({ vanity_address: "alice.vqzt", available: true });
  await page.settle();
  assert.deepEqual(message(page, "vanity"), { text: "alice.vqzt is available.", style: "success", hidden: false });
  assert.deepEqual(disabled(buttons), [false, false, false], "free at the check's end");

  // A broadcast on its way: a Check press asks nothing, and the buttons wait for the broadcast.
  page.bridge.hold(commands.broadcast);
  page.click(buttons[1]);
  await page.settle();
  page.click(check);
  await page.settle();
  assert.equal(checks(), 1);
  assert.deepEqual(disabled(buttons), [true, true, true]);
  page.bridge.takeHeld(commands.broadcast).resolve({ response: "accepted", txid: HASH });
  await page.settle();
  assert.deepEqual(message(page, "vanity"), { text: "accepted", style: "success", hidden: false });
  assert.deepEqual(disabled(buttons), [false, false, false]);
  await page.close();
});

test("Vanity Address: the last wallet's check, answered while this one's broadcast is on its way, leaves the buttons busy", async () => {
  const { page, commands } = await formPage(FORMS[1], NO_PROMPT);
  page.bridge.release("get_active_wallet_balances");
  page.bridge.answer("get_active_wallet_balances", BALANCES);
  const buttons = [...buttonsOf(page, "vanity"), page.hook("vanity-check")];
  page.bridge.hold("check_vanity_address_availability");
  page.click(page.hook("vanity-check"));
  await page.settle();

  // Locked while the check is on its way: the buttons are free at once.
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.deepEqual(disabled(buttons), [false, false, false], "the lock frees them");
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  page.hook("load-wallet-key").value = "correct horse";
  page.submit(page.hook("load-wallet-form"));
  await page.settle();
  page.run(`registrationRegistered = true; activeWalletBalances = ${JSON.stringify(BALANCES)};`);
  page.run('openTransactionType("Vanity Address")');
  await page.settle();
  page.type(page.hook("vanity-name"), "bob");
  page.bridge.hold(commands.broadcast);
  page.click(buttons[1]);
  await page.settle();
  assert.equal(page.bridge.callsOf(commands.broadcast).length, 1);

  page.bridge.takeHeld("check_vanity_address_availability").resolve({ vanity_address: "alice.vqzt", available: true });
  await page.settle();
  assert.deepEqual(disabled(buttons), [true, true, true], "busy until the broadcast ends");
  assert.equal(message(page, "vanity").text, "Signing and broadcasting vanity address transaction...", "the old answer is dropped");
  page.bridge.takeHeld(commands.broadcast).resolve({ response: "accepted", txid: HASH });
  await page.settle();
  assert.deepEqual(message(page, "vanity"), { text: "accepted", style: "success", hidden: false });
  assert.deepEqual(disabled(buttons), [false, false, false]);
  await page.close();
});
