// Loads the real page into jsdom: index.html's markup, then the page scripts in the order of
// its script elements, each run as a classic script in the one window (so they share one
// global scope as in the web view). Timers and Date are fake from before the first script,
// and the shell's bridge is a fake that records every call and answers per test.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { JSDOM, VirtualConsole } = require("jsdom");
const FakeTimers = require("@sinonjs/fake-timers");

const FRONTEND_DIR = path.resolve(__dirname, "../../app/frontend");
const INDEX_HTML = fs.readFileSync(path.join(FRONTEND_DIR, "index.html"), "utf8");
const SCRIPT_PATTERN = /<script src="([^"]+)"><\/script>\s*/g;

function scriptPaths() {
  return Array.from(INDEX_HTML.matchAll(SCRIPT_PATTERN), (match) => match[1]);
}

// The default answers of the three calls every page load makes.
const DEFAULT_SETTINGS = {
  wallet_path: "/home/user/wallets",
  unbroadcast_transactions_path: "/home/user/unbroadcast",
  address_book_path: "/home/user/address_book.json",
  default_node: "127.0.0.1:18800",
  saved_nodes: ["127.0.0.1:18800", "127.0.0.1:18801"],
  ipfs_gateway: "https://ipfs.example/ipfs/",
  auto_load_trusted_nft_images: false,
  auto_lock_timeout: "15 minutes",
  clipboard_clear_timeout: "60 seconds",
  require_key_before_signing: true,
  settings_path: "/home/user/.config/settings.ini",
};

function defaultAnswers() {
  return {
    get_app_status: { app_name: "Quorvantelis Wallet", network: "testnet", bridge: "ready" },
    read_gui_settings: structuredClone(DEFAULT_SETTINGS),
    list_broadcast_nodes: [
      { label: "Local", address: "127.0.0.1:18800" },
      { label: "Backup", address: "127.0.0.1:18801" },
    ],
    list_wallets: [],
    lock_wallet: null,
    clear_system_clipboard: null,
  };
}

// A call that a test holds back: it settles only when the test says so.
class HeldCall {
  constructor(command, args) {
    this.command = command;
    this.args = args;
    this.promise = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
  }
}

// The fake shell bridge. An answer is a value, a function of the arguments (which may throw
// a text to reject), or Rejection; commands without an answer reject as the shell does.
class FakeBridge {
  constructor(answers) {
    this.answers = answers;
    this.calls = [];
    this.heldCommands = new Set();
    this.held = [];
  }
  answer(command, value) {
    this.answers[command] = value;
  }
  reject(command, text) {
    this.answers[command] = () => {
      throw text;
    };
  }
  hold(command) {
    this.heldCommands.add(command);
  }
  release(command) {
    this.heldCommands.delete(command);
  }
  takeHeld(command) {
    const index = this.held.findIndex((call) => call.command === command);
    if (index < 0) throw new Error(`no held call of ${command}`);
    return this.held.splice(index, 1)[0];
  }
  callsOf(command) {
    return this.calls.filter((call) => call.command === command);
  }
  commands() {
    return this.calls.map((call) => call.command);
  }
  invoke(command, args) {
    // Arguments are copied into this realm, so tests compare them with plain objects.
    args = args === undefined ? undefined : structuredClone(args);
    this.calls.push({ command, args });
    if (this.heldCommands.has(command)) {
      const held = new HeldCall(command, args);
      this.held.push(held);
      return held.promise;
    }
    if (!Object.prototype.hasOwnProperty.call(this.answers, command)) {
      return Promise.reject(`Command ${command} not found`);
    }
    const answer = this.answers[command];
    try {
      const value = typeof answer === "function" ? answer(args) : answer;
      return Promise.resolve(value === undefined ? null : structuredClone(value));
    } catch (text) {
      return Promise.reject(text);
    }
  }
}

