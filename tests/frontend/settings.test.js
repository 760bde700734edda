// The settings view, the auto-lock and clipboard-clear timers, the key prompt and backups.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, loadPageWithWallet, walletView, sharedPage, DEFAULT_SETTINGS } = require("./page.js");

function settingsAnswer(overrides) {
  return Object.assign(structuredClone(DEFAULT_SETTINGS), overrides);
}

test("durationSettingMs reads the number at the start and its unit", async () => {
  const page = await sharedPage({ bridge: false });
  const cases = [
    ["15 minutes", 900000], ["60 seconds", 60000], ["5 minutes", 300000], ["30 seconds", 30000], ["1.5 minutes", 90000],
    [" 2 Minutes ", 120000], ["Never", 0], ["never", 0], ["", 0], ["0 minutes", 0], ["-5 minutes", 0], ["10", 0],
    ["5 hours", 0], ["minutes", 0],
  ];
  for (const [text, ms] of cases) assert.equal(page.run(`durationSettingMs(${JSON.stringify(text)})`), ms, text);
  return page.close();
});

test("htmlEscape escapes the five characters, ampersand first", async () => {
  const page = await sharedPage({ bridge: false });
  assert.equal(page.run(`htmlEscape("<a href=\\"x\\">&amp;'</a>")`), "&lt;a href=&quot;x&quot;&gt;&amp;amp;&#39;&lt;/a&gt;");
  assert.equal(page.run("htmlEscape(null) + htmlEscape(undefined)"), "");
  assert.equal(page.run("htmlEscape(0)"), "0");
  return page.close();
});

test("auto-lock fires exactly at the configured time, activity pushes it out, and the lock reaches the back end", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: "1.5 minutes" }) } });
  page.clock.tick(60000);
  page.document.dispatchEvent(new page.window.MouseEvent("mousemove", { bubbles: true }));
  page.clock.tick(89999);
  await page.settle();
  assert.equal(page.run("walletLoaded"), true, "still open 1 ms before the pushed-out time");
  page.clock.tick(1);
  await page.settle();
  assert.equal(page.run("walletLoaded"), false);
  assert.equal(page.document.body.classList.contains("wallet-open"), false);
  assert.ok(page.bridge.commands().includes("lock_wallet"));
  await page.close();
});

test("each activity kind restarts the countdown", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: "5 minutes" }) } });
  for (const [kind, Event] of [["click", "MouseEvent"], ["keydown", "KeyboardEvent"], ["pointerdown", "Event"], ["touchstart", "Event"]]) {
    page.clock.tick(299000);
    page.hook("settings-save").dispatchEvent(new page.window[Event](kind, { bubbles: true }));
  }
  await page.settle();
  assert.equal(page.run("walletLoaded"), true);
  page.clock.tick(300000);
  await page.settle();
  assert.equal(page.run("walletLoaded"), false);
  await page.close();
});

test("no auto-lock timer for Never, an unknown text, or a page without a wallet", async (t) => {
  for (const value of ["Never", "10", "0 minutes"]) {
    await t.test(value, async () => {
      const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: value }) } });
      assert.equal(page.run("autoLockTimer"), null);
      page.clock.tick(24 * 3600 * 1000);
      await page.settle();
      assert.equal(page.run("walletLoaded"), true);
      await page.close();
    });
  }
  await t.test("no wallet", async () => {
    const page = loadPage();
    await page.settle();
    page.run("resetAutoLockTimer()");
    assert.equal(page.run("autoLockTimer"), null);
    await page.close();
  });
});

// One page timer holds at most 2^31 - 1 ms (about 35,791 minutes); the engine fires a longer
// one at once. Each time waits its whole length, the half-way activity restarting it, whether
// that lands in the first timer of a long wait or a later one.
const PAGE_TIMER_LIMIT_MS = 2 ** 31 - 1;
const TIMEOUTS = [["1.5 minutes", 90000], ["35800 minutes", 35800 * 60000], ["100000 minutes", 100000 * 60000]];

test("auto-lock times beyond one page timer wait their whole length, and activity still restarts them", async () => {
  for (const [text, ms] of TIMEOUTS) {
    const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: text }) } });
    page.clock.tick(ms / 2);
    page.document.dispatchEvent(new page.window.MouseEvent("mousemove", { bubbles: true }));
    page.clock.tick(ms - 1);
    await page.settle();
    assert.equal(page.run("walletLoaded"), true, `${text}: still open 1 ms before its time`);
    if (ms > PAGE_TIMER_LIMIT_MS) assert.equal(page.bridge.callsOf("lock_wallet").length, 0, `${text}: no lock past 2^31 ms`);
    page.clock.tick(1);
    await page.settle();
    assert.equal(page.run("walletLoaded"), false, `${text}: locked on time`);
    assert.equal(page.run("autoLockTimer"), null);
    await page.close();
  }
});

