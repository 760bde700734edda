// The forms that write records other than value transfers: marketing, vanity address, data
// storage.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPage, sharedPage } = require("./page.js");
const { balance, openForm, act, message, setNoNode } = require("./form_helpers.js");

const HASH = "ef".repeat(32);

test("marketing values are hundredths up to 655.35 and counters whole numbers up to 255", async () => {
  const page = await sharedPage({ bridge: false });
  const cents = [["655.35", 65535], ["0", 0], ["0.5", 50], ["1.", 100], ["007.07", 707], ["655.36", null], ["1.234", null],
    ["", null], [".5", null], ["-1", null], ["1e2", null]];
  for (const [text, value] of cents) assert.equal(page.run(`decimalToCents(${JSON.stringify(text)})`), value, text);
  const counts = [["", 0], ["0", 0], ["255", 255], ["256", null], ["12.7", null], ["-1", null]];
  for (const [text, value] of counts) assert.equal(page.run(`marketingCountValue({ value: ${JSON.stringify(text)} })`), value, text);
  return page.close();
});

test("marketing checks in order, and the payload's numbers and texts", async () => {
  const page = await openForm("Marketing", {
    balances: [balance("VQZT", "1")],
    answers: { save_marketing_transaction: { file_name: `${HASH}.json` } },
  });
  const fill = (fields) => {
    const values = Object.assign({
      campaign: "007", keyword: " shoes ", displayed: " https://shop.example/a ", impression: "3", click: "1",
      "impression-value": "655.35", "click-value": "0.5",
    }, fields);
    for (const [name, value] of Object.entries(values)) page.hook(`marketing-${name}`).value = value;
    return page.run("validateMarketingForm()");
  };
  page.run("walletLoaded = false");
  assert.equal(fill({}), "Load a wallet before creating a marketing transaction.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(fill({}), "Address registration is required before creating a marketing transaction.");
  page.run("registrationRegistered = true");
  const cases = [
    [{ campaign: "7.5" }, "Campaign ID must be a whole number."],
    [{ campaign: "-1" }, "Campaign ID must be a whole number."],
    [{ campaign: "" }, "Campaign ID must be a whole number."],
    [{ keyword: "  " }, "Keyword is required."],
    [{ keyword: "k".repeat(41) }, "Keyword must be ASCII and no longer than 40 characters."],
    [{ keyword: "café" }, "Keyword must be ASCII and no longer than 40 characters."],
    [{ displayed: "" }, "Displayed location is required."],
    [{ displayed: "d".repeat(101) }, "Displayed location must be ASCII and no longer than 100 characters."],
    [{ impression: "256" }, "Impressions must be between 0 and 255."],
    [{ click: "300" }, "Clicks must be between 0 and 255."],
    [{ "impression-value": "655.36" }, "Impression value must be between 0.00 and 655.35."],
    [{ "impression-value": "" }, "Impression value must be between 0.00 and 655.35."],
    [{ "click-value": "1.234" }, "Click value must be between 0.00 and 655.35."],
    [{ keyword: "<script>alert(1)</script>" }, ""],
  ];
  for (const [fields, expected] of cases) assert.equal(fill(fields), expected, JSON.stringify(fields));
  page.run("activeWalletBalances[0].balance = '99999999'");
  assert.equal(fill({}), "Marketing transactions require 1.00000000 VQZT for the fee.");
  page.run("activeWalletBalances[0].balance = '100000000'");

  fill({});
  page.select(page.hook("marketing-ad-type"), "social");
  setNoNode(page);
  await act(page, "marketing-save");
  assert.deepEqual(page.bridge.callsOf("save_marketing_transaction")[0].args, {
    campaign: "007", adType: "social", keyword: "shoes", displayed: "https://shop.example/a", impression: 3, click: 1,
    impressionValue: 65535, clickValue: 50, txfee: "100000000", walletKey: "correct horse",
  });
  assert.deepEqual(message(page, "marketing"), { text: `Marketing transaction saved: ${HASH}.json`, style: "success", hidden: false });
  assert.deepEqual(["campaign", "ad-type", "impression", "keyword"].map((n) => page.hook(`marketing-${n}`).value), ["", "banner", "0", ""]);
  fill({});
  await act(page, "marketing-broadcast");
  assert.deepEqual(message(page, "marketing"), { text: "Error: Select a broadcast node before broadcasting.", style: "error", hidden: false });
  await page.close();
});

test("vanity names: checks before any command, the preview, and the availability answer", async () => {
  const page = await openForm("Vanity Address", {
    balances: [balance("VQZT", "5")],
    answers: {
      check_vanity_address_availability: (args) => ({ vanity_address: `${args.vanityName.toLowerCase()}.vqzt`, available: args.vanityName === "Alice", owner: null }),
    },
  });
  page.type(page.hook("vanity-name"), " AliceBob ");
  assert.equal(page.text("vanity-preview"), "alicebob.vqzt");
  const validate = (name) => {
    page.hook("vanity-name").value = name;
    return page.run("validateVanityForm()");
  };
  const cases = [["", "Vanity name is required."], ["a".repeat(21), "Vanity name cannot exceed 20 letters."],
    ["alice1", "Vanity name can only contain letters."], ["al ice", "Vanity name can only contain letters."],
    ["ålice", "Vanity name can only contain letters."], ["a".repeat(20), ""]];
  for (const [name, expected] of cases) assert.equal(validate(name), expected, name);
  page.run("activeWalletBalances[0].balance = '499999999'");
  assert.equal(validate("alice"), "Vanity address registration requires 5.00000000 VQZT for the fee.");
  page.run("registrationRegistered = false");
  assert.equal(validate("alice"), "Address registration is required before creating a vanity address.");

  // The check needs no registration, only a wallet, a node and a good name.
  page.type(page.hook("vanity-name"), "Alice");
  page.click(page.hook("vanity-check"));
  await page.settle();
  assert.deepEqual(page.bridge.callsOf("check_vanity_address_availability")[0].args, { broadcastNode: "127.0.0.1:18800", vanityName: "Alice" });
  assert.deepEqual(message(page, "vanity"), { text: "alice.vqzt is available.", style: "success", hidden: false });
  page.type(page.hook("vanity-name"), "Bob");
  page.click(page.hook("vanity-check"));
  await page.settle();
  assert.deepEqual(message(page, "vanity"), { text: "bob.vqzt is already registered.", style: "error", hidden: false });
  page.type(page.hook("vanity-name"), "Bob2");
  page.click(page.hook("vanity-check"));
  await page.settle();
  assert.deepEqual(message(page, "vanity"), { text: "Vanity name can only contain letters.", style: "error", hidden: false });
  setNoNode(page);
  page.type(page.hook("vanity-name"), "Bob");
  page.click(page.hook("vanity-check"));
  assert.equal(message(page, "vanity").text, "Select a broadcast node before checking a vanity address.");
  assert.equal(page.bridge.callsOf("check_vanity_address_availability").length, 2);
  await page.close();
});

test("a vanity broadcast shows the new address across the page at once and enables its copy button", async () => {
  const page = await openForm("Vanity Address", {
    balances: [balance("VQZT", "5")],
    answers: { broadcast_vanity_address_transaction: { response: "", txid: HASH } },
  });
  assert.equal(page.hook("copy-vanity").disabled, true);
  page.type(page.hook("vanity-name"), " Alice ");
  await act(page, "vanity-broadcast");
  assert.deepEqual(page.bridge.callsOf("broadcast_vanity_address_transaction")[0].args, {
    vanityName: "Alice", txfee: "500000000", walletKey: "correct horse", broadcastNode: "127.0.0.1:18800",
  });
  assert.deepEqual(page.$$("[data-active-vanity]").map((e) => e.textContent), ["alice.vqzt", "alice.vqzt", "alice.vqzt"]);
  assert.equal(page.hook("copy-vanity").disabled, false);
  assert.deepEqual(message(page, "vanity"), { text: "Vanity address transaction broadcast.", style: "success", hidden: false });
  assert.equal(page.text("vanity-preview"), "--");
  await page.close();
});

test("stored vanity addresses are shown without their padding", async () => {
  const page = await sharedPage({ bridge: false });
  const cases = [["      alice.vqzt", "alice.vqzt"], [" bob . vqzt ", "bob . vqzt"], ["", "N/A"], ["    .vqzt", ".vqzt"],
    ["plain", "plain"], ["a.b.vqzt", "a.b.vqzt"], [null, "N/A"]];
  for (const [stored, shown] of cases) assert.equal(page.run(`displayVanityAddress(${JSON.stringify(stored)})`), shown, String(stored));
  return page.close();
});

test("value types are inferred at every boundary", () => {
  const page = loadPage({ bridge: false });
  const cases = [
    ["", ""], ["   ", ""], ["true", "bool"], ["FALSE", "bool"], ["Yes", "bool"], ["no", "bool"], ["yess", "string"],
    ["0", "u8"], ["1", "u8"], ["+0042", "u8"], ["255", "u8"], ["256", "u16"], ["65535", "u16"], ["65536", "u32"],
    ["4294967295", "u32"], ["4294967296", "u64"], ["18446744073709551615", "u64"], ["18446744073709551616", "u128"],
    ["340282366920938463463374607431768211455", "u128"], ["340282366920938463463374607431768211456", "string"],
    ["-0", "i8"], ["-128", "i8"], ["-129", "i16"], ["-32768", "i16"], ["-32769", "i32"], ["-2147483648", "i32"],
    ["-2147483649", "i64"], ["-9223372036854775808", "i64"], ["-9223372036854775809", "i128"],
    ["-170141183460469231731687303715884105728", "i128"], ["-170141183460469231731687303715884105729", "string"],
    ["+-1", "string"], ["1.5", "string"], ["0x10", "string"], ["- 1", "string"], ["hello", "string"],
  ];
  for (const [value, type] of cases) assert.equal(page.run(`inferDataStorageValueType(${JSON.stringify(value)})`), type, value);
  const normalized = [["Yes", "true"], ["NO", "false"], ["+0042", "42"], ["-0", "0"], ["-0128", "-128"], ["007", "7"], ["  spaced text ", "spaced text"]];
  for (const [value, sent] of normalized) {
    page.hook("data-storage-value").value = value;
    assert.equal(page.run("normalizedDataStorageValue()"), sent, value);
  }
  return page.close();
});

test("data storage rows follow the action and the value's type; key choices come from the address data", async () => {
  const page = await openForm("Data Storage", { balances: [balance("VQZT", "600")] });
  const shown = () => ["key-choice-row", "key-row", "field-row", "value-row", "type-row", "previous-row"]
    .filter((row) => !page.hidden(page.hook(`data-storage-${row}`)));
  assert.deepEqual(shown(), []);
  assert.equal(page.hook("data-storage-fee").value, "500.00000000");
  assert.equal(page.text("data-storage-type-label"), "--");
  const keyA = "a".repeat(64);
  const keyB = "b".repeat(64);
  page.window.knownAddressDataStorageKeys = async () => [{ storageId: keyA, label: "" }, { storageId: keyB, label: "Alpha" }];
  page.select(page.hook("data-storage-mode"), "write_value");
  await page.settle();
  assert.deepEqual(page.$$("[data-data-storage-key-select] option").map((o) => [o.value, o.textContent]),
    [["", "Select storage key"], [keyA, keyA], [keyB, "Alpha"], ["__new__", "Enter new storage key"]]);
  assert.equal(page.hook("data-storage-fee").value, "1.00000000");
  assert.deepEqual(shown(), ["key-choice-row", "field-row", "value-row", "type-row"]);
  page.select(page.hook("data-storage-key-select"), "__new__");
  page.type(page.hook("data-storage-value"), "Hello there");
  assert.deepEqual(shown(), ["key-choice-row", "key-row", "field-row", "value-row", "type-row", "previous-row"]);
  assert.equal(page.hook("data-storage-value-type").value, "string");
  assert.equal(page.text("data-storage-type-label"), "STRING");
  page.type(page.hook("data-storage-value"), "300");
  assert.equal(page.text("data-storage-type-label"), "U16");
  assert.equal(shown().includes("previous-row"), false);

  // A failed lookup leaves the two fixed choices.
  page.window.knownAddressDataStorageKeys = async () => {
    throw "Address data lookup failed";
  };
  page.run("refreshDataStorageKeyOptions()");
  await page.settle();
  assert.deepEqual(page.$$("[data-data-storage-key-select] option").map((o) => o.value), ["", "__new__"]);
  assert.equal(page.hook("data-storage-key-select").value, "__new__", "the choice is kept");
  await page.close();
});

test("data storage checks in order, and the payloads of both actions", async () => {
  const page = await openForm("Data Storage", {
    balances: [balance("VQZT", "499.99999999")],
    answers: { save_data_storage_transaction: { file_name: `${HASH}.json` } },
  });
  const validate = () => page.run("validateDataStorageForm()");
  page.run("walletLoaded = false");
  assert.equal(validate(), "Load a wallet before creating a data storage transaction.");
  page.run("walletLoaded = true; registrationRegistered = false");
  assert.equal(validate(), "Address registration is required before creating a data storage transaction.");
  page.run("registrationRegistered = true");
  assert.equal(validate(), "Data storage requires 500.00000000 VQZT for the fee.");
  page.run("activeWalletBalances[0].balance = '50000000000'");
  assert.equal(validate(), "", "key mode needs nothing else");

  // Key mode sends an empty value and the previous hash "0".
  setNoNode(page);
  await act(page, "data-storage-save");
  assert.deepEqual(page.bridge.callsOf("save_data_storage_transaction")[0].args, {
    mode: "create_key", valueType: "", storageKey: "", fieldKey: "", value: "", previousHash: "0", txfee: "50000000000",
    walletKey: "correct horse",
  });

  page.select(page.hook("data-storage-mode"), "write_value");
  await page.settle();
  page.run("activeWalletBalances[0].balance = '99999999'");
  assert.equal(validate(), "Data storage requires 1.00000000 VQZT for the fee.");
  page.run("activeWalletBalances[0].balance = '100000000'");
  const fill = ({ key = "", field = "username", value = "Yes", previous = "" }) => {
    page.select(page.hook("data-storage-key-select"), "__new__");
    page.hook("data-storage-key").value = key;
    page.hook("data-storage-field-key").value = field;
    page.hook("data-storage-value").value = value;
    page.hook("data-storage-previous").value = previous;
    return validate();
  };
  const cases = [
    [{ key: "  " }, "Select a storage key or choose Enter new storage key."],
    [{ key: "a".repeat(63) }, "Storage key hash must be exactly 64 hexadecimal characters."],
    [{ key: "g".repeat(64) }, "Storage key hash must be exactly 64 hexadecimal characters."],
    [{ key: "A".repeat(64), field: " " }, "Data key is required."],
    [{ key: "A".repeat(64), field: "k".repeat(51) }, "Data key must be ASCII and no longer than 50 characters."],
    [{ key: "A".repeat(64), field: "ключ" }, "Data key must be ASCII and no longer than 50 characters."],
    [{ key: "A".repeat(64), value: "  " }, "Value is required."],
    [{ key: "A".repeat(64), value: "s".repeat(181) }, "String value must be ASCII and no longer than 180 characters."],
    [{ key: "A".repeat(64), value: "tab\there" }, "String value must be ASCII and no longer than 180 characters."],
    [{ key: "A".repeat(64), value: "text", previous: "1" }, "Previous string transaction must be 0 or a 64 character hash."],
    [{ key: "A".repeat(64), value: "text", previous: "f".repeat(64) }, ""],
    [{ key: "A".repeat(64), value: "s".repeat(180) }, ""],
    [{ key: "A".repeat(64), value: "-170141183460469231731687303715884105728" }, ""],
  ];
  for (const [fields, expected] of cases) assert.equal(fill(fields), expected, JSON.stringify(fields));
  page.select(page.hook("data-storage-key-select"), "");
  assert.equal(validate(), "Select a storage key or choose Enter new storage key.");

  fill({ key: " " + "C".repeat(64) + " ", field: " username ", value: " +0042 " });
  await act(page, "data-storage-save");
  assert.deepEqual(page.bridge.callsOf("save_data_storage_transaction")[1].args, {
    mode: "write_value", valueType: "u8", storageKey: "C".repeat(64), fieldKey: "username", value: "42", previousHash: "0",
    txfee: "100000000", walletKey: "correct horse",
  });
  assert.equal(page.hook("data-storage-mode").value, "create_key", "cleared after the save");
  await page.close();
});

test("a form whose fee check finds the balance list emptied (as a burn leaves it) reads the balances again first", async () => {
  const page = await openForm("Marketing", {
    balances: [],
    answers: {
      get_active_wallet_balances: [balance("VQZT", "2")],
      save_marketing_transaction: { file_name: `${HASH}.json` },
    },
  });
  const values = { campaign: "7", keyword: "shoes", displayed: "https://shop.example/a", impression: "1", click: "1", "impression-value": "1", "click-value": "1" };
  for (const [name, value] of Object.entries(values)) page.hook(`marketing-${name}`).value = value;
  await act(page, "marketing-save");
  assert.equal(page.bridge.callsOf("get_active_wallet_balances").length, 1);
  assert.deepEqual(message(page, "marketing"), { text: `Marketing transaction saved: ${HASH}.json`, style: "success", hidden: false });
  await page.close();
});
