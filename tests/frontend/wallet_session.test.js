// Opening, switching and locking a wallet in the page.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView } = require("./page.js");

test("opening a wallet shows its address everywhere, its vanity state and its key image", async (t) => {
  await t.test("without vanity address or key image", async () => {
    const page = await loadPageWithWallet();
    assert.deepEqual(page.$$("[data-active-address]").map((e) => e.textContent), ["ABCD1234EF.vqzt", "ABCD1234EF.vqzt"]);
    assert.ok(page.$$("[data-active-vanity]").every((e) => e.textContent === "N/A"));
    assert.ok(page.$$("[data-copy-vanity]").every((b) => b.disabled && b.textContent === "Copy"));
    assert.equal(page.text("active-wallet-short"), "ABCD1234EF", "short enough to stay whole, without .vqzt");
    assert.ok(page.$$("[data-wallet-image-mark]").every((m) => m.textContent === "Q" && !m.classList.contains("wallet-image")));
    assert.equal(page.run("activeWalletAddressShort"), "abcd1234ef.vqzt");
    assert.equal(page.run("activeWalletAddressHex"), "00112233445566778899aabbccddeeff0011223344");
    assert.equal(page.hook("top-wallet-list").value, "/home/user/wallets/testnet/Main.wallet");
    await page.close();
  });
  await t.test("with vanity address and key image", async () => {
    const page = await loadPageWithWallet({}, walletView({ vanity_address: "alice.vqzt", private_key_image: "iVBORw0KGgo=" }));
    assert.ok(page.$$("[data-active-vanity]").every((e) => e.textContent === "alice.vqzt"));
    assert.ok(page.$$("[data-copy-vanity]").every((b) => !b.disabled));
    for (const mark of page.$$("[data-wallet-image-mark]")) {
      assert.ok(mark.classList.contains("wallet-image"));
      assert.equal(mark.textContent, "");
      assert.match(mark.style.backgroundImage, /data:image\/png;base64,iVBORw0KGgo=/);
    }
    await page.close();
  });
  await t.test("a key image that is not a picture's data is not used", async () => {
    const page = await loadPageWithWallet({}, walletView({ private_key_image: 'data:text/html,"); x:url(http://evil/' }));
    assert.ok(page.$$("[data-wallet-image-mark]").every((m) => m.textContent === "Q" && m.style.backgroundImage === ""));
    await page.close();
  });
});

test("a wallet name with markup, quotes, newlines and right-to-left marks is shown as text", async () => {
  const name = `<img src=x onerror="window.__ran=1">\n"q" 'q' \u202Eabc ${"n".repeat(10000)}`;
  const page = await loadPageWithWallet(
    { answers: { list_wallets: [{ wallet_name: name, wallet_path: "/w/<x>.wallet" }] } },
    walletView({ wallet_path: "/w/<x>.wallet", short_address: "<b>bold</b>" }),
  );
  const option = page.hook("top-wallet-list").options[0];
  assert.equal(option.textContent, name);
  assert.equal(option.children.length, 0);
  assert.equal(page.text("active-address"), "<b>bold</b>");
  assert.equal(page.hook("active-address").children.length, 0);
  assert.equal(page.window.__ran, undefined);
  await page.close();
});

function openDialogs(page) {
  page.click(page.hook("node-info"));
  page.select(page.hook("top-wallet-list"), "/home/user/wallets/testnet/Other.wallet");
  const keyAnswer = page.run("requestSigningWalletKey()");
  page.run("openCacheClearModal(); toggleNftInstructionsModal(true); setMobileMoreMenuOpen(true);");
  page.hook("history-export-modal").classList.remove("hidden");
  return { keyAnswer };
}

const DIALOGS = [
  "node-modal", "wallet-switch-modal", "history-export-modal", "backup-key-modal", "cache-clear-modal",
  "nft-instructions-modal", "mobile-more-sheet", "mobile-more-backdrop",
];

