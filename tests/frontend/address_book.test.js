// The address book: reading the stored document, label precedence, entries from the sync and
// from payment URIs, vanity lookups, the view, and never overwriting a file it could not read.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");
const { OWN, OTHER, THIRD, addressHex, shortAddress, ownWalletView, payloads } = require("./transactions.js");
const { bookAnswers } = require("./history_fixture.js");

const inPage = async (page, expression) => JSON.parse(await page.run(`(async () => JSON.stringify((await (${expression})) ?? null))()`));

const vanityHex = (name) => Buffer.from(name.padStart(20, " "), "latin1").toString("hex") + "2e02";

test("reading: canonical keys, 44-digit forms, vanity keys dropped, missing times filled in", async () => {
  const now = Math.floor(Date.UTC(2026, 0, 2, 3, 4, 5) / 1000);
  const stored = JSON.stringify({ entries: {
    [`${"AB".repeat(20)}.VQZT`]: { label: " Shop ", label_source: "", vanity: "", latest_txid: "t1", created_at: 0, updated_at: 17 },
    [addressHex(OTHER)]: { label: "Bob", label_source: "user", vanity: "bob.vqzt", created_at: 5, updated_at: 6 },
    [vanityHex("carol")]: { label: "vanity key" },
    "not an address": { label: "x" },
    [shortAddress(THIRD)]: "not an object",
  } });
  const page = await loadPageWithWallet({ answers: bookAnswers(stored).answers }, ownWalletView());
  const book = await inPage(page, "loadAddressBookCache().then(() => addressBookDocument())");
  assert.deepEqual(book, { entries: {
    [`${"ab".repeat(20)}.vqzt`]: { label: "Shop", label_source: "sync", vanity: "<unknown>", latest_txid: "t1", created_at: now, updated_at: 17 },
    [shortAddress(OTHER)]: { label: "Bob", label_source: "user", vanity: "bob.vqzt", latest_txid: "", created_at: 5, updated_at: 6 },
  } });
  assert.deepEqual(await inPage(page, `[${JSON.stringify(vanityHex("alice"))}, ${JSON.stringify(addressHex(OTHER, 1))}, "zz"].map(vanityAddressFromRawAddressHex)`),
    ["alice.vqzt", "", ""]);
  assert.equal(await inPage(page, `canonicalAddressBookAddress(${JSON.stringify(addressHex(OTHER, 1))})`), `${OTHER.repeat(20)}.vqz`);
  await page.close();
});

test("label precedence: user labels win, the first payment URI label stays, sync labels give way", async () => {
  const book = bookAnswers("{}");
  const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
  const address = shortAddress(OTHER);
  const label = async () => (await inPage(page, "addressBookDocument()")).entries[address];
  const steps = [
    [`upsertAddressBookEntry("${address}", { latestTxid: "t1" })`, "<unknown>", "sync"],
    [`addPaymentUriAddressBookEntry("${address}", "Shop One")`, "Shop One", "payment_uri"],
    [`addPaymentUriAddressBookEntry("${address}", "Shop Two")`, "Shop One", "payment_uri"],
    [`upsertAddressBookEntry("${address}", { label: "synced", labelSource: "sync" })`, "Shop One", "payment_uri"],
  ];
  for (const [call, expected, source] of steps) {
    await inPage(page, call);
    const entry = await label();
    assert.deepEqual([entry.label, entry.label_source], [expected, source], call);
  }
  assert.equal(book.writes.length, 1, "a payment URI that changed the book saves it at once; one that did not, not");

  // The user clears the label: "<unknown>" with source user, and later labels are not taken.
  page.run('setActiveView("addressbook")');
  await page.settle();
  const input = page.$("[data-address-book-rows] [data-address-book-label]");
  assert.equal(input.value, "Shop One");
  page.select(input, "  ");
  assert.deepEqual([(await label()).label, (await label()).label_source], ["<unknown>", "user"]);
  await inPage(page, `addPaymentUriAddressBookEntry("${address}", "Shop Three")`);
  assert.equal((await label()).label, "<unknown>");
  await page.clock.tickAsync(500);
  assert.equal(book.writes.at(-1).entries[address].label_source, "user", "the delayed save after the edit");
  await page.close();
});

