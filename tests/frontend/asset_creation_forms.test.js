// The forms that create assets: create token, issue more tokens, create NFT.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, act, message, recordCalls, setNoNode } = require("./form_helpers.js");

const HASH = "cd".repeat(32);

test("create-token checks in order, with the ticker rules at their bounds", async () => {
  const page = await openForm("Create Token");
  const validate = (ticker, supply) => {
    page.hook("create-token-ticker").value = ticker;
    page.hook("create-token-number").value = supply;
    return page.run("validateCreateTokenForm()");
  };
  page.run("walletLoaded = false");
  assert.equal(validate("GOLD", "1"), "Load a wallet before creating a token.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate("GOLD", "1"), "Address registration is required before creating a token.");
  page.run("registrationRegistered = true");
  const cases = [
    ["   ", "1", "Token ticker is required."],
    ["GO-LD", "1", "Token ticker can only contain letters, numbers, and spaces."],
    ["GÖLD", "1", "Token ticker can only contain letters, numbers, and spaces."],
    ["<b>x</b>", "1", "Token ticker can only contain letters, numbers, and spaces."],
    ["A B", "1", "Token ticker must normalize to 3 to 15 letters or numbers."],
    ["ABCDEFGHIJKLMNOP", "1", "Token ticker must normalize to 3 to 15 letters or numbers."],
    ["vq zt", "1", "Token ticker is reserved for the base coin."],
    ["GOLD", ".5", "Enter a valid initial supply with up to 8 decimal places."],
    ["GOLD", "0", "Enter a valid initial supply with up to 8 decimal places."],
    ["GOLD", "1.123456789", "Enter a valid initial supply with up to 8 decimal places."],
    ["AB C", "1", ""],
    ["ABCDEFGHIJKLMNO", "1", ""],
    ["GOLDBAR X", "1", ""],
  ];
  for (const [ticker, supply, expected] of cases) assert.equal(validate(ticker, supply), expected, `${ticker} / ${supply}`);
  await page.close();
});

test("a created token is sent with its inner space, supply in atomic units, the fixed fee, and the cap rule", async () => {
  const page = await openForm("Create Token", {
    answers: { broadcast_create_token_transaction: { response: "", txid: HASH } },
  });
  assert.equal(page.hook("create-token-fee").value, "500.00000000");
  assert.equal(page.text("create-token-fee-label"), "500.00000000 VQZT");
  assert.equal(page.text("create-token-cap"), "Hard capped");
  page.hook("create-token-allow-more").checked = true;
  page.hook("create-token-allow-more").dispatchEvent(new page.window.Event("change", { bubbles: true }));
  assert.equal(page.text("create-token-cap"), "Future issuance allowed");
  const calls = recordCalls(page, ["invalidateAssetsCatalog"]);
  page.type(page.hook("create-token-ticker"), " GOLD BAR ");
  page.type(page.hook("create-token-number"), "21000000");
  await act(page, "create-token-broadcast");
  assert.deepEqual(page.bridge.callsOf("broadcast_create_token_transaction")[0].args, {
    ticker: "GOLD BAR", number: "2100000000000000", allowMore: true, txfee: "50000000000",
    walletKey: "correct horse", broadcastNode: "127.0.0.1:18800",
  });
  assert.deepEqual(calls, [["invalidateAssetsCatalog"]]);
  assert.deepEqual(message(page, "create-token"), { text: "Token transaction broadcast.", style: "success", hidden: false });
  assert.equal(page.hook("create-token-allow-more").checked, false);
  assert.equal(page.text("create-token-cap"), "Hard capped");

  // A supply beyond the unsigned 64-bit range is the command's to refuse; its text is shown.
  page.bridge.reject("save_create_token_transaction", "Token supply must be an unsigned atomic value.");
  page.type(page.hook("create-token-ticker"), "GOLD");
  page.type(page.hook("create-token-number"), "184467440737.09551616");
  await act(page, "create-token-save");
  assert.equal(page.bridge.callsOf("save_create_token_transaction")[0].args.number, "18446744073709551616");
  assert.deepEqual(message(page, "create-token"), { text: "Token supply must be an unsigned atomic value.", style: "error", hidden: false });
  await page.close();
});

const TOKENS = [{ ticker: " GOLD ", origin_txid: "1" }, { ticker: "  ", origin_txid: "2" }, { ticker: "SILVER", origin_txid: "3" }];
const ELIGIBLE = { ticker: "GOLD", creator: "abcd1234ef.vqzt", hard_limit: false, eligible: true, reason: "" };

test("the issue form lists the node's tokens and enables the buttons only for an eligible one", async () => {
  const page = await openForm("Issue More Tokens", {
    balances: [balance("VQZT", "200")],
    answers: {
      token_list: TOKENS,
      issue_token_details: (args) =>
        args.ticker === "GOLD" ? ELIGIBLE : { ticker: args.ticker, creator: "other.vqzt", hard_limit: true, eligible: false, reason: "This token has a hard cap and cannot issue more tokens." },
      save_issue_token_transaction: { file_name: `${HASH}.json` },
    },
  });
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.value), ["GOLD", "SILVER"]);
  assert.equal(page.text("issue-token-creator"), "abcd1234ef.vqzt");
  assert.equal(page.text("issue-token-policy"), "Future issuance allowed");
  assert.deepEqual(message(page, "issue-token"), { text: "The active wallet may issue more of this token.", style: "success", hidden: false });
  assert.equal(page.hook("issue-token-save").disabled, false);

  page.select(page.hook("issue-token-ticker"), "SILVER");
  await page.settle();
  assert.equal(page.text("issue-token-policy"), "Hard capped");
  assert.deepEqual(message(page, "issue-token"), { text: "This token has a hard cap and cannot issue more tokens.", style: "error", hidden: false });
  assert.equal(page.hook("issue-token-save").disabled, true);
  page.type(page.hook("issue-token-number"), "5");
  assert.equal(message(page, "issue-token").text, "This token has a hard cap and cannot issue more tokens.", "the refusal stays while typing");
  assert.equal(page.run("validateIssueTokenForm()"), "This token has a hard cap and cannot issue more tokens.");

  page.select(page.hook("issue-token-ticker"), "GOLD");
  await page.settle();
  const validate = (supply) => {
    page.hook("issue-token-number").value = supply;
    return page.run("validateIssueTokenForm()");
  };
  assert.equal(validate("0"), "Enter a valid additional supply with up to 8 decimal places.");
  page.run("activeWalletBalances[0].balance = '9999999999'");
  assert.equal(validate("5"), "This transaction requires 100.00000000 VQZT.");
  page.run("activeWalletBalances = []");
  assert.equal(validate("5"), "", "without a base-coin row the fee is not compared");
  page.run("walletLoaded = false");
  assert.equal(validate("5"), "Load a wallet before issuing tokens.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate("5"), "Address registration is required before issuing tokens.");
  page.run("registrationRegistered = true");

  // Saving sends the node (the command asks it for the token first) and keeps the token.
  await act(page, "issue-token-save");
  assert.deepEqual(page.bridge.callsOf("save_issue_token_transaction")[0].args, {
    ticker: "GOLD", number: "500000000", txfee: "10000000000", walletKey: "correct horse", broadcastNode: "127.0.0.1:18800",
  });
  assert.equal(page.hook("issue-token-ticker").value, "GOLD");
  assert.equal(page.hook("issue-token-number").value, "");
  assert.equal(page.hook("issue-token-save").disabled, false);
  await page.close();
});

