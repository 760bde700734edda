// The loans view: the open wallet's loan contracts on either side, built from its local
// transaction history (contracts, payments and claims the history sync stored), with status,
// schedule and claim reasons worked out here; the node is asked only whether a contract's
// collateral was claimed. Also the two contract lists of the loan payment and collateral
// claim forms. Amounts are integers of any size.
// Commands: collateral_status (history through the local history store's readers).

const LOAN_DAY_SECONDS = 86400;
const LOAN_WEEK_SECONDS = 604800;
const COLLATERAL_CLAIM_FEE = "300000000";
const LOAN_STATUS_LABELS = { active: ["Active", "active"], delinquent: ["Delinquent", "due"], inactive: ["Completed", "claimable"] };
const LOAN_ROLE_LABELS = { lender: "Lending", borrower: "Borrowing", unknown: "Related" };

let loansContracts = [];
let loansLoadedForKey = "";
let loansLoadInFlight = false;
let selectedLoanContractHash = "";
let activeLoansStatusFilter = "all";
let loansStateMessage = "";
// Numbers each load; a reset takes a new one so that a load it overtook changes nothing.
let loansLoadId = 0;

const loansCreateButton = hook("loans-create");
const loansSearchInput = hook("loans-search");
const loansRoleFilter = hook("loans-role-filter");
const loansStatusButtons = hooks("loans-status-filter");
const loansRefreshButton = hook("loans-refresh");
const loansList = hook("loans-list");
const loansStateLine = hook("loans-state");
const loanDetailGrid = hook("loan-detail-grid");
const loanPaymentHistory = hook("loan-payment-history");
const loanCopyContractButton = hook("loan-copy-contract");
const loanMakePaymentButton = hook("loan-make-payment");
const loanClaimCollateralButton = hook("loan-claim-collateral");

// ---- The local history ---------------------------------------------------------------------

function loanNumber(...values) {
  const value = values.find((item) => item !== undefined && item !== null);
  const number = Number(value);
  return value === undefined || !Number.isFinite(number) ? 0 : number;
}

function loanAmountText(value) {
  return value === undefined || value === null ? "0" : String(value);
}

function loanPeriodWord(value) {
  const text = String(value == null ? "" : value).trim().toLowerCase();
  if (text === "d" || text === "daily") return "daily";
  if (text === "w" || text === "weekly") return "weekly";
  if (text === "m" || text === "monthly") return "monthly";
  return text === "" ? "unknown" : text;
}

function localLoanContract(txid, tx) {
  const asset = (value) => (String(value ?? "").trim() === "" ? activeBaseCoin() : String(value));
  return {
    contract: txid,
    status: "",
    start_timestamp: loanNumber(tx.time, tx.timestamp),
    lender: String(tx.lender ?? ""),
    borrower: String(tx.borrower ?? ""),
    loan_asset: asset(tx.loan_coin),
    loan_amount: loanAmountText(tx.loan_amount),
    collateral: asset(tx.collateral),
    collateral_amount: loanAmountText(tx.collateral_amount),
    payment_period: loanPeriodWord(tx.payment_period),
    payment_number: loanNumber(tx.payment_number),
    payment_amount: loanAmountText(tx.payment_amount),
    grace_period: loanNumber(tx.grace_period),
    max_late_value: loanAmountText(tx.max_late_value),
    confirmed_paid: "0",
    pending_paid: "0",
    remaining_balance: "0",
    remaining_after_pending: "0",
    payments: [],
    collateral_claimed_by: "",
  };
}

function loanRecordTime(transaction) {
  const parts = ["unsigned_loan_contract", "unsigned_contract_payment", "unsigned_collateral_claim"].map((key) => plainObject(transaction[key]));
  return loanNumber(...parts.flatMap((part) => [part.time, part.timestamp]));
}

