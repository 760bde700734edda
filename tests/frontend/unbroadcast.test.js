// The saved-transaction list and review of the send view: review rows, co-signing checks,
// the sign-then-broadcast chain, import, delete.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, jsonAnswer } = require("./page.js");

const ME = "abcd1234ef.vqzt";
const OTHER = "ffff0000aa.vqzt";

function listItem(overrides = {}) {
  return Object.assign(
    {
      file_name: "aa11.json", transaction_type: 9, type_name: "Burn", txid: "aa11", summary: "Burn 1 VQZT",
      status: "ready", status_message: "", can_sign: false, can_broadcast: true,
    },
    overrides,
  );
}

// A review as the back end answers it: `record` holds the unsigned record in its field order
// (integers as decimal text, texts with their padding), `signatures` which signatures are
// there, and `transaction` the file as stored, here written from the record. Field overrides
// may give numbers (turned into text) or signature texts (present when not empty).
function reviewOf(fields, order, overrides) {
  const record = {};
  const signatures = {};
  for (const key of order) {
    if (key.startsWith("signature")) signatures[key] = String(fields[key] ?? "") !== "";
    else record[key] = typeof fields[key] === "number" ? String(fields[key]) : fields[key];
  }
  const transaction = {};
  for (const [key, value] of Object.entries(record)) transaction[key] = /^\d+$/.test(String(value)) ? Number(value) : value;
  transaction.hash = overrides.txid;
  for (const key of Object.keys(signatures)) transaction[key] = String(fields[key] ?? "");
  return Object.assign({ record, signatures, transaction }, overrides);
}

const SWAP_ORDER = [
  "txtype", "timestamp", "offer_expiration", "ticker1", "nft_series1", "value1", "ticker2", "nft_series2", "value2",
  "sender1", "sender2", "tip1", "tip2", "txfee1", "txfee2", "signature1", "signature2",
];

function swapFields(overrides = {}) {
  return Object.assign(
    {
      txtype: 6, timestamp: 1767225600, sender1: OTHER, ticker1: "GOLD".padEnd(15), nft_series1: 0, value1: "500000000",
      tip1: "5000000", txfee1: "1000", sender2: ME, ticker2: "VQZT".padEnd(15), nft_series2: 0, value2: "200000000",
      tip2: "2000000", txfee2: "1000", offer_expiration: 0, signature1: "s".repeat(200), signature2: "",
    },
    overrides,
  );
}

function swapReview(overrides = {}, fields = {}) {
  return reviewOf(
    swapFields(fields),
    SWAP_ORDER,
    listItem(
      Object.assign(
        {
          file_name: "cdcd.json", transaction_type: 6, type_name: "Swap", txid: "cd".repeat(32), summary: "5.00000000 GOLD for 2.00000000 VQZT",
          status: "needs_active_signature", status_message: "", can_sign: true, can_broadcast: false,
        },
        overrides,
      ),
    ),
  );
}

const LOAN_ORDER = [
  "txtype", "timestamp", "loan_coin", "loan_amount", "lender", "collateral", "collateral_amount", "borrower", "payment_period",
  "payment_number", "payment_amount", "grace_period", "max_late_value", "txfee", "signature1", "signature2",
];

function loanReview(fields = {}, overrides = {}) {
  return reviewOf(
    Object.assign(
      {
        txtype: 7, timestamp: 1767225600, lender: OTHER, borrower: ME, loan_coin: "VQZT".padEnd(15), loan_amount: "1000000000",
        collateral: "Cats_4".padEnd(21), collateral_amount: "1", payment_period: "w", payment_number: 4, payment_amount: "260000000",
        grace_period: 1, max_late_value: "100", txfee: "300000000", signature1: "x".repeat(90), signature2: "",
      },
      fields,
    ),
    LOAN_ORDER,
    listItem(
      Object.assign(
        {
          file_name: "efef.json", transaction_type: 7, type_name: "Loan", txid: "ef".repeat(32), summary: "Loan of 10 VQZT",
          status: "needs_active_signature", can_sign: true, can_broadcast: false,
        },
        overrides,
      ),
    ),
  );
}

function reviewRows(page) {
  return page.$$("[data-unbroadcast-review-grid] > div").map((row) => [row.children[0].textContent, row.children[1].textContent]);
}

function reviewValue(page, label) {
  const row = reviewRows(page).find(([name]) => name === label);
  return row ? row[1] : undefined;
}

async function openSend(page) {
  page.click(page.$('.nav-item[data-view="send"]'));
  await page.settle();
}

async function openReview(page, review) {
  page.bridge.answer("load_unbroadcast_transaction", review);
  page.run(`loadUnbroadcastTransaction(${JSON.stringify(review.file_name)})`);
  await page.settle();
}

