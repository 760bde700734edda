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
// The shell's bridge script (the text the web view is given), read from its C++ source.
const BRIDGE_SOURCE = path.resolve(__dirname, "../../app/src/shell/application_context.cpp");
const BRIDGE_SCRIPT = /kBridgeScript = R"JS\(([\s\S]*?)\)JS";/.exec(fs.readFileSync(BRIDGE_SOURCE, "utf8"))[1];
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

// An answer given as the back end's JSON text: it reaches the page through the shell's own
// bridge script, which reads it (so integers beyond 2^53 arrive as the script delivers them).
// Give it with page.bridge.answer: a shared page's options are copied as plain data.
class JsonAnswer {
  constructor(text) {
    this.text = String(text);
  }
}

function jsonAnswer(text) {
  return new JsonAnswer(text);
}

// The shell's bridge script run in the page's realm over a channel of its own: `settle(text)`
// posts a message whose reply is the envelope `text`, and gives the promise the script makes
// of it (the value, or the rejection the page would see). The node stands for the bridge
// world's, which hands it to the window as the shell's script does.
function shellBridge(context) {
  let reply = "";
  let takeNode = null;
  const host = {
    addEventListener: (type, listener) => {
      if (type === "qv-bridge-node") takeNode = listener;
    },
    removeEventListener: () => {},
    dispatchEvent: () => true,
  };
  new vm.Script(`(function (window) {\n${BRIDGE_SCRIPT}\n})`, { filename: BRIDGE_SOURCE }).runInContext(context)(host);
  let answer = null;
  const node = {
    addEventListener: (type, listener) => {
      if (type === "qv-answer") answer = listener;
    },
    dispatchEvent: (event) => {
      const call = String(event.detail).split(" ", 1)[0];
      const text = reply;
      reply = "";
      Promise.resolve().then(() => answer({ detail: `${call} ${text}` }));
      return true;
    },
  };
  takeNode({ relatedTarget: node });
  const invoke = host.__QV__.core.invoke;
  const settle = (text) => {
    reply = String(text);
    return invoke("answer", {});
  };
  settle.readJson = host.__QV__.readJson;
  return settle;
}

// The fake shell bridge. An answer is a value, a function of the arguments (which may throw
// a text to reject), or Rejection; commands without an answer reject as the shell does. A
// value (or a function's value) that is a JsonAnswer goes through the shell's bridge script.
class FakeBridge {
  constructor(answers) {
    this.answers = answers;
    this.calls = [];
    this.heldCommands = new Set();
    this.held = [];
    this.shellSettle = null;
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
      if (value instanceof JsonAnswer) return this.shellSettle(`{"ok":true,"value":${value.text}}`);
      return Promise.resolve(value === undefined ? null : structuredClone(value));
    } catch (text) {
      return Promise.reject(text);
    }
  }
}

// jsdom's selector engine walks every element of the page through its DOM wrappers for each
// query, and the scripts look their elements up by data attribute (`hook(name)`, some 350 as
// they load, and again for most of what they change): that was most of a test's time. The
// document's querySelector answers that one form, "[data-name]", from an index of the first
// element carrying each data attribute, built by one walk in tree order; querySelectorAll of
// that form answers the list jsdom gave for it last. Both are forgotten once an element has
// joined or left the tree or a data attribute has changed (the observer's pending records, or
// its callback once they were handed over, say so; text and other attributes cannot change the answers). Every other query goes to
// jsdom. `check` also asks jsdom each time and throws where the answers differ.
const DATA_HOOK_SELECTOR = /^\[data-[a-z0-9-]+\]$/;

