// The start screen: modes, the four forms' checks and calls, pickers and the wallet list.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, walletView } = require("./page.js");

const MODES = [
  {
    mode: "load",
    heading: "Open Wallet",
    text: "Select a wallet file already on this device.",
    form: "load-wallet-form",
    focus: "load-wallet-key",
    message: ["load-message", "No app-managed wallets found. You can load an external wallet path."],
  },
  {
    mode: "create",
    heading: "Create New Wallet",
    text: "Generate a new encrypted wallet file.",
    form: "create-wallet-form",
    focus: "wallet-name",
    message: ["startup-message", "Name this wallet and choose the key that will encrypt it."],
  },
  {
    mode: "import-key",
    heading: "Import Private Key",
    text: "Restore from a private key value.",
    form: "import-key-form",
    focus: "import-wallet-name",
    message: ["import-message", "Paste the private key and choose a new encrypted wallet file name."],
  },
  {
    mode: "import-image",
    heading: "Import Private Key Image",
    text: "Restore from a base64 or image-based key backup.",
    form: "import-image-form",
    focus: "import-image-wallet-name",
    message: ["import-image-message", "Select the private key PNG image and choose a new encrypted wallet file name."],
  },
];
const FORMS = MODES.map((item) => item.form);
const MESSAGES = MODES.map((item) => item.message[0]);

test("each mode shows its form alone, its texts, its hint, and focuses its first field", async () => {
  const page = loadPage();
  await page.settle();
  assert.equal(page.$(".startup-copy h1").textContent, "Open Wallet");
  assert.ok(FORMS.every((form) => page.hidden(page.hook(form))), "all forms hidden at load");
  for (const item of MODES) {
    // A message left by the mode before must be cleared by this one.
    for (const other of MESSAGES) page.hook(other).textContent = "left over";
    page.click(page.$(`[data-start-mode="${item.mode}"]`));
    await page.settle();
    assert.equal(page.$(".startup-copy h1").textContent, item.heading);
    assert.equal(page.$(".startup-copy p").textContent, item.text);
    assert.deepEqual(
      page.$$("[data-start-mode]").filter((b) => b.classList.contains("primary-start")).map((b) => b.dataset.startMode),
      [item.mode],
    );
    assert.deepEqual(FORMS.filter((form) => !page.hidden(page.hook(form))), [item.form]);
    assert.equal(page.document.activeElement, page.hook(item.focus));
    for (const other of MESSAGES) {
      assert.equal(page.text(other), other === item.message[0] ? item.message[1] : "", `${item.mode}: ${other}`);
    }
  }
  page.click(page.$("[data-import-image-form] [data-cancel-startup-form]"));
  assert.ok(FORMS.every((form) => page.hidden(page.hook(form))));
  assert.ok(MESSAGES.every((message) => page.text(message) === ""));
  await page.close();
});

