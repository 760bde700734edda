// The page's lightweight decoder of transaction payloads and the display rows of a
// transaction as seen from the open wallet.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");
const { OWN, OTHER, THIRD, addressHex, shortAddress, ownWalletView, tx, payloads } = require("./transactions.js");

// Values cross from the page's realm as JSON, so they compare as plain values here.
const inPage = (page, expression) => JSON.parse(page.run(`JSON.stringify(${expression})`));
const decode = (page, bytes) => inPage(page, `decodeLightweightTransaction(${JSON.stringify(bytes)})`);
const rowsOf = (page, transaction, linked = {}, earnings = []) =>
  inPage(page, `parseDashboardTransactionRows("${"d".repeat(64)}", 120, ${JSON.stringify(transaction)}, ${JSON.stringify(linked)}, ${JSON.stringify(earnings)})`)
    .map((row) => [row.type, row.asset, row.counterparty, row.amount, row.fee]);

const label = (byte, network = 2) => `${byte.repeat(4)}...${byte.repeat(2)}2e0${network}`;
const CONTRACT = "c0".repeat(16) + "ff".repeat(16);

test("u64 fields are exact up to 2^64 - 1: numbers while exact, decimal text beyond", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const largest = 18446744073709551615n;
  const decoded = decode(page, payloads.transfer(OWN, OTHER, largest, 2n ** 53n - 1n));
  assert.equal(decoded.unsigned_transfer.value, "18446744073709551615");
  assert.equal(decoded.unsigned_transfer.txfee, 9007199254740991);
  assert.deepEqual(rowsOf(page, payloads.transfer(OWN, OTHER, largest, 2n ** 53n)), [
    ["Transfer Out", "vqzt", label(OTHER), "-184467440737.09551615", "-90071992.54740992"],
  ]);
  const reward = tx(1).u32(9).u64(largest).done();
  assert.deepEqual(decode(page, reward), { unsigned: { txtype: 1, timestamp: 9, value: "18446744073709551615" } });
  await page.close();
});

test("every kind cut at every byte decodes without throwing and gives rows; unknown kinds fall back", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const samples = [
    payloads.transfer(OWN, OTHER), payloads.swap(OWN, OTHER), payloads.loanContract(OWN, OTHER),
    payloads.loanPayment(OWN, CONTRACT), payloads.storageValue(112, 16, "ff".repeat(16), OWN),
    tx(3).zeros(730).done(), tx(4).zeros(930).done(), tx(5).zeros(870).done(), tx(9).zeros(740).done(),
    tx(10).zeros(730).done(), tx(11).zeros(730).done(), tx(12).zeros(730).done(), tx(100).zeros(710).done(),
    tx(107).zeros(1000).done(), tx(113).zeros(790).done(),
  ];
  const outcome = page.run(`(samples) => {
    for (const bytes of samples) {
      for (let end = 0; end <= bytes.length; end += 1) {
        const cut = bytes.slice(0, end);
        const decoded = decodeLightweightTransaction(cut);
        const rows = parseDashboardTransactionRows("t", 0, cut, {}, []);
        if (Object.keys(decoded).length !== 1 || !Array.isArray(rows)) return "failed at " + bytes[0] + ":" + end;
      }
    }
    return "ok";
  }`)(samples);
  assert.equal(outcome, "ok");
  assert.deepEqual(decode(page, tx(57).zeros(10).done()), { unknown: { txtype: 57 } });
  assert.deepEqual(rowsOf(page, tx(57).done()), [["Transaction", "VQZT", "dddd...dddddddd", "", "--"]]);
  assert.deepEqual(rowsOf(page, tx(0).done()), [["Genesis", "VQZT", "dddd...dddddddd", "", "--"]]);
  assert.deepEqual(rowsOf(page, {}), [["Genesis", "VQZT", "dddd...dddddddd", "", "--"]], "no known wrapper counts as type 0");
  assert.deepEqual(rowsOf(page, [], {}), [["Genesis", "VQZT", "dddd...dddddddd", "", "--"]]);
  await page.close();
});