async function loadLocalLoanContractsFromCache(walletToken = activeWalletCacheToken()) {
  const index = plainObject(await readTransactionIndexObject(walletToken));
  const byType = plainObject(index.type_to_txids);
  let ids = ["7", "8", "9"].flatMap((type) => (Array.isArray(byType[type]) ? byType[type] : []));
  if (ids.length === 0) ids = Array.isArray(index.ordered_txids) ? index.ordered_txids : [];
  const txids = [...new Set(ids.filter((id) => typeof id === "string" && id !== ""))];
  if (txids.length === 0) return [];
  const records = plainObject(plainObject(await readTransactionCacheRecords(index, txids, walletToken)).transactions);
  const ordered = txids.filter((txid) => records[txid]).map((txid) => [txid, plainObject(plainObject(records[txid]).transaction)]);

  const contracts = new Map();
  for (const [txid, transaction] of ordered) {
    const tx = transaction.unsigned_loan_contract;
    if (tx === null || typeof tx !== "object") continue;
    const contract = localLoanContract(txid, tx);
    if (isActiveWalletAddress(contract.lender) || isActiveWalletAddress(contract.borrower)) contracts.set(txid, contract);
  }
  for (const [txid, transaction] of ordered) {
    const payment = plainObject(transaction.unsigned_contract_payment);
    const paid = contracts.get(String(payment.contract_hash ?? ""));
    if (paid) {
      const amount = loanAmountText(payment.payback_amount);
      paid.payments.push({
        txid,
        amount,
        amount_atomic: amount,
        payer: String(payment.address ?? ""),
        timestamp: loanNumber(payment.time, payment.timestamp),
        date: formatHistoryDate(loanRecordTime(transaction)),
      });
    }
    const claim = plainObject(transaction.unsigned_collateral_claim);
    const claimed = contracts.get(String(claim.contract_hash ?? ""));
    if (claimed) claimed.collateral_claimed_by = String(claim.address ?? "");
  }
  const now = loanNowSeconds();
  return [...contracts.values()].map((contract) => finishLocalLoanContract(contract, now));
}

// ---- Rules ---------------------------------------------------------------------------------

function loanNowSeconds() {
  return Math.floor(Date.now() / 1000);
}

function addUtcMonths(seconds, months) {
  const start = new Date(seconds * 1000);
  const month = start.getUTCMonth() + months;
  const year = start.getUTCFullYear() + Math.floor(month / 12);
  const monthOfYear = ((month % 12) + 12) % 12;
  const lastDay = new Date(Date.UTC(year, monthOfYear + 1, 0)).getUTCDate();
  const day = Math.min(start.getUTCDate(), lastDay);
  return Date.UTC(year, monthOfYear, day, start.getUTCHours(), start.getUTCMinutes(), start.getUTCSeconds()) / 1000;
}

function loanDueMoment(contract, payment) {
  const start = Number(contract.start_timestamp || 0);
  if (!start || !payment) return null;
  if (contract.payment_period === "daily") return start + payment * LOAN_DAY_SECONDS;
  if (contract.payment_period === "weekly") return start + payment * LOAN_WEEK_SECONDS;
  if (contract.payment_period === "monthly") return addUtcMonths(start, payment);
  return null;
}

function loanPaymentsDueCount(contract, now = loanNowSeconds()) {
  const start = Number(contract.start_timestamp || 0);
  const total = Number(contract.payment_number || 0);
  if (!start || !total || now <= start) return 0;
  let count = 0;
  if (contract.payment_period === "daily") count = Math.floor((now - start) / LOAN_DAY_SECONDS);
  else if (contract.payment_period === "weekly") count = Math.floor((now - start) / LOAN_WEEK_SECONDS);
  else if (contract.payment_period === "monthly") {
    const from = new Date(start * 1000);
    const to = new Date(now * 1000);
    count = (to.getUTCFullYear() - from.getUTCFullYear()) * 12 + (to.getUTCMonth() - from.getUTCMonth());
    if (now < addUtcMonths(start, count)) count -= 1;
  }
  return Math.min(Math.max(count, 0), total);
}

function loanFinalGracePassed(contract, now = loanNowSeconds()) {
  const total = Number(contract.payment_number || 0);
  if (!total) return false;
  const due = loanDueMoment(contract, total + Number(contract.grace_period || 0));
  return due !== null && now >= due + LOAN_DAY_SECONDS;
}