// The checks of each form in order: fields to fill, the expected message and focused element.
const CHECKS = [
  ["create-wallet-form", "startup-message", {}, "Wallet name cannot be empty.", "wallet-name"],
  ["create-wallet-form", "startup-message", { "wallet-name": "   " }, "Wallet name cannot be empty.", "wallet-name"],
  ["create-wallet-form", "startup-message", { "wallet-name": "A" }, "Wallet key cannot be empty.", "wallet-key"],
  ["create-wallet-form", "startup-message", { "wallet-name": "A", "wallet-key": "   " }, "Wallet key cannot be empty.", "wallet-key"],
  [
    "create-wallet-form", "startup-message",
    { "wallet-name": "A", "wallet-key": "abc", "wallet-key-confirm": "abc " },
    "Wallet keys do not match.", "wallet-key-confirm",
  ],
  ["load-wallet-form", "load-message", {}, "Choose a saved wallet or browse for a wallet file.", "wallet-list"],
  ["load-wallet-form", "load-message", { "wallet-list": "/w/a.wallet" }, "Wallet key cannot be empty.", "load-wallet-key"],
  ["import-key-form", "import-message", {}, "Wallet name cannot be empty.", "import-wallet-name"],
  ["import-key-form", "import-message", { "import-wallet-name": "A" }, "Private key cannot be empty.", "import-private-key"],
  [
    "import-key-form", "import-message", { "import-wallet-name": "A", "import-private-key": "k" },
    "Wallet key cannot be empty.", "import-wallet-key",
  ],
  [
    "import-key-form", "import-message",
    { "import-wallet-name": "A", "import-private-key": "k", "import-wallet-key": "x", "import-wallet-key-confirm": "y" },
    "Wallet keys do not match.", "import-wallet-key-confirm",
  ],
  ["import-image-form", "import-image-message", {}, "Wallet name cannot be empty.", "import-image-wallet-name"],
  [
    "import-image-form", "import-image-message", { "import-image-wallet-name": "A" },
    "Select a private key PNG image.", "browse-private-key-image",
  ],
  [
    "import-image-form", "import-image-message", { "import-image-wallet-name": "A", "import-image-path": "/k.png" },
    "Wallet key cannot be empty.", "import-image-wallet-key",
  ],
  [
    "import-image-form", "import-image-message",
    {
      "import-image-wallet-name": "A", "import-image-path": "/k.png", "import-image-wallet-key": "x",
      "import-image-wallet-key-confirm": "x2",
    },
    "Wallet keys do not match.", "import-image-wallet-key-confirm",
  ],
];

function fill(page, fields) {
  for (const [name, value] of Object.entries(fields)) {
    const element = page.hook(name);
    if (element.tagName === "SELECT") element.append(new page.window.Option(value, value));
    element.value = value;
  }
}

test("each form refuses in order, shows the first failure and focuses its field, calling nothing", async () => {
  for (const [form, message, fields, expected, focus] of CHECKS) {
    const page = loadPage({ answers: { list_wallets: [] } });
    await page.settle();
    page.bridge.calls.length = 0;
    fill(page, fields);
    page.submit(page.hook(form));
    await page.settle();
    const label = `${form} ${JSON.stringify(fields)}`;
    assert.equal(page.text(message), expected, label);
    assert.ok(page.hook(message).classList.contains("error"), label);
    assert.equal(page.document.activeElement, page.hook(focus), label);
    assert.deepEqual(page.bridge.commands(), [], label);
    await page.close();
  }
});

const SUBMITS = [
  {
    form: "create-wallet-form",
    message: "startup-message",
    fields: { "wallet-name": "  Savings  ", "wallet-key": " k ey ", "wallet-key-confirm": " k ey " },
    command: "create_wallet",
    args: { network: "testnet", walletName: "  Savings  ", walletKey: " k ey " },
    done: "Wallet saved to /w/Savings.wallet",
    button: "create-wallet-submit",
    progress: "Creating encrypted wallet...",
    emptied: ["wallet-name", "wallet-key", "wallet-key-confirm"],
    noBridge: "Wallet creation requires the desktop app build.",
  },
  {
    form: "load-wallet-form",
    message: "load-message",
    fields: { "wallet-list": "/w/Savings.wallet", "load-wallet-key": "secret" },
    command: "load_wallet",
    args: { walletPath: "/w/Savings.wallet", walletKey: "secret" },
    done: "Wallet loaded from /w/Savings.wallet",
    button: "load-wallet-submit",
    progress: "Loading wallet...",
    emptied: ["load-wallet-key"],
    noBridge: "Error: Wallet loading requires the desktop app build.",
  },
  {
    form: "import-key-form",
    message: "import-message",
    fields: {
      "import-wallet-name": "Imported", "import-private-key": "  ab\ncd  ", "import-wallet-key": "k", "import-wallet-key-confirm": "k",
    },
    command: "import_private_key_wallet",
    args: { network: "testnet", walletName: "Imported", walletKey: "k", privateKey: "  ab\ncd  " },
    done: "Wallet saved to /w/Savings.wallet",
    button: "import-key-submit",
    progress: "Importing encrypted wallet...",
    emptied: ["import-wallet-name", "import-private-key", "import-wallet-key", "import-wallet-key-confirm"],
    noBridge: "Private key import requires the desktop app build.",
  },
  {
    form: "import-image-form",
    message: "import-image-message",
    fields: {
      "import-image-wallet-name": "Pic", "import-image-path": "/keys/k.png", "import-image-wallet-key": "k",
      "import-image-wallet-key-confirm": "k",
    },
    command: "import_private_key_image_wallet",
    args: { network: "testnet", walletName: "Pic", walletKey: "k", imagePath: "/keys/k.png" },
    done: "Wallet saved to /w/Savings.wallet",
    button: "import-image-submit",
    progress: "Importing encrypted wallet from image...",
    emptied: ["import-image-wallet-name", "import-image-path", "import-image-wallet-key", "import-image-wallet-key-confirm"],
    noBridge: "Private key image import requires the desktop app build.",
  },
];

