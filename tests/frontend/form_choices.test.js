// What a person chose in a form's list stays chosen while the page redraws the list (a balance
// refresh prepares the open form again; a list read again): the press sends that entry, and an
// entry that is no longer offered is never replaced by another one.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, act, message } = require("./form_helpers.js");

const HASH = "aa".repeat(32);
const CONTRACT = "c0ffee".padEnd(64, "1");
const OTHER = "beef".padEnd(64, "2");
const LENDER = "lender0123456789abcdef0123456789abcd.vqzt";
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";
const KEY_A = "a".repeat(64);
const KEY_B = "b".repeat(64);
const TOKENS = [{ ticker: "GOLD", origin_txid: "1" }, { ticker: "SILVER", origin_txid: "2" }];
const NFTS = [{ nft_name: "ART", series: 0, ownership_type: 0, remaining_supply: "0" }];
const BALANCES = [balance("VQZT", "100"), balance("GOLD", "5"), balance("SILVER", "7")];
const SAVED = { file_name: `${HASH}.json` };
const SAVED_OFFER = { review: { file_name: `${HASH}.json` }, file_path: `/home/user/unbroadcast/${HASH}.json` };

function loan(contract, asset) {
  return {
    contract, lender: LENDER, borrower: "abcd1234ef.vqzt", loan_asset: asset, payment_period: "weekly",
    payment_amount: "5000000000", confirmed_paid: "0", pending_paid: "0", remaining_after_pending: "4000000000", status: "active",
  };
}

function claim(contract, collateral) {
  return {
    contract, role: "lender", reason: "", lender: LENDER, borrower: "friend.vqzt", loan_asset: "VQZT", loan_amount: "100",
    collateral, collateral_amount: "100000000", confirmed_paid: "0", pending_paid: "0", remaining_balance: "100",
    remaining_after_pending: "100", fee: "300000000",
  };
}

// The loans page's local lists, which the loan payment and collateral claim forms read.
function localContracts(page) {
  page.window.activeWalletCacheToken = () => "abcd1234ef.vqzt";
  page.window.loadLocalActiveBorrowerLoanContracts = async () => [loan(CONTRACT, "VQZT"), loan(OTHER, "VQZT")];
  page.window.loadLocalClaimableCollateralContracts = async () => [claim(CONTRACT, "ART"), claim(OTHER, "GOLD")];
}

function fill(page, fields) {
  for (const [name, value] of Object.entries(fields)) page.type(page.hook(name), value);
}

// The balance refresh of the dashboard: the open form is prepared again with the rows.
async function balanceRefresh(page, rows = BALANCES) {
  page.run(`renderBalances(${JSON.stringify(rows)})`);
  await page.settle();
}

const FORMS = [
  {
    type: "Transfer",
    answers: { save_transfer_transaction: SAVED },
    lists: [["transfer-asset", "SILVER|0"]],
    fill: (page) => fill(page, { "transfer-receiver": FRIEND, "transfer-amount": "1" }),
    press: "transfer-save",
    command: "save_transfer_transaction",
    sent: (args) => args.coin,
    expected: ["SILVER"],
  },
  {
    type: "Issue More Tokens",
    answers: {
      token_list: TOKENS, save_issue_token_transaction: SAVED,
      issue_token_details: ({ ticker }) => ({ ticker, creator: "abcd1234ef.vqzt", hard_limit: false, eligible: true, reason: "" }),
    },
    lists: [["issue-token-ticker", "SILVER"]],
    fill: (page) => fill(page, { "issue-token-number": "5" }),
    press: "issue-token-save",
    command: "save_issue_token_transaction",
    sent: (args) => args.ticker,
    expected: ["SILVER"],
  },
  {
    type: "Swap",
    answers: { token_list: TOKENS, save_swap_offer: SAVED_OFFER },
    lists: [["swap-offer-asset", "token|SILVER|0"], ["swap-request-asset", "token|GOLD|0"]],
    fill: (page) => fill(page, {
      "swap-offer-amount": "2", "swap-offer-tip": "0.02", "swap-request-amount": "1", "swap-request-tip": "0.01",
      "swap-counterparty": FRIEND,
    }),
    press: "swap-offer-save",
    command: "save_swap_offer",
    sent: (args) => [args.ticker1, args.ticker2],
    expected: ["SILVER", "GOLD"],
  },
  {
    type: "Create Loan",
    answers: { token_list: TOKENS, save_loan_offer: SAVED_OFFER },
    lists: [["loan-asset", "SILVER"], ["loan-collateral", "token|GOLD"]],
    fill: (page) => fill(page, {
      "loan-borrower": FRIEND, "loan-amount": "6", "loan-collateral-amount": "5", "loan-payment-amount": "2",
      "loan-max-late-value": "0", "loan-payment-number": "3", "loan-grace-period": "0",
    }),
    press: "loan-offer-save",
    command: "save_loan_offer",
    sent: (args) => [args.loanCoin, args.collateral],
    expected: ["SILVER", "GOLD"],
  },
  {
    type: "Loan Payment",
    before: localContracts,
    answers: { save_loan_payment_transaction: SAVED },
    lists: [["loan-payment-contract", OTHER]],
    // A part of the instalment, typed after the loan was chosen: a redraw keeps it too.
    fill: (page) => fill(page, { "loan-payment-value": "10" }),
    press: "loan-payment-save",
    command: "save_loan_payment_transaction",
    sent: (args) => [args.contractHash, args.paybackAmount],
    expected: [OTHER, "1000000000"],
  },
  {
    type: "Collateral Claim",
    before: localContracts,
    answers: { save_collateral_claim_transaction: SAVED },
    lists: [["collateral-claim-contract", OTHER]],
    fill: () => {},
    press: "collateral-claim-save",
    command: "save_collateral_claim_transaction",
    sent: (args) => args.contractHash,
    expected: [OTHER],
  },
  {
    type: "Burn",
    answers: { save_burn_transaction: SAVED },
    lists: [["burn-asset", "SILVER|0"]],
    fill: (page) => fill(page, { "burn-amount": "1" }),
    press: "burn-save",
    command: "save_burn_transaction",
    sent: (args) => args.coin,
    expected: ["SILVER"],
  },
  {
    type: "Data Storage",
    // The keys are read from the address data on every preparation; a second refresh while the
    // first reading runs must not forget the choice the list showed before both.
    before: (page) => {
      page.keyReads = [];
      page.window.knownAddressDataStorageKeys = () => new Promise((resolve) => page.keyReads.push(resolve));
    },
    setup: async (page) => {
      page.select(page.hook("data-storage-mode"), "write_value");
      await page.settle();
      page.keyReads.shift()([{ storageId: KEY_A, label: "" }, { storageId: KEY_B, label: "" }]);
      await page.settle();
    },
    answers: { save_data_storage_transaction: SAVED },
    lists: [["data-storage-key-select", KEY_B]],
    fill: (page) => fill(page, { "data-storage-field-key": "username", "data-storage-value": "alice" }),
    refresh: async (page) => {
      await balanceRefresh(page);
      await balanceRefresh(page);
      for (const resolve of page.keyReads.splice(0)) resolve([{ storageId: KEY_A, label: "" }, { storageId: KEY_B, label: "" }]);
      await page.settle();
    },
    press: "data-storage-save",
    command: "save_data_storage_transaction",
    sent: (args) => args.storageKey,
    expected: [KEY_B],
  },
];

