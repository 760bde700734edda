// The Receive view's payment request and URI, the page's QR encoder (decoded back by zbarimg),
// and reading a pasted payment URI into the transfer form.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { execFileSync } = require("node:child_process");
const { loadPage, loadPageWithWallet } = require("./page.js");
const { OWN, OTHER, shortAddress, ownWalletView } = require("./transactions.js");

const OWN_ADDRESS = shortAddress(OWN);

// ---- A PNG of a module matrix, for zbarimg ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// Grey-scale PNG: `scale` pixels per module and a quiet zone of four modules.
function matrixPng(matrix, scale = 4) {
  const side = (matrix.length + 8) * scale;
  const rows = [];
  for (let y = 0; y < side; y += 1) {
    const row = Buffer.alloc(side + 1, 255);
    row[0] = 0;
    const r = Math.floor(y / scale) - 4;
    for (let x = 0; x < side; x += 1) {
      const c = Math.floor(x / scale) - 4;
      if (r >= 0 && c >= 0 && r < matrix.length && c < matrix.length && matrix[r][c]) row[x + 1] = 0;
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8;
  header[9] = 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk("IHDR", header),
    pngChunk("IDAT", zlib.deflateSync(Buffer.concat(rows))), pngChunk("IEND", Buffer.alloc(0))]);
}

function zbarDecode(png) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "qr-")), "code.png");
  fs.writeFileSync(file, png);
  try {
    return execFileSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file], { encoding: "utf8" }).replace(/\n$/, "");
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

// The 15 format bits of both copies, at the positions the standard gives them.
function formatCopies(matrix) {
  const n = matrix.length;
  const first = [];
  const second = [];
  for (let i = 0; i <= 5; i += 1) first[i] = matrix[i][8];
  first[6] = matrix[7][8];
  first[7] = matrix[8][8];
  first[8] = matrix[8][7];
  for (let i = 9; i <= 14; i += 1) first[i] = matrix[8][14 - i];
  for (let i = 0; i <= 7; i += 1) second[i] = matrix[8][n - 1 - i];
  for (let i = 8; i <= 14; i += 1) second[i] = matrix[n - 15 + i][8];
  const word = (bits) => bits.reduce((value, bit, i) => value | ((bit ? 1 : 0) << i), 0) ^ 0x5412;
  return [word(first), word(second)].map((value) => ({ level: value >> 13, mask: (value >> 10) & 7 }));
}

const matrixOf = (page, text) => JSON.parse(page.run(`JSON.stringify(qrBuildMatrix(${JSON.stringify(text)}))`));

test("the QR code of a payment URI decodes to the exact URI, with level L and mask 0 in both format copies", async () => {
  const page = loadPage();
  const base = `quorvantelis:${OWN_ADDRESS}?asset=VQZT`;
  const uris = [
    base,
    `${base}&amount=1.5&label=Alice+Shop`,
    `${base}&label=${"x".repeat(134 - base.length - 7)}`,
    `${base}&label=${encodeURIComponent("Zoë – café")}`,
    `quorvantelis:${OWN_ADDRESS}?label=Zoë Café ☕`,
  ];
  assert.equal(Buffer.byteLength(uris[2]), 134);
  for (const uri of uris) {
    const matrix = matrixOf(page, uri);
    assert.equal(matrix.length, 41);
    assert.ok(matrix.every((row) => row.length === 41));
    assert.deepEqual(formatCopies(matrix), [{ level: 1, mask: 0 }, { level: 1, mask: 0 }], uri);
    assert.equal(zbarDecode(matrixPng(matrix)), uri);
  }
  assert.equal(page.run(`(() => { try { qrEncodeBytes(${JSON.stringify(uris[2] + "y")}); return "encoded"; } catch (e) { return e.message; } })()`),
    "Payment URI is too long for the QR code. Shorten the label or amount.");
  assert.equal(page.run(`qrEncodeBytes(${JSON.stringify(uris[0])}).length`), 172);
  await page.close();
});