test("clipboard clearing times beyond one page timer wait their whole length; a second copy and a lock still count", async () => {
  for (const [text, ms] of TIMEOUTS) {
    const page = await loadPageWithWallet({
      answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: "Never", clipboard_clear_timeout: text }) },
    });
    const clears = () => page.bridge.callsOf("clear_system_clipboard").length;
    await page.run('writeClipboardText("first")');
    page.clock.tick(ms / 2);
    await page.run('writeClipboardText("second")');
    page.clock.tick(ms - 1);
    await page.settle();
    assert.deepEqual([clears(), page.run("lastClipboardText")], [0, "second"], `${text}: kept 1 ms before its time`);
    page.clock.tick(1);
    await page.settle();
    assert.deepEqual([clears(), page.run("lastClipboardText")], [1, ""], `${text}: cleared on time`);

    // A lock part-way (past the first page timer for the long times) clears at once, and the
    // pending clearing is gone with it.
    await page.run('writeClipboardText("third")');
    page.clock.tick(Math.min(ms - 1, PAGE_TIMER_LIMIT_MS + 1000));
    page.click(page.hook("lock-wallet"));
    await page.settle();
    assert.equal(clears(), 2, `${text}: the lock clears`);
    page.clock.tick(ms);
    await page.settle();
    assert.equal(clears(), 2, `${text}: nothing more after the lock`);
    await page.close();
  }
});

test("a failed lock_wallet at auto-lock still locks the page", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: "5 minutes" }) } });
  page.bridge.reject("lock_wallet", "Wallet lock failed");
  page.clock.tick(300000);
  await page.settle();
  assert.equal(page.run("walletLoaded"), false);
  await page.close();
});

test("choosing another auto-lock value without saving leaves the running countdown; saving applies it", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ auto_lock_timeout: "5 minutes" }) } });
  page.run('setActiveView("settings")');
  await page.settle();
  page.select(page.hook("settings-auto-lock-timeout"), "30 minutes");
  assert.equal(page.run("guiRuntimeSettings.auto_lock_timeout"), "5 minutes");
  page.clock.tick(300000);
  await page.settle();
  assert.equal(page.run("walletLoaded"), false);
  await page.close();
});

test("the clipboard is cleared after the timeout, the countdown restarts on a second copy, and a lock clears at once", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ clipboard_clear_timeout: "30 seconds" }) } });
  const clears = () => page.bridge.callsOf("clear_system_clipboard").length;
  assert.equal(await page.run('writeClipboardText("first")'), true);
  page.clock.tick(20000);
  assert.equal(await page.run('writeClipboardText("second")'), true);
  page.clock.tick(29999);
  assert.equal(clears(), 0);
  assert.equal(page.run("lastClipboardText"), "second");
  page.clock.tick(1);
  await page.settle();
  assert.equal(clears(), 1);
  assert.equal(page.run("lastClipboardText"), "");
  assert.deepEqual(page.clipboard.writes, ["first", "second"], "the page never writes an empty text itself");

  await page.run('writeClipboardText("third")');
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(clears(), 2);
  assert.equal(page.run("clipboardClearTimer"), null);
  page.clock.tick(60000);
  await page.settle();
  assert.equal(clears(), 2);
  await page.close();
});

test("copying nothing, a refused clipboard, or Never: no copy reported or no timer", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ clipboard_clear_timeout: "Never" }) } });
  assert.equal(await page.run('writeClipboardText("")'), false);
  page.clipboard.refuse = true;
  await assert.rejects(page.run('writeClipboardText("x")'), { name: "NotAllowedError" }, "a refusal fails the call");
  assert.equal(await page.run('copiedToClipboard("x")'), false, "copy buttons read a refusal as not copied");
  assert.equal(page.run("lastClipboardText"), "", "a refused copy schedules no clearing");
  page.clipboard.refuse = false;
  assert.equal(await page.run('writeClipboardText("x")'), true);
  assert.equal(page.run("clipboardClearTimer"), null);
  await page.close();
  const without = loadPage({ clipboard: false });
  assert.equal(await without.run('writeClipboardText("x")'), false);
  await without.close();
});

