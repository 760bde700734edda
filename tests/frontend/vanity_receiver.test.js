// A vanity address typed as a transfer's receiver, a swap's counterparty or a loan's borrower is
// resolved by the form before anything is signed: the summary shows the owner's short address,
// the buttons wait for it, and the command is sent that short address, never the name.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, enterKey, message } = require("./form_helpers.js");

const OWNER = `3f2a${"0".repeat(34)}c9.vqzt`;
const OWNER_AS_SENT = `${OWNER.slice(0, 40).toUpperCase()}.VQZT`;
const OTHER = "9".repeat(40) + ".vqzt";
const TYPED_SHORT = "0123456789abcdef0123456789abcdef01234567.vqzt";
const SAVED = { file_name: `${"ab".repeat(32)}.json` };
const SAVED_OFFER = { review: SAVED, file_path: `/home/user/unbroadcast/${SAVED.file_name}` };

// The three forms, each filled valid but for its address field.
const FORMS = [
  {
    type: "Transfer",
    field: "transfer-receiver",
    summary: "transfer-receiver-address",
    button: "transfer-broadcast",
    buttons: ["transfer-save", "transfer-broadcast"],
    command: "broadcast_transfer_transaction",
    key: "receiver",
    label: "Receiver",
    message: "transfer",
    answer: { response: "accepted", txid: "ab".repeat(32) },
    fill: (page) => page.type(page.hook("transfer-amount"), "1"),
  },
  {
    type: "Swap",
    field: "swap-counterparty",
    summary: "swap-counterparty-address",
    button: "swap-offer-save",
    buttons: ["swap-offer-save"],
    command: "save_swap_offer",
    key: "sender2",
    label: "Counterparty",
    message: "swap-offer",
    answer: SAVED_OFFER,
    fill: (page) => {
      page.select(page.hook("swap-offer-asset"), "token|GOLD|0");
      page.type(page.hook("swap-offer-amount"), "2");
      page.select(page.hook("swap-request-asset"), "coin|VQZT|0");
      page.type(page.hook("swap-request-amount"), "1");
    },
  },
  {
    type: "Create Loan",
    field: "loan-borrower",
    summary: "loan-borrower-address",
    button: "loan-offer-save",
    buttons: ["loan-offer-save"],
    command: "save_loan_offer",
    key: "borrower",
    label: "Borrower",
    message: "loan-offer",
    answer: SAVED_OFFER,
    fill: (page) => {
      page.select(page.hook("loan-asset"), "VQZT");
      page.select(page.hook("loan-collateral"), "token|GOLD");
      const fields = {
        "loan-amount": "10", "loan-collateral-amount": "1", "loan-payment-amount": "10", "loan-payment-number": "1",
        "loan-grace-period": "0", "loan-max-late-value": "0",
      };
      for (const [name, value] of Object.entries(fields)) page.type(page.hook(name), value);
    },
  },
];

function registered(vanity, owner) {
  return { vanity_address: vanity, available: false, owner };
}

async function formPage(form) {
  const page = await openForm(form.type, {
    balances: [balance("VQZT", "20"), balance("GOLD", "5")],
    answers: {
      token_list: [{ ticker: "GOLD", origin_txid: "1" }],
      [form.command]: form.answer,
      check_vanity_address_availability: registered("alice.vqzt", OWNER_AS_SENT),
    },
  });
  form.fill(page);
  return page;
}

const disabled = (page, form) => form.buttons.map((name) => page.hook(name).disabled);
const lookups = (page) => page.bridge.callsOf("check_vanity_address_availability");

// Presses the form's button and answers the key prompt when it opens.
async function press(page, form) {
  page.click(page.hook(form.button));
  await page.settle();
  if (!page.hidden(page.hook("backup-key-modal"))) await enterKey(page);
}

for (const form of FORMS) {
  test(`${form.type}: a vanity address is resolved and shown first, and its short address is what is signed`, async () => {
    const page = await formPage(form);
    page.bridge.hold("check_vanity_address_availability");
    page.type(page.hook(form.field), "  Alice.VQZT ");
    assert.deepEqual(disabled(page, form), form.buttons.map(() => true), "held while typing pauses");
    assert.equal(lookups(page).length, 0);
    await page.clock.tickAsync(600);
    await page.settle();
    assert.deepEqual(lookups(page).map((call) => call.args), [{ broadcastNode: "127.0.0.1:18800", vanityName: "alice" }]);
    assert.equal(page.text(form.summary), "alice.vqzt \u2192 resolving...");
    // A press while it resolves sends nothing.
    page.click(page.hook(form.button));
    await page.settle();
    assert.equal(page.hidden(page.hook("backup-key-modal")), true);
    assert.deepEqual(disabled(page, form), form.buttons.map(() => true), "held while it resolves");

    page.bridge.takeHeld("check_vanity_address_availability").resolve(registered("alice.vqzt", OWNER_AS_SENT));
    await page.settle();
    assert.equal(page.text(form.summary), `alice.vqzt \u2192 ${OWNER}`);
    assert.equal(page.hook(form.summary).title, OWNER);
    assert.deepEqual(disabled(page, form), form.buttons.map(() => false));

    // The node would now name someone else: the shown address is what goes, with no new lookup.
    page.bridge.release("check_vanity_address_availability");
    page.bridge.answer("check_vanity_address_availability", registered("alice.vqzt", OTHER));
    await press(page, form);
    const sent = page.bridge.callsOf(form.command);
    assert.equal(sent.length, 1, message(page, form.message).text);
    assert.equal(sent[0].args[form.key], OWNER);
    assert.equal(lookups(page).length, 1);
    assert.equal(message(page, form.message).style, "success");
    assert.equal(page.text(form.summary), "--", "the cleared form forgets it");
    await page.close();
  });

  test(`${form.type}: a name that does not resolve is refused with the lookup's text and nothing is signed`, async () => {
    const cases = [
      [{ vanity_address: "nobody.vqzt", available: true }, `${form.label} vanity address is not registered.`],
      [registered("nobody.vqzt", "not an address"), `${form.label} vanity lookup returned an invalid short address.`],
      [registered("nobody.vqzt", `${"a".repeat(40)}.Vqzt`), `${form.label} vanity lookup returned an invalid short address.`],
      [{ error: "Vanity availability lookup failed: connection refused" }, "Vanity availability lookup failed: connection refused"],
    ];
    for (const [answer, text] of cases) {
      const page = await formPage(form);
      if (answer.error) page.bridge.reject("check_vanity_address_availability", answer.error);
      else page.bridge.answer("check_vanity_address_availability", answer);
      page.type(page.hook(form.field), "nobody.vqzt");
      await page.clock.tickAsync(600);
      await page.settle();
      assert.deepEqual(message(page, form.message), { text, style: "error", hidden: false });
      assert.equal(page.text(form.summary), "nobody.vqzt \u2192 --");
      assert.deepEqual(disabled(page, form), form.buttons.map(() => false));
      // A press asks once more and is refused the same way.
      page.hook(`${form.message}-message`).textContent = "";
      await press(page, form);
      assert.deepEqual(message(page, form.message), { text, style: "error", hidden: false });
      assert.equal(lookups(page).length, 2);
      assert.equal(page.bridge.callsOf(form.command).length, 0);
      await page.close();
    }
  });
}