test("issue form: no tokens, a failed list, and stale answers after a change of token or node", async () => {
  const page = await openForm("Issue More Tokens", { answers: { token_list: [] } });
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.textContent), ["No tokens exist"]);
  assert.deepEqual(message(page, "issue-token"), { text: "No tokens are available to issue.", style: "error", hidden: false });
  assert.equal(page.hook("issue-token-broadcast").disabled, true);

  page.bridge.answer("token_list", TOKENS);
  page.bridge.hold("issue_token_details");
  page.run("refreshIssueTokenList()");
  await page.settle();
  const first = page.bridge.takeHeld("issue_token_details");
  page.select(page.hook("issue-token-ticker"), "SILVER");
  await page.settle();
  first.resolve(ELIGIBLE);
  await page.settle();
  assert.equal(page.run("issueTokenEligibility"), null, "the GOLD answer is dropped once SILVER is chosen");
  assert.equal(page.hook("issue-token-save").disabled, true);
  page.bridge.takeHeld("issue_token_details").resolve({ ticker: "SILVER", creator: "x", hard_limit: false, eligible: true, reason: "" });
  await page.settle();
  assert.equal(page.hook("issue-token-save").disabled, false);

  // Changing the node reloads the list; the old node's answer is dropped.
  page.bridge.release("issue_token_details");
  page.bridge.hold("token_list");
  page.run("refreshIssueTokenList()");
  await page.settle();
  const oldList = page.bridge.takeHeld("token_list");
  page.select(page.hook("broadcast-node"), "127.0.0.1:18801");
  await page.settle();
  const newList = page.bridge.takeHeld("token_list");
  assert.equal(newList.args.broadcastNode, "127.0.0.1:18801");
  oldList.resolve([{ ticker: "OLDNODE", origin_txid: "9" }]);
  await page.settle();
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.textContent), ["Loading tokens..."]);
  newList.resolve([{ ticker: "NEWNODE", origin_txid: "8" }]);
  await page.settle();
  // SILVER, the token chosen, is not on the new node's list: no other token takes its place.
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.textContent), ["No longer available: SILVER", "NEWNODE"]);

  // A list that keeps failing is retried, then shown as unavailable. The receive view's list of
  // the new node, asked for after this form's, is answered first: once a node fails, its next
  // call waits until none is on its way (the node gate).
  page.bridge.release("token_list");
  while (page.bridge.held.some((call) => call.command === "token_list")) page.bridge.takeHeld("token_list").resolve([]);
  await page.settle();
  page.bridge.reject("token_list", "Token list response had an unexpected byte length.");
  // Other views ask for the list on a node change too: only this form's calls are counted.
  const asked = () => page.bridge.callsOf("token_list").filter((c) => c.args.broadcastNode === "127.0.0.1:18801").length;
  const before = asked();
  page.run("refreshIssueTokenList()");
  await page.settle();
  for (let i = 0; i < 3; i += 1) {
    page.clock.tick(15000);
    await page.settle();
  }
  assert.equal(asked() - before, 3, "asked three times, then shown as unavailable");
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.textContent), ["Token list unavailable"]);
  assert.deepEqual(message(page, "issue-token"), { text: "Token list response had an unexpected byte length.", style: "error", hidden: false });
  page.run("resetIssueTokenSession()");
  assert.deepEqual(page.$$("[data-issue-token-ticker] option").map((o) => o.textContent), ["Load a wallet first"]);
  await page.close();
});

