// The two-party offer forms: swap offer and loan offer.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, act, message } = require("./form_helpers.js");

const HASH = "aa".repeat(32);
const TOKENS = [{ ticker: "GOLD", origin_txid: "1" }, { ticker: " VQZT ", origin_txid: "2" }];
const NFTS = [
  { nft_name: "ART", series: 0, ownership_type: 0, remaining_supply: "0" },
  { nft_name: "RWA", series: 0, ownership_type: 1, remaining_supply: "0" },
  { nft_name: "SET", series: 3, ownership_type: 0, remaining_supply: "0" },
];
const SAVED_OFFER = { review: { file_name: `${HASH}.json` }, file_path: `/home/user/unbroadcast/${HASH}.json` };

function offerPage(type, extra = {}) {
  return openForm(type, Object.assign({
    balances: [balance("VQZT", "20"), balance("GOLD", "5"), balance("ART", "1"), balance("RWA", "0.5")],
    nfts: NFTS,
    answers: Object.assign({ token_list: TOKENS, save_swap_offer: SAVED_OFFER, save_loan_offer: SAVED_OFFER }, extra.answers || {}),
  }, extra.options || {}));
}

const optionTexts = (page, name) => page.$$(`[data-${name}] option`).map((o) => o.textContent);
// The other party typed as a short address, sent as typed (a vanity one is resolved first:
// vanity_receiver.test.js).
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";

test("swap lists: the wallet's assets with balances, the network's without", async () => {
  const page = await offerPage("Swap");
  assert.deepEqual(optionTexts(page, "swap-offer-asset"), ["ART (1 item)", "GOLD (5)", "RWA (0.5)", "VQZT (20)"]);
  assert.deepEqual(optionTexts(page, "swap-request-asset"),
    ["ART (NFT)", "GOLD", "RWA (Fractional NFT / RWA)", "SET #3 (NFT)", "VQZT", "VQZT"].sort((a, b) => a.localeCompare(b)));
  assert.equal(page.text("swap-available"), "1 NFT");
  assert.equal(page.text("swap-fees"), "1.00000000 VQZT each");
  assert.equal(message(page, "swap-offer").text, "");
  // A second opening for the same wallet and node only rebuilds the selects (the receive
  // page asks for the list on its own).
  const asked = page.bridge.callsOf("token_list").length;
  page.run("prepareSwapOfferForm()");
  await page.settle();
  assert.equal(page.bridge.callsOf("token_list").length, asked);
  await page.close();
});

test("swap sides: the tip follows the amount up to 1%, NFTs lock what they must", async () => {
  const page = await offerPage("Swap");
  page.select(page.hook("swap-offer-asset"), "coin|VQZT|0");
  page.type(page.hook("swap-offer-amount"), "10");
  assert.equal(page.hook("swap-offer-tip").value, "0.10000000");
  page.type(page.hook("swap-offer-tip"), "0.5");
  page.type(page.hook("swap-offer-amount"), "11");
  assert.equal(page.hook("swap-offer-tip").value, "0.5", "a higher tip is left alone");
  page.select(page.hook("swap-request-asset"), "nft|SET|3");
  assert.deepEqual(["amount", "tip"].map((f) => [page.hook(`swap-request-${f}`).value, page.hook(`swap-request-${f}`).disabled]),
    [["1", true], ["0", true]]);
  page.select(page.hook("swap-request-asset"), "nft|RWA|0");
  assert.equal(page.hook("swap-request-amount").disabled, false);
  assert.deepEqual([page.hook("swap-request-tip").value, page.hook("swap-request-tip").disabled], ["0", true]);
  await page.close();
});