test("the list: empty folder, entries as text, a click opens the review; a burn lists its record's fields in order", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
  await openSend(page);
  assert.equal(page.text("unbroadcast-list-message"), "No unbroadcast transactions found.");
  assert.equal(page.$$("[data-transaction-list] .local-transaction").length, 0);

  const hostile = listItem({ file_name: "bb.json", txid: null, summary: "<img src=x onerror=alert(1)>", type_name: "", status: "needs_other_signature" });
  page.bridge.answer("list_unbroadcast_transactions", [listItem({ txid: "a".repeat(40) }), hostile]);
  page.run("refreshUnbroadcastTransactions()");
  await page.settle();
  assert.equal(page.hidden(page.hook("unbroadcast-list-message")), true);
  const entries = page.$$("[data-transaction-list] .local-transaction").map((b) => Array.from(b.children, (c) => c.textContent));
  assert.deepEqual(entries, [
    ["Burn", "Burn 1 VQZT", "Ready", "aaaaaaaaaaaa...aaaaaaaaaaaa"],
    ["Transaction", "<img src=x onerror=alert(1)>", "Needs Other Signature", "bb.json"],
  ]);
  assert.equal(page.$("[data-transaction-list] img"), null);

  // The rows are the record's, whatever else the file holds; the file is the preview.
  const burn = listItem({
    txid: "a".repeat(40),
    record: { txtype: "9", time: "1767225600", address: ME, coin: "<b>VQZT</b>".padEnd(15), nft_series: "0", value: "100000000", txfee: "1000" },
    signatures: { signature: true },
    transaction: {
      txtype: 9, timestamp: 1767225600, time: 1, address: OTHER, coin: "VQZT", nft_series: 0, value: "900000000", txfee: "1000",
      unsigned: { nested: true }, memo: "<b>not markup</b>", hash: "a".repeat(40), signature: "0123456789abcdefghijklmnopqrstuvwxyz0123456789",
    },
  });
  page.bridge.answer("load_unbroadcast_transaction", burn);
  page.click(page.$('[data-unbroadcast-file="aa11.json"]'));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("load_unbroadcast_transaction").map((c) => c.args), [{ fileName: "aa11.json" }]);
  assert.equal(page.$("#transaction-panel-title").textContent, "Burn Review");
  assert.equal(page.$("#transaction-panel-copy").textContent, "Inspect this local transaction before broadcasting.");
  assert.ok(page.hidden(page.hook("transaction-list")));
  assert.equal(page.hidden(page.hook("review-panel")), false);
  assert.deepEqual(reviewRows(page), [
    ["Type", "Burn"], ["Status", "Ready"], ["File", "aa11.json"], ["Transaction Hash", "a".repeat(40)], ["Summary", "Burn 1 VQZT"],
    ["time", "1767225600"], ["address", ME], ["coin", "<b>VQZT</b>"], ["nft_series", "0"], ["value", "100000000"], ["txfee", "1000"],
    ["signature", "Signature supplied"],
  ]);
  assert.equal(page.$("[data-unbroadcast-review-grid] b b"), null);
  assert.deepEqual(JSON.parse(page.text("unbroadcast-json")), burn.transaction);
  assert.ok(page.text("unbroadcast-json").includes('\n  "unsigned": {\n    "nested": true\n  }'));
  assert.ok(page.hidden(page.hook("unbroadcast-sign")));
  assert.equal(page.hook("unbroadcast-broadcast").disabled, false);
  assert.ok(page.$('[data-unbroadcast-file="aa11.json"]').classList.contains("active"), "the refreshed list marks the file under review");

  page.click(page.hook("unbroadcast-back"));
  await page.settle();
  assert.equal(page.$("#transaction-panel-title").textContent, "Unbroadcast Transactions");
  assert.equal(page.run("activeUnbroadcastTransaction"), null);
  assert.equal(page.hidden(page.hook("transaction-list")), false);
  await page.close();
});

