// Every list that the page redraws on its own (a balance refresh, a list read again, another
// node, Refresh) keeps what the person chose: through a redraw without rows the list names the
// choice as no longer available, when the rows come back the choice is selected again and a
// press sends it; while the rows come back without it the list names it and a press is refused,
// sending nothing. Never another entry.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView } = require("./page.js");
const { balance, openForm, act, enterKey, message } = require("./form_helpers.js");
const { historyStore } = require("./history_fixture.js");
const { OWN, addressHex, ownWalletView } = require("./transactions.js");

const HASH = "aa".repeat(32);
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";
const LENDER = "lender0123456789abcdef0123456789abcd.vqzt";
const CONTRACT = "c0ffee".padEnd(64, "1");
const OTHER_CONTRACT = "beef".padEnd(64, "2");
const KEY_A = "a".repeat(64);
const KEY_B = "b".repeat(64);
const NODES = ["127.0.0.1:18800", "127.0.0.1:18801"];
const TOKENS = [{ ticker: "GOLD", origin_txid: "1" }, { ticker: "SILVER", origin_txid: "2" }];
const BALANCES = [balance("VQZT", "100"), balance("GOLD", "5"), balance("SILVER", "7")];
const SAVED = { file_name: `${HASH}.json` };
const SAVED_OFFER = { review: { file_name: `${HASH}.json` }, file_path: `/home/user/unbroadcast/${HASH}.json` };
const gone = (text) => `No longer available: ${text}`;

// What each redraw brings: "none" (no rows), "all", or "without" (all but the choice).
const ROWS = {
  balances: { none: [], all: BALANCES, without: BALANCES.filter((row) => row.asset !== "SILVER") },
  tokens: { none: [], all: TOKENS, without: TOKENS.filter((row) => row.ticker !== "SILVER") },
};

function fill(page, fields) {
  for (const [name, value] of Object.entries(fields)) page.type(page.hook(name), value);
}

// A select as the person sees it: its value and the text of the entry shown.
function shownEntry(select) {
  const option = select.options[select.selectedIndex];
  return { value: select.value, text: option ? option.textContent : "" };
}

// The dashboard's balance refresh, the node answering the same rows: the open form is prepared again.
async function balanceRefresh(page, rows) {
  page.bridge.answer("get_active_wallet_balances", rows);
  page.run(`renderBalances(${JSON.stringify(rows)})`);
  await page.settle();
}

// The person picks the other node in the top bar and opens the form again: its network lists
// are read from that node.
async function otherNode(page, type) {
  const node = page.hook("broadcast-node");
  page.select(node, node.value === NODES[0] ? NODES[1] : NODES[0]);
  await page.settle();
  page.run(`openTransactionType(${JSON.stringify(type)})`);
  await page.settle();
}

async function formPage(type, answers, before) {
  const page = await openForm("Transfer", {
    balances: BALANCES,
    answers: Object.assign({ token_list: TOKENS, get_active_wallet_balances: BALANCES, check_wallet_registration: { registered: true } }, answers),
  });
  if (before) before(page);
  page.run(`openTransactionType(${JSON.stringify(type)})`);
  await page.settle();
  return page;
}

function loanEntry(contract) {
  return {
    contract, lender: LENDER, borrower: "abcd1234ef.vqzt", loan_asset: "VQZT", payment_period: "weekly",
    payment_amount: "5000000000", confirmed_paid: "0", pending_paid: "0", remaining_after_pending: "4000000000", status: "active",
  };
}

function claimEntry(contract, collateral) {
  return {
    contract, role: "lender", reason: "", lender: LENDER, borrower: "friend.vqzt", loan_asset: "VQZT", loan_amount: "100",
    collateral, collateral_amount: "100000000", confirmed_paid: "0", pending_paid: "0", remaining_balance: "100",
    remaining_after_pending: "100", fee: "300000000",
  };
}

// The loans page's local lists that the loan payment and collateral claim forms read, as the
// test sets them (`page.contracts`: "none", "all" or "without").
function localContracts(page) {
  page.contracts = "all";
  const pick = (entries) => ({ none: [], all: entries, without: entries.filter((entry) => entry.contract !== OTHER_CONTRACT) })[page.contracts];
  page.window.activeWalletCacheToken = () => "abcd1234ef.vqzt";
  page.window.loadLocalActiveBorrowerLoanContracts = async () => pick([loanEntry(CONTRACT), loanEntry(OTHER_CONTRACT)]);
  page.window.loadLocalClaimableCollateralContracts = async () => pick([claimEntry(CONTRACT, "ART"), claimEntry(OTHER_CONTRACT, "GOLD")]);
}

// ---- The transaction forms ------------------------------------------------------------------

