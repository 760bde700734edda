// The loan payment form of the send view: the borrower pays an instalment (or part of one) of
// an active loan, with a 1% miner tip and a fixed fee that the command computes again. The
// loans come from the wallet's local history through the loans page.
// Commands: save_loan_payment_transaction, broadcast_loan_payment_transaction.

const LOAN_PAYMENT_FEE_ATOMIC = 1000000n;

const loanPaymentContractSelect = hook("loan-payment-contract");
const loanPaymentValueInput = hook("loan-payment-value");
const loanPaymentTipInput = hook("loan-payment-tip");
const loanPaymentFeeInput = hook("loan-payment-fee");
const loanPaymentWarning = hook("loan-payment-warning");
const loanPaymentMessage = hook("loan-payment-message");
const loanPaymentSaveButton = hook("loan-payment-save");
const loanPaymentBroadcastButton = hook("loan-payment-broadcast");

let loanPaymentContracts = [];
let loanPaymentLoad = null;
let loanPaymentKey = "";
// The expected payment last filled into the amount field.
let loanPaymentSuggestedAmount = null;

function setLoanPaymentMessage(message, type) {
  setScopedTransactionMessage("Loan Payment", loanPaymentMessage, message, type);
}

// An amount of a contract entry (decimal text of atomic units) as BigInt; 0 when unreadable.
function contractAtomic(value) {
  return wholeNumberValue(value) ?? 0n;
}

function contractAmountText(value, asset) {
  return `${atomicToDecimal(contractAtomic(value))} ${String(asset == null ? "" : asset).trim()}`;
}

function shortenedMiddle(text) {
  const value = String(text == null ? "" : text);
  const shortened = truncateMiddle(value, 8, 8);
  return shortened === undefined ? value : String(shortened);
}

// One load of a form's contract list per wallet cache token; a second caller joins it.
// `list(token)` answers the entries for a token (the loans page's local readers).
function createContractListLoader({ keySuffix, list, progress, empty, populate, say, store }) {
  let pending = null;
  let key = "";
  const loader = {
    reset() {
      pending = null;
      key = "";
    },
    load(force) {
      if (pending) return pending;
      if (!walletLoaded || !registrationRegistered) return Promise.resolve();
      const token = String(activeWalletCacheToken() ?? "");
      const wanted = `${token}${keySuffix}`;
      if (!force && wanted === key) {
        populate();
        return Promise.resolve();
      }
      const stillCurrent = walletSessionCheck();
      say(progress, "");
      const load = (async () => {
        try {
          const entries = await list(token);
          if (!stillCurrent() || pending !== load) return;
          store(Array.isArray(entries) ? entries : []);
          key = wanted;
          populate();
          if (Array.isArray(entries) && entries.length > 0) say("");
          else say(empty, "");
        } catch (error) {
          if (!stillCurrent() || pending !== load) return;
          store([]);
          populate();
          say(errorText(error), "error");
          throw error;
        } finally {
          if (pending === load) pending = null;
        }
      })();
      pending = load;
      return load;
    },
  };
  return loader;
}

const loanPaymentLoader = createContractListLoader({
  keySuffix: "|local-active-loans",
  list: (token) => loadLocalActiveBorrowerLoanContracts(token),
  progress: "Loading active loans...",
  empty: "No active loans require payment.",
  populate: () => populateLoanPaymentContracts(),
  say: setLoanPaymentMessage,
  store: (entries) => {
    loanPaymentContracts = entries;
  },
});

function loadLoanPaymentContracts(force = false) {
  return loanPaymentLoader.load(force);
}

// A contract select: the placeholder (or, without entries, the empty-list text) and one option
// per entry. The contract chosen stays chosen through a redraw, one without entries included;
// one no longer listed is named, never replaced by another contract.
function populateContractSelect(select, entries, placeholder, emptyText, label) {
  if (!select) return;
  const previous = listChoice(select);
  select.replaceChildren(optionElement("", entries.length === 0 ? emptyText : placeholder));
  for (const entry of entries) select.append(optionElement(String(entry.contract), label(entry)));
  restoreListChoice(select, previous);
}

// The contract a select stands for: the one chosen, also while it is no longer listed.
function contractChoiceValue(select) {
  const choice = listChoice(select);
  return choice ? choice.value : "";
}