test("swap and loan reviews by role: creator, counterparty and a wallet that signs neither", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
  await openSend(page);

  await openReview(page, swapReview({ status: "needs_other_signature", can_sign: false }, { sender1: ME, sender2: OTHER }));
  assert.equal(reviewValue(page, "Your Role"), "Offer Creator (Sender 1)");
  assert.equal(reviewValue(page, "You Offer"), "5.00000000 GOLD");
  assert.equal(reviewValue(page, "You Request"), "2.00000000 VQZT");
  assert.equal(reviewValue(page, "Your Fee"), "0.00001000 VQZT");
  assert.equal(reviewValue(page, "Counterparty"), OTHER);
  assert.equal(reviewValue(page, "Sender 1 Signature"), "Your signature is present");
  assert.equal(reviewValue(page, "Sender 2 Signature"), "Awaiting sender2 signature");
  assert.equal(reviewValue(page, "Expires"), "--");
  assert.ok(page.hidden(page.hook("unbroadcast-sign")));
  assert.equal(page.hook("unbroadcast-broadcast").disabled, true);

  await openReview(page, swapReview({}, { nft_series2: 3, ticker2: "Cats".padEnd(15), offer_expiration: 1767225600 }));
  assert.equal(reviewValue(page, "Your Role"), "Counterparty (Sender 2)");
  assert.equal(reviewValue(page, "You Send"), "2.00000000 Cats #3");
  assert.equal(reviewValue(page, "You Receive"), "5.00000000 GOLD");
  assert.equal(reviewValue(page, "Sender 1 Signature"), "Signature supplied");
  assert.equal(reviewValue(page, "Sender 2 Signature"), "Awaiting your signature");
  assert.equal(reviewValue(page, "Expires"), new Date(1767225600000).toLocaleString());
  assert.equal(page.hidden(page.hook("unbroadcast-sign")), false);
  assert.equal(page.hook("unbroadcast-sign").textContent, "Sign and Broadcast");

  await openReview(page, swapReview({}, { sender2: "9999999999.vqzt" }));
  assert.deepEqual(reviewRows(page).slice(5, 10).map(([label]) => label), ["Viewer Role", "Sender 1", "Sender 1 Offers", "Sender 2", "Sender 2 Offers"]);
  assert.equal(reviewValue(page, "Viewer Role"), "Not a signer");

  await openReview(page, loanReview());
  assert.deepEqual(reviewRows(page).slice(5), [
    ["Your Role", "Borrower"], ["Lender", OTHER], ["Borrower", ME], ["Loan", "10.00000000 VQZT"], ["Collateral", "0.00000001 Cats_4"],
    ["Start Date (UTC)", "2026-01-01 00:00 UTC"], ["Payment Period", "Weekly"], ["Number of Payments", "4"],
    ["Amount per Payment", "2.60000000 VQZT"], ["Total Scheduled Repayment", "10.40000000 VQZT"], ["Missed Payments Allowed", "1"],
    ["Maximum Overdue Value", "0.00000100 VQZT"], ["Lender Fee", "3.00000000 VQZT"],
    ["Collateral Claim Rule", "The missed-payment allowance and maximum overdue value must both be exceeded."],
    ["Lender Signature", "Signature supplied"], ["Borrower Signature", "Awaiting your signature"],
  ]);
  await openReview(page, loanReview({ lender: "1111111111.vqzt", borrower: OTHER, payment_period: "x" }));
  assert.equal(reviewValue(page, "Your Role"), "Not a signer");
  assert.equal(reviewValue(page, "Payment Period"), "Unknown");
  assert.equal(reviewValue(page, "Borrower Signature"), "Awaiting borrower signature");

  // A record's address loses only its padding and is then compared exactly: other letter case
  // or other blanks name another address. A period is read as signed.
  for (const [review, role, expected] of [
    [swapReview({}, { sender2: ME.toUpperCase() }), "Viewer Role", "Not a signer"],
    [swapReview({}, { sender2: `${ME}   ` }), "Your Role", "Counterparty (Sender 2)"],
    [swapReview({}, { sender2: ` ${ME}\t` }), "Viewer Role", "Not a signer"],
    [loanReview({ borrower: ME.toUpperCase() }), "Your Role", "Not a signer"],
    [loanReview({ borrower: `${ME} ` }), "Your Role", "Borrower"],
    [loanReview({ borrower: ` ${ME}` }), "Your Role", "Not a signer"],
    [loanReview({ payment_period: "W" }), "Payment Period", "Unknown"],
    [loanReview({ payment_period: "m  " }), "Payment Period", "Monthly"],
  ]) {
    await openReview(page, review);
    assert.equal(reviewValue(page, role), expected, JSON.stringify(review.record));
  }
  await openReview(page, swapReview({}, { sender2: `\u00a0${ME}`, ticker1: "GOLD\u00a0".padEnd(15) }));
  assert.equal(reviewValue(page, "Sender 2"), `\u00a0${ME}`, "a blank that is no padding is shown");
  assert.equal(reviewValue(page, "Sender 1 Offers"), "5.00000000 GOLD\u00a0");
  await page.close();
});

test("co-signing a swap: the second party's balance checks refuse before the key is asked for", async () => {
  const nfts = [{ nft_name: "Cats", series: 3, origin_txid: "", ownership_type: 0, remaining_supply: "1" }];
  const cases = [
    [{ sender2: OTHER }, [], `Error: This swap requires sender2 wallet ${OTHER}.`],
    [{ ticker2: "Cats", nft_series2: 3, tip2: "1" }, [{ asset: "cats", nft_series: 3, balance: "1" }], "Error: NFT swap tips must be zero."],
    [{ ticker2: "GOLD", value2: "1000", tip2: "9" }, [], "Error: The counterparty miner tip must be at least 1% of the swap amount."],
    [{ ticker2: "GOLD", value2: "1001", tip2: "10" }, [], "Error: The counterparty miner tip must be at least 1% of the swap amount."],
    [{ ticker2: "GOLD", value2: "1000", tip2: "10" }, [{ asset: "gold", nft_series: 0, balance: "1009" }], "Error: This wallet does not have enough GOLD for the swap."],
    [{ ticker2: "Cats", nft_series2: 3, value2: "1", tip2: "0" }, [{ asset: "Cats", nft_series: 0, balance: "5" }], "Error: This wallet does not have enough Cats #3 for the swap."],
    [{}, [{ asset: "VQZT", nft_series: 0, balance: "202000999" }], "Error: This wallet cannot cover the requested amount, tip, and VQZT fee."],
    [{ ticker2: "GOLD", value2: "1000", tip2: "10" }, [{ asset: "GOLD", nft_series: 0, balance: "1010" }, { asset: "VQZT", nft_series: 0, balance: "999" }], "Error: This wallet does not have enough VQZT for the swap fee."],
  ];
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [], nft_list: nfts } });
  await openSend(page);
  for (const [fields, balances, expected] of cases) {
    page.bridge.answer("get_active_wallet_balances", balances);
    await openReview(page, swapReview({}, fields));
    page.click(page.hook("unbroadcast-sign"));
    await page.settle();
    assert.equal(page.text("unbroadcast-review-message"), expected, JSON.stringify(fields));
    assert.ok(page.hook("unbroadcast-review-message").classList.contains("error"));
    assert.ok(page.hidden(page.hook("backup-key-modal")), "no key prompt");
  }
  assert.equal(page.bridge.callsOf("sign_unbroadcast_transaction").length, 0);
  // A lookup failure is shown as the back end wrote it.
  page.bridge.reject("nft_list", "NFT list lookup failed: refused");
  await openReview(page, swapReview());
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "NFT list lookup failed: refused");
  await page.close();
});

