// The forms that act on an existing loan: loan payment and collateral claim. Their lists come
// from the loans page's local contracts, which these tests provide.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, act, message, setNoNode } = require("./form_helpers.js");

const CONTRACT = "c0ffee".padEnd(64, "1");
const OTHER = "beef".padEnd(64, "2");
const LENDER = "lender0123456789abcdef0123456789abcd.vqzt";

function loan(overrides = {}) {
  return Object.assign({
    contract: CONTRACT, lender: LENDER, borrower: "abcd1234ef.vqzt", loan_asset: "VQZT", payment_period: "weekly",
    payment_amount: "5000000000", confirmed_paid: "1000000000", pending_paid: "0", remaining_after_pending: "4000000000",
    status: "active",
  }, overrides);
}

function claim(overrides = {}) {
  return Object.assign({
    contract: CONTRACT, role: "lender", reason: "Missed payments exceed the allowed limit.", lender: LENDER,
    borrower: "friend.vqzt", loan_asset: "GOLD", loan_amount: "10000000000", collateral: "ART", collateral_amount: "100000000",
    confirmed_paid: "0", pending_paid: "0", remaining_balance: "10000000000", remaining_after_pending: "10000000000", fee: "300000000",
  }, overrides);
}

// A page whose loans page answers `lists` (functions of the token may throw), before the form opens.
async function contractPage(type, lists, balances = [balance("VQZT", "100"), balance("GOLD", "50")], answers = {}) {
  const page = await openForm("Transfer", { balances, answers });
  page.window.activeWalletCacheToken = () => "abcd1234ef.vqzt";
  const tokens = [];
  page.window.loadLocalActiveBorrowerLoanContracts = async (token) => {
    tokens.push(token);
    return typeof lists.loans === "function" ? lists.loans() : lists.loans || [];
  };
  page.window.loadLocalClaimableCollateralContracts = async (token) => {
    tokens.push(token);
    return typeof lists.claims === "function" ? lists.claims() : lists.claims || [];
  };
  page.window.truncateMiddle = (value, left, right) =>
    value.length <= left + right + 3 ? value : `${value.slice(0, left)}...${value.slice(-right)}`;
  page.click(page.$(`[data-transaction-type="${type}"]`));
  await page.settle();
  page.tokens = tokens;
  return page;
}

test("a chosen loan fills the expected payment, its tip and the summary; a short payment warns", async () => {
  const page = await contractPage("Loan Payment", { loans: [loan()] });
  assert.deepEqual(page.$$("[data-loan-payment-contract] option").map((o) => o.textContent),
    ["Select an active loan", "VQZT loan from lender01...bcd.vqzt (40 remaining)"]);
  assert.deepEqual(page.tokens, ["abcd1234ef.vqzt"]);
  page.select(page.hook("loan-payment-contract"), CONTRACT);
  assert.equal(page.hook("loan-payment-value").value, "40.00000000", "the smaller of instalment and remainder");
  assert.equal(page.hook("loan-payment-tip").value, "0.40000000");
  assert.deepEqual(["scheduled", "confirmed", "pending", "remaining"].map((l) => page.text(`loan-payment-${l}`)),
    ["Weekly: 50.00000000 VQZT", "10.00000000 VQZT", "0.00000000 VQZT", "40.00000000 VQZT"]);
  assert.equal(page.hidden(page.hook("loan-payment-warning")), true);
  page.type(page.hook("loan-payment-value"), "20");
  assert.equal(page.hidden(page.hook("loan-payment-warning")), false);
  assert.equal(page.text("loan-payment-warning"),
    "This is less than the expected 40.00000000 VQZT payment. Partial payments are allowed, but the unpaid amount still counts toward the loan's overdue balance.");
  assert.equal(page.hook("loan-payment-tip").value, "0.20000000");
  page.type(page.hook("loan-payment-value"), "");
  assert.equal(page.hook("loan-payment-value").value, "40.00000000", "an emptied amount is refilled at once");
  page.select(page.hook("loan-payment-contract"), "");
  assert.deepEqual([page.text("loan-payment-lender"), page.hook("loan-payment-tip").value], ["--", ""]);
  await page.close();
});