const FORMS = [
  {
    name: "Transfer: asset",
    open: () => formPage("Transfer", { save_transfer_transaction: SAVED }),
    list: "transfer-asset", value: "SILVER|0", text: "SILVER (7)",
    fill: (page) => fill(page, { "transfer-receiver": FRIEND, "transfer-amount": "1" }),
    redraw: (page, rows) => balanceRefresh(page, ROWS.balances[rows]),
    press: "transfer-save", command: "save_transfer_transaction", sent: (args) => args.coin, expected: "SILVER",
    refusal: "Select a coin, token, or NFT to transfer.",
  },
  {
    name: "Burn: asset",
    open: () => formPage("Burn", { save_burn_transaction: SAVED }),
    list: "burn-asset", value: "SILVER|0", text: "SILVER (7)",
    fill: (page) => fill(page, { "burn-amount": "1" }),
    redraw: (page, rows) => balanceRefresh(page, ROWS.balances[rows]),
    press: "burn-save", command: "save_burn_transaction", sent: (args) => args.coin, expected: "SILVER",
    refusal: "Select an asset to burn.",
  },
  {
    name: "Swap: asset offered",
    open: () => formPage("Swap", { save_swap_offer: SAVED_OFFER }),
    list: "swap-offer-asset", value: "token|SILVER|0", text: "SILVER (7)",
    fill: (page) => fill(page, {
      "swap-offer-amount": "2", "swap-offer-tip": "0.02", "swap-request-amount": "1", "swap-request-tip": "0.01", "swap-counterparty": FRIEND,
    }),
    redraw: (page, rows) => balanceRefresh(page, ROWS.balances[rows]),
    press: "swap-offer-save", command: "save_swap_offer", sent: (args) => args.ticker1, expected: "SILVER",
    refusal: "Select the asset you offer.",
  },
  {
    name: "Swap: asset requested",
    open: () => formPage("Swap", { save_swap_offer: SAVED_OFFER }),
    list: "swap-request-asset", value: "token|SILVER|0", text: "SILVER",
    before: (page) => page.select(page.hook("swap-offer-asset"), "token|GOLD|0"),
    fill: (page) => fill(page, {
      "swap-offer-amount": "2", "swap-offer-tip": "0.02", "swap-request-amount": "1", "swap-request-tip": "0.01", "swap-counterparty": FRIEND,
    }),
    redraw: (page, rows) => {
      page.bridge.answer("token_list", ROWS.tokens[rows]);
      return otherNode(page, "Swap");
    },
    press: "swap-offer-save", command: "save_swap_offer", sent: (args) => args.ticker2, expected: "SILVER",
    refusal: "Select the asset you request.",
  },
  {
    name: "Create Loan: asset lent",
    open: () => formPage("Create Loan", { save_loan_offer: SAVED_OFFER }),
    list: "loan-asset", value: "SILVER", text: "SILVER (7)",
    fill: (page) => fill(page, {
      "loan-borrower": FRIEND, "loan-amount": "6", "loan-collateral-amount": "5", "loan-payment-amount": "2",
      "loan-max-late-value": "0", "loan-payment-number": "3", "loan-grace-period": "0",
    }),
    redraw: (page, rows) => balanceRefresh(page, ROWS.balances[rows]),
    press: "loan-offer-save", command: "save_loan_offer", sent: (args) => args.loanCoin, expected: "SILVER",
    refusal: "Select an asset to lend.",
  },
  {
    name: "Create Loan: collateral",
    open: () => formPage("Create Loan", { save_loan_offer: SAVED_OFFER }),
    list: "loan-collateral", value: "token|SILVER", text: "SILVER (Token)",
    before: (page) => page.select(page.hook("loan-asset"), "GOLD"),
    fill: (page) => fill(page, {
      "loan-borrower": FRIEND, "loan-amount": "4", "loan-collateral-amount": "5", "loan-payment-amount": "2",
      "loan-max-late-value": "0", "loan-payment-number": "3", "loan-grace-period": "0",
    }),
    redraw: (page, rows) => {
      page.bridge.answer("token_list", ROWS.tokens[rows]);
      return otherNode(page, "Create Loan");
    },
    press: "loan-offer-save", command: "save_loan_offer", sent: (args) => args.collateral, expected: "SILVER",
    refusal: "Select the collateral required from the borrower.",
  },
  {
    name: "Issue More Tokens: token",
    open: () => formPage("Issue More Tokens", {
      save_issue_token_transaction: SAVED,
      issue_token_details: ({ ticker }) => ({ ticker, creator: "abcd1234ef.vqzt", hard_limit: false, eligible: true, reason: "" }),
    }),
    list: "issue-token-ticker", value: "SILVER", text: "SILVER",
    fill: (page) => fill(page, { "issue-token-number": "5" }),
    // The form reads the token list again on every preparation.
    redraw: (page, rows) => {
      page.bridge.answer("token_list", ROWS.tokens[rows]);
      return balanceRefresh(page, BALANCES);
    },
    press: "issue-token-save", command: "save_issue_token_transaction", sent: (args) => args.ticker, expected: "SILVER",
    refusal: "Select a token the active wallet may issue.",
    // Without a token to check the buttons are held: the press does not start.
    held: true,
  },
  {
    name: "Loan Payment: loan",
    open: () => formPage("Loan Payment", { save_loan_payment_transaction: SAVED }, localContracts),
    list: "loan-payment-contract", value: OTHER_CONTRACT, text: `VQZT loan from ${LENDER.slice(0, 8)}...${LENDER.slice(-8)} (40 remaining)`,
    fill: (page) => fill(page, { "loan-payment-value": "10" }),
    redraw: async (page, rows) => {
      page.contracts = rows;
      page.run("reloadLoanPaymentContracts()");
      await page.settle();
    },
    press: "loan-payment-save", command: "save_loan_payment_transaction",
    sent: (args) => [args.contractHash, args.paybackAmount], expected: [OTHER_CONTRACT, "1000000000"],
    refusal: "Select an active loan.",
  },
  {
    name: "Collateral Claim: collateral",
    open: () => formPage("Collateral Claim", { save_collateral_claim_transaction: SAVED }, localContracts),
    list: "collateral-claim-contract", value: OTHER_CONTRACT, text: `claim 1.00000000 GOLD from ${OTHER_CONTRACT.slice(0, 8)}...${OTHER_CONTRACT.slice(-8)}`,
    fill: () => {},
    redraw: async (page, rows) => {
      page.contracts = rows;
      page.run("reloadCollateralClaimContracts()");
      await page.settle();
    },
    press: "collateral-claim-save", command: "save_collateral_claim_transaction", sent: (args) => args.contractHash, expected: OTHER_CONTRACT,
    refusal: "Select claimable collateral.",
  },
  {
    name: "Data Storage: storage key",
    open: () => formPage("Data Storage", { save_data_storage_transaction: SAVED }, (page) => {
      page.keys = "all";
      const keys = [{ storageId: KEY_A, label: "" }, { storageId: KEY_B, label: "profile" }];
      page.window.knownAddressDataStorageKeys = async () => ({ none: [], all: keys, without: keys.slice(0, 1) })[page.keys];
    }),
    // A save leaves the form creating a key again.
    before: async (page) => {
      page.select(page.hook("data-storage-mode"), "write_value");
      await page.settle();
    },
    list: "data-storage-key-select", value: KEY_B, text: "profile",
    fill: (page) => fill(page, { "data-storage-field-key": "username", "data-storage-value": "alice" }),
    // The keys are read from the address data on every preparation.
    redraw: (page, rows) => {
      page.keys = rows;
      return balanceRefresh(page, BALANCES);
    },
    press: "data-storage-save", command: "save_data_storage_transaction", sent: (args) => args.storageKey, expected: KEY_B,
    refusal: "Select a storage key or choose Enter new storage key.",
  },
];

