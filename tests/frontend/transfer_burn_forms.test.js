// The shared amount rules and action flow of the transaction forms, seen through the transfer
// and burn forms.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage } = require("./page.js");
const { balance, openForm, enterKey, act, message, recordCalls, setNoNode } = require("./form_helpers.js");

const HASH = "ab".repeat(32);
// A receiver typed as a short address, sent as typed (a vanity receiver is resolved first:
// vanity_receiver.test.js).
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";
const SAVED = { file_name: `${HASH}.json`, transaction_type: 8, type_name: "Transfer", status: "ready" };

test("decimal amounts become atomic units only in the one accepted form", () => {
  const page = loadPage({ bridge: false });
  const cases = [
    ["1", "100000000"], ["1.", "100000000"], ["0.5", "50000000"], ["007", "700000000"], [" 2.25 ", "225000000"],
    ["0.00000001", "1"], ["18446744073709551616", "1844674407370955161600000000"],
    [".5", null], ["-1", null], ["+1", null], ["1e3", null], ["1,5", null], ["1 000", null], ["", null],
    ["0.123456789", null], ["1..2", null], ["٣", null], [null, null],
  ];
  for (const [text, atomic] of cases) {
    const answer = page.run(`(() => { const v = decimalToAtomic(${JSON.stringify(text)}); return v === null ? null : v.toString(); })()`);
    assert.equal(answer, atomic, String(text));
  }
  const shown = [["50000000", "0.50000000"], ["10000", "0.00010000"], ["0", "0.00000000"], ["123456789012345678", "1234567890.12345678"]];
  for (const [atomic, text] of shown) assert.equal(page.run(`atomicToDecimal(${atomic}n)`), text);
  return page.close();
});

test("the transfer fee is 1% of a base-coin amount rounded up, else one coin", async () => {
  const page = await openForm("Transfer", { balances: [balance("VQZT", "100"), balance("TOK", "5")] });
  const fee = (asset, amount) => {
    page.select(page.hook("transfer-asset"), `${asset}|0`);
    page.type(page.hook("transfer-amount"), amount);
    return page.hook("transfer-fee").value;
  };
  assert.equal(fee("VQZT", "1"), "0.01000000");
  assert.equal(fee("VQZT", "0.00000001"), "0.00000001");
  assert.equal(fee("VQZT", "0.00000100"), "0.00000001");
  assert.equal(fee("VQZT", "0.00000101"), "0.00000002");
  assert.equal(fee("VQZT", "0"), "");
  assert.equal(fee("VQZT", ".5"), "");
  assert.equal(fee("TOK", "0.00000001"), "1.00000000");
  // Far beyond 2^53 the ceiling stays exact.
  const big = page.run("minimumTransferFee(18446744073709551615n, 'VQZT').toString()");
  assert.equal(big, "184467440737095517");
  await page.close();
});

test("the transfer list holds spendable balances sorted by asset and series, and says why it is empty", async () => {
  const page = await openForm("Transfer", {
    balances: [balance("ZED", "1"), balance("ART", "1", 2), balance("VQZT", "3"), balance("ART", "1", 1), balance("NIL", "0"), balance(" ", "4")],
    nfts: [{ nft_name: "ART", series: 1, ownership_type: 0, remaining_supply: "0" }],
  });
  const options = () => page.$$("[data-transfer-asset] option").map((o) => [o.value, o.textContent]);
  assert.deepEqual(options(), [["ART|1", "ART #1 (1)"], ["ART|2", "ART #2 (1)"], ["VQZT|0", "VQZT (3)"], ["ZED|0", "ZED (1)"]]);
  assert.equal(page.hook("transfer-asset").value, "ART|1");
  // An indivisible NFT is sent as one item, locked.
  assert.equal(page.hook("transfer-amount").value, "1");
  assert.equal(page.hook("transfer-amount").disabled, true);
  assert.equal(page.text("transfer-balance"), "1 ART #1");
  assert.equal(page.text("transfer-sender"), "abcd1234ef.vqzt");
  // Without rows the asset shown is named as no longer available, before the list's own text;
  // with nothing chosen the list says only why it is empty.
  page.run("activeWalletBalances = []; refreshTransferAssetOptions();");
  assert.deepEqual(options(), [["", "No longer available: ART #1 (1)"], ["", "No spendable assets found"]]);
  page.run("clearTransferForm(); refreshTransferAssetOptions();");
  assert.deepEqual(options(), [["", "No spendable assets found"]]);
  await page.close();
});