test("create-NFT type rules: standalone is one item, a collection at least two and indivisible", async () => {
  const page = await openForm("Create NFT");
  const state = () => ({
    count: page.hook("create-nft-count").value,
    countDisabled: page.hook("create-nft-count").disabled,
    ownership: page.hook("create-nft-ownership").value,
    ownershipDisabled: page.hook("create-nft-ownership").disabled,
    label: page.text("create-nft-type-label"),
  });
  assert.deepEqual(state(), { count: "1", countDisabled: true, ownership: "0", ownershipDisabled: false, label: "Standalone NFT" });
  page.select(page.hook("create-nft-ownership"), "1");
  page.select(page.hook("create-nft-series"), "1");
  assert.deepEqual(state(), { count: "2", countDisabled: false, ownership: "0", ownershipDisabled: true, label: "Collection" });
  page.type(page.hook("create-nft-count"), "1");
  assert.equal(page.hook("create-nft-count").value, "1", "typing does not change the value");
  assert.equal(page.text("create-nft-count-label"), "1");
  page.hook("create-nft-count").dispatchEvent(new page.window.Event("blur"));
  assert.equal(page.hook("create-nft-count").value, "2", "leaving the field raises it");
  page.type(page.hook("create-nft-count"), "50");
  page.select(page.hook("create-nft-series"), "0");
  assert.deepEqual(state(), { count: "1", countDisabled: true, ownership: "0", ownershipDisabled: false, label: "Standalone NFT" });
  await page.close();
});