test("a clipboard write that never settles fails the copy at the limit, and its late settlement changes nothing", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ clipboard_clear_timeout: "30 seconds" }) } });
  const limit = page.run("CLIPBOARD_WRITE_LIMIT_MS");
  assert.ok(limit >= 1000 && limit <= 10000, `a bound of a few seconds, not ${limit} ms`);
  const outcome = (promise) => {
    const seen = { state: "pending" };
    promise.then((value) => Object.assign(seen, { state: "answered", value }), (error) => Object.assign(seen, { state: "rejected", error }));
    return seen;
  };
  page.clipboard.hold = true;
  const direct = outcome(page.run('writeClipboardText("direct")'));
  const button = outcome(page.run('copiedToClipboard("button")'));
  page.clock.tick(limit - 1);
  await page.settle();
  assert.deepEqual([direct.state, button.state], ["pending", "pending"], "the engine still has time");
  page.clock.tick(1);
  await page.settle();
  assert.equal(direct.state, "rejected", "the helper fails the call");
  assert.deepEqual(button, { state: "answered", value: false }, "a copy button reads it as not copied");
  assert.equal(page.run("lastClipboardText"), "");
  assert.equal(page.run("clipboardClearTimer"), null, "no clearing for a copy that did not happen");

  for (const write of page.clipboard.held) write.resolve();
  await page.settle();
  assert.equal(page.run("lastClipboardText"), "", "a late write starts no clearing");
  assert.equal(page.run("clipboardClearTimer"), null);

  // A write that settles within the limit is a copy as before, and leaves no timer of the limit behind.
  page.clipboard.held.splice(0);
  const inTime = outcome(page.run('writeClipboardText("in time")'));
  page.clock.tick(limit - 1);
  page.clipboard.held[0].resolve();
  await page.settle();
  assert.deepEqual(inTime, { state: "answered", value: true });
  assert.equal(page.run("lastClipboardText"), "in time");
  page.clock.tick(29999);
  await page.settle();
  assert.equal(page.run("lastClipboardText"), "in time", "the clearing counts from the copy");
  page.clock.tick(1);
  await page.settle();
  assert.equal(page.run("lastClipboardText"), "");
  await page.close();
});

test("the view fills from the settings once; saving sends the fields in order with the last-read NFT choice", async () => {
  const read = settingsAnswer({ auto_load_trusted_nft_images: false, auto_lock_timeout: "2 hours" });
  const page = loadPage({ answers: { read_gui_settings: read, save_gui_settings: null } });
  await page.settle();
  page.run('setActiveView("settings")');
  await page.settle();
  assert.equal(page.hook("settings-wallet-path").value, "/home/user/wallets");
  assert.equal(page.hook("settings-saved-nodes").value, "127.0.0.1:18800\n127.0.0.1:18801");
  assert.equal(page.hook("settings-auto-lock-timeout").value, "", "a value that is no option selects nothing");
  assert.equal(page.hook("settings-require-key").checked, true);

  page.hook("settings-wallet-path").value = "  /typed/path  ";
  page.run('setActiveView("dashboard"); setActiveView("settings")');
  await page.settle();
  assert.equal(page.hook("settings-wallet-path").value, "  /typed/path  ", "a second showing keeps what was typed");

  page.hook("settings-saved-nodes").value = " a \n\nb\r\n";
  page.hook("settings-require-key").checked = false;
  page.click(page.hook("settings-save"));
  await page.settle();
  const saved = page.bridge.callsOf("save_gui_settings")[0].args.settings;
  assert.deepEqual(Object.keys(saved), [
    "wallet_path", "unbroadcast_transactions_path", "address_book_path", "default_node", "saved_nodes", "ipfs_gateway",
    "auto_load_trusted_nft_images", "auto_lock_timeout", "clipboard_clear_timeout", "require_key_before_signing", "settings_path",
  ]);
  assert.equal(saved.wallet_path, "/typed/path");
  assert.deepEqual(saved.saved_nodes, ["a", "b"]);
  assert.equal(saved.auto_load_trusted_nft_images, false, "the value read, not always true");
  assert.equal(saved.auto_lock_timeout, "15 minutes");
  assert.equal(saved.require_key_before_signing, false);
  assert.equal(saved.settings_path, "");
  assert.equal(page.text("settings-message"), "Settings saved.");
  const after = page.bridge.commands().slice(page.bridge.commands().indexOf("save_gui_settings") + 1);
  assert.deepEqual(after, ["read_gui_settings", "list_broadcast_nodes"]);
  await page.close();
});