// A redraw keeps the loan chosen and an amount the person typed for it, also while the loan is
// not listed; the expected payment is filled in again when the choice changes, the amount is
// empty or still the one filled in before.
function populateLoanPaymentContracts() {
  const before = contractChoiceValue(loanPaymentContractSelect);
  const suggested = loanPaymentValueInput ? loanPaymentValueInput.value === loanPaymentSuggestedAmount : false;
  populateContractSelect(loanPaymentContractSelect, loanPaymentContracts, "Select an active loan", "No active borrower loans",
    (entry) => `${String(entry.loan_asset).trim()} loan from ${shortenedMiddle(entry.lender)} ` +
      `(${formatAtomicBalance(contractAtomic(entry.remaining_after_pending))} remaining)`);
  updateLoanPaymentDerivedFields(suggested || contractChoiceValue(loanPaymentContractSelect) !== before);
}

function selectedLoanPaymentContract() {
  const value = loanPaymentContractSelect ? loanPaymentContractSelect.value : "";
  return value === "" ? null : loanPaymentContracts.find((entry) => String(entry.contract) === value) || null;
}

function expectedLoanPayment(contract) {
  const payment = contractAtomic(contract.payment_amount);
  const remaining = contractAtomic(contract.remaining_after_pending);
  return payment < remaining ? payment : remaining;
}

function loanPeriodText(period) {
  const text = String(period == null ? "" : period).trim();
  const named = { daily: "Daily", weekly: "Weekly", monthly: "Monthly" }[text.toLowerCase()];
  return named || text || "Payment";
}

function updateLoanPaymentWarning(contract, amount) {
  if (!loanPaymentWarning) return;
  const expected = contract ? expectedLoanPayment(contract) : 0n;
  const show = Boolean(contract) && amount !== null && amount < expected;
  loanPaymentWarning.textContent = show
    ? `This is less than the expected ${contractAmountText(expected, contract.loan_asset)} payment. Partial payments are allowed, but the unpaid amount still counts toward the loan's overdue balance.`
    : "";
  setHidden(loanPaymentWarning, !show);
}

const LOAN_PAYMENT_LINES = ["lender", "asset", "scheduled", "confirmed", "pending", "remaining"];

function updateLoanPaymentDerivedFields(setSuggestedAmount = false) {
  const contract = selectedLoanPaymentContract();
  if (loanPaymentFeeInput) loanPaymentFeeInput.value = atomicToDecimal(LOAN_PAYMENT_FEE_ATOMIC);
  if (!contract) {
    for (const line of LOAN_PAYMENT_LINES) setElementText(hook(`loan-payment-${line}`), "--");
    if (loanPaymentTipInput) loanPaymentTipInput.value = "";
    updateLoanPaymentWarning(null, null);
    return;
  }
  if (loanPaymentValueInput && (setSuggestedAmount || loanPaymentValueInput.value.trim() === "")) {
    loanPaymentValueInput.value = atomicToDecimal(expectedLoanPayment(contract));
    loanPaymentSuggestedAmount = loanPaymentValueInput.value;
  }
  const amount = positiveAtomic(loanPaymentValueInput ? loanPaymentValueInput.value : "");
  const asset = String(contract.loan_asset == null ? "" : contract.loan_asset).trim();
  setElementText(hook("loan-payment-lender"), String(contract.lender == null ? "--" : contract.lender));
  setElementText(hook("loan-payment-asset"), asset || "--");
  setElementText(hook("loan-payment-scheduled"), `${loanPeriodText(contract.payment_period)}: ${contractAmountText(contract.payment_amount, asset)}`);
  setElementText(hook("loan-payment-confirmed"), contractAmountText(contract.confirmed_paid, asset));
  setElementText(hook("loan-payment-pending"), contractAmountText(contract.pending_paid, asset));
  setElementText(hook("loan-payment-remaining"), contractAmountText(contract.remaining_after_pending, asset));
  if (loanPaymentTipInput) loanPaymentTipInput.value = atomicToDecimal(amount === null ? 0n : onePercentCeiling(amount));
  updateLoanPaymentWarning(contract, amount);
}

// The wallet's balance of an asset at series 0, matched ignoring case.
function assetBalanceAtomic(asset) {
  const wanted = String(asset == null ? "" : asset).trim().toUpperCase();
  const rows = Array.isArray(activeWalletBalances) ? activeWalletBalances : [];
  const row = rows.find((item) => item && String(item.asset == null ? "" : item.asset).trim().toUpperCase() === wanted &&
    Number(item.nft_series || 0) === 0);
  return balanceAtomicValue(row);
}

