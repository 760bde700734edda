// The page's lightweight decoder against the back end's decoder on the same bytes: one
// payload of every kind, written by the wallet's payload writer and decoded by the back end
// (tests/data/page_decoder/payloads.json, kept true by PageDecoderFixture in test_app).
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadPageWithWallet, walletView } = require("./page.js");

// Integers too large for a double are read as their digits, so they compare exactly.
function readFixture() {
  const text = fs.readFileSync(path.join(__dirname, "../data/page_decoder/payloads.json"), "utf8");
  return JSON.parse(text.replace(/(:\s*)(-?\d{16,})(?=\s*[,}\]])/g, '$1"$2"'));
}

const SENDER = "0123456789abcdef0123456789abcdef01234567.vqzt";
const SUFFIXES = { "01": "vqz", "02": "vqzt" };
const shortFromHex = (hex) => `${hex.slice(0, 40)}.${SUFFIXES[hex.slice(42)]}`;
const vanityFromHex = (hex) => `${Buffer.from(hex.slice(0, 40), "hex").toString("latin1").trim()}.${SUFFIXES[hex.slice(42)]}`;
const padding = /^[\t\n\v\f\r \u00a0]+|[\t\n\v\f\r \u00a0]+$/g;
const ADDRESS_KEYS = new Set(["sender", "receiver", "creator", "advertiser", "sender1", "sender2", "lender", "borrower", "address"]);

function sameField(key, light, full) {
  if (ADDRESS_KEYS.has(key)) return shortFromHex(light) === full;
  if (key === "vanity_address") return vanityFromHex(light) === String(full).trim();
  if (typeof light === "string" && /^[0-9a-f]{64}$/.test(light)) return light === String(full).toLowerCase();
  if (typeof light === "string" && !/^-?\d+$/.test(light)) return light === String(full).replace(padding, "");
  if (typeof light === "boolean") return light === (full === true || full === 1);
  return BigInt(String(light)) === BigInt(String(full));
}

test("every field the page reads equals the back end's decoding of the same bytes, and both give the same amounts", async () => {
  const fixture = readFixture();
  assert.ok(fixture.length >= 25);
  const page = await loadPageWithWallet({}, walletView({ short_address: SENDER, short_address_hex: `${SENDER.slice(0, 40)}2e02` }));
  for (const { kind, bytes, decoded } of fixture) {
    const array = Array.from(Buffer.from(bytes, "hex"));
    const light = JSON.parse(page.run(`JSON.stringify(decodeLightweightTransaction(${JSON.stringify(array)}))`));
    const [wrapper] = Object.keys(light);
    assert.equal(wrapper, Object.keys(decoded)[0], kind);
    for (const [key, value] of Object.entries(light[wrapper])) {
      if (kind === "marketing" && key === "ad_data") continue; // the page keeps the campaign fields as one text
      // Keys the page names its own way: the NFT's description, the vanity fee read twice, and
      // the time, which the back end calls timestamp for some kinds (readers take either).
      let fullKey = { description: "desc", fee: "txfee" }[key] || key;
      if (key === "time" && !(key in decoded[wrapper])) fullKey = "timestamp";
      assert.ok(fullKey in decoded[wrapper], `${kind}: ${key} is not in the back end's record`);
      assert.ok(sameField(key, value, decoded[wrapper][fullKey]), `${kind}: ${key} ${JSON.stringify(value)} vs ${JSON.stringify(decoded[wrapper][fullKey])}`);
    }
    // The back end's record as the page holds it after a lookup: big integers as digits.
    const rows = (input) => JSON.parse(page.run(`JSON.stringify(parseDashboardTransactionRows("t", 5, ${JSON.stringify(input)}, {}, []))`))
      .map((row) => [row.type, row.amount, row.fee]);
    // The payment's payer is another wallet: from bytes a third party also sees the tip it
    // earned, which a decoded record does not show; every other kind is sent by the open wallet.
    if (kind === "contract_payment") continue;
    assert.deepEqual(rows(array), rows(decoded), `${kind}: rows from bytes and from the decoded record`);
    assert.notEqual(rows(array)[0][0], "Fee Earned", `${kind}: the fixture's sender is the open wallet`);
  }
  await page.close();
});