test("the Security drop-downs show the timeouts in force, or nothing beside the error when the settings cannot be read", async () => {
  const failure = "Unable to read GUI settings.ini: Permission denied (os error 13)";
  const page = loadPage();
  page.bridge.reject("read_gui_settings", failure);
  await page.settle();
  const shown = () => ["settings-auto-lock-timeout", "settings-clipboard-timeout"].map((name) => {
    const select = page.hook(name);
    return select.selectedIndex < 0 ? "" : select.options[select.selectedIndex].textContent;
  });
  page.run('setActiveView("settings")');
  await page.settle();
  assert.deepEqual(shown(), ["", ""], "no first option that is not in force");
  assert.equal(page.text("settings-message"), failure);
  assert.ok(page.hook("settings-message").classList.contains("error"));

  // A read that works at the next showing fills them; a value the file leaves empty shows the
  // one still in force.
  page.bridge.answer("read_gui_settings", settingsAnswer({ auto_lock_timeout: "30 minutes", clipboard_clear_timeout: "" }));
  page.run('setActiveView("dashboard"); setActiveView("settings")');
  await page.settle();
  assert.deepEqual(shown(), ["30 minutes", "60 seconds"]);
  assert.deepEqual(JSON.parse(page.run("JSON.stringify([guiRuntimeSettings.auto_lock_timeout, guiRuntimeSettings.clipboard_clear_timeout])")), ["30 minutes", "60 seconds"]);
  assert.equal(page.text("settings-message"), "");
  await page.close();
});

test("a save clears what the node test showed before it; a test still running shows its answer", async () => {
  const page = loadPage({ answers: { save_gui_settings: null } });
  page.bridge.reject("test_broadcast_node_time", "Node did not answer: connection refused");
  await page.settle();
  page.run('setActiveView("settings")');
  await page.settle();
  const status = page.hook("settings-node-test-status");
  page.click(page.hook("settings-test-node"));
  await page.settle();
  assert.equal(page.text("settings-node-test-status"), "Node did not answer: connection refused");
  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.text("settings-message"), "Settings saved.");
  assert.deepEqual([status.textContent, page.hidden(status), status.classList.contains("error")], ["", true, false]);

  page.bridge.hold("test_broadcast_node_time");
  page.click(page.hook("settings-test-node"));
  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.text("settings-node-test-status"), "Testing node...");
  page.bridge.takeHeld("test_broadcast_node_time").resolve(1767323045);
  await page.settle();
  assert.match(page.text("settings-node-test-status"), /^Active - node time /);
  await page.close();
});

test("a failed save shows its text and enables the button; without the bridge saving is refused", async () => {
  const page = loadPage();
  await page.settle();
  page.bridge.reject("save_gui_settings", "Settings file could not be written: Permission denied (os error 13)");
  page.run('setActiveView("settings")');
  await page.settle();
  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.text("settings-message"), "Settings file could not be written: Permission denied (os error 13)");
  assert.ok(page.hook("settings-message").classList.contains("error"));
  assert.equal(page.hook("settings-save").disabled, false);
  await page.close();
  const without = loadPage({ bridge: false });
  without.click(without.hook("settings-save"));
  assert.equal(without.text("settings-message"), "Settings can only be saved from the desktop app.");
  await without.close();
});

test("signing asks for the key only while the saved setting requires it", async () => {
  const page = await loadPageWithWallet({ answers: { read_gui_settings: settingsAnswer({ require_key_before_signing: false }) } });
  assert.equal(await page.run("requestSigningWalletKey()"), null);
  assert.ok(page.hidden(page.hook("backup-key-modal")));
  page.bridge.answer("read_gui_settings", settingsAnswer({ require_key_before_signing: true }));
  await page.run("loadSettingsPage({ force: true })");
  const answer = page.run("requestSigningWalletKey()");
  assert.equal(page.text("backup-key-title"), "Sign Transaction");
  assert.equal(page.text("backup-key-copy"), "Enter the wallet encryption key to sign this transaction.");
  page.hook("backup-key-input").value = "  spaced key  ";
  page.submit(page.hook("backup-key-form"));
  assert.equal(await answer, "  spaced key  ");
  await page.close();
});

test("the key prompt: blank refused, a second request answers the first with no key, closers answer null", async () => {
  const page = await loadPageWithWallet();
  const first = page.run('requestWalletBackupKey("", "")');
  assert.equal(page.text("backup-key-title"), "Wallet Backup");
  assert.equal(page.text("backup-key-copy"), "Enter the wallet encryption key.");
  page.hook("backup-key-input").value = "   ";
  page.submit(page.hook("backup-key-form"));
  assert.equal(page.text("backup-key-message"), "Wallet encryption key cannot be empty.");
  assert.equal(page.hidden(page.hook("backup-key-modal")), false);
  const second = page.run('requestWalletBackupKey("Second.", "Two")');
  assert.equal(await first, null);
  assert.equal(page.text("backup-key-message"), "");
  page.click(page.hook("backup-key-cancel"));
  assert.equal(await second, null);
  for (const closer of ["backup-key-close", "backup-key-modal"]) {
    const answer = page.run("requestWalletBackupKey()");
    page.click(page.hook(closer));
    assert.equal(await answer, null, closer);
  }
  await page.close();
});