function finishLocalLoanContract(contract, now = loanNowSeconds()) {
  const paid = contract.payments.reduce((sum, payment) => sum + lenientBigInt(payment.amount_atomic ?? payment.amount), 0n);
  const amount = lenientBigInt(contract.payment_amount);
  const due = amount * BigInt(Math.trunc(contract.payment_number));
  const remaining = due > paid ? due - paid : 0n;
  const shouldHavePaid = BigInt(loanPaymentsDueCount(contract, now)) * amount;
  contract.payments.sort((a, b) => a.timestamp - b.timestamp);
  contract.confirmed_paid = paid.toString();
  contract.pending_paid = "0";
  contract.remaining_balance = remaining.toString();
  contract.remaining_after_pending = remaining.toString();
  if (contract.collateral_claimed_by !== "") contract.status = "inactive";
  else contract.status = shouldHavePaid > paid ? "delinquent" : "active";
  return contract;
}

async function applyRemoteCollateralStatuses(contracts) {
  const invoke = bridgeInvoke();
  const broadcastNode = activeBroadcastNode();
  if (!invoke || broadcastNode === "" || contracts.length === 0) return contracts;
  await Promise.all(
    contracts
      .filter((contract) => contract.contract && contract.collateral_claimed_by === "")
      .map(async (contract) => {
        try {
          const answer = plainObject(await invoke("collateral_status", { broadcastNode, contractHash: contract.contract }));
          if (answer.claimed === true) {
            contract.collateral_claimed_by = "remote";
            contract.status = "inactive";
          }
        } catch (error) {
          // The status computed from local records stands.
        }
      }),
  );
  return contracts;
}

// The parties come as short addresses from the node and in the 22-byte hexadecimal form from
// the local history's decoder; either names the active wallet.
function loanRole(contract) {
  if (isActiveWalletAddress(contract.lender)) return "lender";
  if (isActiveWalletAddress(contract.borrower)) return "borrower";
  return "unknown";
}

function loanStatusWord(contract) {
  return String(contract.status ?? "").toLowerCase();
}

function localCollateralClaimReason(contract, now = loanNowSeconds()) {
  if (!contract || loanStatusWord(contract) === "inactive") return "";
  const role = loanRole(contract);
  const remaining = lenientBigInt(contract.remaining_balance);
  if (role === "borrower") return remaining === 0n ? "Loan is fully repaid, so the borrower can reclaim collateral." : "";
  if (role !== "lender") return "";
  if (remaining > 0n && loanFinalGracePassed(contract, now)) {
    return "The full loan term plus allowed grace has passed and an unpaid balance remains.";
  }
  const dueCount = loanPaymentsDueCount(contract, now);
  if (dueCount <= Number(contract.grace_period || 0)) return "";
  let overdue = BigInt(dueCount) * lenientBigInt(contract.payment_amount) - lenientBigInt(contract.confirmed_paid);
  if (overdue < 0n) overdue = 0n;
  const allowed = lenientBigInt(contract.max_late_value);
  return overdue > allowed ? `Borrower is late by ${overdue - allowed} atomic units beyond the allowed threshold.` : "";
}

async function loadLocalActiveBorrowerLoanContracts(walletToken = activeWalletCacheToken()) {
  const contracts = await applyRemoteCollateralStatuses(await loadLocalLoanContractsFromCache(walletToken));
  return contracts.filter(
    (contract) =>
      isActiveWalletAddress(contract.borrower) &&
      loanStatusWord(contract) !== "inactive" &&
      lenientBigInt(contract.remaining_after_pending) > 0n,
  );
}

async function loadLocalClaimableCollateralContracts(walletToken = activeWalletCacheToken()) {
  const contracts = await applyRemoteCollateralStatuses(await loadLocalLoanContractsFromCache(walletToken));
  const now = loanNowSeconds();
  const claimable = [];
  for (const contract of contracts) {
    const reason = localCollateralClaimReason(contract, now);
    if (reason === "") continue;
    claimable.push({
      contract: contract.contract,
      role: loanRole(contract),
      reason,
      lender: contract.lender,
      borrower: contract.borrower,
      loan_asset: contract.loan_asset,
      loan_amount: contract.loan_amount,
      collateral: contract.collateral,
      collateral_amount: contract.collateral_amount,
      confirmed_paid: contract.confirmed_paid,
      pending_paid: contract.pending_paid,
      remaining_balance: contract.remaining_balance,
      remaining_after_pending: contract.remaining_after_pending,
      fee: COLLATERAL_CLAIM_FEE,
    });
  }
  return claimable.sort((a, b) => String(a.contract).localeCompare(String(b.contract)));
}

