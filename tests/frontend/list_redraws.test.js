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

// ---- The views and the start form ------------------------------------------------------------

// A local history store over records [txid, record], as the sync keeps it: its bridge answers.
function storeAnswers(records) {
  const store = historyStore();
  const index = { next_id: records.length + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  records.forEach(([txid, record], i) => {
    const name = `${String(i + 1).padStart(8, "0")}.json`;
    index.ordered_txids.push(txid);
    index.txid_to_file[txid] = name;
    index.txid_to_type[txid] = record.txtype;
    index.type_to_txids[String(record.txtype)] = (index.type_to_txids[String(record.txtype)] || []).concat(txid);
    store.files.set(name, JSON.stringify(record));
  });
  store.files.set("index.json", JSON.stringify(index));
  return store.answers;
}

// Answers of a store that the test replaces: `page.store` names the rows read next.
function switchableStore(page, stores) {
  page.store = "all";
  const answers = Object.fromEntries(Object.entries(stores).map(([rows, records]) => [rows, storeAnswers(records)]));
  for (const command of ["read_local_transaction_index", "read_local_transaction_record"]) {
    page.bridge.answer(command, (args) => answers[page.store][command](args));
  }
}

function storageRecord(txid, type, block, fields) {
  const wrappers = { 100: "unsigned_storagekey", 102: "unsigned_storageu8" };
  return [txid, { txtype: type, block, transaction: { [wrappers[type]]: Object.assign({ txtype: type, time: block * 10, address: addressHex(OWN), txfee: 1 }, fields) } }];
}

const STORAGE_RECORDS = {
  a: [storageRecord(KEY_A, 100, 1, {}), storageRecord("a1", 102, 2, { storagekey: KEY_A, key: "level", value: 1 })],
  b: [storageRecord(KEY_B, 100, 3, {}), storageRecord("b1", 102, 4, { storagekey: KEY_B, key: "score", value: 2 })],
};

const NOW = Math.floor(Date.UTC(2026, 0, 2, 3, 4, 5) / 1000);
const ME = "abcd1234ef.vqzt";

function loanRecord(letter, time) {
  const loan = {
    txtype: 7, time: NOW - time, lender: "ffff0000aa.vqzt", borrower: ME, loan_coin: "VQZT", loan_amount: 1000, collateral: "GOLD",
    collateral_amount: 50, payment_period: "d", payment_number: 10, payment_amount: 100, grace_period: 2, max_late_value: 150,
  };
  return [letter.repeat(64), { type: "record", txtype: 7, block: 5, status: "Confirmed", transaction: { unsigned_loan_contract: loan }, miner_earnings: [] }];
}

function nftRows(names) {
  return {
    balances: [{ asset: "VQZT", nft_series: 0, balance: "100" }, ...names.map((name) => ({ asset: name, nft_series: 0, balance: "1" }))],
    registry: names.map((name) => ({ nft_name: name, series: 0, origin_txid: `origin-${name}`, ownership_type: 0, remaining_supply: "1" })),
  };
}

const detailGrid = (page) => Object.fromEntries(page.$$("[data-loan-detail-grid] > div").map((row) => [row.children[0].textContent, row.children[1].textContent]));

// Each: open(), choose(page), redraw(page, rows), shown(page) -> { value, text } of the choice
// shown (an entry no longer offered: value "" and its "No longer available" text), press(page),
// sent(page) -> what the last press sent, and refused(page, when) for a press while it is gone.
const VIEWS = [
  {
    name: "Receive: asset requested",
    open: async () => {
      const page = await loadPageWithWallet({ answers: { check_wallet_registration: { registered: false } } }, ownWalletView());
      page.tokens = "all";
      page.bridge.answer("token_list", () => ROWS.tokens[page.tokens]);
      page.run('setActiveView("receive")');
      await page.settle();
      return page;
    },
    choose: (page) => page.select(page.hook("payment-asset"), "SILVER"),
    redraw: async (page, rows) => {
      page.tokens = rows;
      page.run("refreshReceivePage()");
      await page.settle();
    },
    shown: (page) => shownEntry(page.hook("payment-asset")),
    value: "SILVER", text: "SILVER",
    press: async (page) => {
      page.click(page.hook("copy-payment-uri"));
      await page.settle();
    },
    sent: (page) => new URL(page.clipboard.writes.at(-1)).searchParams.get("asset"),
    refused: (page, when) => {
      assert.equal(page.hook("payment-uri").value, "", `${when}: no request`);
      assert.equal(page.clipboard.writes.length, 0, `${when}: nothing copied`);
      assert.equal(page.text("payment-message"), "Select an asset for the payment request.", when);
    },
  },
  {
    name: "Address Data: storage ID",
    open: async () => {
      const page = await loadPageWithWallet({
        answers: { check_wallet_registration: { registered: false }, read_storage_labels: "{}", broadcast_delete_storage_transaction: null },
      }, ownWalletView());
      switchableStore(page, { none: [], all: [...STORAGE_RECORDS.a, ...STORAGE_RECORDS.b], without: STORAGE_RECORDS.a });
      page.run('setActiveView("addressdata")');
      await page.settle();
      return page;
    },
    choose: (page) => page.select(page.hook("address-data-select"), KEY_B),
    redraw: async (page, rows) => {
      page.store = rows;
      page.click(page.hook("address-data-refresh"));
      await page.settle();
    },
    shown: (page) => shownEntry(page.hook("address-data-select")),
    value: KEY_B, text: KEY_B,
    press: async (page) => {
      const button = page.$('button[data-address-data-delete="score"]');
      if (!button) return;
      page.click(button);
      await page.settle();
      await enterKey(page);
    },
    sent: (page) => page.bridge.callsOf("broadcast_delete_storage_transaction").at(-1).args.storageKey,
    refused: (page, when) => {
      // (A selector of its own: the harness's index of "[data-*]" lookups can hold removed rows.)
      assert.equal(page.$("button[data-address-data-delete]"), null, `${when}: no field of another ID to delete`);
      assert.equal(page.bridge.callsOf("broadcast_delete_storage_transaction").length, 0, when);
    },
  },
  {
    name: "Load a wallet: saved wallet",
    open: async () => {
      const page = loadPage({ answers: { load_wallet: () => { throw "Wallet key is incorrect."; } } });
      page.wallets = "all";
      const wallets = [{ wallet_name: "Alpha", wallet_path: "/w/alpha.wallet" }, { wallet_name: "Beta", wallet_path: "/w/beta.wallet" }];
      page.bridge.answer("list_wallets", () => ({ none: [], all: wallets, without: wallets.slice(0, 1) })[page.wallets]);
      await page.settle();
      page.click(page.$('[data-start-mode="load"]'));
      await page.settle();
      return page;
    },
    choose: (page) => page.select(page.hook("wallet-list"), "/w/beta.wallet"),
    redraw: async (page, rows) => {
      page.wallets = rows;
      page.click(page.hook("refresh-wallet-list"));
      await page.settle();
    },
    shown: (page) => shownEntry(page.hook("wallet-list")),
    value: "/w/beta.wallet", text: "Beta",
    press: async (page) => {
      page.hook("load-wallet-key").value = "correct horse";
      page.submit(page.hook("load-wallet-form"));
      await page.settle();
    },
    sent: (page) => page.bridge.callsOf("load_wallet").at(-1).args.walletPath,
    refused: (page, when) => {
      assert.equal(page.bridge.callsOf("load_wallet").length, 0, when);
      assert.equal(page.text("load-message"), "Choose a saved wallet or browse for a wallet file.", when);
    },
  },
  {
    name: "Loans: loan shown",
    open: async () => {
      const page = await loadPageWithWallet({ answers: { collateral_status: { claimed: false } } });
      switchableStore(page, { none: [], all: [loanRecord("a", 10 * 86400), loanRecord("b", 20 * 86400)], without: [loanRecord("a", 10 * 86400)] });
      page.click(page.$('.nav-item[data-view="loans"]'));
      await page.settle();
      return page;
    },
    choose: (page) => page.click(page.$(`[data-loan-contract="${"b".repeat(64)}"]`)),
    redraw: async (page, rows) => {
      page.store = rows;
      page.click(page.hook("loans-refresh"));
      await page.settle();
    },
    shown: (page) => {
      const grid = detailGrid(page);
      return grid["Contract Hash"] !== undefined ? { value: grid["Contract Hash"], text: "" } : { value: "", text: grid["Selected Loan"] };
    },
    value: "b".repeat(64), text: "Loan bbbbbb...bbbbbb",
    press: async (page) => {
      if (page.hook("loan-copy-contract").disabled) return;
      page.click(page.hook("loan-copy-contract"));
      await page.settle();
    },
    sent: (page) => page.clipboard.writes.at(-1),
    refused: (page, when) => {
      for (const action of ["loan-copy-contract", "loan-make-payment", "loan-claim-collateral"]) {
        assert.equal(page.hook(action).disabled, true, `${when}: ${action}`);
      }
      assert.equal(page.clipboard.writes.length, 0, when);
    },
  },
  {
    name: "NFTs: NFT shown",
    open: async () => {
      const page = await loadPageWithWallet({ answers: { prune_nft_cache: null, read_nft_cache: null, fetch_ipfs_metadata: {}, write_nft_cache: null } });
      page.nfts = "all";
      const lists = { none: nftRows([]), all: nftRows(["ALPHA", "BETA"]), without: nftRows(["ALPHA"]) };
      page.bridge.answer("get_active_wallet_balances", () => lists[page.nfts].balances);
      page.bridge.answer("nft_list", () => lists[page.nfts].registry);
      page.bridge.answer("nft_details", ({ nftName }) => ({ nft_name: nftName, series: 0, history: [] }));
      page.click(page.$('.nav-item[data-view="nfts"]'));
      await page.settle();
      return page;
    },
    choose: (page) => page.click(page.$('[data-nft-select="beta|0"]')),
    redraw: async (page, rows) => {
      page.nfts = rows;
      page.click(page.hook("nfts-refresh"));
      await page.settle();
    },
    shown: (page) => {
      const subtitle = page.text("nft-detail-subtitle");
      return subtitle.startsWith("No longer available") ? { value: "", text: subtitle } : { value: page.text("nft-detail-title"), text: "" };
    },
    value: "beta", text: "beta",
    // The side panel has no action of its own: what it shows is the check.
    press: async () => {},
    sent: (page) => page.$$(".nft-record.active").map((card) => card.dataset.nftKey.split("|")[0])[0],
    refused: (page, when) => assert.deepEqual(page.$$(".nft-record.active"), [], `${when}: no other card is marked`),
  },
];

test("a view's list keeps the choice through a load without rows, names it while it is gone, and a press sends only it", async (t) => {
  for (const view of VIEWS) {
    await t.test(view.name, async () => {
      const page = await view.open();
      const goneEntry = { value: "", text: gone(view.text) };
      assert.notEqual(view.shown(page).value, view.value, "the entry chosen is not the one the view shows by itself");
      view.choose(page);
      assert.equal(view.shown(page).value, view.value);
      await view.redraw(page, "none");
      assert.deepEqual(view.shown(page), goneEntry, "a redraw without rows");
      await view.press(page);
      view.refused(page, "a redraw without rows");
      await view.redraw(page, "all");
      assert.equal(view.shown(page).value, view.value, "the rows back: the choice is back");
      await view.press(page);
      assert.equal(view.sent(page), view.value);

      page.bridge.calls.length = 0;
      page.clipboard.writes.length = 0;
      view.choose(page);
      await view.redraw(page, "without");
      assert.deepEqual(view.shown(page), goneEntry, "the rows back without the choice");
      await view.press(page);
      view.refused(page, "the rows back without the choice");
      await view.redraw(page, "all");
      assert.equal(view.shown(page).value, view.value, "offered again: chosen again");
      await page.close();
    });
  }
});

// ---- The top bar ------------------------------------------------------------------------------

test("the top bar's wallet list names the wallet open, also one from outside the folder and while the folder reads empty", async () => {
  const listed = [{ wallet_name: "Main", wallet_path: "/home/user/wallets/testnet/Main.wallet" },
    { wallet_name: "Other", wallet_path: "/home/user/wallets/testnet/Other.wallet" }];
  const outside = walletView({ wallet_name: "Outside", wallet_path: "/elsewhere/outside.wallet" });
  const page = await loadPageWithWallet({ answers: { list_wallets: listed } }, outside);
  const top = page.hook("top-wallet-list");
  assert.deepEqual(shownEntry(top), { value: outside.wallet_path, text: "Outside" }, "not the first wallet listed");
  for (const wallets of [[], listed]) {
    page.bridge.answer("list_wallets", wallets);
    page.run("populateTopWalletList()");
    await page.settle();
    assert.deepEqual(shownEntry(top), { value: outside.wallet_path, text: "Outside" }, `${wallets.length} wallets listed`);
  }
  // Choosing another wallet opens that one.
  page.bridge.answer("load_wallet", walletView({ wallet_name: "Other", wallet_path: listed[1].wallet_path }));
  page.select(top, listed[1].wallet_path);
  assert.equal(page.text("wallet-switch-name"), "Unlock Other");
  page.hook("wallet-switch-key").value = "correct horse";
  page.submit(page.hook("wallet-switch-form"));
  await page.settle();
  assert.equal(page.bridge.callsOf("load_wallet").at(-1).args.walletPath, listed[1].wallet_path);
  assert.deepEqual(shownEntry(top), { value: listed[1].wallet_path, text: "Other" });
  await page.close();
});

test("the node list keeps the node chosen through a read that fails, and a press sends it; a node no longer listed gives way to the first", async () => {
  const page = await formPage("Transfer", { save_transfer_transaction: SAVED });
  const node = page.hook("broadcast-node");
  const save = async () => {
    page.bridge.calls.length = 0;
    page.select(page.hook("transfer-asset"), "SILVER|0");
    fill(page, { "transfer-receiver": FRIEND, "transfer-amount": "1" });
    await act(page, "transfer-save");
    return page.bridge.callsOf("save_transfer_transaction").map((call) => call.args.broadcastNode);
  };
  const readNodes = async (answer) => {
    if (answer === null) page.bridge.reject("list_broadcast_nodes", "Unable to read GUI settings.ini: denied");
    else page.bridge.answer("list_broadcast_nodes", answer.map((address) => ({ label: "", address })));
    page.run("populateBroadcastNodeList()");
    await page.settle();
  };
  page.select(node, NODES[1]);
  await page.settle();
  await readNodes(null);
  assert.deepEqual(shownEntry(node), { value: "", text: "No broadcast nodes" });
  assert.deepEqual(await save(), [], "no node, nothing sent");
  assert.equal(message(page, "transfer").text, "Error: Select a broadcast node before saving.");
  await readNodes(NODES);
  assert.equal(node.value, NODES[1], "the node chosen, not the first");
  assert.deepEqual(await save(), [NODES[1]]);
  await readNodes([NODES[0]]);
  assert.equal(node.value, NODES[0]);
  await page.close();
});

test("the load form keeps a wallet file picked from outside the folder through Refresh, for its network only", async () => {
  const page = loadPage({ answers: { list_wallets: [{ wallet_name: "Alpha", wallet_path: "/w/alpha.wallet" }] } });
  await page.settle();
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  const list = page.hook("wallet-list");
  page.bridge.answer("select_wallet_file", { wallet_name: "Outside", wallet_path: "/elsewhere/o.wallet" });
  page.click(page.hook("browse-wallet"));
  await page.settle();
  for (const wallets of [[], [{ wallet_name: "Alpha", wallet_path: "/w/alpha.wallet" }]]) {
    page.bridge.answer("list_wallets", wallets);
    page.click(page.hook("refresh-wallet-list"));
    await page.settle();
    assert.deepEqual(shownEntry(list), { value: "/elsewhere/o.wallet", text: "Outside" }, `${wallets.length} wallets listed`);
  }
  // Another network lists its own wallets; the file picked for this one is not among them.
  page.click(page.$('[data-network-toggle="mainnet"]'));
  await page.settle();
  assert.deepEqual(Array.from(list.options, (option) => option.value), ["/w/alpha.wallet"]);
  await page.close();
});

test("a form's fixed lists keep their choice when a balance refresh prepares the form again, one without rows included", async () => {
  const cases = [
    ["Create NFT", "create-nft-ownership", "1"],
    ["Create NFT", "create-nft-series", "1"],
    ["Marketing", "marketing-ad-type", "social"],
    ["Create Loan", "loan-payment-period", "w"],
  ];
  for (const [type, list, value] of cases) {
    const page = await formPage(type, {});
    page.select(page.hook(list), value);
    for (const rows of ["none", "all"]) {
      await balanceRefresh(page, ROWS.balances[rows]);
      assert.equal(page.hook(list).value, value, `${type}: ${list} after a refresh with ${rows} rows`);
    }
    await page.close();
  }
});
