// The whole-number fields of the transaction forms: what is typed is what is signed, or the
// field's own message is shown and nothing is sent.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { balance, openForm, act, message, typeNumber } = require("./form_helpers.js");

const HASH = "ab".repeat(32);
const FRIEND = "0123456789abcdef0123456789abcdef01234567.vqzt";
const SAVED = { file_name: `${HASH}.json` };
const SAVED_OFFER = { review: SAVED, file_path: `/home/user/unbroadcast/${HASH}.json` };

// Texts as a user types them. "2.5", "3e1" and "-1" are values the number field reads; a
// text it cannot read ("0x10", an Arabic-Indic digit) stays on screen with an empty value and
// validity.badInput (typeNumber models that). The window's engine drops blanks and a plus sign
// as they are typed (the field shows "2"); set as a whole, " 2 " and "+2" are texts the field
// cannot read, and are refused.
const TYPED = ["2", " 2 ", "2.5", "3e1", "+2", "-1", "0x10", "\u0663", ""];

function fill(page, fields) {
  for (const [name, value] of Object.entries(fields)) {
    const element = page.hook(name);
    if (element.tagName === "SELECT") page.select(element, value);
    else page.type(element, value);
  }
}

// Per field: the form, how to open and fill it, the field, its message, what an empty field
// gives (null: the message), and the payload's value for "2".
const FIELDS = [
  {
    form: "Marketing", prefix: "marketing", field: "marketing-impression", command: "save_marketing_transaction",
    key: "impression", two: 2, empty: 0, refusal: "Impressions must be between 0 and 255.",
    fill: (page) => fill(page, { "marketing-campaign": "7", "marketing-keyword": "shoes", "marketing-displayed": "top",
      "marketing-click": "1", "marketing-impression-value": "1", "marketing-click-value": "1" }),
  },
  {
    form: "Marketing", prefix: "marketing", field: "marketing-click", command: "save_marketing_transaction",
    key: "click", two: 2, empty: 0, refusal: "Clicks must be between 0 and 255.",
    fill: (page) => fill(page, { "marketing-campaign": "7", "marketing-keyword": "shoes", "marketing-displayed": "top",
      "marketing-impression": "1", "marketing-impression-value": "1", "marketing-click-value": "1" }),
  },
  {
    form: "Marketing", prefix: "marketing", field: "marketing-campaign", command: "save_marketing_transaction",
    key: "campaign", two: "2", empty: null, refusal: "Campaign ID must be a whole number.",
    fill: (page) => fill(page, { "marketing-keyword": "shoes", "marketing-displayed": "top", "marketing-impression": "1",
      "marketing-click": "1", "marketing-impression-value": "1", "marketing-click-value": "1" }),
  },
  {
    form: "Create NFT", prefix: "create-nft", field: "create-nft-count", command: "save_create_nft_transaction",
    key: "count", two: 2, empty: null, refusal: "Enter a valid NFT item count.",
    fill: (page) => fill(page, { "create-nft-series": "1", "create-nft-name": "Art", "create-nft-ipfs": "bafycid" }),
  },
  {
    form: "Swap", prefix: "swap-offer", field: "swap-expiration", command: "save_swap_offer",
    key: "expirationHours", two: 2, empty: null, refusal: "Offer expiration must be between 1 and 720 hours.",
    fill: (page) => fill(page, { "swap-offer-asset": "coin|VQZT|0", "swap-offer-amount": "2",
      "swap-request-asset": "token|GOLD|0", "swap-request-amount": "1", "swap-counterparty": FRIEND }),
  },
  {
    form: "Create Loan", prefix: "loan-offer", field: "loan-payment-number", command: "save_loan_offer",
    key: "paymentNumber", two: 2, empty: null, refusal: "Number of payments must be between 1 and 255.",
    fill: (page) => fill(page, { "loan-asset": "VQZT", "loan-collateral": "token|GOLD", "loan-borrower": FRIEND,
      "loan-amount": "2", "loan-collateral-amount": "1", "loan-payment-amount": "1", "loan-max-late-value": "0",
      "loan-grace-period": "0" }),
  },
  {
    form: "Create Loan", prefix: "loan-offer", field: "loan-grace-period", command: "save_loan_offer",
    key: "gracePeriod", two: 2, empty: null, refusal: "Missed payments allowed must be between 0 and the payment count.",
    fill: (page) => fill(page, { "loan-asset": "VQZT", "loan-collateral": "token|GOLD", "loan-borrower": FRIEND,
      "loan-amount": "3", "loan-collateral-amount": "1", "loan-payment-amount": "1", "loan-max-late-value": "0",
      "loan-payment-number": "3" }),
  },
];

for (const spec of FIELDS) {
  test(`${spec.form}, ${spec.field}: plain digits are signed as typed, anything else refused`, async () => {
    const page = await openForm(spec.form, {
      balances: [balance("VQZT", "20"), balance("GOLD", "5")],
      answers: {
        token_list: [{ ticker: "GOLD", origin_txid: "1" }],
        [spec.command]: spec.command.endsWith("_offer") ? SAVED_OFFER : SAVED,
      },
    });
    const outcomes = [];
    for (const text of TYPED) {
      spec.fill(page);
      typeNumber(page, page.hook(spec.field), text);
      const before = page.bridge.callsOf(spec.command).length;
      await act(page, `${spec.prefix}-save`);
      const sent = page.bridge.callsOf(spec.command).slice(before);
      const shown = message(page, spec.prefix);
      outcomes.push([text, sent.length === 1 ? sent[0].args[spec.key] : sent.length === 0 ? shown.text : `${sent.length} sent`]);
    }
    const expected = TYPED.map((text) => {
      if (text === "2") return [text, spec.two];
      if (text === "" && spec.empty !== null) return [text, spec.empty];
      return [text, spec.refusal];
    });
    assert.deepEqual(outcomes, expected);
    await page.close();
  });
}

test("the field's range holds at its bounds, and the create-NFT count keeps a text it cannot read", async () => {
  const page = await openForm("Marketing", { balances: [balance("VQZT", "20")] });
  const count = (text) => {
    typeNumber(page, page.hook("marketing-impression"), text);
    return page.run("marketingCountValue(marketingImpressionInput)");
  };
  assert.deepEqual(["0", "255", "256", "00255"].map(count), [0, 255, null, 255]);
  page.run('openTransactionType("Create NFT")');
  fill(page, { "create-nft-series": "1", "create-nft-name": "Art", "create-nft-ipfs": "bafycid" });
  const nftCount = page.hook("create-nft-count");
  const nftCheck = (text) => {
    typeNumber(page, nftCount, text);
    return page.run("validateCreateNftForm()");
  };
  assert.deepEqual(["4294967295", "4294967296"].map(nftCheck), ["", "Enter a valid NFT item count."]);
  // Leaving the field clamps a whole number below two only: a fraction or an unreadable text
  // stays for the user to mend, and the summary shows no count for it.
  for (const [text, kept] of [["1", "2"], ["2.5", "2.5"], ["+3", ""]]) {
    typeNumber(page, nftCount, text);
    nftCount.dispatchEvent(new page.window.Event("blur"));
    assert.equal(nftCount.value, kept, text);
    if (text !== "1") assert.equal(page.text("create-nft-count-label"), "--", text);
  }
  await page.close();
});