function validateLoanPaymentForm() {
  if (!walletLoaded) return "Load a wallet before making a loan payment.";
  if (!registrationRegistered) return "Address registration is required before making a loan payment.";
  const contract = selectedLoanPaymentContract();
  if (!contract) return "Select an active loan.";
  const amount = positiveAtomic(loanPaymentValueInput ? loanPaymentValueInput.value : "");
  if (amount === null) return "Enter a valid payment amount.";
  const asset = String(contract.loan_asset == null ? "" : contract.loan_asset).trim();
  const remaining = contractAtomic(contract.remaining_after_pending);
  if (amount > remaining) return `Payment cannot exceed the remaining ${contractAmountText(remaining, asset)}.`;
  const withTip = amount + onePercentCeiling(amount);
  const balance = assetBalanceAtomic(asset);
  if (withTip > balance) return `This wallet cannot cover the payment and 1% miner tip in ${asset}.`;
  if (isBaseTransferAsset(asset)) {
    if (withTip + LOAN_PAYMENT_FEE_ATOMIC > balance) {
      return `This wallet cannot cover the payment, tip, and ${feeWithBaseCoin(LOAN_PAYMENT_FEE_ATOMIC)} fee.`;
    }
  } else if (baseCoinBalanceAtomic() < LOAN_PAYMENT_FEE_ATOMIC) {
    return `This payment requires ${feeWithBaseCoin(LOAN_PAYMENT_FEE_ATOMIC)} for the transaction fee.`;
  }
  return "";
}

function loanPaymentPayload() {
  return {
    contractHash: String(selectedLoanPaymentContract().contract),
    paybackAmount: decimalToAtomic(loanPaymentValueInput.value).toString(),
  };
}

function clearLoanPaymentForm() {
  clearListChoice(loanPaymentContractSelect);
  if (loanPaymentValueInput) loanPaymentValueInput.value = "";
  updateLoanPaymentDerivedFields();
}

function resetLoanPaymentSession() {
  loanPaymentContracts = [];
  loanPaymentLoader.reset();
  if (loanPaymentContractSelect) loanPaymentContractSelect.replaceChildren();
  if (loanPaymentValueInput) loanPaymentValueInput.value = "";
  updateLoanPaymentDerivedFields();
  setLoanPaymentMessage("");
}

function prepareLoanPaymentForm() {
  setLoanPaymentMessage("");
  return loadLoanPaymentContracts(false).catch(() => {});
}

// After a broadcast or a failure the list is read again; a failed reload is not the story.
function reloadLoanPaymentContracts() {
  return loadLoanPaymentContracts(true).catch(() => {});
}

const handleLoanPaymentAction = createTransactionFormAction({
  type: "Loan Payment",
  message: loanPaymentMessage,
  buttons: () => [loanPaymentSaveButton, loanPaymentBroadcastButton],
  before: ensureFormBalances,
  validate: validateLoanPaymentForm,
  payload: loanPaymentPayload,
  clear: clearLoanPaymentForm,
  afterFailure: reloadLoanPaymentContracts,
  save: {
    command: "save_loan_payment_transaction",
    sendsNode: true,
    progress: "Signing and saving loan payment transaction...",
    success: (answer) => `Loan payment saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_loan_payment_transaction",
    sendsNode: true,
    progress: "Signing and broadcasting loan payment...",
    afterSuccess: reloadLoanPaymentContracts,
    success: (answer) => nodeResponse(answer, "Loan payment broadcast."),
  },
});

if (loanPaymentContractSelect) {
  loanPaymentContractSelect.addEventListener("change", () => {
    setLoanPaymentMessage("");
    updateLoanPaymentDerivedFields(true);
  });
}
if (loanPaymentValueInput) {
  loanPaymentValueInput.addEventListener("input", () => {
    setLoanPaymentMessage("");
    updateLoanPaymentDerivedFields();
  });
}
if (loanPaymentSaveButton) loanPaymentSaveButton.addEventListener("click", () => handleLoanPaymentAction("save"));
if (loanPaymentBroadcastButton) {
  loanPaymentBroadcastButton.addEventListener("click", () => handleLoanPaymentAction("broadcast"));
}