// ---- Texts ---------------------------------------------------------------------------------

function loanAmountWithAsset(amount, asset) {
  return `${atomicReviewAmount(amount)} ${String(asset ?? "").trim()}`;
}

function loanStatusLabel(contract) {
  const status = loanStatusWord(contract);
  if (LOAN_STATUS_LABELS[status]) return LOAN_STATUS_LABELS[status];
  return [status === "" ? "Unknown" : capitalize(status), "active"];
}

function loanNextDueText(contract) {
  if (loanStatusWord(contract) === "inactive") return "No remaining payments";
  const amount = lenientBigInt(contract.payment_amount);
  const total = Number(contract.payment_number || 0);
  if (!total || amount <= 0n) return "--";
  const completed = lenientBigInt(contract.confirmed_paid) / amount;
  if (completed >= BigInt(total)) return "No remaining payments";
  const due = loanDueMoment(contract, Number(completed) + 1);
  if (due === null) return "--";
  return new Date(due * 1000).toLocaleString(undefined, {
    year: "numeric", month: "short", day: "numeric", hour: "numeric", minute: "2-digit", timeZoneName: "short",
  });
}

function loanSearchText(contract) {
  return [contract.contract, contract.lender, contract.borrower, contract.loan_asset, contract.collateral, loanStatusWord(contract), loanRole(contract)]
    .join(" ")
    .toLowerCase();
}

function sortedLoans() {
  const query = loansSearchInput ? loansSearchInput.value.trim().toLowerCase() : "";
  const role = loansRoleFilter ? loansRoleFilter.value : "all";
  return loansContracts
    .filter(
      (contract) =>
        (role === "all" || role === loanRole(contract)) &&
        (activeLoansStatusFilter === "all" || activeLoansStatusFilter === loanStatusWord(contract)) &&
        (query === "" || loanSearchText(contract).includes(query)),
    )
    .sort((a, b) => Number(b.start_timestamp || 0) - Number(a.start_timestamp || 0));
}

// ---- Drawing -------------------------------------------------------------------------------

function loanCard(contract) {
  const role = loanRole(contract);
  const [statusLabel, statusClass] = loanStatusLabel(contract);
  const card = makeElement("button", { className: contract.contract === selectedLoanContractHash ? "loan-card active" : "loan-card" });
  card.type = "button";
  card.dataset.loanContract = contract.contract;

  const top = makeElement("div", { className: "loan-card-top" });
  const title = makeElement("div");
  const counterparty = role === "lender" ? `Borrower ${truncateMiddle(contract.borrower, 8, 8)}` : `Lender ${truncateMiddle(contract.lender, 8, 8)}`;
  title.append(makeElement("b", {}, loanCardTitle(contract.contract)), makeElement("span", {}, counterparty));
  const badges = makeElement("div", { className: "loan-badges" });
  badges.append(
    makeElement("span", { className: `role-badge ${role === "lender" ? "lending" : "borrowing"}` }, LOAN_ROLE_LABELS[role]),
    makeElement("span", { className: `loan-status ${statusClass}` }, statusLabel),
  );
  top.append(title, badges);

  const metrics = makeElement("div", { className: "loan-metrics" });
  metrics.append(
    labelledValue("div", "", "Principal", loanAmountWithAsset(contract.loan_amount, contract.loan_asset)),
    labelledValue("div", "", "Remaining", loanAmountWithAsset(contract.remaining_after_pending, contract.loan_asset)),
    labelledValue("div", "", "Payments", `${contract.payments.length} / ${contract.payment_number}`),
  );
  const next = labelledValue("div", "loan-next-due", "Next payment due by:", loanNextDueText(contract));
  card.append(top, metrics, next);
  return card;
}

function loanDetailItem(label, value) {
  const text = value === null || value === undefined || value === "" ? "--" : String(value);
  return labelledValue("div", "", label, text);
}

function loanPaymentTable(contract) {
  const headRow = makeElement("tr", {}, ["Date", "Amount", "Payer", "Tx Hash"].map((label) => makeElement("th", {}, label)));
  const rows = contract.payments.map((payment) =>
    makeElement(
      "tr",
      {},
      makeElement("td", {}, payment.date || "--"),
      makeElement("td", {}, `${payment.amount || "0"} ${contract.loan_asset}`),
      makeElement("td", {}, truncateMiddle(payment.payer, 8, 8)),
      makeElement("td", {}, truncateMiddle(payment.txid, 8, 8)),
    ),
  );
  const table = makeElement("table", {}, makeElement("thead", {}, headRow), makeElement("tbody", {}, rows));
  return makeElement("div", { className: "loan-payment-table" }, table);
}