test("co-signing a loan: borrower wallet and collateral, then key, sign and broadcast in one go", async () => {
  const page = await loadPageWithWallet({
    answers: {
      list_unbroadcast_transactions: [],
      get_active_wallet_balances: [{ asset: "cats", nft_series: 4, balance: "0" }],
      sign_unbroadcast_transaction: () => loanReview({ signature2: "y".repeat(90) }, { txid: "12".repeat(32), status: "ready", can_sign: false, can_broadcast: true }),
      broadcast_unbroadcast_transaction: { response: "Transaction accepted", txid: "ef".repeat(32) },
    },
  });
  await openSend(page);
  await openReview(page, loanReview({ borrower: OTHER }));
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), `Error: This loan requires borrower wallet ${OTHER}.`);

  await openReview(page, loanReview({ collateral_amount: "150000000" }));
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "Error: This wallet requires 1.50000000 Cats #4 as collateral, but only 0.00000000 is available.");

  page.bridge.answer("get_active_wallet_balances", [{ asset: "CATS", nft_series: 4, balance: "1" }]);
  await openReview(page, loanReview());
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.hidden(page.hook("backup-key-modal")), false, "the key is asked for once the checks pass");
  page.click(page.hook("backup-key-cancel"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "Signing cancelled.");

  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  page.hook("backup-key-input").value = "wallet key";
  page.submit(page.hook("backup-key-form"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("sign_unbroadcast_transaction").map((c) => c.args), [
    { walletKey: "wallet key", broadcastNode: "127.0.0.1:18800", fileName: "efef.json", reviewedHash: "ef".repeat(32) },
  ]);
  // The broadcast names the hash of the co-signed review it follows.
  assert.deepEqual(page.bridge.callsOf("broadcast_unbroadcast_transaction").map((c) => c.args), [
    { broadcastNode: "127.0.0.1:18800", fileName: "efef.json", reviewedHash: "12".repeat(32) },
  ]);
  assert.equal(page.$("#transaction-panel-title").textContent, "Unbroadcast Transactions");
  assert.equal(page.text("unbroadcast-list-message"), "Transaction accepted");
  assert.ok(page.hook("unbroadcast-list-message").classList.contains("success"));
  assert.equal(page.run("activeUnbroadcastTransaction"), null);
  await page.close();
});

// The answers of a swap co-signed by a wallet holding 3 VQZT, with the test's own beside them.
function swapCoSignAnswers(answers) {
  return Object.assign(
    { list_unbroadcast_transactions: [], nft_list: [], get_active_wallet_balances: [{ asset: "VQZT", nft_series: 0, balance: "300000000" }] },
    answers,
  );
}

test("a failed broadcast after co-signing keeps the co-signed review ready to broadcast again", async () => {
  const ready = swapReview({ status: "ready", can_sign: false, can_broadcast: true }, { signature2: "z".repeat(90) });
  const page = await loadPageWithWallet({
    answers: swapCoSignAnswers({
      sign_unbroadcast_transaction: ready,
      broadcast_unbroadcast_transaction: () => {
        throw "error: mempool full";
      },
    }),
  });
  page.run("guiRuntimeSettings.require_key_before_signing = false");
  await openSend(page);
  await openReview(page, swapReview());
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.bridge.callsOf("sign_unbroadcast_transaction")[0].args.walletKey, null, "no prompt when the setting is off");
  assert.equal(page.text("unbroadcast-review-message"), "error: mempool full");
  assert.equal(reviewValue(page, "Status"), "Ready");
  assert.equal(page.hook("unbroadcast-broadcast").disabled, false);
  assert.ok(page.hidden(page.hook("unbroadcast-sign")));
  await page.close();
});

test("import: cancelled leaves no message, a refusal shows its text, a hostile file renders as text; delete asks nothing", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [], import_unbroadcast_transaction: null, delete_unbroadcast_transaction: null } });
  await openSend(page);
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("import_unbroadcast_transaction").map((c) => c.args), [{ broadcastNode: "127.0.0.1:18800" }]);
  assert.equal(page.text("unbroadcast-list-message"), "");

  page.bridge.reject("import_unbroadcast_transaction", "Imported swap signature1 is invalid.");
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.text("unbroadcast-list-message"), "Imported swap signature1 is invalid.");

  const hostile = swapReview(
    { type_name: "<script>window.pwned=1</script>", summary: "<img src=x onerror=window.pwned=2>", status_message: "<b>x</b>" },
    { sender1: '<a href="javascript:window.pwned=3">me</a>', ticker1: "<i>GOLD</i>" },
  );
  page.bridge.answer("import_unbroadcast_transaction", hostile);
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.$("#transaction-panel-title").textContent, "<script>window.pwned=1</script> Review");
  assert.equal(reviewValue(page, "Summary"), hostile.summary);
  assert.equal(reviewValue(page, "Counterparty"), hostile.transaction.sender1);
  for (const selector of ["script", "img", "a", "i"]) assert.equal(page.$(`#transaction-view ${selector}`), null, selector);
  assert.equal(page.run("window.pwned"), undefined);

  // From the review face a refusal shows on the review's line, where it can be seen.
  page.bridge.reject("import_unbroadcast_transaction", "Unable to read unbroadcast transaction: Not a regular file");
  page.click(page.hook("import-transaction"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "Unable to read unbroadcast transaction: Not a regular file");
  assert.equal(page.hidden(page.hook("unbroadcast-review-message")), false);

  page.click(page.hook("unbroadcast-delete"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("delete_unbroadcast_transaction").map((c) => c.args), [{ fileName: "cdcd.json" }]);
  assert.equal(page.$("#transaction-panel-title").textContent, "Unbroadcast Transactions");
  assert.equal(page.hidden(page.hook("review-panel")), true);
  await page.close();
});