// Loads the page. Options: bridge (false for a page outside the desktop shell), answers
// (per command, over the defaults), hold (commands held from the start), clipboard (false
// for a web view without clipboard access), now (the fake clock's start, ms).
function loadPage(options = {}) {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("jsdomError", (error) => errors.push(error));
  const consoleErrors = [];
  virtualConsole.on("error", (...args) => consoleErrors.push(args.map(String).join(" ")));

  const markup = INDEX_HTML.replace(SCRIPT_PATTERN, "");
  const dom = new JSDOM(markup, {
    url: "qv://localhost/index.html",
    runScripts: "outside-only",
    pretendToBeVisual: true,
    virtualConsole,
  });
  const window = dom.window;
  const clock = FakeTimers.withGlobal(window).install({
    now: options.now ?? Date.UTC(2026, 0, 2, 3, 4, 5),
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"],
  });

  const bridge = new FakeBridge(Object.assign(defaultAnswers(), options.answers || {}));
  for (const command of options.hold || []) bridge.hold(command);
  if (options.bridge !== false) {
    window.__QV__ = { core: { invoke: (command, args) => bridge.invoke(command, args) } };
  }

  const clipboard = { writes: [], refuse: false };
  if (options.clipboard !== false) {
    Object.defineProperty(window.navigator, "clipboard", {
      configurable: true,
      value: {
        writeText: (text) => {
          if (clipboard.refuse) return Promise.reject(new window.DOMException("refused", "NotAllowedError"));
          clipboard.writes.push(text);
          return Promise.resolve();
        },
      },
    });
  }
  const opened = [];
  window.open = (...args) => {
    opened.push(args);
    return null;
  };

  const context = dom.getInternalVMContext();
  const runScripts = () => {
    for (const relative of scriptPaths()) {
      const file = path.join(FRONTEND_DIR, relative);
      new vm.Script(fs.readFileSync(file, "utf8"), { filename: file }).runInContext(context);
    }
  };
  // markupOnly leaves the scripts to page.runScripts() (the benchmark times them).
  if (!options.markupOnly) runScripts();

  const page = {
    dom,
    window,
    document: window.document,
    clock,
    bridge,
    clipboard,
    opened,
    errors,
    consoleErrors,
    runScripts,
    // Runs page code in the page's global scope (reads its let and const globals too).
    run: (source) => new vm.Script(source).runInContext(context),
    $: (selector) => window.document.querySelector(selector),
    $$: (selector) => Array.from(window.document.querySelectorAll(selector)),
    hook: (name) => window.document.querySelector(`[data-${name}]`),
    text: (name) => window.document.querySelector(`[data-${name}]`).textContent,
    // Lets every answer already given reach the page, without moving the clock.
    settle: async () => {
      for (let round = 0; round < 20; round += 1) await new Promise((resolve) => setImmediate(resolve));
    },
    click: (element) => element.dispatchEvent(new window.MouseEvent("click", { bubbles: true, cancelable: true })),
    key: (key, target) =>
      (target || window.document).dispatchEvent(new window.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })),
    type: (element, value) => {
      element.value = value;
      element.dispatchEvent(new window.Event("input", { bubbles: true }));
    },
    select: (element, value) => {
      element.value = value;
      element.dispatchEvent(new window.Event("change", { bubbles: true }));
    },
    submit: (form) => form.dispatchEvent(new window.Event("submit", { bubbles: true, cancelable: true })),
    hidden: (element) => element.classList.contains("hidden"),
    // Closes the window once the answers still on their way have reached the page.
    close: async () => {
      await page.settle();
      clock.uninstall();
      window.close();
    },
  };
  return page;
}

// A wallet as the back end answers it for create, load and both imports.
function walletView(overrides = {}) {
  return Object.assign(
    {
      wallet_name: "Main",
      short_address: "ABCD1234EF.vqzt",
      short_address_hex: "00112233445566778899AABBCCDDEEFF0011223344",
      vanity_address: "",
      wallet_path: "/home/user/wallets/testnet/Main.wallet",
      private_key_image: "",
    },
    overrides,
  );
}

// Loads the page and opens a wallet through the load form, as a user would.
async function loadPageWithWallet(options = {}, wallet = walletView()) {
  const page = loadPage(
    Object.assign({}, options, {
      answers: Object.assign(
        {
          list_wallets: [{ wallet_name: wallet.wallet_name, wallet_path: wallet.wallet_path }],
          load_wallet: wallet,
        },
        options.answers || {},
      ),
    }),
  );
  await page.settle();
  page.click(page.$('[data-start-mode="load"]'));
  await page.settle();
  page.hook("load-wallet-key").value = "correct horse";
  page.submit(page.hook("load-wallet-form"));
  await page.settle();
  if (!page.document.body.classList.contains("wallet-open")) {
    throw new Error(`wallet did not open: ${page.text("load-message")}`);
  }
  return page;
}

module.exports = { loadPage, loadPageWithWallet, walletView, scriptPaths, FRONTEND_DIR, INDEX_HTML, DEFAULT_SETTINGS };