test("locking returns to the start screen with every field empty and every dialog closed, even when lock_wallet fails", async () => {
  const page = await loadPageWithWallet({
    answers: {
      list_wallets: [
        { wallet_name: "Main", wallet_path: "/home/user/wallets/testnet/Main.wallet" },
        { wallet_name: "Other", wallet_path: "/home/user/wallets/testnet/Other.wallet" },
      ],
    },
  });
  page.bridge.reject("lock_wallet", "Wallet lock failed");
  for (const name of ["wallet-name", "wallet-key", "import-private-key", "import-image-path"]) page.hook(name).value = "typed";
  page.run('setActiveView("settings")');
  const { keyAnswer } = openDialogs(page);
  page.hook("backup-key-input").value = "typed key";
  page.bridge.calls.length = 0;

  page.click(page.hook("lock-wallet"));
  await page.settle();

  assert.equal(await keyAnswer, null, "the waiting caller gets no key");
  assert.deepEqual(page.bridge.commands().filter((c) => c !== "list_wallets").slice(0, 2), ["lock_wallet", "clear_system_clipboard"]);
  assert.equal(page.document.body.classList.contains("wallet-open"), false);
  assert.equal(page.run("currentView"), "dashboard");
  assert.equal(page.run("walletLoaded"), false);
  assert.equal(page.run("activeWalletPath + activeWalletAddressShort + activeWalletAddressHex"), "");
  assert.equal(page.run("autoLockTimer"), null);
  for (const dialog of DIALOGS) assert.ok(page.hidden(page.hook(dialog)), dialog);
  assert.equal(page.run("pendingWalletSwitch"), null);
  assert.equal(page.hook("backup-key-input").value, "");
  for (const input of page.$$("[data-startup-screen] input, [data-startup-screen] textarea")) assert.equal(input.value, "");
  for (const form of page.$$(".startup-form:not(.modal-form)")) assert.ok(page.hidden(form));
  assert.ok(page.$$("[data-active-address]").every((e) => e.textContent === "No wallet loaded"));
  assert.equal(page.text("active-wallet-short"), "No wallet");
  await page.close();
});

test("a key typed into the prompt after the lock started never reaches the caller", async () => {
  const page = await loadPageWithWallet({ hold: ["lock_wallet"] });
  const keyAnswer = page.run("requestSigningWalletKey()");
  page.click(page.hook("lock-wallet"));
  // The prompt closed at once, before lock_wallet answered.
  assert.ok(page.hidden(page.hook("backup-key-modal")));
  page.hook("backup-key-input").value = "late key";
  page.submit(page.hook("backup-key-form"));
  assert.equal(await keyAnswer, null);
  // lock_wallet follows once the session has ended.
  await page.settle();
  page.bridge.takeHeld("lock_wallet").resolve(null);
  await page.close();
});

const WALLETS = [
  { wallet_name: "Main", wallet_path: "/home/user/wallets/testnet/Main.wallet" },
  { wallet_name: "Other", wallet_path: "/home/user/wallets/testnet/Other.wallet" },
];
const OTHER = walletView({ wallet_name: "Other", wallet_path: WALLETS[1].wallet_path, short_address: "FFFF0000AA.vqzt" });