test("an import refused while the list is on its way keeps its message when the list comes", async () => {
  const page = await loadPageWithWallet({ hold: ["list_unbroadcast_transactions"], answers: {} });
  await openSend(page);
  assert.equal(page.text("unbroadcast-list-message"), "Loading unbroadcast transactions...");
  page.bridge.reject("import_unbroadcast_transaction", "Imported swap signature1 is invalid.");
  page.click(page.hook("import-transaction"));
  await page.settle();
  while (page.bridge.held.some((call) => call.command === "list_unbroadcast_transactions")) {
    page.bridge.takeHeld("list_unbroadcast_transactions").resolve([]);
    await page.settle();
  }
  assert.equal(page.text("unbroadcast-list-message"), "Imported swap signature1 is invalid.");
  assert.ok(page.hook("unbroadcast-list-message").classList.contains("error"));
  await page.close();
});

test("one press of Sign co-signs and broadcasts once: both buttons busy through the checks, the prompt and the chain", async () => {
  const ready = swapReview({ status: "ready", can_sign: false, can_broadcast: true, txid: "12".repeat(32) }, { signature2: "z".repeat(90) });
  for (const prompt of [false, true]) {
    const page = await loadPageWithWallet({
      answers: swapCoSignAnswers({
        sign_unbroadcast_transaction: ready,
      }),
    });
    page.run(`guiRuntimeSettings.require_key_before_signing = ${prompt}`);
    await openSend(page);
    await openReview(page, swapReview({ can_broadcast: true }));
    const sign = page.hook("unbroadcast-sign");
    const broadcast = page.hook("unbroadcast-broadcast");
    const busy = () => [sign.disabled, broadcast.disabled];
    page.bridge.hold("get_active_wallet_balances");
    page.bridge.hold("broadcast_unbroadcast_transaction");
    page.click(sign);
    assert.deepEqual(busy(), [true, true], "busy from the press");
    page.click(sign);
    page.click(broadcast);
    await page.settle();
    page.bridge.takeHeld("get_active_wallet_balances").resolve([{ asset: "VQZT", nft_series: 0, balance: "300000000" }]);
    await page.settle();
    if (prompt) {
      assert.deepEqual(busy(), [true, true], "busy while the key is asked for");
      page.hook("backup-key-input").value = "wallet key";
      page.submit(page.hook("backup-key-form"));
      await page.settle();
    }
    // Signed, and its broadcast on the way: the co-signed review shows, still busy.
    assert.equal(reviewValue(page, "Status"), "Ready");
    assert.deepEqual(busy(), [true, true], "busy until the broadcast that follows ends");
    page.click(broadcast);
    await page.settle();
    page.bridge.takeHeld("broadcast_unbroadcast_transaction").resolve({ response: "accepted", txid: "12".repeat(32) });
    await page.settle();
    assert.deepEqual(
      ["get_active_wallet_balances", "sign_unbroadcast_transaction", "broadcast_unbroadcast_transaction"].map((c) => page.bridge.callsOf(c).length),
      [1, 1, 1], `prompt ${prompt}`);
    assert.equal(page.text("unbroadcast-list-message"), "accepted");
    await page.close();
  }
});

test("Import is busy until its dialog answers; a second press meanwhile opens none", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
  await openSend(page);
  page.bridge.hold("import_unbroadcast_transaction");
  const button = page.hook("import-transaction");
  page.click(button);
  assert.equal(button.disabled, true);
  page.click(button);
  await page.settle();
  assert.equal(page.bridge.callsOf("import_unbroadcast_transaction").length, 1);
  page.bridge.takeHeld("import_unbroadcast_transaction").reject("Imported swap signature1 is invalid.");
  await page.settle();
  assert.equal(page.text("unbroadcast-list-message"), "Imported swap signature1 is invalid.");
  assert.equal(button.disabled, false);
  await page.close();
});

test("the rows and the co-signing checks are the record's, not what the file's own keys say", async () => {
  const page = await loadPageWithWallet({
    answers: { list_unbroadcast_transactions: [], get_active_wallet_balances: [{ asset: "VQZT", nft_series: 0, balance: "2000000000" }] },
  });
  await openSend(page);
  // The file says a start in 2030 and a collateral of 10 VQZT; the record read from it pledges
  // 10,000 VQZT from 2025-11-12.
  const loan = loanReview({ timestamp: 1762905600, collateral: "VQZT".padEnd(21), collateral_amount: "1000000000000" });
  Object.assign(loan.transaction, { timestamp: 1893456000, time: 1762905600, collateral_amount: 1000000000, collateral_value: 1000000000000 });
  await openReview(page, loan);
  assert.equal(reviewValue(page, "Collateral"), "10000.00000000 VQZT");
  assert.equal(reviewValue(page, "Start Date (UTC)"), "2025-11-12 00:00 UTC");
  assert.equal(JSON.parse(page.text("unbroadcast-json")).collateral_amount, 1000000000, "the preview is the file as stored");
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "Error: This wallet requires 10000.00000000 VQZT as collateral, but only 20.00000000 is available.");

  // A swap whose file names series 7 and other amounts: the record's series 0 and values show.
  const swap = swapReview({}, { ticker1: "art".padEnd(15), nft_series1: "0", value1: "1", value2: "300000000", tip2: "3000000" });
  Object.assign(swap.transaction, { nft_series1: 7, value1: 5, value2: 1, tip2: 0, sender2: OTHER, signature2: "forged" });
  await openReview(page, swap);
  assert.equal(reviewValue(page, "Your Role"), "Counterparty (Sender 2)");
  assert.equal(reviewValue(page, "You Receive"), "0.00000001 art");
  assert.equal(reviewValue(page, "You Send"), "3.00000000 VQZT");
  assert.equal(reviewValue(page, "Your Miner Tip"), "0.03000000 VQZT");
  assert.equal(reviewValue(page, "Sender 2 Signature"), "Awaiting your signature", "signatures come from review.signatures");
  page.bridge.answer("nft_list", []);
  page.bridge.answer("get_active_wallet_balances", [{ asset: "VQZT", nft_series: 0, balance: "303000999" }]);
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.equal(page.text("unbroadcast-review-message"), "Error: This wallet cannot cover the requested amount, tip, and VQZT fee.");
  await page.close();
});

