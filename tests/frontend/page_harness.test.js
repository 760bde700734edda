// The page loader itself: its indexed element lookups and the pages it shares between tests.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageWithWallet, sharedPage } = require("./page.js");

test("indexed lookups answer as jsdom's selector engine, through a load, a wallet opened and changes to the tree", async () => {
  // checkLookups asks jsdom as well on every lookup, the scripts' own among them, and throws on a difference.
  const page = await loadPageWithWallet({ checkLookups: true });
  page.click(page.$('[data-view="settings"]'));
  await page.settle();
  const { document } = page;
  const first = page.hook("wallet-name");
  const cases = [
    ["an element put before the first holder", () => first.before(Object.assign(document.createElement("i"), { id: "early" })), "wallet-name", first],
    ["the attribute given to that earlier element", () => document.getElementById("early").setAttribute("data-wallet-name", ""), "wallet-name", "early"],
    ["the attribute taken off it again", () => document.getElementById("early").removeAttribute("data-wallet-name"), "wallet-name", first],
    ["the only holder removed", () => first.remove(), "wallet-name", null],
    ["a holder inside a template's content", () => {
      const template = document.createElement("template");
      template.innerHTML = '<b data-only-in-template=""></b>';
      document.body.append(template);
    }, "only-in-template", null],
    // jsdom matches an attribute by its qualified name, whatever its namespace.
    ["an attribute in a namespace", () => document.body.setAttributeNS("urn:x", "data-namespaced", ""), "namespaced", document.body],
    ["the document element itself", () => document.documentElement.setAttribute("data-root-mark", ""), "root-mark", document.documentElement],
  ];
  for (const [name, change, hook, expected] of cases) {
    change();
    const wanted = typeof expected === "string" ? document.getElementById(expected) : expected;
    assert.equal(page.hook(hook), wanted, name);
  }
  assert.equal(page.$("[data-wallet-name], [data-root-mark]"), document.documentElement, "other selectors go to jsdom");
  await page.close();
});

test("a shared page is handed on with its records restored, and only while the test left the rest as it was", async () => {
  const page = await sharedPage();
  const loadCalls = page.bridge.commands();
  const now = page.clock.now;
  page.bridge.answer("extra_command", 1);
  await page.window.__QV__.core.invoke("extra_command");
  page.clock.setSystemTime(now + 5000);
  page.clipboard.writes.push("copied");
  page.opened.push(["https://example.org/"]);
  await page.close();

  const again = await sharedPage();
  assert.equal(again, page);
  assert.deepEqual(again.bridge.commands(), loadCalls);
  assert.equal(Object.hasOwn(again.bridge.answers, "extra_command"), false);
  assert.equal(again.clock.now, now);
  assert.deepEqual([again.clipboard.writes, again.opened], [[], []]);
  await again.close();

  const changes = [
    ["a typed value", (p) => { p.hook("wallet-name").value = "typed"; }],
    ["markup", (p) => p.hook("startup-message").classList.add("error")],
    ["focus", (p) => p.hook("wallet-name").focus()],
    ["a page function replaced", (p) => { p.window.setActiveView = () => {}; }],
    ["a top-level binding", (p) => p.run("currentView = 'settings'")],
    ["the contents of a map binding", (p) => p.run("addressBookCache.set('someone', {})")],
    ["a pending timer", (p) => p.run("setTimeout(() => {}, 10)")],
    ["a held call", (p) => {
      p.bridge.hold("list_wallets");
      p.window.__QV__.core.invoke("list_wallets");
    }],
  ];
  for (const [name, change] of changes) {
    const before = await sharedPage();
    change(before);
    await before.close();
    const after = await sharedPage();
    assert.notEqual(after, before, name);
    assert.equal(after.hook("wallet-name").value, "", name);
    await after.close();
  }
});

test("a shared page is for plain options, and one in use is not handed out twice", async () => {
  await assert.rejects(sharedPage({ answers: { list_wallets: () => [] } }), /plain options/);
  const first = await sharedPage({ bridge: false });
  const second = await sharedPage({ bridge: false });
  assert.notEqual(second, first);
  await second.close();
  await first.close();
  assert.equal(await sharedPage({ bridge: false }), first);
  await first.close();
});