// The name a loan's card gives it.
function loanCardTitle(hash) {
  return `Loan ${truncateMiddle(hash, 6, 6)}`;
}

function renderLoanDetail() {
  const contract = loansContracts.find((item) => item.contract === selectedLoanContractHash);
  if (!contract) {
    // A loan chosen that a load no longer lists is named, never replaced by another loan.
    const text = selectedLoanContractHash === "" ? "Select a loan to view details." : `No longer available: ${loanCardTitle(selectedLoanContractHash)}`;
    if (loanDetailGrid) loanDetailGrid.replaceChildren(loanDetailItem("Selected Loan", text));
    if (loanPaymentHistory) loanPaymentHistory.replaceChildren(makeElement("div", { className: "subtle-state" }, "No loan selected."));
    for (const button of [loanCopyContractButton, loanMakePaymentButton, loanClaimCollateralButton]) if (button) button.disabled = true;
    return;
  }
  const role = loanRole(contract);
  const period = String(contract.payment_period ?? "");
  if (loanDetailGrid) {
    loanDetailGrid.replaceChildren(
      loanDetailItem("Contract Hash", contract.contract),
      loanDetailItem("Role", LOAN_ROLE_LABELS[role]),
      loanDetailItem("Status", loanStatusLabel(contract)[0]),
      loanDetailItem("Principal", loanAmountWithAsset(contract.loan_amount, contract.loan_asset)),
      loanDetailItem("Payment Amount", loanAmountWithAsset(contract.payment_amount, contract.loan_asset)),
      loanDetailItem("Collateral", loanAmountWithAsset(contract.collateral_amount, contract.collateral)),
      loanDetailItem("Payment Schedule", `${contract.payment_number} ${period === "" ? "payments" : period}`),
      loanDetailItem("Confirmed Paid", loanAmountWithAsset(contract.confirmed_paid, contract.loan_asset)),
      loanDetailItem("Pending Total", loanAmountWithAsset(contract.pending_paid, contract.loan_asset)),
      loanDetailItem("Remaining", loanAmountWithAsset(contract.remaining_after_pending, contract.loan_asset)),
      loanDetailItem("Lender", contract.lender),
      loanDetailItem("Borrower", contract.borrower),
    );
  }
  if (loanPaymentHistory) {
    loanPaymentHistory.replaceChildren(
      contract.payments.length > 0 ? loanPaymentTable(contract) : makeElement("div", { className: "subtle-state" }, "No confirmed payments recorded for this loan."),
    );
  }
  const open = loanStatusWord(contract) !== "inactive";
  if (loanCopyContractButton) loanCopyContractButton.disabled = false;
  if (loanMakePaymentButton) loanMakePaymentButton.disabled = !(role === "borrower" && open);
  if (loanClaimCollateralButton) loanClaimCollateralButton.disabled = !open;
}

function loansStateText(shown) {
  if (!walletLoaded) return "Load a wallet to view loans.";
  if (loansLoadInFlight && loansContracts.length === 0) return "Loading loans...";
  if (loansStateMessage !== "") return loansStateMessage;
  if (loansContracts.length === 0) return "No loan contracts found for this wallet.";
  if (shown === 0) return "No loans match the current filters.";
  return `${shown} loan${shown === 1 ? "" : "s"} shown`;
}

// The loan chosen stays chosen through every load, one that lists no loans included; while a
// load no longer lists it the detail names it and offers no action, until another is chosen.
function renderLoansPage() {
  const shown = sortedLoans();
  if (selectedLoanContractHash === "" && shown.length > 0) selectedLoanContractHash = shown[0].contract;
  if (loansList) loansList.replaceChildren(...shown.map(loanCard));
  if (loansStateLine) loansStateLine.textContent = loansStateText(shown.length);
  renderLoanDetail();
}

// ---- Loading -------------------------------------------------------------------------------