test("an invalid file: its status and message, no terms from the file, no Sign and no Broadcast", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
  await openSend(page);
  const raw = swapFields({ nft_series1: 7.5, hash: "cd".repeat(32) });
  for (const flags of [{ can_sign: false, can_broadcast: false }, { can_sign: true, can_broadcast: true }]) {
    const invalid = listItem(
      Object.assign(
        {
          file_name: "cdcd.json", transaction_type: 6, type_name: "Swap", txid: "cd".repeat(32), summary: "",
          status: "invalid", status_message: "Missing or invalid nft_series1.", record: null, signatures: {}, transaction: raw,
        },
        flags,
      ),
    );
    await openReview(page, invalid);
    assert.deepEqual(reviewRows(page), [
      ["Type", "Swap"], ["Status", "Invalid"], ["File", "cdcd.json"], ["Transaction Hash", "cd".repeat(32)], ["Summary", "--"],
    ]);
    assert.equal(page.text("unbroadcast-review-message"), "Missing or invalid nft_series1.");
    assert.ok(page.hook("unbroadcast-review-message").classList.contains("error"), "the refusal is shown as an error");
    assert.equal(page.$("#transaction-panel-copy").textContent, "Missing or invalid nft_series1.");
    assert.ok(page.hidden(page.hook("unbroadcast-sign")), JSON.stringify(flags));
    assert.ok(page.hidden(page.hook("unbroadcast-broadcast")));
    assert.equal(page.hook("unbroadcast-broadcast").disabled, true);
    assert.deepEqual(JSON.parse(page.text("unbroadcast-json")), raw, "the file stays readable as the preview");
    page.run("broadcastActiveUnbroadcastTransaction(); signActiveUnbroadcastTransaction()");
    await page.settle();
  }
  assert.equal(page.bridge.callsOf("sign_unbroadcast_transaction").length + page.bridge.callsOf("broadcast_unbroadcast_transaction").length, 0);
  assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, 0);
  // A readable review after it shows its Broadcast button again.
  await openReview(page, listItem({ record: { txtype: "9" }, signatures: { signature: true } }));
  assert.equal(page.hidden(page.hook("unbroadcast-broadcast")), false);
  assert.equal(page.hook("unbroadcast-broadcast").disabled, false);
  await page.close();
});

