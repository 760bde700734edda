// Ending a wallet's session before the back end is asked for the next one: the top-bar switch
// and the lock send load_wallet or lock_wallet only once the open wallet's work has stopped and
// its saves have settled, and nothing composed for that wallet is sent after; answers of the
// saved-transaction list and the review balances that come back for another wallet are dropped;
// a clipboard write that lands after the lock is cleared.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet, walletView } = require("./page.js");
const { OTHER, THIRD, shortAddress, ownWalletView } = require("./transactions.js");
const { historyStore, transferEntries, pagedHistory, syncAnswers, bookAnswers } = require("./history_fixture.js");

const ALICE = ownWalletView({ wallet_name: "Alice", wallet_path: "/home/user/wallets/testnet/Alice.wallet" });
const BOB = walletView({
  wallet_name: "Bob", wallet_path: "/home/user/wallets/testnet/Bob.wallet",
  short_address: shortAddress(THIRD), short_address_hex: "",
});
const WALLETS = [ALICE, BOB].map((w) => ({ wallet_name: w.wallet_name, wallet_path: w.wallet_path }));

// Every command that writes into the open wallet's files.
const STORE_WRITES = new Set([
  "write_local_transaction_record", "write_local_transaction_index", "write_address_book", "write_storage_labels",
  "write_nft_cache", "prune_nft_cache", "clear_wallet_cache",
]);

function aliceAnswers(store, history, book) {
  return syncAnswers(store, history, Object.assign({}, book.answers, {
    list_wallets: WALLETS, check_wallet_registration: { registered: true }, token_list: [], read_nft_cache: null, prune_nft_cache: null,
  }));
}

function storedBook() {
  const entry = { label: "Shop", label_source: "user", vanity: "<unknown>", latest_txid: "", created_at: 5, updated_at: 6 };
  return bookAnswers(JSON.stringify({ entries: { [shortAddress(OTHER)]: entry } }));
}

function editLabel(page, label) {
  page.select(page.$("[data-address-book-rows] [data-address-book-label]"), label);
}

function askSwitch(page, key) {
  page.select(page.hook("top-wallet-list"), BOB.wallet_path);
  page.hook("wallet-switch-key").value = key;
  page.submit(page.hook("wallet-switch-form"));
}

// Positions in the bridge's record of calls.
const positionOf = (page, command) => page.bridge.commands().lastIndexOf(command);
const writesAfter = (page, position) => page.bridge.commands().slice(position + 1).filter((c) => STORE_WRITES.has(c));

test("the top-bar switch: Alice's saves settle, then load_wallet; her sync and NFT load send nothing after it", async () => {
  const store = historyStore();
  const history = pagedHistory(transferEntries(3));
  const book = storedBook();
  const page = await loadPageWithWallet({ answers: aliceAnswers(store, history, book) }, ALICE);
  await page.clock.tickAsync(1);
  assert.ok(store.files.has("index.json"), "Alice's sync ran");

  // Alice's work in flight: a label edited a moment ago (its save still waits for its timer),
  // a sync pass waiting for the node, the NFT view waiting for her balances.
  page.bridge.hold("paged_address_history");
  await page.clock.tickAsync(15000);
  assert.ok(page.bridge.held.some((c) => c.command === "paged_address_history"), "a sync pass is waiting for the node");
  page.run('setActiveView("addressbook")');
  await page.settle();
  editLabel(page, "Corner shop");
  page.bridge.hold("write_address_book");
  page.bridge.hold("get_active_wallet_balances");
  page.bridge.hold("load_wallet");
  page.run('setActiveView("nfts")');
  await page.settle();
  assert.ok(page.bridge.held.some((c) => c.command === "get_active_wallet_balances"), "the NFT view is loading");
  assert.equal(page.run("addressBookWriteTimer") !== null, true, "the edit's save is still waiting");
  const session = page.run("walletSessionCheck()");
  const bookWrites = page.bridge.callsOf("write_address_book").length;
  const loads = page.bridge.callsOf("load_wallet").length;

  askSwitch(page, "bob key");
  await page.settle();
  assert.equal(session(), false, "Alice's session ended at once");
  // Alice stays open in the page until Bob's load has answered: the switch may not happen.
  assert.equal(page.run("activeWalletCacheToken()"), shortAddress("aa"));
  assert.equal(page.bridge.callsOf("write_address_book").length, bookWrites + 1, "the waiting save went to Alice's file at once");
  assert.equal(page.bridge.callsOf("load_wallet").length, loads, "load_wallet waits for her save");

  page.bridge.release("write_address_book");
  page.bridge.takeHeld("write_address_book").resolve(null);
  await page.settle();
  const sent = positionOf(page, "load_wallet");
  assert.ok(sent > positionOf(page, "write_address_book"), "load_wallet follows the save's answer");
  assert.equal(JSON.parse(page.bridge.callsOf("write_address_book").at(-1).args.addressBookJson).entries[shortAddress(OTHER)].label, "Corner shop");

  // Alice's answers come back while the back end opens Bob.
  page.bridge.release("paged_address_history");
  page.bridge.release("get_active_wallet_balances");
  const nft = { asset: "dragon", balance: "1", nft_series: 1 };
  for (const call of page.bridge.held.filter((c) => c.command !== "load_wallet")) {
    if (call.command === "paged_address_history") call.resolve(history.answer(call.args));
    else call.resolve(call.command === "get_active_wallet_balances" ? [nft] : []);
  }
  page.bridge.held = page.bridge.held.filter((c) => c.command === "load_wallet");
  await page.clock.tickAsync(5000);
  assert.deepEqual(writesAfter(page, sent), [], "nothing is written for Alice once load_wallet is sent");

  page.bridge.takeHeld("load_wallet").resolve(BOB);
  await page.settle();
  assert.equal(page.run("activeWalletPath"), BOB.wallet_path);
  assert.equal(page.run("walletLoaded"), true);
  assert.ok(page.hidden(page.hook("wallet-switch-modal")));
  await page.close();
});

