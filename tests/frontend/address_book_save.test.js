// An address-book save that fails: the view says so, the book stays unsaved, and the save is
// tried again until it succeeds.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet } = require("./page.js");
const { OTHER, shortAddress, ownWalletView } = require("./transactions.js");
const { bookAnswers } = require("./history_fixture.js");

// The page of a wallet whose address book holds one entry and refuses saves while `book.refuse`;
// `book.labels` lists the entry's label of every save tried.
async function pageWithRefusingBook(error) {
  const entry = { label: "Shop", label_source: "user", vanity: "<unknown>", latest_txid: "", created_at: 5, updated_at: 6 };
  const book = bookAnswers(JSON.stringify({ entries: { [shortAddress(OTHER)]: entry } }));
  book.refuse = true;
  book.labels = [];
  const write = book.answers.write_address_book;
  book.answers.write_address_book = (args) => {
    book.labels.push(JSON.parse(args.addressBookJson).entries[shortAddress(OTHER)].label);
    if (book.refuse) throw error;
    return write(args);
  };
  const page = await loadPageWithWallet({ answers: book.answers }, ownWalletView());
  page.run('setActiveView("addressbook")');
  await page.settle();
  return { page, book };
}

const editLabel = (page, label) => page.select(page.$("[data-address-book-rows] [data-address-book-label]"), label);

test("a failed save is shown, keeps the book unsaved, and is tried again until one succeeds", async () => {
  const { page, book } = await pageWithRefusingBook("Unable to write address book: No space left on device (os error 28)");
  const writes = book.labels;
  assert.equal(page.text("address-book-state"), "1 contact");

  editLabel(page, "Corner shop");
  await page.clock.tickAsync(500);
  assert.deepEqual(writes, ["Corner shop"]);
  assert.equal(page.text("address-book-state"),
    "1 contact - the address book could not be saved, trying again: Unable to write address book: No space left on device (os error 28)");
  assert.equal(page.run("addressBookUnsaved()"), true);

  // The next try fails as well and the failure stays; another edit keeps it unsaved.
  await page.clock.tickAsync(10000);
  assert.equal(writes.length, 2);
  editLabel(page, "Corner shop 2");
  await page.clock.tickAsync(500);
  assert.equal(writes.length, 3);
  assert.match(page.text("address-book-state"), /could not be saved/);

  book.refuse = false;
  await page.clock.tickAsync(10000);
  assert.deepEqual(writes.at(-1), "Corner shop 2");
  assert.equal(JSON.parse(book.text).entries[shortAddress(OTHER)].label, "Corner shop 2");
  assert.equal(page.text("address-book-state"), "1 contact");
  assert.equal(page.run("addressBookUnsaved()"), false);
  await page.clock.tickAsync(60000);
  assert.equal(writes.length, 4, "no more tries once saved");
  await page.close();
});

test("a book whose save failed is saved to its own file before the lock", async () => {
  const { page, book } = await pageWithRefusingBook("Unable to write address book: Device busy");
  editLabel(page, "Corner shop");
  await page.clock.tickAsync(500);
  book.refuse = false;
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.deepEqual(book.labels, ["Corner shop", "Corner shop"], "tried once more before the lock");
  assert.ok(page.bridge.commands().lastIndexOf("lock_wallet") > page.bridge.commands().lastIndexOf("write_address_book"));
  await page.close();
});
