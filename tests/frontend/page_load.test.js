// The page's files and what happens when it loads.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const crypto = require("node:crypto");
const { loadPage, sharedPage, scriptPaths, FRONTEND_DIR, INDEX_HTML } = require("./page.js");

test("index.html loads exactly the 30 scripts of js/, once each, app_state.js first and modals_events.js last", () => {
  const scripts = scriptPaths();
  assert.equal(scripts.length, 30);
  assert.equal(new Set(scripts).size, 30);
  assert.equal(scripts[0], "js/app_state.js");
  assert.equal(scripts[25], "js/wallet_session.js");
  assert.equal(scripts[26], "js/startup_forms.js");
  assert.equal(scripts[27], "js/settings_page.js");
  assert.equal(scripts[28], "js/navigation_actions.js");
  assert.equal(scripts[29], "js/modals_events.js");
  const files = fs.readdirSync(path.join(FRONTEND_DIR, "js")).map((name) => `js/${name}`);
  assert.deepEqual([...files].sort(), [...scripts].sort());
});

test("no two scripts declare the same top-level name (one shared scope: the later one would win silently)", () => {
  const owners = new Map();
  const declaration = /^(?:async\s+)?(?:function\*?|const|let|var|class)\s+([A-Za-z_$][\w$]*)/gm;
  for (const script of scriptPaths()) {
    const source = fs.readFileSync(path.join(FRONTEND_DIR, script), "utf8");
    for (const [, name] of source.matchAll(declaration)) {
      assert.equal(owners.get(name), undefined, `${name} is declared in ${owners.get(name)} and ${script}`);
      owners.set(name, script);
    }
  }
  assert.ok(owners.size > 100);
});

test("the markup needs nothing the content policy forbids: no inline script, handler or style", () => {
  assert.doesNotMatch(INDEX_HTML, /<script(?![^>]*\ssrc=)/i, "inline script element");
  assert.doesNotMatch(INDEX_HTML, /\son[a-z]+\s*=/i, "inline event handler");
  assert.doesNotMatch(INDEX_HTML, /\sstyle\s*=/i, "style attribute");
  assert.doesNotMatch(INDEX_HTML, /<style/i, "style element");
  assert.doesNotMatch(INDEX_HTML, /javascript:/i);
  for (const script of scriptPaths()) {
    const source = fs.readFileSync(path.join(FRONTEND_DIR, script), "utf8");
    assert.doesNotMatch(source, /\.innerHTML\s*=|insertAdjacentHTML|setAttribute\(\s*["']style|\beval\(|new Function\(/, script);
    assert.doesNotMatch(source, /localStorage|sessionStorage|indexedDB|document\.cookie|fetch\(|XMLHttpRequest|WebSocket/, script);
  }
});

test("the printable backup's style element is admitted by the policy's hash", async () => {
  const page = loadPage();
  const style = page.run("PRINT_BACKUP_STYLE");
  await page.close();
  const hash = crypto.createHash("sha256").update(style, "utf8").digest("base64");
  const header = fs.readFileSync(path.resolve(FRONTEND_DIR, "../src/shell/page_files.hpp"), "utf8");
  assert.ok(header.includes(`'sha256-${hash}'`), `policy lacks 'sha256-${hash}'`);
});

test("every element hook that app_state.js looks up exists in index.html", async () => {
  const source = fs.readFileSync(path.join(FRONTEND_DIR, "js/app_state.js"), "utf8");
  const page = await sharedPage({ bridge: false });
  const missing = [];
  for (const match of source.matchAll(/\bhooks?\("([a-z0-9-]+)"\)/g)) {
    if (!page.hook(match[1])) missing.push(match[1]);
  }
  for (const match of source.matchAll(/querySelector\("(#[a-z-]+)"\)/g)) {
    if (!page.$(match[1])) missing.push(match[1]);
  }
  await page.close();
  assert.deepEqual(missing, []);
});

test("at load the page asks for the status, the runtime settings and the node list, in that order", async () => {
  const page = loadPage();
  await page.settle();
  assert.deepEqual(page.bridge.commands(), ["get_app_status", "read_gui_settings", "list_broadcast_nodes"]);
  assert.equal(page.errors.length, 0, String(page.errors[0]));
  assert.equal(page.text("bridge-status"), "Testnet disconnected");
  assert.ok(page.hook("bridge-status").classList.contains("error"));
  assert.equal(page.hook("broadcast-node").value, "127.0.0.1:18800");
  assert.equal(page.document.body.classList.contains("wallet-open"), false);
  assert.equal(page.run("currentView"), "dashboard");
  await page.close();
});

test("the bridge status line names the network, or says it is unavailable", async (t) => {
  const cases = [
    { answer: { network: "mainnet" }, text: "Mainnet disconnected" },
    { answer: { network: "testnet" }, text: "Testnet disconnected" },
    { reject: "back end gone", text: "Testnet unavailable" },
  ];
  for (const item of cases) {
    await t.test(item.text, async () => {
      const page = loadPage();
      if (item.reject) page.bridge.reject("get_app_status", item.reject);
      else page.bridge.answer("get_app_status", item.answer);
      page.bridge.calls.length = 0;
      await page.run("loadAppStatus()");
      assert.equal(page.text("bridge-status"), item.text);
      await page.close();
    });
  }
});

test("without the bridge the page loads, calls nothing and keeps its load-time texts", async () => {
  const page = await sharedPage({ bridge: false });
  await page.settle();
  assert.equal(page.errors.length, 0);
  assert.equal(page.text("bridge-status"), "Static prototype");
  assert.equal(page.hook("broadcast-node").options[0].textContent, "Loading nodes...");
  await page.close();
});