test("a form's list keeps the choice through a redraw without rows, names it while it is gone, and a press sends only it", async (t) => {
  for (const form of FORMS) {
    await t.test(form.name, async () => {
      const page = await form.open();
      const select = page.hook(form.list);
      const stem = form.press.replace(/-save$/, "");
      const choose = async (first) => {
        if (form.before) await form.before(page);
        if (first) assert.notEqual(select.value, form.value, "the entry chosen is not the one the list selects by itself");
        page.select(select, form.value);
        form.fill(page);
      };
      const refused = async (when) => {
        assert.deepEqual(shownEntry(select), { value: "", text: gone(form.text) }, when);
        if (form.held) assert.equal(page.hook(form.press).disabled, true, `${when}: no press`);
        await act(page, form.press);
        assert.equal(page.bridge.callsOf(form.command).length, 0, `${when}: nothing is sent`);
        assert.deepEqual(message(page, stem), { text: form.refusal, style: "error", hidden: false }, when);
      };

      await choose(true);
      await form.redraw(page, "none");
      await refused("a redraw without rows");
      await form.redraw(page, "none");
      assert.deepEqual(shownEntry(select), { value: "", text: gone(form.text) }, "and the next one");
      await form.redraw(page, "all");
      assert.equal(select.value, form.value, "the rows back: the choice is back");
      assert.equal([...select.options].some((option) => option.textContent.startsWith("No longer available")), false);
      await act(page, form.press);
      const calls = page.bridge.callsOf(form.command);
      assert.equal(calls.length, 1, message(page, stem).text);
      assert.deepEqual(form.sent(calls[0].args), form.expected);

      page.bridge.calls.length = 0;
      await form.redraw(page, "all");
      await choose(false);
      await form.redraw(page, "without");
      await refused("the rows back without the choice");
      await form.redraw(page, "all");
      assert.equal(select.value, form.value, "offered again: chosen again");
      await page.close();
    });
  }
});