test("a file changed after its review: sign or broadcast refused, the file reviewed again and shown with the reason", async () => {
  const CHANGED = "The saved transaction changed after it was reviewed. Review it again.";
  const replaced = swapReview({ txid: "99".repeat(32), summary: "0.00000001 GOLD for 9000.00000000 VQZT" }, { value1: "1", value2: "900000000000", tip2: "9000000000" });
  const page = await loadPageWithWallet({
    answers: swapCoSignAnswers({
      sign_unbroadcast_transaction: () => {
        throw CHANGED;
      },
      broadcast_unbroadcast_transaction: { response: "accepted" },
    }),
  });
  page.run("guiRuntimeSettings.require_key_before_signing = false");
  await openSend(page);
  await openReview(page, swapReview());
  page.bridge.answer("load_unbroadcast_transaction", replaced);
  page.click(page.hook("unbroadcast-sign"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("sign_unbroadcast_transaction").map((c) => c.args.reviewedHash), ["cd".repeat(32)]);
  assert.deepEqual(page.bridge.callsOf("load_unbroadcast_transaction").map((c) => c.args), [{ fileName: "cdcd.json" }, { fileName: "cdcd.json" }]);
  assert.equal(page.bridge.callsOf("broadcast_unbroadcast_transaction").length, 0, "no broadcast after a failed sign");
  assert.equal(reviewValue(page, "Transaction Hash"), "99".repeat(32));
  assert.equal(reviewValue(page, "You Send"), "9000.00000000 VQZT");
  assert.equal(page.text("unbroadcast-review-message"), CHANGED);
  assert.ok(page.hook("unbroadcast-review-message").classList.contains("error"));
  assert.equal(page.hidden(page.hook("unbroadcast-sign")), false, "the new review can be signed once looked at");

  // The same for Broadcast; a reload that fails leaves the old review without its actions.
  page.bridge.reject("broadcast_unbroadcast_transaction", CHANGED);
  await openReview(page, swapReview({ status: "ready", can_sign: false, can_broadcast: true }, { signature2: "z".repeat(90) }));
  page.bridge.reject("load_unbroadcast_transaction", "Unable to read unbroadcast transaction: No such file");
  page.click(page.hook("unbroadcast-broadcast"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("broadcast_unbroadcast_transaction").map((c) => c.args), [
    { broadcastNode: "127.0.0.1:18800", fileName: "cdcd.json", reviewedHash: "cd".repeat(32) },
  ]);
  assert.equal(page.text("unbroadcast-review-message"), `${CHANGED} Unable to read unbroadcast transaction: No such file`);
  assert.ok(page.hidden(page.hook("unbroadcast-broadcast")));
  assert.equal(page.hook("unbroadcast-broadcast").disabled, true);
  page.run("broadcastActiveUnbroadcastTransaction()");
  await page.settle();
  assert.equal(page.bridge.callsOf("broadcast_unbroadcast_transaction").length, 1);
  await page.close();
});

// A review as the back end writes it, in JSON text: the record's integers as text, the file's
// own numbers as they are stored.
function reviewJsonText(amounts) {
  const review = swapReview({ status: "ready", can_sign: false, can_broadcast: true });
  review.record = Object.assign(review.record, amounts.record);
  const text = JSON.stringify(review);
  return Object.entries(amounts.raw).reduce((json, [key, digits]) => json.replace(`"${key}":${review.transaction[key]}`, `"${key}":${digits}`), text);
}

test("amounts of 17 to 20 digits arrive through the bridge and are shown exactly, in the rows and the preview", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
  await openSend(page);
  for (const [digits, coins] of [
    ["12345678901234567", "123456789.01234567"],
    ["123456789012345678", "1234567890.12345678"],
    ["9007199254740993", "90071992.54740993"],
    ["1844674407370955161", "18446744073.70955161"],
    ["18446744073709551615", "184467440737.09551615"],
  ]) {
    const text = reviewJsonText({ record: { value1: digits, tip2: digits }, raw: { value1: digits, tip2: digits, timestamp: digits } });
    page.bridge.answer("load_unbroadcast_transaction", jsonAnswer(text));
    page.run('loadUnbroadcastTransaction("cdcd.json")');
    await page.settle();
    assert.equal(reviewValue(page, "You Receive"), `${coins} GOLD`, digits);
    assert.equal(reviewValue(page, "Your Miner Tip"), `${coins} VQZT`);
    const preview = page.text("unbroadcast-json");
    for (const key of ["value1", "tip2", "timestamp"]) assert.ok(preview.includes(`"${key}": "${digits}"`), `${key} ${digits} in ${preview}`);
  }
  await page.close();
});

test("the co-signing balance check compares amounts beyond 2^53 exactly", async () => {
  const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [], nft_list: [] } });
  await openSend(page);
  // Amount and tip need 2^53 + 1 GOLD: a balance read through a double is 2^53 either way.
  for (const [balance, expected] of [
    ["9007199254740991", "Error: This wallet does not have enough GOLD for the swap."],
    ["9007199254740992", "Error: This wallet does not have enough GOLD for the swap."],
    ["9007199254740993", null],
  ]) {
    page.bridge.answer("get_active_wallet_balances", jsonAnswer(`[{"asset":"GOLD","nft_series":0,"balance":${balance}},{"asset":"VQZT","nft_series":0,"balance":1}]`));
    await openReview(page, swapReview({}, { ticker2: "GOLD".padEnd(15), value2: "8917127262193583", tip2: "90071992547410", txfee2: "1" }));
    page.click(page.hook("unbroadcast-sign"));
    await page.settle();
    if (expected === null) {
      assert.equal(page.hidden(page.hook("backup-key-modal")), false, "the key is asked for");
      page.click(page.hook("backup-key-cancel"));
      await page.settle();
    } else {
      assert.equal(page.text("unbroadcast-review-message"), expected, balance);
    }
  }
  await page.close();
});

test("the bridge script and the page read JSON text without losing a digit", async () => {
  const page = loadPage();
  await page.settle();
  const pageParse = page.run("exactJsonParse");
  const cases = [
    ["9007199254740993", "9007199254740993"],
    ["18446744073709551615", "18446744073709551615"],
    ["-9007199254740993", "-9007199254740993"],
    ["-18446744073709551615", "-18446744073709551615"],
    ["9007199254740991", 9007199254740991],
    ["-9007199254740991", -9007199254740991],
    ["1234567890123456", 1234567890123456],
    ["100000000000000000000000000000", "100000000000000000000000000000"],
    // Fractions and exponents stay numbers, and so do the digits of them.
    ["12345678901234567.5", 12345678901234567.5],
    ["0.12345678901234567890", 0.1234567890123456789],
    ["12345678901234567e2", 12345678901234567e2],
    ["1e12345678901234567", Infinity],
    ["1E-12345678901234567", 0],
    ["1.5e+12345678901234567", Infinity],
    // Strings are left as they are, escapes included.
    ['"18446744073709551615"', "18446744073709551615"],
    ['"a \\" 18446744073709551615 \\\\"', 'a " 18446744073709551615 \\'],
    ['["\\\\", 18446744073709551615, "\\"", 18446744073709551616]', ["\\", "18446744073709551615", '"', "18446744073709551616"]],
    ['{"18446744073709551615": 18446744073709551615}', { "18446744073709551615": "18446744073709551615" }],
    ['{"a":[{"b":[ 18446744073709551615 ,-9007199254740993]}],"c":true,"d":null,"e":1}', { a: [{ b: ["18446744073709551615", "-9007199254740993"] }], c: true, d: null, e: 1 }],
  ];
  for (const [json, expected] of cases) {
    const value = await page.shellSettle(`{"ok":true,"value":${json}}`);
    assert.deepStrictEqual(structuredClone(value), expected, json);
    assert.deepStrictEqual(structuredClone(pageParse(`{"v":${json}}`).v), expected, `page: ${json}`);
  }
  assert.throws(() => pageParse('{"v":-01234567890123456789}'), { name: "SyntaxError" });
  // What is no answer is refused with its text, as before.
  for (const text of ["not json 18446744073709551615", '{"ok":true,"value":"unterminated 18446744073709551615}', '{"ok":true,"value":-01234567890123456789}']) {
    await assert.rejects(page.shellSettle(text), (reason) => reason === text, text);
  }
  await assert.rejects(page.shellSettle('{"ok":false,"error":"Refused 18446744073709551615."}'), (reason) => reason === "Refused 18446744073709551615.");
  await page.close();
});