async function openChoiceForm(form) {
  const page = await openForm("Transfer", { balances: BALANCES, nfts: NFTS, answers: form.answers });
  if (form.before) form.before(page);
  page.run(`openTransactionType(${JSON.stringify(form.type)})`);
  await page.settle();
  if (form.setup) await form.setup(page);
  return page;
}

test("a list redrawn by a balance refresh keeps the entry chosen, and the press sends that entry", async () => {
  for (const form of FORMS) {
    const page = await openChoiceForm(form);
    for (const [list, value] of form.lists) {
      const select = page.hook(list);
      assert.notEqual(select.value, value, `${form.type}: ${value} is not what the list selects by itself`);
      page.select(select, value);
    }
    form.fill(page);
    await (form.refresh || balanceRefresh)(page);
    for (const [list, value] of form.lists) assert.equal(page.hook(list).value, value, `${form.type}: ${list} after the refresh`);
    await act(page, form.press);
    const calls = page.bridge.callsOf(form.command);
    assert.equal(calls.length, 1, `${form.type}: ${message(page, form.press.replace(/-save$/, "")).text}`);
    assert.deepEqual([form.sent(calls[0].args)].flat(), form.expected, form.type);
    await page.close();
  }
});

// The lists with no empty entry of their own, where a lost choice used to fall to the first entry.
const GONE = [
  {
    form: "Transfer", list: "transfer-asset", value: "SILVER|0", name: "SILVER (7)",
    balances: BALANCES.filter((row) => row.asset !== "SILVER"),
    refusal: "Select a coin, token, or NFT to transfer.",
  },
  {
    form: "Issue More Tokens", list: "issue-token-ticker", value: "SILVER", name: "SILVER",
    leave: (page) => page.bridge.answer("token_list", TOKENS.slice(0, 1)),
    come: (page) => page.bridge.answer("token_list", TOKENS),
    refusal: "Select a token the active wallet may issue.",
    held: true,
  },
  {
    form: "Swap", list: "swap-offer-asset", value: "token|SILVER|0", name: "SILVER (7)",
    balances: BALANCES.filter((row) => row.asset !== "SILVER"),
    refusal: "Select the asset you offer.",
  },
  {
    form: "Create Loan", list: "loan-asset", value: "SILVER", name: "SILVER (7)",
    balances: BALANCES.filter((row) => row.asset !== "SILVER"),
    refusal: "Select an asset to lend.",
  },
];

test("an entry no longer offered empties the choice and says so, through every later redraw, until it is back", async () => {
  for (const gone of GONE) {
    const form = FORMS.find((entry) => entry.type === gone.form);
    const page = await openChoiceForm(form);
    const select = page.hook(gone.list);
    for (const [list, value] of form.lists) page.select(page.hook(list), value);
    form.fill(page);
    const stem = form.press.replace(/-save$/, "");
    if (gone.leave) gone.leave(page);
    for (let redraw = 0; redraw < 2; redraw += 1) {
      await balanceRefresh(page, gone.balances || BALANCES);
      assert.equal(select.value, "", `${gone.form}: redraw ${redraw}`);
      assert.equal(select.options[select.selectedIndex].textContent, `No longer available: ${gone.name}`, gone.form);
    }
    if (gone.held) assert.equal(page.hook(form.press).disabled, true, `${gone.form}: no token to check, no press`);
    await act(page, form.press);
    assert.equal(page.bridge.callsOf(form.command).length, 0, `${gone.form}: nothing is sent`);
    assert.deepEqual(message(page, stem), { text: gone.refusal, style: "error", hidden: false }, gone.form);

    if (gone.come) gone.come(page);
    await balanceRefresh(page);
    assert.equal(select.value, gone.value, `${gone.form}: chosen again once it is offered again`);
    assert.equal(Array.from(select.options).some((option) => option.textContent.startsWith("No longer available")), false);
    await page.close();
  }
});
