// What the transaction-form tests share: a page with a registered wallet, its balances and a
// form opened, the key prompt answered as a user would, and a recorder for the functions other
// views provide.
"use strict";

const { loadPageWithWallet } = require("./page.js");

const COIN = 100000000n;

// Balance rows in the back end's shape; amounts given in coins as BigInt-able text.
function balance(asset, coins, series = 0) {
  const [whole, fraction = ""] = String(coins).split(".");
  return { asset, nft_series: series, balance: (BigInt(whole) * COIN + BigInt(fraction.padEnd(8, "0"))).toString() };
}

async function openForm(type, { balances = [], answers = {}, nfts = [], settings } = {}) {
  const options = { answers: Object.assign({ nft_list: nfts }, answers) };
  if (settings) options.answers.read_gui_settings = settings;
  const page = await loadPageWithWallet(options);
  page.run(`registrationRegistered = true; activeWalletBalances = ${JSON.stringify(balances)};`);
  page.run(`openTransactionType(${JSON.stringify(type)})`);
  await page.settle();
  return page;
}

// Answers the open key prompt with the key as typed.
async function enterKey(page, key = "correct horse") {
  if (page.hidden(page.hook("backup-key-modal"))) throw new Error("the key prompt is not open");
  page.hook("backup-key-input").value = key;
  page.submit(page.hook("backup-key-form"));
  await page.settle();
}

// Clicks an action button and, when the prompt opens, answers it.
async function act(page, button, key = "correct horse") {
  page.click(page.hook(button));
  await page.settle();
  if (!page.hidden(page.hook("backup-key-modal"))) await enterKey(page, key);
}

// The message line of a form: text and style ("error", "success" or "" for neutral).
function message(page, prefix) {
  const line = page.hook(`${prefix}-message`);
  const style = line.classList.contains("error") ? "error" : line.classList.contains("success") ? "success" : "";
  return { text: line.textContent, style, hidden: line.classList.contains("hidden") };
}

// Replaces functions other scripts provide with recorders; answers the list of calls.
function recordCalls(page, names) {
  const calls = [];
  for (const name of names) page.window[name] = (...args) => calls.push([name, ...args]);
  return calls;
}

// Types into a number field as a browser takes it: a text the field cannot read leaves its
// value empty with validity.badInput set (jsdom only empties the value).
function typeNumber(page, input, text) {
  input.value = text;
  const badInput = String(text).trim() !== "" && input.value === "";
  Object.defineProperty(input, "validity", { configurable: true, get: () => ({ badInput, valid: !badInput }) });
  input.dispatchEvent(new page.window.Event("input", { bubbles: true }));
}

function setNoNode(page) {
  page.run('broadcastNodeSelect.replaceChildren(optionElement("", "No broadcast nodes"));');
}

module.exports = { COIN, balance, openForm, enterKey, act, message, recordCalls, setNoNode, typeNumber };