test("switching wallets from the top bar", async (t) => {
  await t.test("choosing the open wallet or the placeholder opens no dialog", async () => {
    const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS } });
    page.select(page.hook("top-wallet-list"), WALLETS[0].wallet_path);
    assert.ok(page.hidden(page.hook("wallet-switch-modal")));
    await page.close();
  });

  await t.test("a blank key is refused, a wrong key keeps the dialog and the old wallet, a right key switches", async () => {
    const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS } });
    page.select(page.hook("top-wallet-list"), WALLETS[1].wallet_path);
    assert.equal(page.hidden(page.hook("wallet-switch-modal")), false);
    assert.equal(page.text("wallet-switch-name"), "Unlock Other");
    assert.equal(page.document.activeElement, page.hook("wallet-switch-key"));

    page.hook("wallet-switch-key").value = "   ";
    page.submit(page.hook("wallet-switch-form"));
    await page.settle();
    assert.equal(page.text("wallet-switch-message"), "Wallet key cannot be empty.");

    page.bridge.reject("load_wallet", "Wallet key is incorrect.");
    page.hook("wallet-switch-key").value = "wrong";
    page.submit(page.hook("wallet-switch-form"));
    await page.settle();
    assert.equal(page.text("wallet-switch-message"), "Wallet key is incorrect.");
    assert.equal(page.hidden(page.hook("wallet-switch-modal")), false);
    assert.equal(page.run("activeWalletPath"), WALLETS[0].wallet_path);
    assert.equal(page.hook("wallet-switch-submit").disabled, false);

    page.bridge.answer("load_wallet", OTHER);
    page.hook("wallet-switch-key").value = "right";
    page.submit(page.hook("wallet-switch-form"));
    await page.settle();
    assert.deepEqual(page.bridge.callsOf("load_wallet").at(-1).args, { walletPath: WALLETS[1].wallet_path, walletKey: "right" });
    assert.ok(page.hidden(page.hook("wallet-switch-modal")));
    assert.equal(page.run("activeWalletPath"), WALLETS[1].wallet_path);
    assert.equal(page.text("active-address"), "FFFF0000AA.vqzt");
    assert.equal(page.hook("top-wallet-list").value, WALLETS[1].wallet_path);
    await page.close();
  });

  await t.test("cancelling by Escape restores the selection and empties the dialog", async () => {
    const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS } });
    page.select(page.hook("top-wallet-list"), WALLETS[1].wallet_path);
    page.hook("wallet-switch-key").value = "typed";
    page.key("Escape");
    assert.ok(page.hidden(page.hook("wallet-switch-modal")));
    assert.equal(page.hook("top-wallet-list").value, WALLETS[0].wallet_path);
    assert.equal(page.hook("wallet-switch-key").value, "");
    assert.equal(page.run("pendingWalletSwitch"), null);
    await page.close();
  });

  await t.test("a switch that answers after the page was locked is dropped and the back end locked again", async () => {
    const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS } });
    page.bridge.hold("load_wallet");
    page.select(page.hook("top-wallet-list"), WALLETS[1].wallet_path);
    page.hook("wallet-switch-key").value = "right";
    page.submit(page.hook("wallet-switch-form"));
    await page.settle();
    page.click(page.hook("lock-wallet"));
    await page.settle();
    const locksBefore = page.bridge.callsOf("lock_wallet").length;
    page.bridge.takeHeld("load_wallet").resolve(OTHER);
    await page.settle();
    assert.equal(page.run("walletLoaded"), false);
    assert.equal(page.document.body.classList.contains("wallet-open"), false);
    assert.equal(page.bridge.callsOf("lock_wallet").length, locksBefore + 1);
    await page.close();
  });
});

test("answers for the previous wallet are dropped: the top-bar list asked before a switch", async () => {
  const page = await loadPageWithWallet({ answers: { list_wallets: WALLETS } });
  page.bridge.hold("list_wallets");
  page.run("populateTopWalletList()");
  const stale = page.bridge.takeHeld("list_wallets");
  page.bridge.release("list_wallets");
  page.bridge.answer("load_wallet", OTHER);
  page.run(`updateActiveWallet(${JSON.stringify(OTHER)})`);
  await page.settle();
  stale.resolve([{ wallet_name: "Stale", wallet_path: "/stale.wallet" }]);
  await page.settle();
  assert.deepEqual(Array.from(page.hook("top-wallet-list").options, (o) => o.textContent), ["Main", "Other"]);
  await page.close();
});

test("opening a wallet resets the other scripts' wallet views and request ids when they are present", async () => {
  const page = loadPage();
  await page.settle();
  const calls = [];
  for (const name of ["resetAssetsPage", "resetNftsPage", "stopBalanceRefresh", "setRegistrationState", "checkWalletRegistrationOnce"]) {
    page.window[name] = (...args) => calls.push([name, ...args]);
  }
  const before = page.run("[balanceRefreshRequestId, registrationRequestId]");
  page.run("balanceRefreshInFlight = true; registrationCheckInFlight = true;");
  page.run(`updateActiveWallet(${JSON.stringify(walletView())})`);
  const after = page.run("[balanceRefreshRequestId, registrationRequestId, balanceRefreshInFlight, registrationCheckInFlight]");
  assert.deepEqual(Array.from(after), [before[0] + 1, before[1] + 1, false, false]);
  assert.deepEqual(calls.map((c) => c[0]), ["stopBalanceRefresh", "resetAssetsPage", "resetNftsPage", "setRegistrationState", "checkWalletRegistrationOnce"]);
  assert.deepEqual(calls[3], ["setRegistrationState", "checking"]);
  await page.close();
});