test("create-NFT checks in order, with the CID and description bounds", async () => {
  const page = await openForm("Create NFT", { balances: [balance("VQZT", "0.5")] });
  const fill = ({ name = "Art One", cid = "bafy", description = "", series = "0", count = "1" } = {}) => {
    page.hook("create-nft-series").value = series;
    page.hook("create-nft-name").value = name;
    page.hook("create-nft-ipfs").value = cid;
    page.hook("create-nft-description").value = description;
    page.hook("create-nft-count").value = count;
    return page.run("validateCreateNftForm()");
  };
  page.run("walletLoaded = false");
  assert.equal(fill(), "Load a wallet before creating an NFT.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(fill(), "Address registration is required before creating an NFT.");
  page.run("registrationRegistered = true");
  const cases = [
    [{ name: " " }, "NFT name is required."],
    [{ name: "Art_One" }, "NFT name can only contain letters, numbers, and spaces."],
    [{ name: "A B" }, "NFT name must normalize to 3 to 15 letters or numbers."],
    [{ name: "v q z t" }, "NFT name is reserved for the base coin."],
    [{ cid: "  " }, "IPFS CID is required."],
    [{ cid: "x".repeat(101) }, "IPFS CID must be an ASCII value no longer than 100 characters."],
    [{ cid: "bafyé" }, "IPFS CID must be an ASCII value no longer than 100 characters."],
    [{ cid: "javascript:\x01" }, "IPFS CID must be an ASCII value no longer than 100 characters."],
    [{ description: "d".repeat(101) }, "NFT description must be ASCII and no longer than 100 characters."],
    [{ description: "line\nbreak" }, "NFT description must be ASCII and no longer than 100 characters."],
    [{ count: "0" }, "Enter a valid NFT item count."],
    [{ series: "1", count: "4294967296" }, "Enter a valid NFT item count."],
    [{ count: "2" }, "A standalone NFT must create exactly 1 item."],
    [{ series: "1", count: "1" }, "An NFT collection must contain at least 2 items."],
    [{ series: "1", count: "2", cid: "c".repeat(100), description: "<b>" + "d".repeat(97) }, ""],
    [{ series: "1", count: "4294967295" }, ""],
  ];
  for (const [fields, expected] of cases) assert.equal(fill(fields), expected, JSON.stringify(fields));
  page.run("activeWalletBalances[0].balance = '49999999'");
  assert.equal(fill(), "This transaction requires 0.50000000 VQZT.");
  await page.close();
});

test("a create-NFT press fetches missing balances before the fee check, then sends the payload", async () => {
  const page = await openForm("Create NFT", {
    answers: {
      get_active_wallet_balances: [balance("VQZT", "1")],
      save_create_nft_transaction: { file_name: `${HASH}.json` },
    },
  });
  page.select(page.hook("create-nft-series"), "1");
  page.type(page.hook("create-nft-name"), " My Art ");
  page.type(page.hook("create-nft-ipfs"), " bafycid ");
  page.type(page.hook("create-nft-count"), "10");
  page.type(page.hook("create-nft-description"), " hello ");
  setNoNode(page);
  page.run("populateBroadcastNodeList()");
  await page.settle();
  await act(page, "create-nft-save");
  assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, 1);
  assert.deepEqual(page.bridge.callsOf("save_create_nft_transaction")[0].args, {
    series: 1, ownershipType: 0, nftName: "My Art", itemIpfs: "bafycid", count: 10, description: "hello",
    txfee: "50000000", walletKey: "correct horse",
  });
  assert.deepEqual(message(page, "create-nft"), { text: `NFT transaction saved: ${HASH}.json`, style: "success", hidden: false });
  assert.equal(page.hook("create-nft-series").value, "0");
  assert.equal(page.hook("create-nft-count").value, "1");

  page.run("activeWalletBalances = []");
  page.bridge.reject("get_active_wallet_balances", "Unable to connect to broadcast node.");
  page.type(page.hook("create-nft-name"), "Art");
  await act(page, "create-nft-broadcast");
  assert.deepEqual(message(page, "create-nft"), { text: "Unable to connect to broadcast node.", style: "error", hidden: false });
  assert.equal(page.hidden(page.hook("backup-key-modal")), true, "no key asked after the failed fetch");
  await page.close();
});