test("the sync adds counterparties with their txid and looks their vanity up; never the wallet itself", async () => {
  const book = bookAnswers("{}");
  const vanities = [];
  book.answers.lookup_address_vanity = ({ address }) => {
    vanities.push(address);
    return address === shortAddress(OTHER) ? "bob.vqzt" : "";
  };
  const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
  const record = (bytes) => `{ transaction: decodeLightweightTransaction(${JSON.stringify(bytes)}) }`;
  await inPage(page, `syncAddressBookFromTransactionRecord("t1", ${record(payloads.transfer(OWN, OTHER))})`);
  await inPage(page, `syncAddressBookFromTransactionRecord("t2", ${record(payloads.swap(THIRD, OWN))})`);
  const ownVanity = [12, 1, 0, 0, 0, ...Buffer.from(addressHex(OWN), "hex"), ...Buffer.from(vanityHex("me"), "hex"), 9, 0, 0, 0, 0, 0, 0, 0];
  await inPage(page, `syncAddressBookFromTransactionRecord("t3", ${record(ownVanity)})`);
  let entries = (await inPage(page, "addressBookDocument()")).entries;
  assert.deepEqual(Object.keys(entries), [shortAddress(OTHER), shortAddress(THIRD)]);
  assert.deepEqual([entries[shortAddress(OTHER)].label, entries[shortAddress(OTHER)].latest_txid], ["<unknown>", "t1"]);
  await page.clock.tickAsync(650);
  entries = (await inPage(page, "addressBookDocument()")).entries;
  assert.deepEqual(vanities, [shortAddress(OTHER), shortAddress(THIRD)], "one lookup each, 650 ms apart");
  assert.equal(entries[shortAddress(OTHER)].vanity, "bob.vqzt");
  assert.equal(entries[shortAddress(THIRD)].vanity, "<unknown>");

  page.run('setActiveView("addressbook")');
  await page.settle();
  assert.equal(page.text("address-book-state"), "2 contacts");
  const addresses = () => page.$$("[data-address-book-rows] tr").map((row) => row.children[2].textContent);
  assert.deepEqual(addresses(), [shortAddress(OTHER), shortAddress(THIRD)], "latest change first");
  page.click(page.$(`[data-address-book-rows] [data-address-book-delete="${shortAddress(OTHER)}"]`));
  assert.equal(page.text("address-book-state"), "1 contact");
  await inPage(page, `syncAddressBookFromTransactionRecord("t4", ${record(payloads.transfer(OTHER, OWN))})`);
  entries = (await inPage(page, "addressBookDocument()")).entries;
  assert.deepEqual([entries[shortAddress(OTHER)].label, entries[shortAddress(OTHER)].latest_txid], ["<unknown>", "t4"]);
  await page.close();
});

test("labels, vanities and addresses are shown as text; copying and searching", async () => {
  const markup = '<img src=x onerror="window.__ran=1">';
  const stored = JSON.stringify({ entries: { [shortAddress(OTHER)]: { label: markup, vanity: "bob.vqzt", latest_txid: "f".repeat(64), updated_at: 9 } } });
  const page = await loadPageWithWallet({ answers: bookAnswers(stored, { lookup_address_vanity: "bob.vqzt" }).answers }, ownWalletView());
  page.run('setActiveView("addressbook")');
  await page.settle();
  assert.equal(page.$("[data-address-book-rows] [data-address-book-label]").value, markup);
  assert.equal(page.$$("[data-address-book-rows] img, [data-address-book-cards] img").length, 0);
  assert.equal(page.$$("[data-address-book-rows] tr")[0].children[3].textContent, "ffff...ffffffff");
  const copy = page.$('[data-address-book-rows] [data-address-book-copy="bob.vqzt"]');
  page.click(copy);
  await page.settle();
  assert.deepEqual(page.clipboard.writes, ["bob.vqzt"]);
  assert.equal(copy.textContent, "Copied");
  await page.clock.tickAsync(1000);
  page.type(page.hook("address-book-search"), "BOB");
  assert.equal(page.text("address-book-state"), "1 contact");
  page.type(page.hook("address-book-search"), "nobody");
  assert.equal(page.text("address-book-state"), "0 contacts");
  assert.equal(page.window.__ran, undefined);
  await page.close();
});

test("a book that could not be read is never overwritten, and the sync's save does not fail", async () => {
  for (const stored of ["{not json", "[1, 2]", '{"entries": "text"}']) {
    const book = bookAnswers(stored);
    const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
    await inPage(page, `syncAddressBookFromTransactionRecord("t1", { transaction: decodeLightweightTransaction(${JSON.stringify(payloads.transfer(OWN, OTHER))}) })`);
    assert.equal(await inPage(page, "flushAddressBookWrite().then(() => 'flushed')"), "flushed");
    await inPage(page, `addPaymentUriAddressBookEntry("${shortAddress(THIRD)}", "Shop")`);
    await page.clock.tickAsync(2000);
    assert.deepEqual(book.writes, [], stored);
    assert.equal(book.text, stored);
    page.run('setActiveView("addressbook")');
    await page.settle();
    assert.match(page.text("address-book-state"), /^2 contacts - the address book file could not be read/);
    await page.close();
  }
  const failing = bookAnswers("{}");
  failing.answers.read_address_book = () => {
    throw "Unable to read address book: Permission denied (os error 13)";
  };
  const page = await loadPageWithWallet({ answers: failing.answers }, ownWalletView());
  await inPage(page, `addPaymentUriAddressBookEntry("${shortAddress(THIRD)}", "Shop")`);
  await page.clock.tickAsync(2000);
  assert.deepEqual(failing.writes, []);
  await page.close();
});

test("a save still waiting when the wallet changes is dropped", async () => {
  const book = bookAnswers("{}");
  const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
  await inPage(page, `upsertAddressBookEntry("${shortAddress(OTHER)}", { latestTxid: "t1" })`);
  page.run(`updateActiveWallet(${JSON.stringify(ownWalletView({ short_address: shortAddress(THIRD), short_address_hex: addressHex(THIRD) }))})`);
  await page.clock.tickAsync(2000);
  assert.deepEqual(book.writes, []);
  await page.close();
});