function indexDataHookLookups(window, check) {
  const document = window.document;
  const { Element } = window;
  const jsdomQuerySelector = window.Document.prototype.querySelector;
  const jsdomQuerySelectorAll = window.Document.prototype.querySelectorAll;
  let index = null;
  const lists = new Map();
  const joinsOrLeaves = (nodes) => Array.prototype.some.call(nodes, (node) => node instanceof Element);
  const changesAnswers = (records) =>
    records.some((record) =>
      record.type === "attributes"
        ? record.attributeName.startsWith("data-")
        : joinsOrLeaves(record.addedNodes) || joinsOrLeaves(record.removedNodes),
    );
  // The observer's callback is handed the records at the next microtask, after which
  // takeRecords() no longer has them: it marks the answers stale for the next query then.
  let stale = false;
  const changes = new window.MutationObserver((records) => {
    if (changesAnswers(records)) stale = true;
  });
  changes.observe(document, { subtree: true, childList: true, attributes: true });
  const current = () => {
    if (changesAnswers(changes.takeRecords()) || stale) {
      stale = false;
      index = null;
      lists.clear();
    }
  };
  const visit = (first) => {
    for (let element = first; element; element = element.nextElementSibling) {
      for (const name of element.getAttributeNames()) {
        if (name.startsWith("data-") && !index.has(name)) index.set(name, element);
      }
      visit(element.firstElementChild);
    }
  };
  const indexed = (that, selectors) => that === document && typeof selectors === "string" && DATA_HOOK_SELECTOR.test(selectors);
  const define = (name, value) => Object.defineProperty(document, name, { configurable: true, writable: true, value });
  define("querySelector", function querySelector(selectors) {
    if (!indexed(this, selectors)) return jsdomQuerySelector.apply(this, arguments);
    current();
    if (index === null) {
      index = new Map();
      visit(document.documentElement);
    }
    const found = index.get(selectors.slice(1, -1)) ?? null;
    if (check && found !== jsdomQuerySelector.call(document, selectors)) {
      throw new Error(`indexed lookup of ${selectors} differs from jsdom's`);
    }
    return found;
  });
  define("querySelectorAll", function querySelectorAll(selectors) {
    if (!indexed(this, selectors)) return jsdomQuerySelectorAll.apply(this, arguments);
    current();
    let found = lists.get(selectors);
    if (found === undefined) {
      found = jsdomQuerySelectorAll.call(document, selectors);
      lists.set(selectors, found);
    } else if (check) {
      const expected = Array.from(jsdomQuerySelectorAll.call(document, selectors));
      if (found.length !== expected.length || expected.some((element, i) => found[i] !== element)) {
        throw new Error(`kept list of ${selectors} differs from jsdom's`);
      }
    }
    return found;
  });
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
  indexDataHookLookups(window, options.checkLookups ?? process.env.QV_PAGE_CHECK_LOOKUPS === "1");

  const bridge = new FakeBridge(Object.assign(defaultAnswers(), options.answers || {}));
  for (const command of options.hold || []) bridge.hold(command);
  if (options.bridge !== false) {
    window.__QV__ = { core: { invoke: (command, args) => bridge.invoke(command, args) } };
  }

  // refuse: writes reject; hold: writes stay unsettled, each kept in held as { text,
  // resolve, reject } for the test to settle (a resolved one counts as written).
  const clipboard = { writes: [], refuse: false, hold: false, held: [] };
  if (options.clipboard !== false) {
    Object.defineProperty(window.navigator, "clipboard", {
      configurable: true,
      value: {
        writeText: (text) => {
          if (clipboard.refuse) return Promise.reject(new window.DOMException("refused", "NotAllowedError"));
          if (clipboard.hold) {
            return new window.Promise((resolve, reject) => {
              const write = {
                text,
                resolve: () => {
                  clipboard.writes.push(text);
                  resolve();
                },
                reject: () => reject(new window.DOMException("refused", "NotAllowedError")),
              };
              clipboard.held.push(write);
            });
          }
          clipboard.writes.push(text);
          return Promise.resolve();
        },
      },
    });
  }
  const shellSettle = shellBridge(dom.getInternalVMContext());
  bridge.shellSettle = shellSettle;
  // The page reads its stores' texts with the bridge script's reader, as in the shell.
  if (options.bridge !== false) window.__QV__.readJson = shellSettle.readJson;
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
    // The shell's bridge script given the envelope text `text` as a reply: its promise.
    shellSettle,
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

// ---- Pages shared by the tests of a file ----------------------------------------------------
// A test that only calls page functions or reads the page as loaded need not pay for a load of
// its own: `await sharedPage(options)` hands over the one page loaded with those options (plain
// data only) in this process, settled, as a test that settles first would see it. Between
// tests it gets back the clock's time and the bridge, clipboard, opened-window and error
// records it was handed over with. Its close() compares what else a test can change with the
// state it was handed over in: markup, form values and focus, the window's own properties,
// the scripts' top-level bindings (and the contents of those that hold arrays, maps, sets or
// plain objects), the pending timers and held calls. Where any differs the page is dropped and
// the next test loads its own.

const sharedPages = new Map();

function topLevelBindings() {
  const names = [];
  for (const relative of scriptPaths()) {
    const source = fs.readFileSync(path.join(FRONTEND_DIR, relative), "utf8");
    for (const match of source.matchAll(/^(?:let|const|var)\s+([A-Za-z_$][\w$]*)/gm)) names.push(match[1]);
  }
  return names;
}

function contentsOf(value) {
  if (value === null || typeof value !== "object") return undefined;
  const kind = Object.prototype.toString.call(value);
  try {
    if (kind === "[object Map]" || kind === "[object Set]") return `${kind}${JSON.stringify([...value])}`;
    if (kind === "[object Array]" || kind === "[object Object]") return `${kind}${JSON.stringify(value)}`;
  } catch {
    // A cycle or a BigInt: the binding's identity alone is compared.
  }
  return undefined;
}

function pageState(page, bindings) {
  const { window, document, clock } = page;
  const controls = Array.from(document.querySelectorAll("input, select, textarea"), (control) =>
    [control.value, control.checked, control.selectedIndex].join("\u0000"),
  );
  const values = page.run(`[${bindings.join(",")}]`);
  return {
    markup: document.documentElement.outerHTML,
    controls: controls.join("\u0001"),
    focus: document.activeElement,
    location: window.location.href,
    properties: Object.getOwnPropertyNames(window).map((name) => [name, Object.getOwnPropertyDescriptor(window, name)]),
    values,
    contents: values.map(contentsOf),
    timers: Object.values(clock.timers ?? {})
      .map((timer) => [timer.type, timer.func, timer.callAt - clock.now, timer.interval])
      .sort((a, b) => a[2] - b[2]),
  };
}

function sameState(a, b) {
  const sameList = (x, y, same) => x.length === y.length && x.every((item, i) => same(item, y[i]));
  const sameItems = (x, y) => sameList(x, y, Object.is);
  const sameDescriptor = (x = {}, y = {}) =>
    Object.is(x.value, y.value) && Object.is(x.get, y.get) && Object.is(x.set, y.set) && x.writable === y.writable;
  return (
    a.markup === b.markup &&
    a.controls === b.controls &&
    a.focus === b.focus &&
    a.location === b.location &&
    sameList(a.properties, b.properties, (x, y) => x[0] === y[0] && sameDescriptor(x[1], y[1])) &&
    sameItems(a.values, b.values) &&
    sameItems(a.contents, b.contents) &&
    sameList(a.timers, b.timers, sameItems)
  );
}

function sharedKey(options) {
  return JSON.stringify(options, (key, value) => {
    if (typeof value === "function") throw new Error("a shared page takes plain options (no answers that are functions)");
    return value;
  });
}

async function sharedPage(options = {}) {
  const key = sharedKey(options);
  const shared = sharedPages.get(key);
  if (shared && !shared.inUse) {
    shared.inUse = true;
    shared.restore();
    return shared.page;
  }
  const page = loadPage(options);
  await page.settle();
  if (shared) return page; // handed out already (tests running at once): this one is not kept
  const bindings = topLevelBindings();
  const handedOver = pageState(page, bindings);
  const answers = structuredClone(page.bridge.answers);
  const calls = structuredClone(page.bridge.calls);
  const heldCommands = new Set(page.bridge.heldCommands);
  const records = { opened: [...page.opened], errors: [...page.errors], consoleErrors: [...page.consoleErrors] };
  const now = page.clock.now;
  const entry = {
    page,
    inUse: true,
    restore: () => {
      page.clock.setSystemTime(now);
      Object.assign(page.bridge, { answers: structuredClone(answers), calls: structuredClone(calls), heldCommands: new Set(heldCommands), held: [] });
      Object.assign(page.clipboard, { writes: [], refuse: false, hold: false, held: [] });
      for (const [name, list] of Object.entries(records)) page[name].splice(0, Infinity, ...list);
    },
  };
  const dropPage = page.close;
  page.close = async () => {
    await page.settle();
    if (entry.inUse && page.bridge.held.length === 0 && sameState(pageState(page, bindings), handedOver)) {
      entry.inUse = false;
      return;
    }
    sharedPages.delete(key);
    await dropPage();
  };
  sharedPages.set(key, entry);
  return page;
}

module.exports = { loadPage, loadPageWithWallet, sharedPage, walletView, jsonAnswer, scriptPaths, FRONTEND_DIR, INDEX_HTML, DEFAULT_SETTINGS };