test("Test Selected Node tests the default node field, else the top bar's node, else asks for one", async () => {
  const page = loadPage({ answers: { test_broadcast_node_time: 1767323045 } });
  await page.settle();
  page.click(page.hook("settings-test-node"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("test_broadcast_node_time")[0].args, { broadcastNode: "127.0.0.1:18800" });
  assert.match(page.text("settings-node-test-status"), /^Active - node time /);
  assert.ok(page.hook("settings-node-test-status").classList.contains("success"));
  page.hook("settings-default-node").value = " 10.1.1.1:5 ";
  page.click(page.hook("settings-test-node"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("test_broadcast_node_time")[1].args, { broadcastNode: "10.1.1.1:5" });
  page.hook("settings-default-node").value = "";
  page.run("setBroadcastNodeOptions([])");
  page.click(page.hook("settings-test-node"));
  assert.equal(page.text("settings-node-test-status"), "Select a node before testing.");
  await page.close();
});

test("path pickers put the chosen path in their field and leave it on cancel", async () => {
  const page = loadPage();
  await page.settle();
  page.run('setActiveView("settings")');
  await page.settle();
  page.bridge.answer("select_settings_path", "/chosen/book.json");
  page.click(page.$('[data-settings-browse="address_book_path"]'));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("select_settings_path")[0].args, { kind: "file", currentPath: "/home/user/address_book.json" });
  assert.equal(page.hook("settings-address-book-path").value, "/chosen/book.json");
  page.bridge.answer("select_settings_path", null);
  page.click(page.$('[data-settings-browse="wallet_path"]'));
  await page.settle();
  assert.equal(page.bridge.callsOf("select_settings_path")[1].args.kind, "folder");
  assert.equal(page.hook("settings-wallet-path").value, "/home/user/wallets");
  await page.close();
});

test("cache clearing: needs a wallet; history waits for the sync to stop and restarts it even on failure", async () => {
  const page = await loadPageWithWallet();
  const order = [];
  let releaseSync;
  page.window.stopBackgroundTransactionSync = () => {
    order.push("stop");
    return new Promise((resolve) => (releaseSync = resolve));
  };
  page.window.startBackgroundTransactionSync = () => order.push("start");
  page.window.clearHistoryRows = () => order.push("clearRows");
  page.bridge.answer("clear_wallet_cache", (args) => order.push(`clear ${args.cacheKind}`) && null);
  page.run("openCacheClearModal()");
  const button = page.$('[data-cache-clear-kind="history"]');
  page.click(button);
  await page.settle();
  assert.deepEqual(order, ["stop"], "nothing is removed while the sync runs");
  assert.equal(button.disabled, true);
  releaseSync();
  await page.settle();
  assert.deepEqual(order, ["stop", "clear history", "clearRows", "start"]);
  assert.equal(page.text("cache-clear-message"), "Cache cleared.");
  assert.equal(button.disabled, false);

  order.length = 0;
  page.window.stopBackgroundTransactionSync = () => order.push("stop");
  page.bridge.reject("clear_wallet_cache", "Cache folder is busy.");
  page.click(button);
  await page.settle();
  assert.deepEqual(order, ["stop", "start"]);
  assert.equal(page.text("cache-clear-message"), "Cache folder is busy.");

  page.click(page.hook("lock-wallet"));
  await page.settle();
  page.run("openCacheClearModal()");
  page.click(button);
  assert.equal(page.text("cache-clear-message"), "Load a wallet before clearing local cache.");
  await page.close();
});

test("backups: key prompt texts, cancellation, results, and the printable page's text escaped", async () => {
  const page = await loadPageWithWallet({
    answers: {
      backup_active_wallet_image: "/backups/Main.png",
      backup_active_wallet_private_key: null,
      printable_wallet_backup: { wallet_name: "<b>Main</b>", private_key: "k&y", encryption_key: "\"'<script>" },
    },
  });
  page.run('setActiveView("settings")');
  await page.settle();
  page.click(page.hook("backup-wallet-image"));
  await page.settle();
  assert.equal(page.text("settings-message"), "Wallet image saved to /backups/Main.png");

  page.click(page.hook("backup-private-key"));
  assert.equal(page.text("backup-key-copy"), "Enter the wallet encryption key to decrypt the private key for backup.");
  page.click(page.hook("backup-key-cancel"));
  await page.settle();
  assert.equal(page.text("settings-message"), "Private key backup cancelled.");
  assert.equal(page.bridge.callsOf("backup_active_wallet_private_key").length, 0);

  page.click(page.hook("backup-private-key"));
  page.hook("backup-key-input").value = "key";
  page.submit(page.hook("backup-key-form"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("backup_active_wallet_private_key")[0].args, { walletKey: "key" });
  assert.equal(page.text("settings-message"), "Private key backup cancelled.", "null from the save dialog");

  page.click(page.hook("print-private-key"));
  assert.equal(page.text("backup-key-copy"), "Enter the wallet encryption key to print the private key and encryption key.");
  page.hook("backup-key-input").value = "key";
  page.submit(page.hook("backup-key-form"));
  await page.settle();
  const frame = page.$('iframe[title="Quorvantelis Wallet Backup Print"]');
  assert.ok(frame);
  const doc = frame.contentDocument;
  assert.equal(doc.title, "Quorvantelis Wallet Backup");
  assert.deepEqual(Array.from(doc.querySelectorAll("pre"), (pre) => pre.textContent), ["<b>Main</b>", "k&y", "\"'<script>"]);
  assert.equal(doc.querySelectorAll("script, b").length, 0);
  await page.close();
});

// The settings view of an open wallet whose printable backup holds two recognisable keys.
// startPrint() goes through the button and the key prompt and answers the new frame, whose
// print() counts its calls in `prints` (and fails when asked to).
async function printingPage() {
  const backup = { wallet_name: "Main", private_key: "PRIVATE-KEY-TEXT", encryption_key: "ENCRYPTION-KEY-TEXT" };
  const page = await loadPageWithWallet({ answers: { printable_wallet_backup: backup } });
  page.run('setActiveView("settings")');
  await page.settle();
  const printing = {
    page,
    prints: 0,
    frames: () => page.$$("iframe"),
    keysInPage: () => page.document.documentElement.outerHTML.includes("PRIVATE-KEY-TEXT")
      || printing.frames().some((frame) => frame.contentDocument.documentElement.textContent.includes("ENCRYPTION-KEY-TEXT")),
    startPrint: async ({ failing = false } = {}) => {
      page.click(page.hook("print-private-key"));
      page.hook("backup-key-input").value = "key";
      page.submit(page.hook("backup-key-form"));
      await page.settle();
      const frame = printing.frames().at(-1);
      frame.contentWindow.print = () => {
        printing.prints += 1;
        if (failing) throw new page.window.Error("no printer");
      };
      return frame;
    },
  };
  return printing;
}

test("the print frame with the keys goes 500 ms after printing, at once on lock, and there is never a second", async () => {
  const printing = await printingPage();
  const { page, frames, keysInPage, startPrint } = printing;

  // Printing ends when print() returns (the dialog has closed), with or without afterprint.
  const first = await startPrint();
  assert.ok(keysInPage());
  page.clock.tick(100);
  assert.equal(printing.prints, 1);
  assert.equal(page.text("settings-message"), "Print dialog closed.");
  page.clock.tick(499);
  assert.equal(frames().length, 1);
  page.clock.tick(1);
  assert.equal(frames().length, 0);
  assert.equal(first.isConnected, false);
  assert.equal(first.contentDocument.documentElement.textContent, "", "its document is emptied before it goes");
  assert.equal(keysInPage(), false);

  // A failed dialog removes it the same way; a second print first removes the frame before it.
  await startPrint({ failing: true });
  page.clock.tick(100);
  assert.equal(page.text("settings-message"), "Unable to open print dialog: Error: no printer");
  await startPrint();
  assert.equal(frames().length, 1, "one print frame at a time");
  page.clock.tick(600);
  assert.equal(frames().length, 0);

  // Locking before the dialog opens removes the frame at once, and nothing is printed.
  printing.prints = 0;
  const locked = await startPrint();
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.equal(frames().length, 0);
  assert.equal(locked.isConnected, false);
  page.clock.tick(60000);
  assert.equal(printing.prints, 0);
  assert.equal(keysInPage(), false);
  await page.close();
});

test("the print frame goes when another wallet opens", async () => {
  const { page, startPrint } = await printingPage();
  assert.ok(await startPrint());
  page.run(`updateActiveWallet(${JSON.stringify(walletView({ short_address: "other.vqzt", wallet_path: "/w/Other.wallet" }))})`);
  assert.equal(page.$("iframe"), null);
  await page.close();
});

test("backup messages: the save and print dialogs are waited for, decrypting only while the key is decrypted", async () => {
  const backup = { wallet_name: "Main", private_key: "PRIVATE-KEY-TEXT", encryption_key: "ENCRYPTION-KEY-TEXT" };
  const page = await loadPageWithWallet({
    hold: ["backup_active_wallet_image", "backup_active_wallet_private_key", "printable_wallet_backup"],
  });
  page.run('setActiveView("settings")');
  await page.settle();
  const message = () => page.text("settings-message");
  const giveKey = () => {
    page.hook("backup-key-input").value = "key";
    page.submit(page.hook("backup-key-form"));
  };
  const cases = [
    { button: "backup-wallet-image", command: "backup_active_wallet_image", answer: "/b/Main.png", done: "Wallet image saved to /b/Main.png" },
    { button: "backup-private-key", command: "backup_active_wallet_private_key", answer: null, done: "Private key backup cancelled.", key: true },
  ];
  for (const { button, command, answer, done, key } of cases) {
    page.click(page.hook(button));
    if (key) giveKey();
    await page.settle();
    assert.equal(message(), "Waiting for the save dialog...", command);
    page.bridge.takeHeld(command).resolve(answer);
    await page.settle();
    assert.equal(message(), done, command);
  }

  page.click(page.hook("print-private-key"));
  giveKey();
  await page.settle();
  assert.equal(message(), "Decrypting wallet backup for printing...");
  page.bridge.takeHeld("printable_wallet_backup").resolve(backup);
  await page.settle();
  assert.equal(message(), "Waiting for the print dialog...", "shown before the dialog opens");
  const frame = page.$('iframe[title="Quorvantelis Wallet Backup Print"]');
  let whileOpen = null;
  frame.contentWindow.print = () => {
    whileOpen = message();
  };
  page.clock.tick(100);
  assert.equal(whileOpen, "Waiting for the print dialog...");
  assert.equal(message(), "Print dialog closed.");
  assert.equal(page.hook("settings-message").classList.contains("success"), false, "printed or not, the page cannot tell");
  await page.close();
});

test("the settings' path pickers: one dialog per button, busy until it closes whatever the session does", async () => {
  const page = await loadPageWithWallet({ hold: ["select_settings_path"] });
  page.run('setActiveView("settings")');
  await page.settle();
  const button = (key) => page.$(`[data-settings-browse="${key}"]`);
  page.click(button("wallet_path"));
  page.click(button("wallet_path"));
  await page.settle();
  assert.equal(page.bridge.callsOf("select_settings_path").length, 1, "the second press opens no second dialog");
  assert.equal(button("wallet_path").disabled, true);
  assert.equal(button("address_book_path").disabled, false, "each button has its own dialog");
  page.click(button("address_book_path"));
  await page.settle();
  assert.equal(page.bridge.callsOf("select_settings_path").length, 2);

  // The lock ends the session's actions; the desktop's dialogs stay open, and so do their buttons' busy states.
  page.click(page.hook("lock-wallet"));
  await page.settle();
  assert.deepEqual([button("wallet_path").disabled, button("address_book_path").disabled], [true, true]);
  page.click(button("wallet_path"));
  await page.settle();
  assert.equal(page.bridge.callsOf("select_settings_path").length, 2);

  page.bridge.takeHeld("select_settings_path").resolve("/chosen/wallets");
  await page.settle();
  assert.equal(page.hook("settings-wallet-path").value, "/chosen/wallets");
  assert.deepEqual([button("wallet_path").disabled, button("address_book_path").disabled], [false, true]);
  page.bridge.takeHeld("select_settings_path").reject("Unable to open file picker: no display");
  await page.settle();
  assert.equal(button("address_book_path").disabled, false, "a failed dialog frees its button too");
  page.click(button("wallet_path"));
  await page.settle();
  assert.equal(page.bridge.callsOf("select_settings_path").length, 3, "a press after the dialog closed opens it again");
  await page.close();
});

test("a backup refused while the settings are still being read keeps its message when they come", async () => {
  const refusal = "Load a wallet before backing it up.";
  for (const outcome of ["read", "refused"]) {
    const page = loadPage({ hold: ["read_gui_settings"] });
    await page.settle();
    page.run('setActiveView("settings")');
    await page.settle();
    page.click(page.hook("backup-wallet-image"));
    await page.settle();
    assert.equal(page.text("settings-message"), refusal, outcome);
    while (page.bridge.held.length > 0) {
      const held = page.bridge.takeHeld("read_gui_settings");
      if (outcome === "read") held.resolve(settingsAnswer({}));
      else held.reject("Settings file could not be read.");
      await page.settle();
    }
    assert.equal(page.text("settings-message"), refusal, `${outcome}: the refusal stays`);
    if (outcome === "read") assert.equal(page.hook("settings-wallet-path").value, "/home/user/wallets", "the settings are shown");
    await page.close();
  }
});

// Save writes every field: fields that hold no read of the file (empty after a failed read)
// would replace the person's own paths and nodes with nothing.
test("Save is refused while the fields hold no read of the settings, and works once a read fills them", async () => {
  const failure = "Unable to read GUI settings.ini: Permission denied (os error 13)";
  const page = loadPage({ answers: { save_gui_settings: null } });
  page.bridge.reject("read_gui_settings", failure);
  await page.settle();
  page.run('setActiveView("settings")');
  await page.settle();
  assert.equal(page.hook("settings-wallet-path").value, "");
  // The file became readable meanwhile; the fields still hold nothing read from it.
  page.bridge.answer("read_gui_settings", settingsAnswer({}));
  page.hook("settings-default-node").value = "127.0.0.1:18809";
  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.bridge.callsOf("save_gui_settings").length, 0, "nothing is written");
  assert.equal(page.text("settings-message"), "Settings could not be read, so they were not saved. Open Settings again to reload them.");
  assert.ok(page.hook("settings-message").classList.contains("error"));
  assert.equal(page.hook("settings-save").disabled, false);

  page.run('setActiveView("dashboard"); setActiveView("settings")');
  await page.settle();
  assert.equal(page.hook("settings-wallet-path").value, "/home/user/wallets");
  page.click(page.hook("settings-save"));
  await page.settle();
  const saved = page.bridge.callsOf("save_gui_settings");
  assert.equal(saved.length, 1);
  assert.deepEqual([saved[0].args.settings.wallet_path, saved[0].args.settings.address_book_path],
    ["/home/user/wallets", "/home/user/address_book.json"]);
  assert.equal(page.text("settings-message"), "Settings saved.");
  await page.close();

  // While the first read is still on its way the fields are empty too.
  const reading = loadPage({ hold: ["read_gui_settings"], answers: { save_gui_settings: null } });
  await reading.settle();
  reading.run('setActiveView("settings")');
  await reading.settle();
  reading.click(reading.hook("settings-save"));
  await reading.settle();
  assert.equal(reading.bridge.callsOf("save_gui_settings").length, 0);
  assert.equal(reading.text("settings-message"), "Settings are still being read, so they were not saved. Save again once they are shown.");
  reading.bridge.release("read_gui_settings");
  while (reading.bridge.held.length > 0) reading.bridge.takeHeld("read_gui_settings").resolve(settingsAnswer({}));
  await reading.settle();
  reading.click(reading.hook("settings-save"));
  await reading.settle();
  assert.equal(reading.bridge.callsOf("save_gui_settings").length, 1);
  assert.equal(reading.text("settings-message"), "Settings saved.");
  await reading.close();
});

test("a save whose read-back fails says both, puts what was saved in force, and Save waits for a read", async () => {
  const failure = "Unable to read GUI settings.ini: Input/output error (os error 5)";
  const page = await loadPageWithWallet({ answers: { save_gui_settings: null } });
  page.run('setActiveView("settings")');
  await page.settle();
  page.select(page.hook("settings-auto-lock-timeout"), "5 minutes");
  page.hook("settings-require-key").checked = false;
  page.bridge.reject("read_gui_settings", failure);
  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.bridge.callsOf("save_gui_settings").length, 1);
  assert.equal(page.text("settings-message"),
    `Settings saved, but they could not be read back (${failure}). Open Settings again to reload them.`);
  assert.ok(page.hook("settings-message").classList.contains("error"));
  assert.deepEqual(JSON.parse(page.run("JSON.stringify(guiRuntimeSettings)")),
    { auto_lock_timeout: "5 minutes", clipboard_clear_timeout: "60 seconds", require_key_before_signing: false });
  page.clock.tick(5 * 60000);
  await page.settle();
  assert.equal(page.run("walletLoaded"), false, "the saved auto-lock time is the one running");

  page.click(page.hook("settings-save"));
  await page.settle();
  assert.equal(page.bridge.callsOf("save_gui_settings").length, 1, "the fields hold no read: nothing is written again");
  assert.equal(page.text("settings-message"), "Settings could not be read, so they were not saved. Open Settings again to reload them.");
  await page.close();
});