test("text fields are taken byte for byte: padding trimmed, NUL and markup kept as text", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const markup = "<img src=x onerror=alert(1)>";
  const bytes = tx(3).u32(1).address(OWN).text(`\u00a0\t${markup.slice(0, 12)}`, 15).u64(5).u8(1).u64(7).done();
  assert.equal(decode(page, bytes).unsigned_create_token.ticker, markup.slice(0, 12));
  const withNul = tx(3).u32(1).address(OWN).hex("41004200").text("", 11).u64(5).u8(1).u64(7).done();
  assert.equal(decode(page, withNul).unsigned_create_token.ticker, "A\u0000B\u0000");
  await page.close();
});

test("storage values decode by width and sign", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const cases = [
    [101, 1, "02", true], [101, 1, "00", false], [102, 1, "ff", 255], [103, 2, "3412", 0x1234],
    [104, 4, "ffffffff", 4294967295], [105, 8, "ff".repeat(8), "18446744073709551615"],
    [106, 16, "ff".repeat(16), "340282366920938463463374607431768211455"], [108, 1, "80", "-128"],
    [109, 2, "feff", "-2"], [110, 4, "ffffff7f", "2147483647"], [111, 8, "ff".repeat(8), "-1"],
    [112, 16, "00".repeat(15) + "80", "-170141183460469231731687303715884105728"],
  ];
  for (const [type, width, valueBytes, expected] of cases) {
    const decoded = decode(page, payloads.storageValue(type, width, valueBytes, OWN));
    const [wrapper] = Object.keys(decoded);
    assert.deepEqual(decoded[wrapper].value, expected, `type ${type}`);
    assert.equal(decoded[wrapper].address, addressHex(OWN), `type ${type} address after the value`);
    assert.equal(decoded[wrapper].txfee, 25, `type ${type} fee after the address`);
  }
  await page.close();
});

test("rows per kind and role, from bytes and from decoded records", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const contractFromLookup = {
    [CONTRACT]: {
      txid: CONTRACT,
      transaction: { unsigned_loan_contract: { txtype: 7, loan_coin: "loancoin       ", lender: shortAddress(OWN) } },
    },
  };
  const cases = [
    ["sent by us", payloads.transfer(OWN, OTHER), {}, [["Transfer Out", "vqzt", label(OTHER), "-1.5", "-0.0001"]]],
    ["sent to ourselves", payloads.transfer(OWN, OWN), {}, [["Transfer Out", "vqzt", label(OWN), "-1.5", "-0.0001"]]],
    ["received", payloads.transfer(OTHER, OWN), {}, [["Transfer In", "vqzt", label(OTHER), "+1.5", "--"]]],
    ["seen by a miner", payloads.transfer(OTHER, THIRD), {}, [["Fee Earned", "VQZT", label(OTHER), "+0.0001", "--"]]],
    ["swap offered, no tips", payloads.swap(OWN, OTHER), {}, [
      ["Swap Out", "abc", label(OTHER), "-0.000005", "-0.0000001"], ["Swap In", "xyz #2", label(OTHER), "+0.000007", "--"]]],
    ["swap taken, with tip", payloads.swap(OTHER, OWN, { tip2: 3 }), {}, [
      ["Swap Out", "xyz #2", label(OTHER), "-0.000007", "-0.0000002"], ["Miner Tip Paid", "xyz #2", label(OTHER), "-0.00000003", "--"],
      ["Swap In", "abc", label(OTHER), "+0.000005", "--"]]],
    ["swap seen by a miner, tips 0", payloads.swap(OTHER, THIRD, { fee1: 0, fee2: 0 }), {}, []],
    ["swap seen by a miner, tips", payloads.swap(OTHER, THIRD, { tip1: 4 }), {}, [
      ["Fee Earned", "VQZT", "Swap", "+0.0000003", "--"], ["Tip Earned", "abc", "Swap", "+0.00000004", "--"]]],
    ["loan lent", payloads.loanContract(OWN, OTHER), {}, [["Loan Created", "loancoin", label(OTHER), "-0.00001", "-0.0000003"]]],
    ["loan borrowed", payloads.loanContract(OTHER, OWN), {}, [
      ["Loan Received", "loancoin", label(OTHER), "+0.00001", "--"], ["Collateral Locked", "col_1", label(OTHER), "-0.00002", "--"]]],
    ["payment, contract not fetched", payloads.loanPayment(OWN, CONTRACT), {}, [
      ["Loan Payment Sent", "Loan", "c0c0c0c0...ffffffff", "-0.000004", "-0.00000015"]]],
    ["payment to us as lender, contract from lookup", payloads.loanPayment(OTHER, CONTRACT), contractFromLookup, [
      ["Loan Payment Received", "loancoin       ", label(OTHER), "+0.000004", "--"]]],
    ["payment to us as lender, contract as bytes", payloads.loanPayment(OTHER, CONTRACT),
      { [CONTRACT]: { transaction: payloads.loanContract(OWN, THIRD) } }, [["Loan Payment Received", "loancoin", label(OTHER), "+0.000004", "--"]]],
    ["payment seen by a miner with tip", payloads.loanPayment(OTHER, CONTRACT, { tip: 2 }), {}, [
      ["Fee Earned", "VQZT", label(OTHER), "+0.00000015", "--"], ["Tip Earned", "Loan", label(OTHER), "+0.00000002", "--"]]],
    ["NFT collection of 12", tx(4).u32(1).address(OWN).u8(3).u8(0).text("art", 15).text("ipfs", 100).u32(12).text("", 100).u64(9).done(), {},
      [["NFT Created", "art #3", "Self", "+12", "-0.00000009"]]],
    ["storage value", payloads.storageValue(104, 4, "01", OWN), {}, [["Data Storage U32", "Data Storage", "eeee...eeeeeeee", "", "-0.00000025"]]],
    ["storage value of another", payloads.storageValue(104, 4, "01", OTHER), {}, [["Fee Earned", "VQZT", label(OTHER), "+0.00000025", "--"]]],
    ["vanity registered", tx(12).u32(1).address(OWN).hex("20".repeat(15) + "616c696365" + "2e02").u64(700).done(), {},
      [["Vanity Registered", "Vanity", "Self", "", "-0.000007"]]],
  ];
  for (const [name, transaction, linked, expected] of cases) {
    assert.deepEqual(rowsOf(page, transaction, linked), expected, name);
  }
  await page.close();
});