test("a form sends its fields exactly as typed, shows progress with its button disabled, and opens the wallet", async () => {
  for (const item of SUBMITS) {
    const page = loadPage({ hold: [item.command] });
    await page.settle();
    fill(page, item.fields);
    page.submit(page.hook(item.form));
    await page.settle();
    assert.equal(page.text(item.message), item.progress, item.form);
    assert.equal(page.hook(item.button).disabled, true);
    const held = page.bridge.takeHeld(item.command);
    assert.deepEqual(held.args, item.args);
    held.resolve(walletView({ wallet_path: "/w/Savings.wallet" }));
    await page.settle();
    assert.equal(page.hook(item.button).disabled, false);
    assert.equal(page.text(item.message), item.done);
    assert.ok(page.hook(item.message).classList.contains("success"));
    assert.ok(page.document.body.classList.contains("wallet-open"));
    for (const name of item.emptied) assert.equal(page.hook(name).value, "", `${item.form}: ${name}`);
    assert.equal(page.run("walletLoaded"), true);
    assert.equal(page.run("activeWalletPath"), "/w/Savings.wallet");
    await page.close();
  }
});

test("a refused form shows the back end's text as text, keeps its fields and the start screen", async () => {
  const hostile = `<img src=x onerror="window.__ran=1">\u202Eevil "quoted" 'text'\n${"x".repeat(10000)}`;
  for (const item of SUBMITS) {
    const page = loadPage({ answers: { [item.command]: () => { throw hostile; } } });
    await page.settle();
    fill(page, item.fields);
    page.submit(page.hook(item.form));
    await page.settle();
    assert.equal(page.text(item.message), hostile);
    assert.equal(page.hook(item.message).children.length, 0, "rendered as text, not markup");
    assert.ok(page.hook(item.message).classList.contains("error"));
    assert.equal(page.window.__ran, undefined);
    assert.equal(page.hook(item.button).disabled, false);
    assert.equal(page.document.body.classList.contains("wallet-open"), false);
    const kept = Object.keys(item.fields).filter((name) => page.hook(name).tagName !== "SELECT");
    for (const name of kept) assert.equal(page.hook(name).value, item.fields[name]);
    await page.close();
  }
});

test("without the bridge each form says it needs the desktop app", async () => {
  for (const item of SUBMITS) {
    const page = loadPage({ bridge: false });
    await page.settle();
    fill(page, item.fields);
    page.submit(page.hook(item.form));
    await page.settle();
    assert.equal(page.text(item.message), item.noBridge);
    assert.ok(page.hook(item.message).classList.contains("error"));
    await page.close();
  }
});