test("transfer checks run in order, each with its own text", async () => {
  const page = await openForm("Transfer", {
    balances: [balance("VQZT", "5"), balance("TOK", "2"), balance("ART", "1")],
    nfts: [{ nft_name: "art", series: 0, ownership_type: 0, remaining_supply: "0" }],
  });
  const validate = () => page.run("validateTransferForm()");
  const set = (receiver, asset, amount, fee) => {
    page.hook("transfer-receiver").value = receiver;
    page.hook("transfer-asset").value = asset;
    page.run("updateTransferDerivedFields()");
    page.hook("transfer-amount").value = amount;
    page.run("updateTransferFee()");
    if (fee !== undefined) page.hook("transfer-fee").value = fee;
  };
  page.run("walletLoaded = false");
  assert.equal(validate(), "Load a wallet before creating a transfer.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate(), "Address registration is required before creating a transfer.");
  page.run("registrationRegistered = true; transferAssetSelect.selectedIndex = -1");
  assert.equal(validate(), "Select a coin, token, or NFT to transfer.");
  set("  ", "VQZT|0", "1");
  assert.equal(validate(), "Enter a receiver address.");
  for (const own of ["ABCD1234EF.VQZT", " abcd1234ef.vqzt ", "00112233445566778899AABBCCDDEEFF0011223344"]) {
    set(own, "VQZT|0", "1");
    assert.equal(validate(), "Receiver cannot be the active wallet address.", own);
  }
  for (const amount of [".5", "0", "-1", "1,5", "1e2", "0.000000001", ""]) {
    set(FRIEND, "VQZT|0", amount);
    assert.equal(validate(), "Enter a valid amount with up to 8 decimal places.", amount);
  }
  set(FRIEND, "ART|0", "1");
  page.hook("transfer-amount").value = "0.5";
  assert.equal(validate(), "NFT transfers must send exactly 1 item.");
  set(FRIEND, "VQZT|0", "5.00000001");
  assert.equal(validate(), "Amount exceeds the available balance for this asset.");
  set(FRIEND, "VQZT|0", "1", "a lot");
  assert.equal(validate(), "Transaction fee could not be calculated.");
  set(FRIEND, "VQZT|0", "1", "0.00999999");
  assert.equal(validate(), "Transaction fee must be at least 0.01000000 VQZT.");
  set(FRIEND, "VQZT|0", "4.96");
  assert.equal(validate(), "Amount plus transaction fee exceeds the available base coin balance.");
  set(FRIEND, "VQZT|0", "4.95");
  assert.equal(validate(), "");
  page.run(`activeWalletBalances = [${JSON.stringify(balance("VQZT", "0.99999999"))}, ${JSON.stringify(balance("TOK", "2"))}]; refreshTransferAssetOptions();`);
  set(FRIEND, "TOK|0", "2");
  assert.equal(validate(), "This transfer needs 1.00000000 VQZT for the transaction fee.");
  await page.close();
});

test("a save runs the whole flow: key prompt, busy buttons, exact arguments, success, cleared form, list refreshed", async () => {
  const page = await openForm("Transfer", {
    balances: [balance("VQZT", "5")],
    answers: { save_transfer_transaction: SAVED },
  });
  const calls = recordCalls(page, ["refreshUnbroadcastTransactions"]);
  page.bridge.hold("save_transfer_transaction");
  page.type(page.hook("transfer-receiver"), `  ${FRIEND} `);
  page.type(page.hook("transfer-amount"), "1.5");
  page.click(page.hook("transfer-save"));
  await page.settle();
  assert.equal(page.text("backup-key-title"), "Sign Transaction");
  assert.equal(page.bridge.callsOf("save_transfer_transaction").length, 0, "nothing is sent before the key");
  await enterKey(page, "  key with spaces ");
  assert.equal(page.hook("transfer-save").disabled, true);
  assert.equal(page.hook("transfer-broadcast").disabled, true);
  assert.deepEqual(message(page, "transfer"), { text: "Signing and saving transfer...", style: "", hidden: false });
  const held = page.bridge.takeHeld("save_transfer_transaction");
  assert.deepEqual(held.args, {
    receiver: FRIEND, coin: "VQZT", nftSeries: 0, value: "150000000", txfee: "1500000",
    walletKey: "  key with spaces ", broadcastNode: "127.0.0.1:18800",
  });
  held.resolve(SAVED);
  await page.settle();
  assert.deepEqual(message(page, "transfer"), { text: `Transfer saved to unbroadcast transactions: ${HASH}.json`, style: "success", hidden: false });
  assert.equal(page.hook("transfer-receiver").value, "");
  assert.equal(page.hook("transfer-amount").value, "");
  assert.equal(page.hook("transfer-asset").value, "", "no asset until the next balance render");
  assert.equal(page.hook("transfer-save").disabled, false);
  assert.deepEqual(calls, [["refreshUnbroadcastTransactions"]]);
  page.run("refreshTransferAssetOptions()");
  assert.equal(page.hook("transfer-asset").value, "VQZT|0");
  await page.close();
});

test("signing without the key setting, a dismissed prompt, and a blank key", async (t) => {
  await t.test("setting off: no prompt, walletKey null", async () => {
    const page = await openForm("Transfer", { balances: [balance("VQZT", "5")], answers: { broadcast_transfer_transaction: { response: "", txid: HASH } } });
    page.run("guiRuntimeSettings.require_key_before_signing = false");
    page.type(page.hook("transfer-receiver"), FRIEND);
    page.type(page.hook("transfer-amount"), "1");
    page.click(page.hook("transfer-broadcast"));
    await page.settle();
    assert.equal(page.hidden(page.hook("backup-key-modal")), true);
    assert.equal(page.bridge.callsOf("broadcast_transfer_transaction")[0].args.walletKey, null);
    assert.deepEqual(message(page, "transfer"), { text: "Transfer broadcast.", style: "success", hidden: false });
    await page.close();
  });
  await t.test("dismissed with Escape: cancelled in neutral style, nothing sent", async () => {
    const page = await openForm("Transfer", { balances: [balance("VQZT", "5")] });
    page.type(page.hook("transfer-receiver"), FRIEND);
    page.type(page.hook("transfer-amount"), "1");
    page.click(page.hook("transfer-broadcast"));
    await page.settle();
    page.hook("backup-key-input").value = "   ";
    page.submit(page.hook("backup-key-form"));
    assert.equal(page.hidden(page.hook("backup-key-modal")), false, "a blank key keeps the prompt open");
    assert.equal(page.text("backup-key-message"), "Wallet encryption key cannot be empty.");
    page.key("Escape");
    await page.settle();
    assert.deepEqual(message(page, "transfer"), { text: "Signing cancelled.", style: "", hidden: false });
    assert.equal(page.bridge.callsOf("broadcast_transfer_transaction").length, 0);
    assert.equal(page.hook("transfer-amount").value, "1");
    await page.close();
  });
});

test("without a node the key is asked first, then the page's own error; buttons come back", async () => {
  const page = await openForm("Transfer", { balances: [balance("VQZT", "5")] });
  page.type(page.hook("transfer-receiver"), FRIEND);
  page.type(page.hook("transfer-amount"), "1");
  setNoNode(page);
  for (const [button, text] of [
    ["transfer-broadcast", "Error: Select a broadcast node before broadcasting."],
    ["transfer-save", "Error: Select a broadcast node before saving."],
  ]) {
    page.click(page.hook(button));
    await page.settle();
    assert.equal(page.hidden(page.hook("backup-key-modal")), false, "key first");
    await enterKey(page);
    assert.deepEqual(message(page, "transfer"), { text, style: "error", hidden: false });
    assert.equal(page.hook(button).disabled, false);
  }
  assert.equal(page.bridge.calls.filter((c) => c.command.endsWith("_transfer_transaction")).length, 0);
  assert.equal(page.hook("transfer-amount").value, "1");
  await page.close();
});

test("a refused command shows its text unchanged and keeps the fields; no bridge says so", async () => {
  const page = await openForm("Transfer", { balances: [balance("VQZT", "5")] });
  page.bridge.reject("broadcast_transfer_transaction", "Receiver is on a different network.");
  page.type(page.hook("transfer-receiver"), FRIEND);
  page.type(page.hook("transfer-amount"), "1");
  await act(page, "transfer-broadcast");
  assert.deepEqual(message(page, "transfer"), { text: "Receiver is on a different network.", style: "error", hidden: false });
  assert.equal(page.hook("transfer-receiver").value, FRIEND);
  assert.equal(page.hook("transfer-broadcast").disabled, false);
  page.run("delete window.__QV__");
  page.click(page.hook("transfer-broadcast"));
  await page.settle();
  assert.deepEqual(message(page, "transfer"), { text: "Wallet bridge is not available.", style: "error", hidden: false });
  await page.close();
});

test("an answer after the user moved on clears its own form silently; one after a wallet change is dropped", async () => {
  const page = await openForm("Transfer", { balances: [balance("VQZT", "5")] });
  page.bridge.hold("broadcast_transfer_transaction");
  page.type(page.hook("transfer-receiver"), FRIEND);
  page.type(page.hook("transfer-amount"), "1");
  await act(page, "transfer-broadcast");
  page.click(page.$('[data-transaction-type="Burn"]'));
  await page.settle();
  page.bridge.takeHeld("broadcast_transfer_transaction").resolve({ response: "accepted", txid: HASH });
  await page.settle();
  assert.equal(page.hook("transfer-receiver").value, "", "its own form is cleared");
  assert.equal(message(page, "transfer").text, "");
  assert.equal(message(page, "burn").text, "");

  // The wallet is locked and opened again while a save runs: the old answer changes nothing.
  page.click(page.$('[data-transaction-type="Transfer"]'));
  await page.settle();
  page.bridge.hold("save_transfer_transaction");
  page.type(page.hook("transfer-receiver"), FRIEND);
  page.type(page.hook("transfer-amount"), "1");
  await act(page, "transfer-save");
  page.run("walletSessionGeneration += 1; releasePressGuards()");
  page.type(page.hook("transfer-receiver"), "typed in the new session");
  const calls = recordCalls(page, ["refreshUnbroadcastTransactions"]);
  page.bridge.takeHeld("save_transfer_transaction").resolve(SAVED);
  await page.settle();
  assert.equal(page.hook("transfer-receiver").value, "typed in the new session");
  assert.deepEqual(calls, []);
  assert.equal(page.hook("transfer-save").disabled, false);
  await page.close();
});

test("leaving the send view empties every form; switching forms inside it keeps their inputs", async () => {
  const page = await openForm("Transfer", { balances: [balance("VQZT", "5"), balance("TOK", "3")] });
  page.type(page.hook("transfer-receiver"), FRIEND);
  page.click(page.$('[data-transaction-type="Burn"]'));
  await page.settle();
  page.select(page.hook("burn-asset"), "TOK|0");
  page.type(page.hook("burn-amount"), "1");
  page.click(page.$('[data-transaction-type="Transfer"]'));
  await page.settle();
  assert.equal(page.hook("transfer-receiver").value, FRIEND);
  assert.equal(page.hook("burn-amount").value, "1");
  page.click(page.$('.nav-item[data-view="dashboard"]'));
  page.click(page.$('.nav-item[data-view="send"]'));
  await page.settle();
  assert.equal(page.hook("transfer-receiver").value, "");
  assert.equal(page.hook("burn-amount").value, "");
  assert.equal(page.hook("burn-asset").value, "");
  await page.close();
});

test("the transfer loads balances and the NFT registry together, once per wallet and node", async () => {
  const page = await openForm("Transfer", {
    answers: { get_active_wallet_balances: [balance("VQZT", "2"), balance("ART", "1")] },
    nfts: [{ nft_name: "ART", series: 0, ownership_type: 1, remaining_supply: "0" }],
  });
  assert.deepEqual(page.bridge.commands().filter((c) => c === "get_active_wallet_balances" || c === "nft_list"), ["get_active_wallet_balances", "nft_list"]);
  const art = page.$('[data-transfer-asset] option[value="ART|0"]');
  assert.equal(art.dataset.isNft, "true");
  assert.equal(art.dataset.ownershipType, "1");
  assert.equal(message(page, "transfer").text, "");
  page.run("prepareTransferForm()");
  await page.settle();
  assert.equal(page.bridge.callsOf("nft_list").length, 1, "the registry is kept for the same wallet and node");
  page.bridge.reject("get_active_wallet_balances", "Unable to connect to broadcast node.");
  page.run("activeWalletBalances = []; prepareTransferForm()");
  await page.settle();
  assert.deepEqual(message(page, "transfer"), { text: "Unable to connect to broadcast node.", style: "error", hidden: false });
  await page.close();
});

test("the burn list never offers the base coin and describes what is burnt", async () => {
  const page = await openForm("Burn", {
    balances: [balance("VQZT", "2"), balance("TOK", "3"), balance("ART", "1", 4), balance("RWA", "0.5"), balance("ONE", "1"), balance("EMPTY", "0")],
    nfts: [
      { nft_name: "ART", series: 4, ownership_type: 0, remaining_supply: "0" },
      { nft_name: "RWA", series: 0, ownership_type: 1, remaining_supply: "0" },
      { nft_name: "ONE", series: 0, ownership_type: 0, remaining_supply: "0" },
    ],
  });
  assert.deepEqual(page.$$("[data-burn-asset] option").map((o) => o.textContent), ["Select an asset", "TOK (3)", "ART #4 (1)", "RWA (0.5)", "ONE (1)"]);
  assert.equal(page.text("burn-fee-label"), "0.00010000 VQZT");
  assert.equal(page.text("burn-address"), "abcd1234ef.vqzt");
  const pick = (value) => {
    page.select(page.hook("burn-asset"), value);
    return [page.text("burn-available"), page.text("burn-type"), page.hook("burn-amount").value, page.hook("burn-amount").disabled];
  };
  assert.deepEqual(pick("TOK|0"), ["3.00000000 TOK", "Token", "", false]);
  assert.deepEqual(pick("ART|4"), ["1.00000000 ART", "NFT #4", "1.00000000", true]);
  assert.deepEqual(pick("RWA|0"), ["0.50000000 RWA", "NFT / RWA", "1.00000000", false]);
  assert.deepEqual(pick(""), ["--", "--", "", false]);
  page.run("activeWalletBalances = [{ asset: 'VQZT', nft_series: 0, balance: '100' }]; populateBurnAssets()");
  assert.deepEqual(page.$$("[data-burn-asset] option").map((o) => o.textContent), ["No burnable assets"]);
  await page.close();
});

test("burn checks run in order, each with its own text", async () => {
  const page = await openForm("Burn", {
    balances: [balance("VQZT", "0.0001"), balance("TOK", "3"), balance("ONE", "1")],
    nfts: [{ nft_name: "ONE", series: 0, ownership_type: 0, remaining_supply: "0" }],
  });
  const validate = () => page.run("validateBurnForm()");
  page.run("walletLoaded = false");
  assert.equal(validate(), "Load a wallet before burning an asset.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate(), "Address registration is required before burning an asset.");
  page.run("registrationRegistered = true");
  assert.equal(validate(), "Select an asset to burn.");
  page.select(page.hook("burn-asset"), "TOK|0");
  for (const amount of ["", "0", ".1", "abc", "1.000000001"]) {
    page.hook("burn-amount").value = amount;
    assert.equal(validate(), "Enter a valid burn amount.", amount);
  }
  page.select(page.hook("burn-asset"), "ONE|0");
  page.hook("burn-amount").value = "0.5";
  assert.equal(validate(), "NFT burns must destroy exactly 1.00000000 units.");
  page.select(page.hook("burn-asset"), "TOK|0");
  page.hook("burn-amount").value = "3.00000001";
  assert.equal(validate(), "Burn amount cannot exceed the selected asset balance.");
  page.hook("burn-amount").value = "3";
  assert.equal(validate(), "");
  page.run("activeWalletBalances[0].balance = '9999'");
  assert.equal(validate(), "Burning requires 0.00010000 VQZT for the transaction fee.");
  await page.close();
});

test("a burn fetches missing balances first, saves without a node, and a broadcast invalidates what it changed", async () => {
  const page = await openForm("Burn", {
    answers: {
      get_active_wallet_balances: [balance("VQZT", "1"), balance("TOK", "3")],
      save_burn_transaction: { file_name: `${HASH}.json` },
      broadcast_burn_transaction: { response: "Transaction accepted", txid: HASH },
    },
  });
  page.select(page.hook("burn-asset"), "TOK|0");
  page.type(page.hook("burn-amount"), "2");
  setNoNode(page);
  await act(page, "burn-save");
  assert.deepEqual(page.bridge.callsOf("save_burn_transaction")[0].args, {
    coin: "TOK", nftSeries: 0, value: "200000000", txfee: "10000", walletKey: "correct horse",
  });
  assert.deepEqual(message(page, "burn"), { text: `Burn transaction saved: ${HASH}.json`, style: "success", hidden: false });
  assert.equal(page.hook("burn-asset").value, "");

  page.run("populateBroadcastNodeList()");
  await page.settle();
  const calls = recordCalls(page, ["invalidateAssetsCatalog", "invalidateDashboardNftBalanceKeys", "resetNftsPage"]);
  page.select(page.hook("burn-asset"), "TOK|0");
  page.type(page.hook("burn-amount"), "1");
  await act(page, "burn-broadcast");
  assert.equal(page.bridge.callsOf("broadcast_burn_transaction")[0].args.broadcastNode, "127.0.0.1:18800");
  assert.deepEqual(calls.map((c) => c[0]), ["invalidateAssetsCatalog", "invalidateDashboardNftBalanceKeys", "resetNftsPage"]);
  assert.equal(page.run("activeWalletBalances.length"), 0);
  assert.deepEqual(message(page, "burn"), { text: "Transaction accepted", style: "success", hidden: false });

  // With the cache empty the next action fetches again before it validates; a failure ends it.
  page.bridge.reject("get_active_wallet_balances", "Broadcast node cannot be empty.");
  await act(page, "burn-broadcast");
  assert.deepEqual(message(page, "burn"), { text: "Broadcast node cannot be empty.", style: "error", hidden: false });
  assert.equal(page.bridge.callsOf("broadcast_burn_transaction").length, 1);
  await page.close();
});