test("loan payment checks in order, with the base coin's fee in the same balance", async () => {
  const page = await contractPage("Loan Payment", {
    loans: [loan(), loan({ contract: OTHER, loan_asset: "gold", payment_period: "" })],
  }, [balance("VQZT", "40.40999999"), balance("GOLD", "50")]);
  const validate = (contract, amount) => {
    page.select(page.hook("loan-payment-contract"), contract);
    page.hook("loan-payment-value").value = amount;
    return page.run("validateLoanPaymentForm()");
  };
  page.run("walletLoaded = false");
  assert.equal(validate(CONTRACT, "40"), "Load a wallet before making a loan payment.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate(CONTRACT, "40"), "Address registration is required before making a loan payment.");
  page.run("registrationRegistered = true");
  assert.equal(validate("", "40"), "Select an active loan.");
  assert.equal(validate(CONTRACT, "0"), "Enter a valid payment amount.");
  assert.equal(validate(CONTRACT, "40.00000001"), "Payment cannot exceed the remaining 40.00000000 VQZT.");
  assert.equal(validate(CONTRACT, "40"), "This wallet cannot cover the payment, tip, and 0.01000000 VQZT fee.");
  page.run("activeWalletBalances[0].balance = '4041000000'");
  assert.equal(validate(CONTRACT, "40"), "", "40 + 0.40 tip + 0.01 fee fits 40.41 exactly");
  assert.equal(page.text("loan-payment-scheduled"), "Weekly: 50.00000000 VQZT");
  page.run("activeWalletBalances[1].balance = '4039999999'");
  assert.equal(validate(OTHER, "40"), "This wallet cannot cover the payment and 1% miner tip in gold.");
  assert.equal(page.text("loan-payment-scheduled"), "Payment: 50.00000000 gold");
  page.run("activeWalletBalances[1].balance = '5000000000'; activeWalletBalances[0].balance = '999999'");
  assert.equal(validate(OTHER, "40"), "This payment requires 0.01000000 VQZT for the transaction fee.");
  await page.close();
});

test("a refused payment reloads the loans and keeps the refusal visible; a broadcast reloads too", async () => {
  let reads = 0;
  const page = await contractPage("Loan Payment", { loans: () => [loan({ remaining_after_pending: String(4000000000 - reads++ * 100) })] },
    [balance("VQZT", "100")], { broadcast_loan_payment_transaction: { response: "", txid: "x" } });
  page.bridge.reject("save_loan_payment_transaction", "Payment exceeds the remaining balance after pending payments.");
  page.select(page.hook("loan-payment-contract"), CONTRACT);
  setNoNode(page);
  await act(page, "loan-payment-save");
  assert.deepEqual(page.bridge.callsOf("save_loan_payment_transaction")[0].args,
    { contractHash: CONTRACT, paybackAmount: "4000000000", walletKey: "correct horse", broadcastNode: "" });
  assert.equal(reads, 2, "forced reload after the failure");
  assert.deepEqual(message(page, "loan-payment"), { text: "Payment exceeds the remaining balance after pending payments.", style: "error", hidden: false });

  await act(page, "loan-payment-broadcast");
  assert.equal(reads, 3);
  assert.deepEqual(message(page, "loan-payment"), { text: "Loan payment broadcast.", style: "success", hidden: false });
  assert.equal(page.hook("loan-payment-contract").value, "");
  await page.close();
});

test("empty lists say so in the select and in a neutral message", async () => {
  const page = await contractPage("Loan Payment", {});
  assert.deepEqual(page.$$("[data-loan-payment-contract] option").map((o) => o.textContent), ["No active borrower loans"]);
  assert.deepEqual(message(page, "loan-payment"), { text: "No active loans require payment.", style: "", hidden: false });
  page.click(page.$('[data-transaction-type="Collateral Claim"]'));
  await page.settle();
  assert.deepEqual(page.$$("[data-collateral-claim-contract] option").map((o) => o.textContent), ["No collateral is currently claimable"]);
  assert.deepEqual(message(page, "collateral-claim"), { text: "No collateral is currently claimable.", style: "", hidden: false });
  // Reopening with the same wallet reuses the list.
  page.click(page.$('[data-transaction-type="Loan Payment"]'));
  await page.settle();
  assert.equal(page.tokens.length, 2);
  await page.close();
});

test("claimable collateral: labels, details, checks, and the claim sent by contract hash", async () => {
  const page = await contractPage("Collateral Claim", {
    claims: [claim(), claim({ contract: OTHER, role: "Borrower", reason: "", collateral: "GOLD", collateral_amount: "250000000" })],
  }, [balance("VQZT", "3")], { broadcast_collateral_claim_transaction: { response: "accepted", txid: "x" } });
  assert.deepEqual(page.$$("[data-collateral-claim-contract] option").map((o) => o.textContent), [
    "Select claimable collateral", `claim 1.00000000 ART from c0ffee11...11111111`, `reclaim 2.50000000 GOLD from beef2222...22222222`,
  ]);
  assert.equal(page.text("collateral-claim-role"), "--");
  assert.equal(page.hook("collateral-claim-fee").value, "3.00000000");
  page.select(page.hook("collateral-claim-contract"), OTHER);
  assert.deepEqual(["role", "reason", "loan", "collateral", "remaining"].map((l) => page.text(`collateral-claim-${l}`)),
    ["Borrower reclaim", "Collateral claim is currently allowed.", "100.00000000 GOLD", "2.50000000 GOLD", "100.00000000 GOLD"]);
  const validate = () => page.run("validateCollateralClaimForm()");
  assert.equal(validate(), "");
  page.run("activeWalletBalances[0].balance = '299999999'");
  assert.equal(validate(), "Claiming collateral requires 3.00000000 VQZT for the transaction fee.");
  page.run("activeWalletBalances[0].balance = '300000000'");
  page.select(page.hook("collateral-claim-contract"), "");
  assert.equal(validate(), "Select claimable collateral.");
  page.run("registrationRegistered = false");
  assert.equal(validate(), "Address registration is required before claiming collateral.");
  page.run("walletLoaded = false");
  assert.equal(validate(), "Load a wallet before claiming collateral.");
  page.run("walletLoaded = true; registrationRegistered = true");

  page.select(page.hook("collateral-claim-contract"), CONTRACT);
  await act(page, "collateral-claim-broadcast");
  assert.deepEqual(page.bridge.callsOf("broadcast_collateral_claim_transaction")[0].args,
    { contractHash: CONTRACT, walletKey: "correct horse", broadcastNode: "127.0.0.1:18800" });
  assert.deepEqual(message(page, "collateral-claim"), { text: "accepted", style: "success", hidden: false });
  assert.equal(page.tokens.length, 2, "reloaded after the broadcast");
  await page.close();
});