// Alice open on the NFT view, her sync running over a history of two transfers.
async function aliceOnTheNftView() {
  const history = pagedHistory(transferEntries(2));
  const page = await loadPageWithWallet({ answers: aliceAnswers(historyStore(), history, storedBook()) }, ALICE);
  await page.clock.tickAsync(1);
  page.run('setActiveView("nfts")');
  await page.settle();
  return { page, history };
}

test("a switch refused by the back end leaves Alice open in the page, on the view shown as it was", async () => {
  const { page, history } = await aliceOnTheNftView();
  const nftLoads = page.bridge.callsOf("read_gui_settings").length;
  const nftState = page.text("nfts-state");
  page.bridge.reject("load_wallet", "Wallet key is incorrect.");
  askSwitch(page, "wrong");
  await page.clock.tickAsync(1);
  assert.equal(page.run("currentView"), "nfts");
  assert.equal(page.bridge.callsOf("read_gui_settings").length, nftLoads, "the NFT view, loaded, is not loaded again");
  assert.equal(page.text("nfts-state"), nftState);
  assert.equal(page.text("wallet-switch-message"), "Wallet key is incorrect.");
  assert.equal(page.hidden(page.hook("wallet-switch-modal")), false);
  assert.deepEqual(JSON.parse(page.run("JSON.stringify([walletLoaded, activeWalletPath, activeWalletCacheToken()])")), [true, ALICE.wallet_path, shortAddress("aa")]);
  assert.equal(page.run("autoLockTimer") !== null, true);
  const skipsBefore = history.skips.length;
  page.run('setActiveView("dashboard")');
  await page.clock.tickAsync(1);
  assert.ok(history.skips.length > skipsBefore, "her sync goes on");
  await page.close();
});

// Every text that appears in the page while `during` runs, as the page shows it.
async function textsShownDuring(page, during) {
  const shown = [];
  const observer = new page.window.MutationObserver((records) => {
    for (const record of records) {
      const target = record.target.nodeType === 3 ? record.target.parentNode : record.target;
      if (target) shown.push(target.textContent);
    }
  });
  observer.observe(page.document.body, { subtree: true, childList: true, characterData: true });
  await during();
  observer.disconnect();
  return shown;
}