test("the wallet list: empty folder, listed wallets, failure, and a newer list winning over an older one", async () => {
  const page = loadPage({ hold: ["list_wallets"] });
  await page.settle();
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  assert.equal(page.text("load-message"), "Checking saved wallets...");
  const first = page.bridge.takeHeld("list_wallets");
  assert.deepEqual(first.args, { network: "testnet" });
  page.click(page.hook("refresh-wallet-list"));
  const second = page.bridge.takeHeld("list_wallets");
  second.resolve([
    { wallet_name: "B <b>", wallet_path: "/w/b.wallet" },
    { wallet_name: "A", wallet_path: "/w/a.wallet" },
  ]);
  await page.settle();
  // The older answer comes last and must not replace the newer list.
  first.resolve([]);
  await page.settle();
  const options = Array.from(page.hook("wallet-list").options, (o) => [o.value, o.textContent]);
  assert.deepEqual(options, [["/w/b.wallet", "B <b>"], ["/w/a.wallet", "A"]]);
  assert.equal(page.text("load-message"), "Choose a saved wallet or enter an external wallet path.");

  page.bridge.release("list_wallets");
  page.bridge.answer("list_wallets", []);
  page.hook("load-wallet-key").value = "typed";
  page.click(page.hook("refresh-wallet-list"));
  await page.settle();
  assert.equal(page.hook("load-wallet-key").value, "", "Refresh empties the key");
  assert.deepEqual(Array.from(page.hook("wallet-list").options, (o) => [o.value, o.textContent]), [["", "No wallets found"]]);
  assert.equal(page.text("load-message"), "No app-managed wallets found. You can load an external wallet path.");

  page.bridge.reject("list_wallets", "Wallet folder is not readable.");
  page.click(page.hook("refresh-wallet-list"));
  await page.settle();
  assert.equal(page.text("load-message"), "Wallet folder is not readable.");
  assert.ok(page.hook("load-message").classList.contains("error"));
  await page.close();
});

test("a submit refused before the wallet list comes keeps its refusal when the list comes late, whatever it says", async () => {
  const answers = [
    ["an empty folder", (held) => held.resolve([])],
    ["listed wallets", (held) => held.resolve([{ wallet_name: "A", wallet_path: "/w/a.wallet" }])],
    ["a failure", (held) => held.reject("Wallet folder is not readable.")],
  ];
  const refusal = "Choose a saved wallet or browse for a wallet file.";
  for (const [name, answer] of answers) {
    const page = loadPage({ hold: ["list_wallets"] });
    await page.settle();
    page.click(page.$('[data-start-mode="load"]'));
    page.submit(page.hook("load-wallet-form"));
    await page.settle();
    assert.equal(page.text("load-message"), refusal, name);
    answer(page.bridge.takeHeld("list_wallets"));
    await page.settle();
    assert.equal(page.text("load-message"), refusal, `${name}: the refusal stays`);
    assert.ok(page.hook("load-message").classList.contains("error"), name);
    if (name === "listed wallets") assert.equal(page.hook("wallet-list").value, "/w/a.wallet", "the list itself is shown");
    // The user's next press of Refresh shows the list's text again.
    page.bridge.release("list_wallets");
    page.bridge.answer("list_wallets", []);
    page.click(page.hook("refresh-wallet-list"));
    await page.settle();
    assert.equal(page.text("load-message"), "No app-managed wallets found. You can load an external wallet path.", name);
    await page.close();
  }
});

test("browsing: cancel, a wallet already listed is selected once, an outside file replaces the placeholder", async () => {
  const page = loadPage({
    answers: { list_wallets: [{ wallet_name: "A", wallet_path: "/w/a.wallet" }] },
  });
  await page.settle();
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  page.bridge.answer("select_wallet_file", null);
  page.click(page.hook("browse-wallet"));
  await page.settle();
  assert.equal(page.text("load-message"), "Wallet selection cancelled.");

  page.bridge.answer("select_wallet_file", { wallet_name: "A", wallet_path: "/w/a.wallet" });
  page.click(page.hook("browse-wallet"));
  await page.settle();
  assert.equal(page.hook("wallet-list").options.length, 1);
  assert.equal(page.text("load-message"), "Selected A.");
  assert.equal(page.document.activeElement, page.hook("load-wallet-key"));

  page.bridge.answer("list_wallets", []);
  page.click(page.hook("refresh-wallet-list"));
  await page.settle();
  page.bridge.answer("select_wallet_file", { wallet_name: "Outside", wallet_path: "/elsewhere/o.wallet" });
  page.click(page.hook("browse-wallet"));
  await page.settle();
  assert.deepEqual(Array.from(page.hook("wallet-list").options, (o) => o.value), ["/elsewhere/o.wallet"]);
  assert.equal(page.hook("wallet-list").value, "/elsewhere/o.wallet");
  assert.deepEqual(page.bridge.callsOf("select_wallet_file").at(-1).args, { network: "testnet" });

  page.bridge.answer("select_private_key_image", { file_name: "k.png", file_path: "/keys/k.png" });
  page.click(page.hook("browse-private-key-image"));
  await page.settle();
  assert.equal(page.hook("import-image-path").value, "/keys/k.png");
  assert.equal(page.text("import-image-message"), "Selected k.png.");
  page.bridge.reject("select_private_key_image", "Unable to open file picker");
  page.click(page.hook("browse-private-key-image"));
  await page.settle();
  assert.equal(page.text("import-image-message"), "Unable to open file picker");
  await page.close();
});