test("the payment request: URI parameters in order and form-encoded, caption, length limit, no wallet", async () => {
  const page = await loadPageWithWallet({ answers: { check_wallet_registration: { registered: true }, token_list: [
    { ticker: "VQZT" }, { ticker: " gold " }, { ticker: "" }, { ticker: "<b>tok</b>" },
  ], get_active_wallet_balances: [], nft_list: [], network_info: {}, current_block_height: 0, latest_address_transactions: [] } }, ownWalletView());
  page.run('setActiveView("receive")');
  await page.settle();
  const uri = () => page.hook("payment-uri").value;
  assert.equal(uri(), `quorvantelis:${OWN_ADDRESS}?asset=VQZT`);
  assert.deepEqual([...page.hook("payment-asset").options].map((o) => o.textContent), ["VQZT", "gold", "<b>tok</b>"]);
  assert.equal(page.text("receive-registration"), "Registered");
  page.select(page.hook("payment-asset"), "gold");
  page.type(page.hook("payment-amount"), " 1.5 ");
  page.type(page.hook("payment-label"), "Alice & Co");
  assert.equal(uri(), `quorvantelis:${OWN_ADDRESS}?asset=gold&amount=1.5&label=Alice+%26+Co`);
  assert.equal(page.text("payment-qr-label"), "Alice & Co");
  page.type(page.hook("payment-label"), "Zoë");
  assert.match(uri(), /label=Zo%C3%AB$/);
  page.type(page.hook("payment-label"), "L".repeat(200));
  assert.equal(page.text("payment-message"), "Error: Payment URI is too long for the QR code. Shorten the label or amount.");
  assert.ok(uri().endsWith("L".repeat(200)), "the URI field keeps the whole URI");
  page.click(page.hook("copy-payment-uri"));
  await page.settle();
  assert.equal(page.clipboard.writes.at(-1), uri());
  assert.equal(page.text("payment-message"), "Payment URI copied.");
  page.type(page.hook("payment-label"), "");
  assert.equal(page.text("payment-qr-label"), "Payment Request");

  // The asset choice survives a reload of the list; a failing list keeps the list it had (never
  // a request for another asset).
  page.bridge.reject("token_list", "Token list lookup failed: node down");
  page.run("refreshReceivePage()");
  assert.equal(page.hook("payment-asset").value, "gold", "while the list is read again");
  await page.clock.tickAsync(4500);
  assert.deepEqual([...page.hook("payment-asset").options].map((o) => o.value), ["VQZT", "gold", "<b>tok</b>"]);
  assert.match(uri(), /\?asset=gold&/);
  assert.equal(page.text("payment-message"), "Token list lookup failed: node down");

  await page.run("lockWallet()");
  await page.settle();
  assert.equal(uri(), "");
  page.click(page.hook("copy-payment-uri"));
  await page.settle();
  assert.equal(page.text("payment-message"), "Payment URI is not available to copy.");
  await page.close();
});

test("an amount the payer's wallet could not read gets a message and makes no URI or QR code; one it reads goes in as typed", async () => {
  const page = await loadPageWithWallet({ answers: { check_wallet_registration: { registered: true }, token_list: [],
    get_active_wallet_balances: [], nft_list: [], network_info: {}, current_block_height: 0, latest_address_transactions: [] } }, ownWalletView());
  page.run('setActiveView("receive")');
  await page.settle();
  const notNumber = "Requested amount must be a number of coins with at most 8 decimals.";
  const cases = [
    ["abc", notNumber],
    ["-1", notNumber],
    ["1,5", notNumber],
    ["1.123456789", notNumber],
    ["1e3", notNumber],
    [".5", notNumber],
    ["0", "Requested amount must be more than 0."],
    ["0.00000000", "Requested amount must be more than 0."],
    // One atomic unit above 2^64 - 1, where a double would still read it as 2^64 - 1.
    ["184467440737.09551616", "Requested amount must be at most 184467440737.09551615."],
    ["99999999999999999999", "Requested amount must be at most 184467440737.09551615."],
    ["184467440737.09551615", ""],
    ["0.00000001", ""],
    ["1.", ""],
    [" 2.5 ", ""],
  ];
  for (const [typed, problem] of cases) {
    page.type(page.hook("payment-amount"), typed);
    const uri = page.hook("payment-uri").value;
    if (problem === "") {
      assert.equal(uri, `quorvantelis:${OWN_ADDRESS}?asset=VQZT&amount=${typed.trim()}`, typed);
      assert.equal(page.text("payment-message"), "", typed);
    } else {
      assert.equal(uri, "", `${typed}: no URI`);
      assert.equal(page.text("payment-message"), problem, typed);
      assert.ok(page.hook("payment-message").classList.contains("error"), typed);
    }
  }
  // Neither copy button copies anything of an unreadable amount; the amount's message stays.
  page.type(page.hook("payment-amount"), "abc");
  const writes = page.clipboard.writes.length;
  page.click(page.hook("copy-payment-uri"));
  await page.settle();
  page.click(page.hook("copy-payment-qr"));
  await page.settle();
  assert.equal(page.clipboard.writes.length, writes);
  assert.equal(page.text("payment-message"), notNumber);
  // An emptied field is no amount: the request has none.
  page.type(page.hook("payment-amount"), "");
  assert.equal(page.hook("payment-uri").value, `quorvantelis:${OWN_ADDRESS}?asset=VQZT`);
  assert.equal(page.text("payment-message"), "");
  await page.close();
});