// A saved burn that the review offers to sign, to broadcast and to delete, all at once, so that
// every button of the review would act if its press were let through.
function actionableBurn(overrides = {}) {
  return Object.assign(
    listItem({ status: "needs_active_signature", can_sign: true, can_broadcast: true }),
    { record: { txtype: "9", coin: "VQZT", value: "100000000" }, signatures: { signature: true }, transaction: { txtype: 9 } },
    overrides,
  );
}

// Each case holds the command its press sends; `end` settles it as the back end would, and
// `shown` checks what the review or the list then shows.
const HELD_REVIEW_PRESSES = [
  {
    press: "unbroadcast-sign",
    command: "sign_unbroadcast_transaction",
    end: (call) => call.resolve(actionableBurn({ status: "ready", can_sign: false })),
    line: ["unbroadcast-review-message", "Transaction signed.", "success"],
  },
  {
    press: "unbroadcast-broadcast",
    command: "broadcast_unbroadcast_transaction",
    end: (call) => call.resolve({ response: "accepted", txid: "aa11" }),
    line: ["unbroadcast-list-message", "accepted", "success"],
  },
  {
    press: "unbroadcast-delete",
    command: "delete_unbroadcast_transaction",
    end: (call) => call.reject("Unable to delete unbroadcast transaction: Permission denied"),
    line: ["unbroadcast-review-message", "Unable to delete unbroadcast transaction: Permission denied", "error"],
  },
  {
    press: "unbroadcast-delete",
    command: "delete_unbroadcast_transaction",
    end: (call) => call.resolve(null),
    line: null,
  },
];

for (const spec of HELD_REVIEW_PRESSES) {
  const outcome = spec.line ? spec.line[2] : "done";
  test(`review: while ${spec.press} (${outcome}) is on its way, Sign, Broadcast and Delete send nothing and stay busy`, async () => {
    const page = await loadPageWithWallet({ answers: { list_unbroadcast_transactions: [] } });
    page.run("guiRuntimeSettings.require_key_before_signing = false");
    await openSend(page);
    await openReview(page, actionableBurn());
    const names = ["unbroadcast-sign", "unbroadcast-broadcast", "unbroadcast-delete"];
    const buttons = names.map((name) => page.hook(name));
    assert.deepEqual(buttons.map((button) => button.disabled), [false, false, false], "all three act before the press");
    const scrolled = [];
    page.window.Element.prototype.scrollIntoView = function scrollIntoView() {
      scrolled.push([this.textContent, this.hasAttribute(`data-${spec.line ? spec.line[0] : "none"}`)]);
    };
    page.window.Element.prototype.getClientRects = function getClientRects() {
      return this.closest(".hidden") ? [] : [{}];
    };

    page.bridge.hold(spec.command);
    page.click(page.hook(spec.press));
    await page.settle();
    assert.equal(page.bridge.callsOf(spec.command).length, 1);
    assert.deepEqual(buttons.map((button) => button.disabled), [true, true, true], "all three busy");
    // A double-click, then each of the others, each twice.
    for (const button of [...buttons, ...buttons]) page.click(button);
    await page.settle();
    const sent = ["sign_unbroadcast_transaction", "broadcast_unbroadcast_transaction", "delete_unbroadcast_transaction"];
    const counts = () => sent.map((command) => page.bridge.callsOf(command).length);
    const once = sent.map((command) => (command === spec.command ? 1 : 0));
    assert.deepEqual(counts(), once);
    assert.deepEqual(buttons.map((button) => button.disabled), [true, true, true], "still busy");
    const lists = page.bridge.callsOf("list_unbroadcast_transactions").length;

    spec.end(page.bridge.takeHeld(spec.command));
    await page.settle();
    assert.equal(page.run("unbroadcastReviewGuard.busy()"), false);
    if (spec.line) {
      const [name, text, style] = spec.line;
      assert.equal(page.text(name), text);
      assert.ok(page.hook(name).classList.contains(style));
      assert.equal(page.hidden(page.hook(name)), false);
      assert.deepEqual(scrolled.at(-1), [text, true], "the answer is brought into sight");
    } else {
      assert.equal(page.$("#transaction-panel-title").textContent, "Unbroadcast Transactions");
      assert.equal(page.hidden(page.hook("review-panel")), true);
      assert.equal(page.run("activeUnbroadcastTransaction"), null);
      assert.equal(page.bridge.callsOf("list_unbroadcast_transactions").length, lists + 1, "the list is read again");
    }
    if (spec.line && spec.line[0] === "unbroadcast-review-message") {
      // The review stays, and acts again.
      assert.equal(buttons[2].disabled, false);
      assert.equal(buttons[1].disabled, false);
    }
    assert.deepEqual(counts(), once, "one press, one command");
    await page.close();
  });
}