async function loadLoansPage({ force = false } = {}) {
  if (!walletLoaded) {
    loansContracts = [];
    selectedLoanContractHash = "";
    loansStateMessage = "Load a wallet to view loans.";
    renderLoansPage();
    return;
  }
  const token = activeWalletCacheToken();
  const key = `${token}|local-loans`;
  if (!force && loansLoadedForKey === key) {
    renderLoansPage();
    return;
  }
  if (loansLoadInFlight) return;
  const loadId = ++loansLoadId;
  // A load that ends for another wallet, or after a reset, leaves the view as it is now.
  const current = () => loadId === loansLoadId && isActiveWalletCacheToken(token);
  loansLoadInFlight = true;
  loansStateMessage = "Loading loans...";
  renderLoansPage();
  try {
    const contracts = await applyRemoteCollateralStatuses(await loadLocalLoanContractsFromCache(token));
    if (!current()) return;
    loansContracts = contracts;
    loansLoadedForKey = key;
    if (selectedLoanContractHash === "" && contracts.length > 0) selectedLoanContractHash = contracts[0].contract;
    loansStateMessage = contracts.length > 0 ? "" : "No locally synced loan contracts found for this wallet.";
  } catch (error) {
    if (!current()) return;
    loansContracts = [];
    loansStateMessage = `Local loan cache lookup failed: ${errorText(error)}`;
  } finally {
    if (loadId === loansLoadId) {
      loansLoadInFlight = false;
      renderLoansPage();
    }
  }
}

function prepareLoansPage({ force = false } = {}) {
  renderLoansPage();
  loadLoansPage({ force });
}

function resetLoansPage() {
  loansLoadId += 1;
  loansContracts = [];
  loansLoadedForKey = "";
  loansLoadInFlight = false;
  selectedLoanContractHash = "";
  loansStateMessage = "";
  activeLoansStatusFilter = "all";
  for (const button of loansStatusButtons) button.classList.toggle("active", button.value === "all");
  if (loansSearchInput) loansSearchInput.value = "";
  if (loansRoleFilter) loansRoleFilter.value = "all";
  renderLoansPage();
}

// ---- Controls ------------------------------------------------------------------------------

async function openLoanForm(type, loadList, selectHook, update) {
  const hash = selectedLoanContractHash;
  openTransactionType(type);
  try {
    await loadList();
  } catch (error) {
    // The form shows its own list failure.
  }
  const select = hook(selectHook);
  if (select) select.value = hash;
  update();
}

if (loansSearchInput) loansSearchInput.addEventListener("input", () => renderLoansPage());
if (loansRoleFilter) loansRoleFilter.addEventListener("change", () => renderLoansPage());
for (const button of loansStatusButtons) {
  button.addEventListener("click", () => {
    activeLoansStatusFilter = button.value;
    for (const other of loansStatusButtons) other.classList.toggle("active", other === button);
    selectedLoanContractHash = "";
    renderLoansPage();
  });
}
if (loansList) {
  loansList.addEventListener("click", (event) => {
    const card = event.target.closest("[data-loan-contract]");
    if (!card) return;
    selectedLoanContractHash = card.dataset.loanContract;
    renderLoansPage();
  });
}
if (loansRefreshButton) loansRefreshButton.addEventListener("click", () => loadLoansPage({ force: true }));
if (loansCreateButton) loansCreateButton.addEventListener("click", () => openTransactionType("Create Loan"));
if (loanCopyContractButton) {
  loanCopyContractButton.addEventListener("click", async () => {
    const button = loanCopyContractButton;
    if (!(await copiedToClipboard(selectedLoanContractHash))) return;
    const label = button.dataset.copyLabel || button.textContent;
    button.dataset.copyLabel = label;
    button.textContent = "Copied";
    setTimeout(() => {
      button.textContent = label;
    }, 900);
  });
}
if (loanMakePaymentButton) {
  loanMakePaymentButton.addEventListener("click", () =>
    openLoanForm("Loan Payment", () => loadLoanPaymentContracts(false), "loan-payment-contract", () => updateLoanPaymentDerivedFields(true)),
  );
}
if (loanClaimCollateralButton) {
  loanClaimCollateralButton.addEventListener("click", () =>
    openLoanForm("Collateral Claim", () => loadCollateralClaimContracts(false), "collateral-claim-contract", () => updateCollateralClaimDetails()),
  );
}