test("a switch that does not happen leaves Alice's half-filled transfer form and her balances as they were", async (t) => {
  const cases = [
    ["a wrong key", async (page) => {
      page.bridge.takeHeld("load_wallet").reject("Wallet key is incorrect.");
      await page.clock.tickAsync(1);
      assert.equal(page.text("wallet-switch-message"), "Wallet key is incorrect.");
      assert.equal(page.hidden(page.hook("wallet-switch-modal")), false);
    }],
    ["the dialog closed while the saves settle, before load_wallet", async (page) => {
      page.click(page.hook("wallet-switch-cancel"));
      page.bridge.release("write_address_book");
      page.bridge.takeHeld("write_address_book").resolve(null);
      await page.clock.tickAsync(1);
      assert.equal(page.bridge.callsOf("load_wallet").length, 1, "no load was asked but the first, Alice's");
      assert.equal(page.hidden(page.hook("wallet-switch-modal")), true);
    }],
  ];
  for (const [name, endSwitch] of cases) {
    await t.test(name, async () => {
      const answers = aliceAnswers(historyStore(), pagedHistory(transferEntries(1)), storedBook());
      answers.get_active_wallet_balances = [{ asset: "VQZT", nft_series: 0, balance: "250000000" }];
      const page = await loadPageWithWallet({ answers }, ALICE);
      await page.clock.tickAsync(1);
      const balanceShown = page.text("vqz-balance");
      assert.match(balanceShown, /^2\.5/);
      page.run('openTransactionType("Transfer")');
      await page.settle();
      page.type(page.hook("transfer-receiver"), shortAddress(OTHER));
      page.type(page.hook("transfer-amount"), "1.25");
      if (name.includes("closed")) {
        // A save on its way keeps the switch waiting until the dialog is closed.
        page.bridge.hold("write_address_book");
        page.run("addressBookLoaded = true; addressBookWritable = true; addressBookRevision += 1; queueAddressBookSave()");
        await page.settle();
      }
      page.bridge.hold("load_wallet");
      const shown = await textsShownDuring(page, async () => {
        askSwitch(page, "wrong");
        await page.clock.tickAsync(1);
        // While the back end is asked, Alice is still the wallet the page shows.
        assert.equal(page.text("active-address"), shortAddress("aa"));
        assert.equal(page.text("vqz-balance"), balanceShown);
        await endSwitch(page);
      });
      assert.deepEqual(shown.filter((text) => /^0 VQZT$|No wallet loaded|Load wallet/.test(text)), [], "no reset was shown");
      assert.equal(page.run("currentView"), "send");
      assert.equal(page.run("currentTransactionType"), "Transfer");
      assert.equal(page.hidden(page.hook("transfer-form")), false);
      assert.equal(page.hook("transfer-receiver").value, shortAddress(OTHER));
      assert.equal(page.hook("transfer-amount").value, "1.25");
      assert.equal(page.text("vqz-balance"), balanceShown);
      assert.deepEqual(JSON.parse(page.run("JSON.stringify([walletLoaded, walletSessionHeld, activeWalletPath])")), [true, false, ALICE.wallet_path]);
      // Her session goes on: a save queued now goes to her file.
      const writes = page.bridge.callsOf("write_address_book").length;
      page.run("addressBookLoaded = true; addressBookWritable = true; addressBookRevision += 1; queueAddressBookSave()");
      await page.settle();
      assert.equal(page.bridge.callsOf("write_address_book").length, writes + 1);
      await page.close();
    });
  }
});

test("a switch made on the NFT view fills that view for Bob, and Bob's history sync starts there without the dashboard", async () => {
  const { page } = await aliceOnTheNftView();
  const viewLoads = page.bridge.callsOf("read_gui_settings").length;
  page.bridge.hold("load_wallet");
  askSwitch(page, "bob key");
  await page.settle();
  const asked = () => page.bridge.callsOf("paged_address_history").length;
  const askedForAlice = asked();
  page.bridge.release("load_wallet");
  page.bridge.takeHeld("load_wallet").resolve(BOB);
  await page.settle();
  await page.clock.tickAsync(1);
  assert.equal(page.run("activeWalletPath"), BOB.wallet_path);
  assert.equal(page.run("currentView"), "nfts");
  assert.ok(page.bridge.callsOf("read_gui_settings").length > viewLoads, "the NFT view loads again for Bob");
  assert.ok(asked() > askedForAlice, "Bob's sync asks the node for his history while the NFT view is shown");
  assert.equal(page.run("currentView"), "nfts");
  await page.close();
});

test("the lock waits for the wallet's saves at most 10 s, then drops what is still queued; nothing is written after lock_wallet", async () => {
  const book = storedBook();
  const page = await loadPageWithWallet({ answers: Object.assign(aliceAnswers(historyStore(), pagedHistory([]), book), {
    write_storage_labels: null,
  }) }, ALICE);
  page.run('setActiveView("addressbook")');
  await page.settle();
  page.bridge.hold("write_address_book");
  page.bridge.hold("write_storage_labels");
  editLabel(page, "First");
  await page.clock.tickAsync(500);
  editLabel(page, "Second");
  await page.clock.tickAsync(500);
  assert.equal(page.bridge.callsOf("write_address_book").length, 1, "the second save waits behind the first");
  page.run(`addressDataLabelsWritable = true; saveAddressDataLabel("${"ab".repeat(32)}", "one"); saveAddressDataLabel("${"ab".repeat(32)}", "two")`);
  await page.settle();
  assert.equal(page.bridge.callsOf("write_storage_labels").length, 1, "the second label save waits behind the first");

  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(page.bridge.callsOf("lock_wallet").length, 0, "lock_wallet waits for the saves");
  assert.equal(page.run("walletLoaded"), false);
  await page.clock.tickAsync(9999);
  assert.equal(page.bridge.callsOf("lock_wallet").length, 0);
  await page.clock.tickAsync(1);
  assert.equal(page.bridge.callsOf("lock_wallet").length, 1, "the lock goes ahead after 10 s");
  const locked = positionOf(page, "lock_wallet");
  assert.equal(page.document.body.classList.contains("wallet-open"), false);

  page.bridge.release("write_address_book");
  page.bridge.release("write_storage_labels");
  page.bridge.takeHeld("write_address_book").resolve(null);
  page.bridge.takeHeld("write_storage_labels").resolve(null);
  await page.clock.tickAsync(20000);
  assert.deepEqual(writesAfter(page, locked), [], "the queued save is dropped, not sent after the lock");
  await page.close();
});

