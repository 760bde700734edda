// The marketing form of the send view: records one advertising event of a campaign, its
// counters and their values in hundredths.
// Commands: save_marketing_transaction, broadcast_marketing_transaction.

const MARKETING_FEE_ATOMIC = 100000000n;

const marketingCampaignInput = hook("marketing-campaign");
const marketingAdTypeSelect = hook("marketing-ad-type");
const marketingKeywordInput = hook("marketing-keyword");
const marketingDisplayedInput = hook("marketing-displayed");
const marketingImpressionInput = hook("marketing-impression");
const marketingClickInput = hook("marketing-click");
const marketingImpressionValueInput = hook("marketing-impression-value");
const marketingClickValueInput = hook("marketing-click-value");
const marketingFeeInput = hook("marketing-fee");
const marketingMessage = hook("marketing-message");
const marketingSaveButton = hook("marketing-save");
const marketingBroadcastButton = hook("marketing-broadcast");

function setMarketingMessage(message, type) {
  setScopedTransactionMessage("Marketing", marketingMessage, message, type);
}

// A money value with at most two decimals, in hundredths from 0 to 65535, else null.
function decimalToCents(value) {
  const match = /^([0-9]+)(?:\.([0-9]{0,2}))?$/.exec(value == null ? "" : String(value).trim());
  if (!match) return null;
  const cents = BigInt(match[1]) * 100n + BigInt((match[2] || "").padEnd(2, "0"));
  return cents <= 65535n ? Number(cents) : null;
}

// A counter field's whole number (an empty field counts as 0), from 0 to 255, else null.
function marketingCountValue(input) {
  const count = typedWholeNumber(input, 0n);
  return count !== null && count <= 255n ? Number(count) : null;
}

// The campaign field's digits as text, else null (an empty field among them).
function marketingCampaignText() {
  const campaign = typedWholeNumber(marketingCampaignInput);
  return campaign === null ? null : marketingCampaignInput.value.trim();
}

function updateMarketingDerivedFields() {
  if (marketingFeeInput) marketingFeeInput.value = atomicToDecimal(MARKETING_FEE_ATOMIC);
  setElementText(hook("marketing-advertiser"), signerAddressText());
  setElementText(hook("marketing-fee-label"), feeWithBaseCoin(MARKETING_FEE_ATOMIC));
}

function validateMarketingForm() {
  if (!walletLoaded) return "Load a wallet before creating a marketing transaction.";
  if (!registrationRegistered) return "Address registration is required before creating a marketing transaction.";
  if (marketingCampaignText() === null) return "Campaign ID must be a whole number.";
  const keyword = marketingKeywordInput ? marketingKeywordInput.value.trim() : "";
  if (keyword === "") return "Keyword is required.";
  if (!isPrintableAscii(keyword) || keyword.length > 40) return "Keyword must be ASCII and no longer than 40 characters.";
  const displayed = marketingDisplayedInput ? marketingDisplayedInput.value.trim() : "";
  if (displayed === "") return "Displayed location is required.";
  if (!isPrintableAscii(displayed) || displayed.length > 100) {
    return "Displayed location must be ASCII and no longer than 100 characters.";
  }
  if (marketingCountValue(marketingImpressionInput) === null) return "Impressions must be between 0 and 255.";
  if (marketingCountValue(marketingClickInput) === null) return "Clicks must be between 0 and 255.";
  if (decimalToCents(marketingImpressionValueInput ? marketingImpressionValueInput.value : "") === null) {
    return "Impression value must be between 0.00 and 655.35.";
  }
  if (decimalToCents(marketingClickValueInput ? marketingClickValueInput.value : "") === null) {
    return "Click value must be between 0.00 and 655.35.";
  }
  if (baseCoinBalanceAtomic() < MARKETING_FEE_ATOMIC) {
    return `Marketing transactions require ${feeWithBaseCoin(MARKETING_FEE_ATOMIC)} for the fee.`;
  }
  return "";
}

function marketingPayload() {
  return {
    campaign: marketingCampaignText(),
    adType: marketingAdTypeSelect.value,
    keyword: marketingKeywordInput.value.trim(),
    displayed: marketingDisplayedInput.value.trim(),
    impression: marketingCountValue(marketingImpressionInput),
    click: marketingCountValue(marketingClickInput),
    impressionValue: decimalToCents(marketingImpressionValueInput.value),
    clickValue: decimalToCents(marketingClickValueInput.value),
    txfee: MARKETING_FEE_ATOMIC.toString(),
  };
}

function clearMarketingForm() {
  for (const field of [marketingCampaignInput, marketingKeywordInput, marketingDisplayedInput,
    marketingImpressionValueInput, marketingClickValueInput]) {
    if (field) field.value = "";
  }
  if (marketingAdTypeSelect) marketingAdTypeSelect.value = "banner";
  for (const field of [marketingImpressionInput, marketingClickInput]) if (field) field.value = "0";
  updateMarketingDerivedFields();
}

function resetMarketingSession() {
  clearMarketingForm();
  setMarketingMessage("");
}

function prepareMarketingForm() {
  updateMarketingDerivedFields();
  setMarketingMessage("");
}

const handleMarketingAction = createTransactionFormAction({
  type: "Marketing",
  message: marketingMessage,
  buttons: () => [marketingSaveButton, marketingBroadcastButton],
  before: ensureFormBalances,
  validate: validateMarketingForm,
  payload: marketingPayload,
  clear: clearMarketingForm,
  save: {
    command: "save_marketing_transaction",
    progress: "Signing and saving marketing transaction...",
    success: (answer) => `Marketing transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_marketing_transaction",
    sendsNode: true,
    requireNode: "Select a broadcast node before broadcasting.",
    progress: "Signing and broadcasting marketing transaction...",
    success: (answer) => nodeResponse(answer, "Marketing transaction broadcast."),
  },
});

clearMessageOnInput(
  [marketingCampaignInput, marketingAdTypeSelect, marketingKeywordInput, marketingDisplayedInput, marketingImpressionInput,
    marketingClickInput, marketingImpressionValueInput, marketingClickValueInput],
  () => setMarketingMessage(""),
);
if (marketingSaveButton) marketingSaveButton.addEventListener("click", () => handleMarketingAction("save"));
if (marketingBroadcastButton) marketingBroadcastButton.addEventListener("click", () => handleMarketingAction("broadcast"));