test("reading pasted payment URIs", async () => {
  const page = await loadPageWithWallet({}, ownWalletView());
  const parse = (text) => JSON.parse(page.run(`(() => { try { return JSON.stringify(parseTransferPaymentUri(${JSON.stringify(text)})); }
    catch (e) { return JSON.stringify(e.message); } })()`));
  const to = `${"ab".repeat(20)}.vqzt`;
  const cases = [
    [`quorvantelis:${to}?asset=gold&amount=2.5&label=Alice+Shop`, { receiver: to, asset: "gold", amount: "2.5", label: "Alice Shop" }],
    [`  QUORVANTELIS://${to}?amount=0.00000001  `, { receiver: to, asset: "VQZT", amount: "0.00000001", label: "" }],
    [`quorvantelis:${to}?amount=1.&x=unknown&amount=9`, { receiver: to, asset: "VQZT", amount: "1.", label: "" }],
    [`quorvantelis:%20${to}`, { receiver: to, asset: "VQZT", amount: "", label: "" }],
    ["plainword", "Enter a valid Quorvantelis payment URI."],
    [`bitcoin:${to}`, "Payment URI must begin with quorvantelis:."],
    ["quorvantelis:%E0%A4%A", "Payment URI contains an invalid receiver address."],
    ["quorvantelis:?asset=gold", "Payment URI does not contain a receiver address."],
    [`quorvantelis:${to}?asset=+`, "Payment URI does not contain a valid asset."],
    ...["1.123456789", "0", "-1", "1,5", "", "abc", "0.000000000"].map((amount) => [`quorvantelis:${to}?amount=${amount}`, "Payment URI contains an invalid amount."]),
    [`quorvantelis:${to}?label=${"%".repeat(10000)}`, { receiver: to, asset: "VQZT", amount: "", label: "%".repeat(10000) }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parse(text), expected, text.slice(0, 80));
  await page.close();
});

// The transfer form's asset select as its script builds it (value, text and data items).
// The real transfer form, with the wallet registered and holding three assets.
function addTransferFields(page) {
  const rows = [["VQZT", 0], ["gold", 0], ["art", 2]].map(([asset, series]) => ({ asset, nft_series: series, balance: "100000000" }));
  page.bridge.answer("get_active_wallet_balances", rows);
  page.bridge.answer("nft_list", []);
  page.run(`registrationRegistered = true; activeWalletBalances = ${JSON.stringify(rows)};`);
}

// A page with the transfer form's balances, whose address book records every write in `writes`.
async function pastingPage(writes) {
  const page = await loadPageWithWallet({ answers: {
    read_address_book: "{}",
    write_address_book: ({ addressBookJson }) => writes.push(JSON.parse(addressBookJson)),
    lookup_address_vanity: "",
  } }, ownWalletView());
  addTransferFields(page);
  return page;
}

test("a pasted URI opens the transfer form filled from it and records the receiver; failures show at the field", async () => {
  const writes = [];
  const page = await pastingPage(writes);
  const field = page.hook("topbar-payment-uri");
  const to = shortAddress(OTHER);
  field.value = `quorvantelis:${to}?asset=GOLD&amount=3&label=Bob`;
  page.submit(page.hook("payment-uri-entry"));
  await page.settle();
  assert.equal(page.run("currentView"), "send");
  assert.equal(page.run("currentTransactionType"), "Transfer");
  assert.equal(page.$("[data-transfer-asset]").value, "gold|0");
  assert.equal(page.$("[data-transfer-receiver]").value, to);
  assert.equal(page.$("[data-transfer-amount]").value, "3");
  assert.equal(field.value, "");
  assert.equal(writes.length, 1);
  assert.equal(writes[0].entries[to].label, "Bob");
  assert.equal(writes[0].entries[to].label_source, "payment_uri");

  field.value = `quorvantelis:${to}?asset=art`;
  page.submit(page.hook("payment-uri-entry"));
  await page.settle();
  assert.equal(field.validationMessage, "The active wallet does not have a spendable art balance.");
  assert.equal(page.text("transfer-message"), "The active wallet does not have a spendable art balance.");
  assert.equal(writes.length, 1, "nothing is added when the asset is not found");
  page.type(field, "quorvantelis:x");
  assert.equal(field.validationMessage, "");
  await page.close();
});

test("a pasted URI whose asset lookup ends after the user left the transfer form fills nothing and records nothing", async () => {
  for (const leave of ['setActiveView("receive")', 'openTransactionType("Burn")']) {
    const writes = [];
    const page = await pastingPage(writes);
    page.bridge.hold("nft_list");
    const field = page.hook("topbar-payment-uri");
    field.value = `quorvantelis:${shortAddress(OTHER)}?asset=GOLD&amount=3&label=Bob`;
    page.submit(page.hook("payment-uri-entry"));
    await page.settle();
    page.run(leave);
    page.bridge.release("nft_list");
    page.bridge.takeHeld("nft_list").resolve([]);
    await page.settle();
    assert.equal(page.$("[data-transfer-receiver]").value, "", leave);
    assert.equal(page.$("[data-transfer-amount]").value, "", leave);
    assert.equal(writes.length, 0, leave);
    assert.equal(field.validationMessage, "", leave);
    await page.close();
  }
});

// The fake web view's image write: it awaits the item's picture, as the web view does after
// the write has begun, and then resolves, rejects or never settles; `held` keeps a held
// write's answer for a late settlement.
function imageClipboard(window, write, held = {}) {
  const writes = [];
  window.ClipboardItem = class {
    constructor(items) {
      this.items = items;
    }
  };
  window.navigator.clipboard.write = (items) => {
    writes.push(items);
    return items[0].items["image/png"].then(() => {
      if (write === "reject") return Promise.reject(new window.DOMException("refused", "NotAllowedError"));
      if (write === "hang") return new window.Promise((resolve) => (held.resolve = resolve));
      return undefined;
    });
  };
  return writes;
}

test("Copy Payment Request QR writes the URI and then the picture within the click; the URI is what stays when the picture fails", async () => {
  const cases = [
    { name: "written", picture: "made", write: "resolve", message: ["Payment request QR copied.", "success"] },
    { name: "refused", picture: "made", write: "reject", message: ["Payment URI copied.", "success"] },
    { name: "no picture", picture: "none", write: "resolve", message: ["Payment QR is not available to copy.", "error"] },
    { name: "no image clipboard", picture: "made", write: null, message: ["Payment URI copied.", "success"] },
  ];
  for (const { name, picture, write, message } of cases) {
    const page = await loadPageWithWallet({}, ownWalletView());
    const { window } = page;
    const writes = write ? imageClipboard(window, write) : [];
    const blob = new window.Blob(["png"], { type: "image/png" });
    page.hook("payment-qr").toBlob = (done) => Promise.resolve().then(() => done(picture === "made" ? blob : null));
    page.click(page.hook("copy-payment-qr"));
    // Before any await: the web view takes no write after the click.
    assert.deepEqual(page.clipboard.writes, [page.hook("payment-uri").value], `${name}: the URI is written within the click`);
    if (write) assert.equal(writes.length, 1, `${name}: the picture's write starts within the click`);
    await page.settle();
    const line = page.hook("payment-message");
    assert.deepEqual([line.textContent, line.classList.contains("error") ? "error" : "success"], message, name);
    assert.equal(page.clipboard.writes.length, 1, `${name}: nothing is written after the click`);
    if (write && picture === "made") assert.equal(await writes[0][0].items["image/png"], blob, name);
    await page.close();
  }
});

test("Copy Payment Request QR ends when the picture's write never settles: the URI's message at the limit, and a late settlement changes nothing", async () => {
  const cases = [
    { name: "write never settles", picture: "made", text: "copied", message: ["Payment URI copied.", "success"] },
    { name: "picture never given", picture: "never", text: "copied", message: ["Payment URI copied.", "success"] },
    { name: "neither write settles", picture: "made", text: "held", message: ["Payment URI is not available to copy.", "error"] },
  ];
  for (const { name, picture, text, message } of cases) {
    const page = await loadPageWithWallet({}, ownWalletView());
    const { window } = page;
    const limit = page.run("CLIPBOARD_WRITE_LIMIT_MS");
    const held = {};
    imageClipboard(window, "hang", held);
    const blob = new window.Blob(["png"], { type: "image/png" });
    page.hook("payment-qr").toBlob = (done) => {
      if (picture === "made") Promise.resolve().then(() => done(blob));
    };
    page.clipboard.hold = text === "held";
    const copying = page.run("copyPaymentQr()");
    let answered = null;
    copying.then((value) => (answered = value));
    page.clock.tick(limit - 1);
    await page.settle();
    const line = page.hook("payment-message");
    assert.deepEqual([line.textContent, answered], ["", null], `${name}: still waiting on the web view`);
    page.clock.tick(1);
    await page.settle();
    assert.deepEqual([line.textContent, line.classList.contains("error") ? "error" : "success"], message, name);
    assert.equal(answered, message[1] === "success", name);
    assert.equal(page.run("clipboardClearTimer") !== null, text === "copied", `${name}: the clearing follows the URI's copy only`);

    // The web view answers late: the page stays as it is.
    if (held.resolve) held.resolve();
    for (const write of page.clipboard.held) write.resolve();
    await page.settle();
    assert.deepEqual([line.textContent, line.classList.contains("error") ? "error" : "success"], message, `${name}, answered late`);
    await page.close();
  }
});

test("a copy's message stays while the asset list redraws the same request, and goes when the request changes", async () => {
  const page = await loadPageWithWallet({ hold: ["token_list"] }, ownWalletView());
  page.run('setActiveView("receive")');
  await page.settle();
  page.click(page.hook("copy-payment-uri"));
  await page.settle();
  assert.equal(page.text("payment-message"), "Payment URI copied.");
  // The asset list asked for when the view opened comes back after the copy.
  const listing = () => page.bridge.held.some((call) => call.command === "token_list");
  assert.ok(listing(), "the view asked for its asset list");
  // A node that has not answered yet is asked one call after the other (the node gate).
  while (listing()) {
    page.bridge.takeHeld("token_list").resolve([{ ticker: "gold" }]);
    await page.settle();
  }
  assert.ok([...page.hook("payment-asset").options].some((option) => option.value === "gold"), "the list came back");
  assert.equal(page.text("payment-message"), "Payment URI copied.", "the same request: the copy's message stays");
  page.type(page.hook("payment-amount"), "2");
  assert.equal(page.text("payment-message"), "", "another request: the message of the old one's copy goes");
  page.type(page.hook("payment-amount"), "");
  assert.equal(page.text("payment-message"), "", "and does not come back with the old request");
  await page.close();
});

test("the asset list's late failure does not replace a copy's message; without a copy it is shown", async () => {
  const failure = "error: token list refused (code 31)";
  for (const copy of [true, false]) {
    const page = await loadPageWithWallet({ hold: ["token_list"] }, ownWalletView());
    const writes = imageClipboard(page.window, "resolve");
    const blob = new page.window.Blob(["png"], { type: "image/png" });
    page.hook("payment-qr").toBlob = (done) => Promise.resolve().then(() => done(blob));
    page.run('setActiveView("receive")');
    await page.settle();
    if (copy) {
      page.click(page.hook("copy-payment-qr"));
      await page.settle();
      assert.equal(writes.length, 1);
      assert.equal(page.text("payment-message"), "Payment request QR copied.");
    }
    // Every lookup of the list fails, through its retries.
    page.bridge.release("token_list");
    page.bridge.reject("token_list", failure);
    while (page.bridge.held.some((call) => call.command === "token_list")) page.bridge.takeHeld("token_list").reject(failure);
    await page.clock.tickAsync(10000);
    const line = page.hook("payment-message");
    const expected = copy ? ["Payment request QR copied.", "success"] : [failure, "error"];
    assert.deepEqual([line.textContent, line.classList.contains("error") ? "error" : "success"], expected, `copy: ${copy}`);
    assert.deepEqual([...page.hook("payment-asset").options].map((option) => option.value), ["VQZT"], "the base coin alone");
    await page.close();
  }
});