test("a saved-transaction list asked for Alice is not shown for Bob, whose own list is asked anew", async () => {
  const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS, check_wallet_registration: { registered: false } } }, ALICE);
  page.bridge.hold("list_unbroadcast_transactions");
  page.run('setActiveView("send")');
  await page.settle();
  const alice = page.bridge.takeHeld("list_unbroadcast_transactions");
  page.bridge.answer("load_wallet", BOB);
  askSwitch(page, "bob key");
  await page.settle();
  assert.equal(page.run("activeWalletPath"), BOB.wallet_path);
  const bob = page.bridge.takeHeld("list_unbroadcast_transactions");
  alice.resolve([{ file_name: "alice.json", type_name: "Swap", summary: "Alice's swap", status: "needs_active_signature" }]);
  await page.settle();
  assert.equal(page.$$(".local-transaction").length, 0, "Alice's statuses are not shown for Bob");
  bob.resolve([{ file_name: "bob.json", type_name: "Transfer", summary: "Bob's transfer", status: "ready" }]);
  await page.settle();
  assert.deepEqual(page.$$(".local-transaction").map((b) => b.dataset.unbroadcastFile), ["bob.json"]);
  await page.close();
});

test("review balances asked for Alice are not kept as Bob's balances", async () => {
  const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS, check_wallet_registration: { registered: false } } }, ALICE);
  page.bridge.hold("get_active_wallet_balances");
  const reading = page.run('fetchReviewBalances(bridgeInvoke(), "127.0.0.1:18800")');
  page.bridge.answer("load_wallet", BOB);
  askSwitch(page, "bob key");
  await page.settle();
  page.bridge.takeHeld("get_active_wallet_balances").resolve([{ asset: "vqzt", balance: "500000000" }]);
  await reading;
  assert.deepEqual(JSON.parse(page.run("JSON.stringify(activeWalletBalances)")), []);

  // The same read within one session keeps its answer.
  const again = page.run('fetchReviewBalances(bridgeInvoke(), "127.0.0.1:18800")');
  page.bridge.takeHeld("get_active_wallet_balances").resolve([{ asset: "vqzt", balance: "7" }]);
  await again;
  assert.deepEqual(JSON.parse(page.run("JSON.stringify(activeWalletBalances)")), [{ asset: "vqzt", balance: "7" }]);
  await page.close();
});

test("a clipboard write that lands after the lock is cleared, and schedules nothing", async (t) => {
  for (const kind of ["text", "picture"]) {
    await t.test(kind, async () => {
      const page = await loadPageWithWallet({ answers: { check_wallet_registration: { registered: false } } }, ALICE);
      const { window } = page;
      let land = null;
      if (kind === "text") {
        page.clipboard.hold = true;
        page.run('copiedToClipboard("alice.vqzt")');
      } else {
        window.ClipboardItem = class {
          constructor(items) {
            this.items = items;
          }
        };
        window.navigator.clipboard.write = () => new window.Promise((resolve) => (land = resolve));
        page.hook("payment-qr").toBlob = (done) => done(new window.Blob(["png"], { type: "image/png" }));
        page.click(page.hook("copy-payment-qr"));
      }
      await page.settle();
      page.click(page.hook("lock-wallet"));
      await page.settle();
      assert.equal(page.document.body.classList.contains("wallet-open"), false);
      const clears = page.bridge.callsOf("clear_system_clipboard").length;

      if (kind === "text") page.clipboard.held.splice(0).forEach((write) => write.resolve());
      else land();
      await page.settle();
      assert.equal(page.bridge.callsOf("clear_system_clipboard").length, clears + 1, "cleared again once the write landed");
      assert.deepEqual(JSON.parse(page.run("JSON.stringify([clipboardClearTimer, lastClipboardText])")), [null, ""]);
      assert.equal(page.text("payment-message"), "", "no copy message after the lock");
      await page.close();
    });
  }
});
