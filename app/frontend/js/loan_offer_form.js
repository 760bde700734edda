// The loan offer form of the send view: lends a coin or token to a borrower against
// collateral under a repayment schedule. Signed as the lender and saved for the borrower, who
// reviews, co-signs and broadcasts it; this form never broadcasts.
// Commands: save_loan_offer, get_active_wallet_balances, token_list, nft_list (and the
// borrower's vanity lookup, createAddressResolver in transfer_form.js).

const LOAN_FEE_ATOMIC = 300000000n;
const LOAN_START_OFFSET_MS = 24 * 3600 * 1000;

const loanAssetSelect = hook("loan-asset");
const loanAmountInput = hook("loan-amount");
const loanBorrowerInput = hook("loan-borrower");
const loanStartInput = hook("loan-start");
const loanCollateralSelect = hook("loan-collateral");
const loanCollateralAmountInput = hook("loan-collateral-amount");
const loanPaymentPeriodSelect = hook("loan-payment-period");
const loanPaymentNumberInput = hook("loan-payment-number");
const loanPaymentAmountInput = hook("loan-payment-amount");
const loanGracePeriodInput = hook("loan-grace-period");
const loanMaxLateValueInput = hook("loan-max-late-value");
const loanFeeInput = hook("loan-fee");
const loanOfferMessage = hook("loan-offer-message");
const loanOfferSaveButton = hook("loan-offer-save");
const loanSavedPathInput = hook("loan-saved-path");
const loanCopyPathButton = hook("loan-copy-path");

const loanBorrower = createAddressResolver({
  input: loanBorrowerInput,
  summary: hook("loan-borrower-address"),
  label: "Borrower",
  key: "borrower",
});

let loanCollateralAssets = [];
let loanNftKeys = new Set();

// `byPress`: the text answers a press (the copy of the saved path) and is brought into sight.
function setLoanOfferMessage(message, type, byPress = false) {
  setScopedTransactionMessage("Create Loan", loanOfferMessage, message, type, byPress);
}

function twoDigits(number) {
  return String(number).padStart(2, "0");
}

