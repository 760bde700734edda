// Test material for transactions: a byte builder that lays a payload out field by field in
// the ledger's order (little-endian integers, space-padded texts, 22-byte addresses), the
// wallets used as "us" and as counterparties, and a wallet view for them.
"use strict";

const { walletView } = require("./page.js");

// 20-byte bodies of the test addresses, one repeated byte each.
const OWN = "aa";
const OTHER = "bb";
const THIRD = "cc";

function addressHex(byte, network = 2) {
  return `${byte.repeat(20)}2e${network.toString(16).padStart(2, "0")}`;
}

function shortAddress(byte) {
  return `${byte.repeat(20)}.vqzt`;
}

function ownWalletView(overrides = {}) {
  return walletView(Object.assign({ short_address: shortAddress(OWN), short_address_hex: addressHex(OWN) }, overrides));
}

class Bytes {
  constructor(type) {
    this.bytes = [type];
  }
  u8(value) {
    this.bytes.push(value & 0xff);
    return this;
  }
  uint(value, width) {
    let rest = BigInt(value);
    if (rest < 0n) rest = BigInt.asUintN(width * 8, rest);
    for (let index = 0; index < width; index += 1) {
      this.bytes.push(Number(rest & 0xffn));
      rest >>= 8n;
    }
    return this;
  }
  u32(value) {
    return this.uint(value, 4);
  }
  u64(value) {
    return this.uint(value, 8);
  }
  text(text, width) {
    const codes = Array.from(Buffer.from(text, "latin1"));
    for (let index = 0; index < width; index += 1) this.bytes.push(index < codes.length ? codes[index] : 0x20);
    return this;
  }
  hex(text) {
    for (let index = 0; index < text.length; index += 2) this.bytes.push(parseInt(text.slice(index, index + 2), 16));
    return this;
  }
  address(byte, network = 2) {
    return this.hex(addressHex(byte, network));
  }
  zeros(count) {
    for (let index = 0; index < count; index += 1) this.bytes.push(0);
    return this;
  }
  done() {
    return this.bytes;
  }
}

const tx = (type) => new Bytes(type);

// One payload of each kind, the wallet `from` as the acting party, amounts as given.
const payloads = {
  transfer: (from, to, value = 150000000, fee = 10000, coin = "vqzt") =>
    tx(2).u32(1700000000).u64(value).text(coin, 15).u32(0).address(from).address(to).u64(fee).zeros(666).done(),
  swap: (one, two, { value1 = 500, value2 = 700, tip1 = 0, tip2 = 0, fee1 = 10, fee2 = 20 } = {}) =>
    tx(6).u32(1).u32(99).text("abc", 15).u32(0).u64(value1).text("xyz", 15).u32(2).u64(value2)
      .address(one).address(two).u64(tip1).u64(tip2).u64(fee1).u64(fee2).zeros(1332).done(),
  loanContract: (lender, borrower, coin = "loancoin") =>
    tx(7).u32(5).text(coin, 15).u64(1000).address(lender).text("col_1", 21).u64(2000).address(borrower)
      .text("d", 1).u8(3).u64(400).u8(2).u64(50).u64(30).zeros(1332).done(),
  loanPayment: (payer, contractHash, { payback = 400, tip = 0, fee = 15 } = {}) =>
    tx(8).u32(6).u64(payback).hex(contractHash).address(payer).u64(tip).u64(fee).zeros(666).done(),
  storageValue: (type, width, valueBytes, owner, key = "note") =>
    tx(type).u32(7).hex("ee".repeat(32)).text(key, 50).hex(valueBytes.padEnd(width * 2, "0")).address(owner).u64(25)
      .zeros(666).done(),
};

module.exports = { OWN, OTHER, THIRD, addressHex, shortAddress, ownWalletView, tx, payloads };