test("a picker's button is busy while its dialog is open: a second press opens none, a submit meanwhile leaves it busy", async () => {
  const page = loadPage({
    answers: { list_wallets: [{ wallet_name: "A", wallet_path: "/w/a.wallet" }] },
    hold: ["select_wallet_file", "select_private_key_image", "load_wallet"],
  });
  await page.settle();
  const pickers = [
    { mode: "load", button: "browse-wallet", command: "select_wallet_file", answer: { wallet_name: "B", wallet_path: "/w/b.wallet" }, line: "load-message" },
    { mode: "import-image", button: "browse-private-key-image", command: "select_private_key_image", answer: { file_name: "k.png", file_path: "/k.png" }, line: "import-image-message" },
  ];
  for (const { mode, button, command } of pickers) {
    page.click(page.$(`[data-start-mode="${mode}"]`));
    await page.settle();
    page.click(page.hook(button));
    page.click(page.hook(button));
    await page.settle();
    assert.equal(page.bridge.callsOf(command).length, 1, command);
    assert.equal(page.hook(button).disabled, true, command);
  }
  // A submit ends the session before it opens a wallet; the dialogs stay open, and so do their buttons' busy states.
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  page.hook("wallet-list").value = "/w/a.wallet";
  page.hook("load-wallet-key").value = "wrong";
  page.submit(page.hook("load-wallet-form"));
  await page.settle();
  page.bridge.takeHeld("load_wallet").reject("Wallet encryption key did not decrypt this wallet.");
  await page.settle();
  for (const { button, command } of pickers) {
    assert.equal(page.hook(button).disabled, true, command);
    page.click(page.hook(button));
    await page.settle();
    assert.equal(page.bridge.callsOf(command).length, 1, `${command}: still one dialog`);
  }
  for (const { button, command, answer, line } of pickers) {
    page.bridge.takeHeld(command).resolve(answer);
    await page.settle();
    assert.equal(page.hook(button).disabled, false, command);
    assert.match(page.text(line), /^Selected /, command);
    page.click(page.hook(button));
    await page.settle();
    assert.equal(page.bridge.callsOf(command).length, 2, `${command}: a press after it closed opens it again`);
  }
  await page.close();
});

test("the network toggle marks its button, relabels the page and sends the network with the next calls", async () => {
  const page = loadPage({ answers: { create_wallet: walletView() } });
  await page.settle();
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  page.bridge.calls.length = 0;
  page.click(page.$('[data-network-toggle="mainnet"]'));
  await page.settle();
  assert.equal(page.run("activeNetwork"), "mainnet");
  assert.ok(page.$('[data-network-toggle="mainnet"]').classList.contains("active"));
  assert.ok(!page.$('[data-network-toggle="testnet"]').classList.contains("active"));
  assert.equal(page.text("network-label"), "Mainnet");
  assert.deepEqual(page.bridge.callsOf("list_wallets")[0].args, { network: "mainnet" }, "load form open: list refreshed");
  assert.equal(page.run("activeBaseCoin()"), "VQZ");
  await page.close();
});