function loanLocalInputValue(ms) {
  const date = new Date(ms);
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}` +
    `T${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

// The start field as Unix seconds (local time, whole minutes), or null.
function loanStartTimestamp() {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(loanStartInput ? loanStartInput.value : "");
  if (!match) return null;
  const [year, month, day, hour, minute] = match.slice(1).map(Number);
  const ms = new Date(year, month - 1, day, hour, minute, 0, 0).getTime();
  if (!Number.isFinite(ms) || ms < 0) return null;
  return Math.floor(ms / 1000);
}

// The collateral the network offers: base coin, tokens, NFTs whose wire name fits.
function loanCollateralEntries(tokens, nfts) {
  const base = activeBaseCoin();
  const entries = [{ asset: base, wireName: base, series: 0, kind: "coin", ownershipType: -1, label: `${base} (Base Coin)` }];
  for (const token of tokens) {
    const ticker = String((token && token.ticker) == null ? "" : token.ticker).trim();
    if (ticker.toUpperCase() === base) continue;
    entries.push({ asset: ticker, wireName: ticker, series: 0, kind: "token", ownershipType: -1, label: `${ticker} (Token)` });
  }
  for (const nft of nfts) {
    const name = String((nft && nft.nft_name) == null ? "" : nft.nft_name).trim();
    const series = Number(nft && nft.series ? nft.series : 0);
    const ownershipType = Number(nft && nft.ownership_type);
    let label = ownershipType === 1 ? `${name} (Fractional NFT / RWA)` : `${name} (NFT)`;
    if (series > 0) label = `${name} #${series} (NFT)`;
    entries.push({ asset: name, wireName: series > 0 ? `${name}_${series}` : name, series, kind: "nft", ownershipType, label });
  }
  return entries
    .filter((entry) => entry.asset !== "" && entry.wireName.length <= 21 && !(entry.kind === "nft" && entry.series > 99999))
    .sort((a, b) => compareText(a.label, b.label));
}

function selectedLoanAsset() {
  const option = loanAssetSelect && loanAssetSelect.selectedIndex >= 0 ? loanAssetSelect.options[loanAssetSelect.selectedIndex] : null;
  if (!option || option.value === "") return null;
  return { asset: option.dataset.asset, balance: BigInt(option.dataset.balance || "0") };
}

function selectedLoanCollateral() {
  const option = loanCollateralSelect && loanCollateralSelect.selectedIndex >= 0
    ? loanCollateralSelect.options[loanCollateralSelect.selectedIndex] : null;
  if (!option || option.value === "") return null;
  return {
    asset: option.dataset.asset,
    wireName: option.dataset.wireName,
    series: Number(option.dataset.series || 0),
    kind: option.dataset.kind,
    ownershipType: Number(option.dataset.ownershipType),
  };
}

function populateLoanAssetSelect() {
  if (!loanAssetSelect) return;
  const previous = listChoice(loanAssetSelect);
  const rows = (Array.isArray(activeWalletBalances) ? activeWalletBalances : [])
    .filter((row) => {
      if (!row) return false;
      const asset = String(row.asset == null ? "" : row.asset).trim();
      return asset !== "" && balanceAtomicValue(row) > 0n && !loanNftKeys.has(nftRegistryKey(asset, row.nft_series));
    })
    .sort((a, b) => compareText(String(a.asset).trim(), String(b.asset).trim()));
  loanAssetSelect.replaceChildren();
  if (rows.length === 0) {
    loanAssetSelect.append(optionElement("", walletLoaded ? "No lendable assets available" : "Load a wallet first"));
  }
  for (const row of rows) {
    const asset = String(row.asset).trim();
    const option = optionElement(asset, `${asset} (${formatAtomicBalance(balanceAtomicValue(row))})`);
    option.dataset.asset = asset;
    option.dataset.balance = balanceAtomicValue(row).toString();
    loanAssetSelect.append(option);
  }
  restoreListChoice(loanAssetSelect, previous);
}

function populateLoanCollateralSelect() {
  if (!loanCollateralSelect) return;
  const previous = listChoice(loanCollateralSelect);
  loanCollateralSelect.replaceChildren();
  if (loanCollateralAssets.length === 0) loanCollateralSelect.append(optionElement("", "No collateral assets available"));
  for (const entry of loanCollateralAssets) {
    const option = optionElement(`${entry.kind}|${entry.wireName}`, entry.label);
    option.dataset.asset = entry.asset;
    option.dataset.wireName = entry.wireName;
    option.dataset.series = String(entry.series);
    option.dataset.kind = entry.kind;
    option.dataset.ownershipType = String(entry.ownershipType);
    loanCollateralSelect.append(option);
  }
  restoreListChoice(loanCollateralSelect, previous);
}

function refreshLoanOfferSelects() {
  populateLoanAssetSelect();
  populateLoanCollateralSelect();
  updateLoanOfferDerivedFields();
}

const loanOfferLoader = createOfferAssetLoader({
  progress: "Loading loan assets...",
  say: setLoanOfferMessage,
  loaded: () => loanCollateralAssets.length > 0,
  store: (tokens, nfts) => {
    loanNftKeys = new Set(nfts.map((nft) => nftRegistryKey(nft.nft_name, nft.series)));
    loanCollateralAssets = loanCollateralEntries(tokens, nfts);
  },
  rebuild: () => refreshLoanOfferSelects(),
});

function loadLoanOfferAssets() {
  return loanOfferLoader.load();
}

function updateLoanOfferDerivedFields() {
  setElementText(hook("loan-lender"), signerAddressText());
  const asset = selectedLoanAsset();
  setElementText(hook("loan-available"), asset ? `${formatAtomicBalance(asset.balance)} ${asset.asset}` : "--");
  if (loanFeeInput) loanFeeInput.value = atomicToDecimal(LOAN_FEE_ATOMIC);
  const perPayment = positiveAtomic(loanPaymentAmountInput ? loanPaymentAmountInput.value : "");
  const count = typedWholeNumber(loanPaymentNumberInput);
  const scheduled = perPayment !== null && count !== null && count > 0n && asset
    ? `${atomicToDecimal(perPayment * count)} ${asset.asset}` : "--";
  setElementText(hook("loan-total-repayment"), scheduled);
  const collateral = selectedLoanCollateral();
  const indivisible = Boolean(collateral && collateral.kind === "nft" && collateral.ownershipType !== 1);
  if (loanCollateralAmountInput) {
    if (indivisible) loanCollateralAmountInput.value = "1";
    loanCollateralAmountInput.disabled = indivisible;
  }
}

function validateLoanOfferForm() {
  if (!walletLoaded) return "Load a wallet before creating a loan offer.";
  if (!registrationRegistered) return "Address registration is required before creating a loan offer.";
  const asset = selectedLoanAsset();
  if (!asset) return "Select an asset to lend.";
  const collateral = selectedLoanCollateral();
  if (!collateral) return "Select the collateral required from the borrower.";
  const borrower = loanBorrowerInput ? loanBorrowerInput.value.trim() : "";
  if (borrower === "") return "Enter the borrower wallet address.";
  if (isActiveWalletReceiver(borrower)) return "Borrower cannot be the active lender wallet.";
  const amount = positiveAtomic(loanAmountInput ? loanAmountInput.value : "");
  if (amount === null) return "Enter a valid loan amount.";
  const collateralAmount = positiveAtomic(loanCollateralAmountInput ? loanCollateralAmountInput.value : "");
  if (collateralAmount === null) return "Enter a valid collateral amount.";
  if (collateral.kind === "nft" && collateral.ownershipType !== 1 && collateralAmount !== NFT_ITEM_ATOMIC) {
    return "Indivisible NFT collateral must be exactly 1.";
  }
  const perPayment = positiveAtomic(loanPaymentAmountInput ? loanPaymentAmountInput.value : "");
  if (perPayment === null) return "Enter a valid payment amount.";
  const maxLate = decimalToAtomic(loanMaxLateValueInput ? loanMaxLateValueInput.value : "");
  if (maxLate === null) return "Enter a valid maximum overdue value.";
  if (perPayment > amount) return "A single payment cannot exceed the loan amount.";
  const count = typedWholeNumber(loanPaymentNumberInput);
  if (count === null || count < 1n || count > 255n) return "Number of payments must be between 1 and 255.";
  const grace = typedWholeNumber(loanGracePeriodInput);
  if (grace === null || grace > count) return "Missed payments allowed must be between 0 and the payment count.";
  if (perPayment * count < amount) return "Scheduled payments must repay at least the loan principal.";
  if (maxLate > amount) return "Maximum overdue value cannot exceed the loan amount.";
  const start = loanStartTimestamp();
  if (start === null || start > 4294967295) return "Enter a valid loan start date and time.";
  if (amount > asset.balance) return "Loan amount exceeds the available asset balance.";
  if (isBaseTransferAsset(asset.asset)) {
    if (amount + LOAN_FEE_ATOMIC > asset.balance) {
      return `The loan amount and ${feeWithBaseCoin(LOAN_FEE_ATOMIC)} fee exceed the available balance.`;
    }
  } else if (baseCoinBalanceAtomic() < LOAN_FEE_ATOMIC) {
    return `Creating a loan requires ${feeWithBaseCoin(LOAN_FEE_ATOMIC)} for the lender fee.`;
  }
  return "";
}

function loanOfferPayload() {
  return {
    loanCoin: selectedLoanAsset().asset,
    loanAmount: decimalToAtomic(loanAmountInput.value).toString(),
    borrower: loanBorrowerInput.value.trim(),
    collateral: selectedLoanCollateral().wireName,
    collateralAmount: decimalToAtomic(loanCollateralAmountInput.value).toString(),
    paymentPeriod: loanPaymentPeriodSelect.value || "d",
    paymentNumber: Number(typedWholeNumber(loanPaymentNumberInput)),
    paymentAmount: decimalToAtomic(loanPaymentAmountInput.value).toString(),
    gracePeriod: Number(typedWholeNumber(loanGracePeriodInput)),
    maxLateValue: decimalToAtomic(loanMaxLateValueInput.value).toString(),
    startTimestamp: loanStartTimestamp(),
  };
}

function clearLoanOfferForm() {
  for (const field of [loanAmountInput, loanBorrowerInput, loanCollateralAmountInput, loanPaymentAmountInput,
    loanMaxLateValueInput]) {
    if (field) field.value = "";
  }
  if (loanPaymentPeriodSelect) loanPaymentPeriodSelect.value = "d";
  if (loanPaymentNumberInput) loanPaymentNumberInput.value = "1";
  if (loanGracePeriodInput) loanGracePeriodInput.value = "0";
  if (loanStartInput) loanStartInput.value = loanLocalInputValue(Date.now() + LOAN_START_OFFSET_MS);
  loanBorrower.sync();
  updateLoanOfferDerivedFields();
}

function setSavedLoanOfferPath(path) {
  setSavedOfferPath(loanSavedPathPanel, loanSavedPathInput, path, "Create Loan");
}

function resetLoanOfferSession() {
  loanOfferLoader.reset();
  loanCollateralAssets = [];
  loanNftKeys = new Set();
  clearLoanOfferForm();
  setSavedLoanOfferPath("");
  for (const select of [loanAssetSelect, loanCollateralSelect]) if (select) select.replaceChildren();
  setLoanOfferMessage("");
}

function prepareLoanOfferForm() {
  if (loanStartInput && loanStartInput.value === "") {
    loanStartInput.value = loanLocalInputValue(Date.now() + LOAN_START_OFFSET_MS);
  }
  setLoanOfferMessage("");
  const loaded = loadLoanOfferAssets().catch(() => {});
  updateLoanOfferDerivedFields();
  return loaded;
}

const saveLoanOffer = createTransactionFormAction({
  type: "Create Loan",
  message: loanOfferMessage,
  buttons: () => [loanOfferSaveButton],
  validate: validateLoanOfferForm,
  payload: loanOfferPayload,
  clear: clearLoanOfferForm,
  address: loanBorrower,
  beforeCall: () => setSavedLoanOfferPath(""),
  save: {
    command: "save_loan_offer",
    sendsNode: true,
    progress: "Signing and saving loan offer...",
    afterSuccess: (answer) => setSavedLoanOfferPath(answer && answer.file_path),
    success: (answer) =>
      `Loan offer signed and saved as ${savedOfferFileName(answer)}. Send this file to the borrower for review and signature.`,
  },
});

clearMessageOnInput(
  [loanAssetSelect, loanAmountInput, loanStartInput, loanCollateralSelect, loanCollateralAmountInput, loanPaymentPeriodSelect,
    loanPaymentNumberInput, loanPaymentAmountInput, loanGracePeriodInput, loanMaxLateValueInput],
  () => {
    setLoanOfferMessage("");
    updateLoanOfferDerivedFields();
  },
);
if (loanBorrowerInput) loanBorrowerInput.addEventListener("input", () => setLoanOfferMessage(""));
if (loanOfferSaveButton) loanOfferSaveButton.addEventListener("click", () => saveLoanOffer("save"));
if (loanCopyPathButton) {
  loanCopyPathButton.addEventListener("click", () =>
    copySavedOfferPath(loanSavedPathInput, loanCopyPathButton, setLoanOfferMessage, "Unable to copy the saved loan offer path."),
  );
}
