// The loans view: contracts built from the local history, the page's schedule and claim rules,
// the node's collateral status, filters and the wallet guard of a running load.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet } = require("./page.js");

const ME = "abcd1234ef.vqzt";
const OTHER = "ffff0000aa.vqzt";
const THIRD = "1111222233.vqzt";
const NOW = Math.floor(Date.UTC(2026, 0, 2, 3, 4, 5) / 1000);
const DAY = 86400;

function loanTx(overrides = {}) {
  return Object.assign(
    {
      txtype: 7, time: NOW - 10 * DAY, lender: OTHER, borrower: ME, loan_coin: "VQZT", loan_amount: 1000, collateral: "GOLD",
      collateral_amount: 50, payment_period: "d", payment_number: 10, payment_amount: 100, grace_period: 2, max_late_value: 150,
    },
    overrides,
  );
}

// The local history store: records of [txid, type, transaction] in order, as the sync writes them.
function historyAnswers(entries, { typed = true } = {}) {
  const index = { next_id: entries.length + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  const files = {};
  entries.forEach(([txid, type, transaction], position) => {
    const file = `${String(position + 1).padStart(8, "0")}.json`;
    index.ordered_txids.push(txid);
    index.txid_to_file[txid] = file;
    index.txid_to_type[txid] = type;
    if (typed) (index.type_to_txids[String(type)] ||= []).push(txid);
    files[file] = JSON.stringify({ type: "record", txtype: type, block: 5, status: "Confirmed", transaction, miner_earnings: [] });
  });
  return {
    read_local_transaction_index: JSON.stringify(index),
    read_local_transaction_record: ({ fileName }) => files[fileName] ?? "",
    collateral_status: { claimed: false },
  };
}

const HASH = (letter) => letter.repeat(64);

function standardHistory() {
  return historyAnswers([
    [HASH("a"), 7, { unsigned_loan_contract: loanTx() }],
    [HASH("b"), 7, { unsigned_loan_contract: loanTx({ lender: ME, borrower: OTHER, time: NOW - 20 * DAY, payment_period: "weekly" }) }],
    [HASH("c"), 7, { unsigned_loan_contract: loanTx({ lender: OTHER, borrower: THIRD }) }],
    [HASH("d"), 7, { unsigned_loan_contract: loanTx({ time: NOW - 5 * DAY }) }],
    [HASH("e"), 7, { unsigned_loan_contract: loanTx({ time: NOW - 2 * DAY, loan_coin: "", collateral: "Cats_4" }) }],
    [HASH("1"), 8, { unsigned_contract_payment: { contract_hash: HASH("a"), payback_amount: 300, address: ME, time: NOW - 2 * DAY } }],
    [HASH("2"), 8, { unsigned_contract_payment: { contract_hash: HASH("a"), payback_amount: 700, address: ME, time: NOW - 9 * DAY } }],
    [HASH("3"), 9, { unsigned_collateral_claim: { contract_hash: HASH("d"), address: OTHER, time: NOW - DAY } }],
  ]);
}

function cards(page) {
  return page.$$("[data-loans-list] .loan-card").map((card) => card.dataset.loanContract[0]);
}

function detail(page) {
  return Object.fromEntries(page.$$("[data-loan-detail-grid] > div").map((row) => [row.children[0].textContent, row.children[1].textContent]));
}

async function openLoans(page) {
  page.click(page.$('.nav-item[data-view="loans"]'));
  await page.settle();
}

test("loans from the local history: other wallets' loans left out, payments summed, claims and the node's status complete a loan", async () => {
  const answers = standardHistory();
  answers.collateral_status = ({ contractHash }) => ({ claimed: contractHash === HASH("e") });
  const page = await loadPageWithWallet({ answers });
  await openLoans(page);

  assert.deepEqual(cards(page), ["e", "d", "a", "b"], "newest start first; the loan between two other addresses is not listed");
  assert.equal(page.text("loans-state"), "4 loans shown");
  assert.deepEqual(page.bridge.callsOf("collateral_status").map((c) => c.args.contractHash).sort(), [HASH("a"), HASH("b"), HASH("e")].sort(),
    "a contract with a claim record asks the node nothing");
  assert.deepEqual(page.bridge.callsOf("collateral_status")[0].args.broadcastNode, "127.0.0.1:18800");

  const statuses = page.$$("[data-loans-list] .loan-status").map((badge) => [badge.textContent, badge.className]);
  assert.deepEqual(statuses, [
    ["Completed", "loan-status claimable"], ["Completed", "loan-status claimable"], ["Active", "loan-status active"], ["Delinquent", "loan-status due"],
  ]);
  // The first contract in load order is selected, not the first card.
  assert.equal(page.run("selectedLoanContractHash"), HASH("a"));
  const a = page.$(`[data-loan-contract="${HASH("a")}"]`);
  assert.ok(a.classList.contains("active"));
  assert.deepEqual(Array.from(a.querySelectorAll(".loan-card-top b, .loan-card-top span"), (e) => e.textContent), [
    "Loan aaaaaa...aaaaaa", "Lender ffff0000aa.vqzt", "Borrowing", "Active",
  ]);
  assert.deepEqual(Array.from(a.querySelectorAll(".loan-metrics b"), (e) => e.textContent), ["0.00001000 VQZT", "0.00000000 VQZT", "2 / 10"]);
  assert.equal(a.querySelector(".loan-next-due b").textContent, "No remaining payments");
  assert.equal(page.$(`[data-loan-contract="${HASH("e")}"] .loan-metrics b`).textContent, "0.00001000 VQZT", "an empty loan coin is the base coin");

  const facts = detail(page);
  assert.equal(facts["Contract Hash"], HASH("a"));
  assert.equal(facts.Role, "Borrowing");
  assert.equal(facts["Payment Schedule"], "10 daily");
  assert.equal(facts["Confirmed Paid"], "0.00001000 VQZT");
  assert.equal(facts.Lender, OTHER);
  const payments = page.$$("[data-loan-payment-history] tbody tr").map((row) => Array.from(row.children, (td) => td.textContent));
  assert.deepEqual(payments.map((row) => row[1]), ["700 VQZT", "300 VQZT"], "oldest payment first, amounts in atomic units");
  assert.equal(payments[0][3], "22222222...22222222");
  assert.equal(page.hook("loan-make-payment").disabled, false);
  assert.equal(page.hook("loan-claim-collateral").disabled, false);

  page.click(page.$(`[data-loan-contract="${HASH("b")}"]`));
  assert.equal(detail(page).Role, "Lending");
  assert.equal(page.hook("loan-make-payment").disabled, true, "the lender makes no payment");
  assert.equal(page.hook("loan-claim-collateral").disabled, false, "claim is offered on an open contract whatever the reason");
  assert.equal(page.text("loan-payment-history"), "No confirmed payments recorded for this loan.");
  page.click(page.$(`[data-loan-contract="${HASH("d")}"]`));
  assert.equal(page.hook("loan-claim-collateral").disabled, true);
  assert.equal(page.$(`[data-loan-contract="${HASH("d")}"] .loan-next-due b`).textContent, "No remaining payments");

  page.click(page.hook("loan-copy-contract"));
  await page.settle();
  assert.deepEqual(page.clipboard.writes, [HASH("d")]);
  assert.equal(page.text("loan-copy-contract"), "Copied");
  await page.clock.tickAsync(900);
  assert.equal(page.text("loan-copy-contract"), "Copy Contract Hash");

  // Opening the view again shows the list from memory; only Refresh reads again.
  page.click(page.$('.nav-item[data-view="assets"]'));
  await openLoans(page);
  assert.equal(page.bridge.callsOf("read_local_transaction_index").length, 1);
  page.click(page.hook("loans-refresh"));
  await page.settle();
  assert.equal(page.bridge.callsOf("read_local_transaction_index").length, 2);

  // "Make Payment" opens the loan payment form with the selected contract.
  page.click(page.$(`[data-loan-contract="${HASH("a")}"]`));
  page.click(page.hook("loan-make-payment"));
  await page.settle();
  assert.equal(page.run("currentView"), "send");
  assert.equal(page.run("currentTransactionType"), "Loan Payment");
  await page.close();
});

test("loans: search includes the role, pills filter by status, the role selector by role", async () => {
  const page = await loadPageWithWallet({ answers: standardHistory() });
  await openLoans(page);
  page.type(page.hook("loans-search"), " LENDER ");
  assert.deepEqual(cards(page), ["b"]);
  assert.equal(page.text("loans-state"), "1 loan shown");
  page.type(page.hook("loans-search"), "cats_4");
  assert.deepEqual(cards(page), ["e"]);
  page.type(page.hook("loans-search"), "");
  page.click(page.$('[data-loans-status-filter][value="delinquent"]'));
  assert.deepEqual(cards(page), ["e", "b"]);
  assert.deepEqual(page.$$("[data-loans-status-filter].active").map((b) => b.value), ["delinquent"]);
  page.click(page.$('[data-loans-status-filter][value="inactive"]'));
  assert.equal(page.run("selectedLoanContractHash"), HASH("d"), "a pill clears the selection; the first card shown is chosen");
  page.select(page.hook("loans-role-filter"), "lender");
  assert.equal(page.text("loans-state"), "No loans match the current filters.");
  assert.equal(detail(page)["Contract Hash"], HASH("d"), "a selected contract that the filters hide stays in the detail panel");
  page.run("resetLoansPage()");
  assert.equal(page.hook("loans-role-filter").value, "all");
  assert.deepEqual(page.$$("[data-loans-status-filter].active").map((b) => b.value), ["all"]);
  await page.close();
});

test("loan rules: due counts at the second, calendar months, final grace and the lender's threshold", async () => {
  const page = loadPage();
  const check = (tx, payments, now) => JSON.parse(
    page.run(`(() => {
      const contract = localLoanContract("c", ${JSON.stringify(tx)});
      contract.payments = ${JSON.stringify(payments)};
      activeWalletAddressShort = ${JSON.stringify(ME)};
      const done = finishLocalLoanContract(contract, ${now});
      return JSON.stringify([done.status, localCollateralClaimReason(done, ${now}), loanPaymentsDueCount(done, ${now}), done.remaining_balance]);
    })()`));
  const S = 1767225600; // 2026-01-01 00:00 UTC
  const daily = loanTx({ time: S, payment_number: 10, payment_amount: 100, grace_period: 0, max_late_value: 0 });
  const cases = [
    ["one second before the first due moment", daily, [], S + DAY - 1, ["active", "", 0, "1000"]],
    ["at the first due moment", daily, [], S + DAY, ["delinquent", "", 1, "1000"]],
    ["paid up to date", daily, [{ amount_atomic: "200" }], S + 2 * DAY, ["active", "", 2, "800"]],
    ["a period word without a schedule", loanTx({ time: S, payment_period: "yearly" }), [], S + 400 * DAY, ["active", "", 0, "1000"]],
    ["weekly", loanTx({ time: S, payment_period: "w" }), [], S + 14 * DAY, ["delinquent", "", 2, "1000"]],
    ["fully repaid: the borrower may reclaim", daily, [{ amount_atomic: "1000" }], S + 40 * DAY, ["active", "Loan is fully repaid, so the borrower can reclaim collateral.", 10, "0"]],
  ];
  for (const [name, tx, payments, now, expected] of cases) assert.deepEqual(check(tx, payments, now), expected, name);

  const lent = (overrides) => loanTx(Object.assign({ time: S, lender: ME, borrower: OTHER }, overrides));
  // Ten daily payments, grace 2: the final grace ends at S + (10 + 2) days + one day.
  const late = lent({ grace_period: 2, max_late_value: 1000000 });
  assert.deepEqual(check(late, [{ amount_atomic: "999" }], S + 13 * DAY - 1), ["delinquent", "", 10, "1"]);
  assert.deepEqual(check(late, [{ amount_atomic: "999" }], S + 13 * DAY), [
    "delinquent", "The full loan term plus allowed grace has passed and an unpaid balance remains.", 10, "1",
  ]);
  const threshold = lent({ grace_period: 2, max_late_value: 150 });
  assert.deepEqual(check(threshold, [], S + 2 * DAY)[1], "", "no more payments due than the grace allows");
  assert.deepEqual(check(threshold, [], S + 3 * DAY)[1], "Borrower is late by 150 atomic units beyond the allowed threshold.");
  assert.deepEqual(check(threshold, [{ amount_atomic: "150" }], S + 3 * DAY)[1], "");
  assert.deepEqual(check(lent({}), [], S + DAY), ["delinquent", "", 1, "1000"], "a wallet on both sides counts as lender");

  // A monthly loan from 31 January: payment 1 falls on the last day of February at the same time.
  const jan31 = Date.UTC(2026, 0, 31, 15, 30, 0) / 1000;
  const feb28 = Date.UTC(2026, 1, 28, 15, 30, 0) / 1000;
  assert.equal(page.run(`loanDueMoment({ start_timestamp: ${jan31}, payment_period: "monthly" }, 1)`), feb28);
  assert.equal(page.run(`loanDueMoment({ start_timestamp: ${jan31}, payment_period: "monthly" }, 13)`), Date.UTC(2027, 1, 28, 15, 30, 0) / 1000);
  const monthly = loanTx({ time: jan31, payment_period: "m" });
  assert.equal(check(monthly, [], feb28 - 1)[2], 0);
  assert.equal(check(monthly, [], feb28)[2], 1);
  assert.equal(check(monthly, [], Date.UTC(2026, 2, 30, 0, 0, 0) / 1000)[2], 1);
  assert.equal(check(monthly, [], Date.UTC(2026, 2, 31, 15, 30, 0) / 1000)[2], 2);
  assert.equal(page.run(`loanNextDueText({ status: "active", payment_number: 5, payment_amount: "100", confirmed_paid: "0", start_timestamp: 5, payment_period: "unknown" })`), "--");
  await page.close();
});

test("loans: the whole history is searched when no type lists exist; an empty history and a failure say so", async () => {
  const answers = historyAnswers([[HASH("a"), 7, { unsigned_loan_contract: loanTx() }]], { typed: false });
  const page = await loadPageWithWallet({ answers });
  await openLoans(page);
  assert.deepEqual(cards(page), ["a"]);

  page.bridge.answer("read_local_transaction_index", "{}");
  page.click(page.hook("loans-refresh"));
  await page.settle();
  assert.equal(page.text("loans-state"), "No locally synced loan contracts found for this wallet.");
  assert.equal(page.text("loan-detail-grid"), "Selected LoanNo longer available: Loan aaaaaa...aaaaaa", "the loan chosen is named");
  assert.equal(page.hook("loan-copy-contract").disabled, true);

  page.bridge.answer("read_local_transaction_index", "{not json");
  page.click(page.hook("loans-refresh"));
  await page.settle();
  assert.match(page.text("loans-state"), /^Local loan cache lookup failed: SyntaxError: /);
  await page.close();
});

test("loans: a load still running when the wallet changes never fills the new wallet's view", async () => {
  const page = await loadPageWithWallet({ answers: standardHistory() });
  page.bridge.hold("read_local_transaction_index");
  await openLoans(page);
  assert.equal(page.text("loans-state"), "Loading loans...");
  page.run("updateActiveWallet({ wallet_name: 'Second', short_address: '9999888877.vqzt', short_address_hex: '', wallet_path: '/w/second.wallet' })");
  page.bridge.takeHeld("read_local_transaction_index").resolve(standardHistory().read_local_transaction_index);
  await page.settle();
  assert.equal(page.$$("[data-loans-list] .loan-card").length, 0);
  assert.equal(page.run("loansLoadedForKey"), "");
  assert.equal(page.bridge.callsOf("read_local_transaction_record").length, 0, "no record of the old wallet is read");
  await page.close();
});

test("the forms' lists: active loans the wallet borrows, and claimable contracts with their reasons", async () => {
  const answers = historyAnswers([
    [HASH("a"), 7, { unsigned_loan_contract: loanTx() }],
    [HASH("b"), 7, { unsigned_loan_contract: loanTx({ lender: ME, borrower: OTHER, grace_period: 0, max_late_value: 0 }) }],
    [HASH("c"), 7, { unsigned_loan_contract: loanTx({ time: NOW - DAY / 2 }) }],
    [HASH("1"), 8, { unsigned_contract_payment: { contract_hash: HASH("c"), payback_amount: 1000, address: ME } }],
  ]);
  answers.collateral_status = ({ contractHash }) => ({ claimed: contractHash === HASH("a") });
  const page = await loadPageWithWallet({ answers });
  const borrowing = await page.run("loadLocalActiveBorrowerLoanContracts()");
  assert.deepEqual(Array.from(borrowing, (c) => c.contract), [], "a claimed loan and a repaid one need no payment");
  const claimable = await page.run("loadLocalClaimableCollateralContracts()");
  assert.deepEqual(Array.from(claimable, (c) => [c.contract[0], c.role, c.reason, c.fee]), [
    ["b", "lender", "Borrower is late by 1000 atomic units beyond the allowed threshold.", "300000000"],
    ["c", "borrower", "Loan is fully repaid, so the borrower can reclaim collateral.", "300000000"],
  ]);
  assert.deepEqual(Object.keys(claimable[0]), [
    "contract", "role", "reason", "lender", "borrower", "loan_asset", "loan_amount", "collateral", "collateral_amount",
    "confirmed_paid", "pending_paid", "remaining_balance", "remaining_after_pending", "fee",
  ]);
  await page.close();
});
