// Buttons that send a write or a signed transaction: while one is on its way, a second press of
// it or of its group, and a redraw of its view, send nothing more; its end frees the buttons and
// its answer is shown.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView } = require("./page.js");

const OTHER_NODE = "127.0.0.1:18801";

async function settingsView(answers = {}) {
  const page = await loadPageWithWallet({ answers: Object.assign({ check_wallet_registration: { registered: false } }, answers) });
  page.run('setActiveView("settings")');
  await page.settle();
  return page;
}

// Each case: the page, the held command and the press that sends it, what is done meanwhile
// (second presses, redraws), the buttons busy until the end, the answer and what it shows.
const CASES = [
  {
    name: "Register Address on the dashboard, the node changed meanwhile",
    page: () => loadPageWithWallet({ answers: { check_wallet_registration: { registered: false } } }),
    command: "register_active_wallet",
    press: (page) => page.click(page.hook("registration-action")),
    meanwhile: async (page) => {
      // The node chosen now is asked again and says unregistered: the button stays busy.
      page.select(page.hook("broadcast-node"), OTHER_NODE);
      await page.settle();
      assert.equal(page.bridge.callsOf("check_wallet_registration").at(-1).args.broadcastNode, OTHER_NODE);
      assert.equal(page.text("registration-action"), "Register Address");
      page.click(page.hook("registration-action"));
    },
    buttons: ["[data-registration-action]"],
    answer: { registered: true },
    // The answer of the node left is dropped; the button is free for the node chosen.
    shown: ["registration-action", "Register Address"],
  },
  {
    name: "the settings' backups",
    page: () => settingsView(),
    command: "backup_active_wallet_image",
    press: (page) => page.click(page.hook("backup-wallet-image")),
    meanwhile: async (page) => {
      for (const name of ["backup-wallet-image", "backup-private-key", "print-private-key"]) page.click(page.hook(name));
      await page.settle();
      assert.equal(page.hidden(page.hook("backup-key-modal")), true, "no key is asked for");
      assert.deepEqual(page.bridge.callsOf("backup_active_wallet_private_key"), []);
    },
    buttons: ["[data-backup-wallet-image]", "[data-backup-private-key]", "[data-print-private-key]"],
    answer: "/backups/Main.png",
    shown: ["settings-message", "Wallet image saved to /backups/Main.png"],
  },
  {
    name: "the settings' cache clearing",
    page: async () => {
      const page = await settingsView();
      page.run("openCacheClearModal()");
      return page;
    },
    command: "clear_wallet_cache",
    press: (page) => page.click(page.$('[data-cache-clear-kind="nft"]')),
    meanwhile: async (page) => {
      page.click(page.$('[data-cache-clear-kind="nft"]'));
      page.run("closeCacheClearModal(); openCacheClearModal()");
      page.click(page.$('[data-cache-clear-kind="address_book"]'));
      await page.settle();
    },
    buttons: ["[data-cache-clear-kind]"],
    answer: null,
    shown: ["cache-clear-message", "Cache cleared."],
  },
  {
    name: "the start screen's forms",
    page: async () => {
      const page = loadPage({ answers: { list_wallets: [] } });
      await page.settle();
      page.click(page.$('[data-start-mode="create"]'));
      for (const [name, value] of [["wallet-name", "Savings"], ["wallet-key", "k"], ["wallet-key-confirm", "k"]]) page.hook(name).value = value;
      return page;
    },
    command: "create_wallet",
    press: (page) => page.submit(page.hook("create-wallet-form")),
    meanwhile: async (page) => {
      page.submit(page.hook("create-wallet-form"));
      page.click(page.$('[data-start-mode="import-key"]'));
      for (const [name, value] of [["import-wallet-name", "Imported"], ["import-private-key", "ab"],
        ["import-wallet-key", "k"], ["import-wallet-key-confirm", "k"]]) page.hook(name).value = value;
      page.submit(page.hook("import-key-form"));
      await page.settle();
      assert.deepEqual(page.bridge.callsOf("import_private_key_wallet"), []);
    },
    buttons: ["[data-create-wallet-submit]", "[data-load-wallet-submit]", "[data-import-key-submit]", "[data-import-image-submit]"],
    answer: walletView({ wallet_path: "/w/Savings.wallet" }),
    shown: ["startup-message", "Wallet saved to /w/Savings.wallet"],
  },
];

for (const spec of CASES) {
  test(`${spec.name}: a write on its way is sent once, its buttons busy until it ends`, async () => {
    const page = await spec.page();
    const busy = () => spec.buttons.flatMap((selector) => page.$$(selector)).map((button) => button.disabled);
    assert.ok(busy().length > 0 && busy().every((disabled) => !disabled), "free before the press");
    page.bridge.hold(spec.command);
    spec.press(page);
    await page.settle();
    assert.equal(page.bridge.callsOf(spec.command).length, 1);
    await spec.meanwhile(page);
    assert.ok(busy().every((disabled) => disabled), "busy while it is on its way");
    assert.equal(page.bridge.callsOf(spec.command).length, 1, "nothing more is sent");

    page.bridge.release(spec.command);
    page.bridge.takeHeld(spec.command).resolve(spec.answer);
    await page.settle();
    assert.equal(page.text(spec.shown[0]), spec.shown[1]);
    assert.ok(busy().every((disabled) => !disabled), "free at its end");
    await page.close();
  });
}