test("swap checks in order, side by side", async () => {
  const page = await offerPage("Swap");
  const validate = () => page.run("validateSwapOfferForm()");
  const fill = (fields) => {
    for (const [name, value] of Object.entries(fields)) {
      const element = page.hook(name);
      element.value = value;
    }
    return validate();
  };
  const good = {
    "swap-offer-asset": "coin|VQZT|0", "swap-offer-amount": "10", "swap-offer-tip": "0.1",
    "swap-request-asset": "token|GOLD|0", "swap-request-amount": "2", "swap-request-tip": "0.02",
    "swap-counterparty": FRIEND, "swap-expiration": "720",
  };
  page.run("walletLoaded = false");
  assert.equal(fill(good), "Load a wallet before creating a swap offer.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate(), "Address registration is required before creating a swap offer.");
  page.run("registrationRegistered = true");
  const cases = [
    [{ "swap-offer-asset": "nope" }, "Select the asset you offer."],
    [{ "swap-offer-amount": ".5" }, "Enter a valid amount you offer."],
    [{ "swap-offer-asset": "nft|ART|0", "swap-offer-amount": "2", "swap-offer-tip": "0" }, "Indivisible NFT amounts must be exactly 1 you offer."],
    [{ "swap-offer-tip": "x" }, "Enter a valid miner tip you offer."],
    [{ "swap-offer-asset": "nft|RWA|0", "swap-offer-amount": "0.1", "swap-offer-tip": "0.1" }, "NFT miner tips must be zero you offer."],
    [{ "swap-offer-tip": "0.09999999" }, "Miner tip must be at least 1% of the amount you offer."],
    [{ "swap-request-asset": "nope" }, "Select the asset you request."],
    [{ "swap-request-tip": "" }, "Miner tip must be at least 1% of the amount you request."],
    [{ "swap-counterparty": " " }, "Enter the counterparty wallet address."],
    [{ "swap-counterparty": "ABCD1234EF.VQZT" }, "Counterparty cannot be the active wallet address."],
    [{ "swap-expiration": "0" }, "Offer expiration must be between 1 and 720 hours."],
    [{ "swap-expiration": "721" }, "Offer expiration must be between 1 and 720 hours."],
    [{ "swap-offer-amount": "19.81", "swap-offer-tip": "0.2" }, "Offered amount plus miner tip exceeds the available asset balance."],
    [{ "swap-offer-amount": "18.81", "swap-offer-tip": "0.2" }, "The offered amount, tip, and 1.00000000 VQZT fee exceed the available balance."],
    [{}, ""],
  ];
  for (const [fields, expected] of cases) assert.equal(fill(Object.assign({}, good, fields)), expected, JSON.stringify(fields));
  page.run("activeWalletBalances[0].balance = '99999999'; refreshSwapOfferSelects()");
  assert.equal(fill(Object.assign({}, good, { "swap-offer-asset": "token|GOLD|0", "swap-offer-amount": "1", "swap-offer-tip": "0.01" })),
    "Creating this offer requires 1.00000000 VQZT for your fee.");
  await page.close();
});

test("a swap offer is saved with both sides' terms and its path is offered to copy", async () => {
  const page = await offerPage("Swap");
  const calls = [];
  page.window.refreshUnbroadcastTransactions = () => calls.push("refresh");
  page.select(page.hook("swap-offer-asset"), "token|GOLD|0");
  page.type(page.hook("swap-offer-amount"), "2");
  page.select(page.hook("swap-request-asset"), "nft|SET|3");
  page.type(page.hook("swap-counterparty"), ` ${FRIEND} `);
  page.type(page.hook("swap-expiration"), "48");
  await act(page, "swap-offer-save");
  assert.deepEqual(page.bridge.callsOf("save_swap_offer")[0].args, {
    ticker1: "GOLD", nftSeries1: 0, value1: "200000000", ticker2: "SET", nftSeries2: 3, value2: "100000000",
    sender2: FRIEND, tip1: "2000000", tip2: "0", expirationHours: 48, walletKey: "correct horse",
    broadcastNode: "127.0.0.1:18800",
  });
  assert.deepEqual(message(page, "swap-offer"), {
    text: `Swap offer signed and saved as ${HASH}.json. Send this file to the counterparty.`, style: "success", hidden: false,
  });
  assert.deepEqual(calls, ["refresh"]);
  assert.equal(page.hidden(page.hook("swap-saved-path-panel")), false);
  assert.equal(page.hook("swap-saved-path").value, SAVED_OFFER.file_path);
  assert.equal(page.hook("swap-expiration").value, "72");
  assert.equal(page.hook("swap-request-amount").value, "1", "an indivisible NFT still chosen keeps its one item");

  page.click(page.hook("swap-copy-path"));
  await page.settle();
  assert.deepEqual(page.clipboard.writes, [SAVED_OFFER.file_path]);
  assert.equal(page.hook("swap-copy-path").textContent, "Copied");
  page.clock.tick(1200);
  assert.equal(page.hook("swap-copy-path").textContent, "Copy Path");
  page.clipboard.refuse = true;
  page.click(page.hook("swap-copy-path"));
  await page.settle();
  assert.deepEqual(message(page, "swap-offer"), { text: "Unable to copy the saved offer path.", style: "error", hidden: false });

  // The panel belongs to its form; an answer without a file name still says what was saved.
  page.click(page.$('[data-transaction-type="Burn"]'));
  assert.equal(page.hidden(page.hook("swap-saved-path-panel")), true);
  page.click(page.$('[data-transaction-type="Swap"]'));
  await page.settle();
  assert.equal(page.hidden(page.hook("swap-saved-path-panel")), false);
  page.bridge.answer("save_swap_offer", { review: {}, file_path: "" });
  page.select(page.hook("swap-offer-asset"), "token|GOLD|0");
  page.type(page.hook("swap-offer-amount"), "1");
  page.type(page.hook("swap-counterparty"), FRIEND);
  await act(page, "swap-offer-save");
  assert.equal(message(page, "swap-offer").text, "Swap offer signed and saved as a local transaction file. Send this file to the counterparty.");
  assert.equal(page.hidden(page.hook("swap-saved-path-panel")), true);
  await page.close();
});

test("loan collateral: base coin, tokens and NFTs whose wire name fits, sorted by label", async () => {
  const page = await offerPage("Create Loan", {
    options: {
      nfts: NFTS.concat([
        { nft_name: "BIG", series: 100000, ownership_type: 0, remaining_supply: "0" },
        { nft_name: "EDGE", series: 99999, ownership_type: 0, remaining_supply: "0" },
        { nft_name: "ABCDEFGHIJKLMNO", series: 123456, ownership_type: 0, remaining_supply: "0" },
        { nft_name: "ABCDEFGHIJKLMNO", series: 12345, ownership_type: 0, remaining_supply: "0" },
      ]),
    },
  });
  assert.deepEqual(optionTexts(page, "loan-collateral"), [
    "ABCDEFGHIJKLMNO #12345 (NFT)", "ART (NFT)", "EDGE #99999 (NFT)", "GOLD (Token)", "RWA (Fractional NFT / RWA)",
    "SET #3 (NFT)", "VQZT (Base Coin)",
  ]);
  assert.equal(page.$('[data-loan-collateral] option[value="nft|SET_3"]').dataset.wireName, "SET_3");
  assert.deepEqual(optionTexts(page, "loan-asset"), ["GOLD (5)", "VQZT (20)"], "NFT balances are not lent");
  page.select(page.hook("loan-collateral"), "nft|ART");
  assert.deepEqual([page.hook("loan-collateral-amount").value, page.hook("loan-collateral-amount").disabled], ["1", true]);
  await page.close();
});

test("loan offer checks in order", async () => {
  const page = await offerPage("Create Loan");
  const validate = () => page.run("validateLoanOfferForm()");
  const good = {
    "loan-asset": "VQZT", "loan-collateral": "token|GOLD", "loan-borrower": FRIEND, "loan-amount": "10",
    "loan-collateral-amount": "5", "loan-payment-amount": "4", "loan-max-late-value": "0", "loan-payment-number": "3",
    "loan-grace-period": "3", "loan-start": "2026-01-03T04:05",
  };
  const fill = (fields) => {
    for (const [name, value] of Object.entries(Object.assign({}, good, fields))) page.hook(name).value = value;
    return validate();
  };
  page.run("walletLoaded = false");
  assert.equal(fill({}), "Load a wallet before creating a loan offer.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(fill({}), "Address registration is required before creating a loan offer.");
  page.run("registrationRegistered = true");
  const cases = [
    [{ "loan-asset": "none" }, "Select an asset to lend."],
    [{ "loan-collateral": "none" }, "Select the collateral required from the borrower."],
    [{ "loan-borrower": "" }, "Enter the borrower wallet address."],
    [{ "loan-borrower": "00112233445566778899AABBCCDDEEFF0011223344" }, "Borrower cannot be the active lender wallet."],
    [{ "loan-amount": "0" }, "Enter a valid loan amount."],
    [{ "loan-collateral-amount": "-1" }, "Enter a valid collateral amount."],
    [{ "loan-collateral": "nft|ART", "loan-collateral-amount": "2" }, "Indivisible NFT collateral must be exactly 1."],
    [{ "loan-payment-amount": "" }, "Enter a valid payment amount."],
    [{ "loan-max-late-value": "" }, "Enter a valid maximum overdue value."],
    [{ "loan-payment-amount": "10.00000001" }, "A single payment cannot exceed the loan amount."],
    [{ "loan-payment-number": "256" }, "Number of payments must be between 1 and 255."],
    [{ "loan-payment-number": "0" }, "Number of payments must be between 1 and 255."],
    [{ "loan-grace-period": "4" }, "Missed payments allowed must be between 0 and the payment count."],
    [{ "loan-amount": "100", "loan-payment-amount": "33" }, "Scheduled payments must repay at least the loan principal."],
    [{ "loan-max-late-value": "10.00000001" }, "Maximum overdue value cannot exceed the loan amount."],
    [{ "loan-start": "" }, "Enter a valid loan start date and time."],
    [{ "loan-start": "2200-01-01T00:00" }, "Enter a valid loan start date and time."],
    [{ "loan-asset": "GOLD", "loan-amount": "5.00000001", "loan-payment-amount": "5.00000001", "loan-max-late-value": "0", "loan-payment-number": "1", "loan-grace-period": "0" },
      "Loan amount exceeds the available asset balance."],
    [{ "loan-amount": "17.00000001", "loan-payment-amount": "17.00000001", "loan-payment-number": "1", "loan-grace-period": "0" },
      "The loan amount and 3.00000000 VQZT fee exceed the available balance."],
    [{ "loan-amount": "100", "loan-payment-amount": "34", "loan-collateral": "nft|ART", "loan-collateral-amount": "1" }, "Loan amount exceeds the available asset balance."],
    [{}, ""],
  ];
  for (const [fields, expected] of cases) assert.equal(fill(fields), expected, JSON.stringify(fields));
  page.run("activeWalletBalances[0].balance = '299999999'; refreshLoanOfferSelects()");
  assert.equal(fill({ "loan-asset": "GOLD", "loan-amount": "3", "loan-payment-amount": "1" }), "Creating a loan requires 3.00000000 VQZT for the lender fee.");
  await page.close();
});

test("a loan offer is saved with local start time in Unix seconds; the form keeps its selects", async () => {
  const page = await offerPage("Create Loan");
  // The fake clock starts at 2026-01-02T03:04:05Z; the default start is a day later, to the minute.
  const tomorrow = page.run("loanLocalInputValue(Date.now() + 86400000)");
  assert.equal(page.hook("loan-start").value, tomorrow);
  const fields = {
    "loan-amount": "100", "loan-borrower": ` ${FRIEND} `, "loan-collateral-amount": "1", "loan-payment-amount": "34",
    "loan-payment-number": "3", "loan-grace-period": "3", "loan-max-late-value": "0",
  };
  page.select(page.hook("loan-asset"), "VQZT");
  page.run(`activeWalletBalances[0].balance = '${(200n * 100000000n).toString()}'; refreshLoanOfferSelects()`);
  page.select(page.hook("loan-collateral"), "nft|SET_3");
  page.select(page.hook("loan-payment-period"), "w");
  for (const [name, value] of Object.entries(fields)) page.type(page.hook(name), value);
  assert.equal(page.text("loan-total-repayment"), "102.00000000 VQZT");
  page.type(page.hook("loan-start"), "2026-03-04T05:06");
  await act(page, "loan-offer-save");
  const args = page.bridge.callsOf("save_loan_offer")[0].args;
  assert.deepEqual(args, {
    loanCoin: "VQZT", loanAmount: "10000000000", borrower: FRIEND, collateral: "SET_3", collateralAmount: "100000000",
    paymentPeriod: "w", paymentNumber: 3, paymentAmount: "3400000000", gracePeriod: 3, maxLateValue: "0",
    startTimestamp: Math.floor(new page.window.Date(2026, 2, 4, 5, 6).getTime() / 1000), walletKey: "correct horse",
    broadcastNode: "127.0.0.1:18800",
  });
  assert.equal(message(page, "loan-offer").text,
    `Loan offer signed and saved as ${HASH}.json. Send this file to the borrower for review and signature.`);
  assert.equal(page.hook("loan-saved-path").value, SAVED_OFFER.file_path);
  assert.deepEqual([page.hook("loan-asset").value, page.hook("loan-collateral").value], ["VQZT", "nft|SET_3"]);
  assert.deepEqual([page.hook("loan-payment-period").value, page.hook("loan-payment-number").value, page.hook("loan-amount").value], ["d", "1", ""]);
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  assert.equal(page.hidden(page.hook("loan-saved-path-panel")), true);
  assert.equal(page.hook("loan-saved-path").value, "");
  await page.close();
});