test("decoded records from a lookup by id: short addresses, fee sums, the reward's miner earnings", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const swap = { unsigned_swap: { txtype: 6, ticker1: "abc", value1: 5, ticker2: "xyz", value2: 7, sender1: shortAddress(OTHER),
    sender2: shortAddress(THIRD), tip1: 4, tip2: 0, txfee1: 0, txfee2: 0 } };
  assert.deepEqual(rowsOf(page, swap), [["Fee Earned", "VQZT", "Swap", "0", "--"]], "no tip rows and no zero drop for decoded records");
  const received = { unsigned_transfer: { txtype: 2, value: "150000000", coin: "vqzt", sender: shortAddress(OTHER), receiver: shortAddress(OWN), txfee: 1 } };
  assert.deepEqual(rowsOf(page, received), [["Transfer In", "vqzt", "bbbbbbbb...bbb.vqzt", "+1.5", "--"]]);
  const notWhole = { unsigned_transfer: { txtype: 2, value: 1.5, sender: shortAddress(OWN) } };
  assert.deepEqual(rowsOf(page, notWhole), [["Transfer", "VQZT", "dddd...dddddddd", "", "--"]]);
  const reward = tx(1).u32(3).u64(500000000).done();
  const earnings = [
    { earning_type: 0, asset: "", nft_series: 0, amount: "0" }, { earning_type: 1, asset: "abc", nft_series: 0, amount: "0" },
  ];
  assert.deepEqual(rowsOf(page, reward, {}, earnings), [["Mining Reward", "VQZT", "Network", "+5", "--"]]);
  const paid = [
    { earning_type: 0, amount: "10" }, { earning_type: 0, amount: "18446744073709551615" },
    { earning_type: 1, asset: "abc", nft_series: 2, amount: "3" },
  ];
  assert.deepEqual(rowsOf(page, reward, {}, paid), [
    ["Mining Reward", "VQZT", "Network", "+5", "+184467440737.09551625"], ["Miner Tip", "abc #2", "Network", "+0.00000003", "--"]]);
  await page.close();
});