test("a short address is sent as typed without a lookup; leaving the field looks a name up at once", async () => {
  const form = FORMS[0];
  const page = await formPage(form);
  page.type(page.hook(form.field), ` ${TYPED_SHORT.toUpperCase()} `);
  assert.deepEqual(disabled(page, form), [false, false]);
  assert.equal(page.text(form.summary), TYPED_SHORT.toUpperCase());
  await press(page, form);
  assert.equal(page.bridge.callsOf(form.command)[0].args.receiver, TYPED_SHORT.toUpperCase());
  assert.equal(lookups(page).length, 0);

  page.hook(form.field).value = "alice.vqzt";
  page.hook(form.field).dispatchEvent(new page.window.Event("change", { bubbles: true }));
  await page.settle();
  assert.equal(lookups(page).length, 1);
  assert.equal(page.text(form.summary), `alice.vqzt \u2192 ${OWNER}`);
  // A name typed for the other network is not the wallet's.
  page.type(page.hook(form.field), "alice.vqz");
  await page.clock.tickAsync(600);
  await page.settle();
  assert.deepEqual(message(page, form.message), { text: "Receiver is on a different network.", style: "error", hidden: false });
  await page.close();
});

test("stale answers: one for an older text or an older wallet session does not land", async () => {
  const form = FORMS[0];
  const page = await formPage(form);
  page.bridge.hold("check_vanity_address_availability");
  page.type(page.hook(form.field), "alice.vqzt");
  await page.clock.tickAsync(600);
  page.type(page.hook(form.field), "bob.vqzt");
  await page.clock.tickAsync(600);
  await page.settle();
  const [first, second] = [page.bridge.takeHeld("check_vanity_address_availability"), page.bridge.takeHeld("check_vanity_address_availability")];
  assert.deepEqual([first.args.vanityName, second.args.vanityName], ["alice", "bob"]);
  second.resolve(registered("bob.vqzt", OTHER));
  first.resolve(registered("alice.vqzt", OWNER));
  await page.settle();
  assert.equal(page.text(form.summary), `bob.vqzt \u2192 ${OTHER}`);

  // The wallet session changes while a lookup runs: its answer is dropped, and the next press
  // asks again in the new session.
  page.type(page.hook(form.field), "carol.vqzt");
  await page.clock.tickAsync(600);
  await page.settle();
  const old = page.bridge.takeHeld("check_vanity_address_availability");
  page.run("walletSessionGeneration += 1");
  old.resolve(registered("carol.vqzt", OWNER));
  await page.settle();
  assert.equal(page.text(form.summary), "carol.vqzt \u2192 ...");
  assert.deepEqual(disabled(page, form), [false, false]);
  page.click(page.hook(form.button));
  await page.settle();
  assert.equal(page.hidden(page.hook("backup-key-modal")), true, "nothing is signed on an answer of the old session");
  page.bridge.takeHeld("check_vanity_address_availability").resolve(registered("carol.vqzt", OTHER));
  await page.settle();
  assert.equal(page.text(form.summary), `carol.vqzt \u2192 ${OTHER}`);
  assert.equal(page.bridge.callsOf(form.command).length, 0);
  await page.close();
});

test("a vanity receiver filled from a payment URI is resolved and shown as if typed", async () => {
  const form = FORMS[0];
  const page = await formPage(form);
  page.bridge.answer("read_address_book", "{}");
  page.bridge.answer("write_address_book", null);
  page.bridge.answer("lookup_address_vanity", "");
  page.hook("topbar-payment-uri").value = "quorvantelis:alice.vqzt?amount=1";
  page.submit(page.hook("payment-uri-entry"));
  await page.settle();
  assert.equal(page.hook(form.field).value, "alice.vqzt");
  assert.deepEqual(disabled(page, form), [true, true]);
  await page.clock.tickAsync(600);
  await page.settle();
  assert.equal(page.text(form.summary), `alice.vqzt \u2192 ${OWNER}`);
  await press(page, form);
  assert.equal(page.bridge.callsOf(form.command)[0].args.receiver, OWNER);
  await page.close();
});
