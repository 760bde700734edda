// The saved (unbroadcast) transactions of the send view: the list of the folder's files, the
// review of one file, importing a file from elsewhere, co-signing a swap or loan offer as its
// second party (after checking this wallet can pay its side), broadcasting and deleting.
// A saved or imported file may come from anyone: every value of it is shown as text only.
// What a review shows of the terms comes only from the back end's reading of the file, the
// review's `record` (the unsigned record that is hashed, signed and sent: integers as exact
// decimal text, texts with their padding) and `signatures` (which signatures are there);
// its `transaction` (the file as stored) is only the preview. Sign and broadcast name the hash
// of the review shown, so the back end acts on nothing else.
// Commands: list_unbroadcast_transactions, load_unbroadcast_transaction,
// import_unbroadcast_transaction, sign_unbroadcast_transaction,
// broadcast_unbroadcast_transaction, delete_unbroadcast_transaction,
// get_active_wallet_balances, nft_list.

const unbroadcastReviewGrid = hook("unbroadcast-review-grid");
const unbroadcastJsonPreview = hook("unbroadcast-json");
const unbroadcastBackButton = hook("unbroadcast-back");
const unbroadcastDeleteButton = hook("unbroadcast-delete");
const unbroadcastSignButton = hook("unbroadcast-sign");
const unbroadcastBroadcastButton = hook("unbroadcast-broadcast");
const unbroadcastReviewMessage = hook("unbroadcast-review-message");

const UNBROADCAST_BRIDGE_ERROR = "Error: Wallet bridge is not available.";
const SWAP_TRANSACTION_TYPE = 6;
const LOAN_TRANSACTION_TYPE = 7;
const UNBROADCAST_CHANGED_ERROR = "The saved transaction changed after it was reviewed. Review it again.";
const UNBROADCAST_STATUS_LABELS = {
  ready: "Ready",
  invalid: "Invalid",
  needs_active_signature: "Needs Your Signature",
  needs_other_signature: "Needs Other Signature",
  invalid_hash: "Invalid Hash",
  invalid_signature: "Invalid Signature",
};

let unbroadcastRefreshPromise = null;
// A review shown after the back end said its file changed and whose reload failed: it is not
// signed or broadcast.
let outdatedUnbroadcastReview = null;
// The session the running refresh was asked in: a refresh asked for another wallet starts anew.
let unbroadcastRefreshSession = () => false;
// One action at a time for the review's Sign, Broadcast and Delete Local Copy, and for Import.
const unbroadcastReviewGuard = createPressGuard(() => updateUnbroadcastActionButtons(), "Saved transaction");
const unbroadcastImportGuard = createPressGuard((busy) => {
  if (importTransactionButton) importTransactionButton.disabled = busy;
}, "Import");

// ---- Small texts ---------------------------------------------------------------------------

function truncateMiddle(value, left = 12, right = 12) {
  const text = value === null || value === undefined ? "" : String(value);
  if (text.length <= left + right + 3) return text;
  return `${text.slice(0, left)}...${text.slice(text.length - right)}`;
}

function trimmedText(value) {
  return typeof value === "string" || typeof value === "number" ? String(value).trim() : "";
}

// A text of a record as shown and compared: without its padding (the spaces or NULs it ends
// with), else exactly what is signed, so two texts that differ otherwise never look alike.
function recordText(value) {
  return typeof value === "string" ? value.replace(/[ \u0000]+$/, "") : typeof value === "number" ? String(value) : "";
}

// A series number of a record (u32 decimal text): 0 for anything else.
function reviewSeries(value) {
  const series = integerValue(value);
  return series !== null && series > 0n && series <= 0xffffffffn ? Number(series) : 0;
}

// An amount of atomic units with all eight decimals; a value that is no integer as it stands.
function atomicReviewAmount(value) {
  const text = value === null || value === undefined ? "" : String(value).trim();
  if (!/^-?\d+$/.test(text)) return text;
  const amount = BigInt(text);
  const magnitude = amount < 0n ? -amount : amount;
  const decimal = `${magnitude / 100000000n}.${(magnitude % 100000000n).toString().padStart(8, "0")}`;
  return amount < 0n ? `-${decimal}` : decimal;
}

function swapReviewAsset(record, side) {
  const ticker = recordText(record[`ticker${side}`]);
  const series = reviewSeries(record[`nft_series${side}`]);
  return series > 0 ? `${ticker} #${series}` : ticker;
}

function loanReviewPeriod(period) {
  return { d: "Daily", w: "Weekly", m: "Monthly" }[recordText(period)] || "Unknown";
}

function unbroadcastStatusLabel(item) {
  const status = item && typeof item.status === "string" ? item.status : "";
  return UNBROADCAST_STATUS_LABELS[status] || status || "Unknown";
}

// A time of a record (u32 seconds as decimal text).
function reviewSeconds(value) {
  const seconds = integerValue(value);
  return seconds !== null && seconds > 0n && seconds <= 0xffffffffn ? Number(seconds) : 0;
}

function reviewLocalTime(seconds) {
  const value = reviewSeconds(seconds);
  return value > 0 ? new Date(value * 1000).toLocaleString() : "--";
}

function reviewUtcTime(seconds) {
  const value = reviewSeconds(seconds);
  if (!(value > 0)) return "--";
  return `${new Date(value * 1000).toISOString().slice(0, 16).replace("T", " ")} UTC`;
}

// The open wallet's address (the short address, else the hexadecimal form), compared exactly
// with a record's address without its padding: one that writes it in other letters or with
// other blanks does not name it.
function activeReviewAddress() {
  return String(activeWalletAddressShort || activeWalletAddressHex || "").trim();
}

function isReviewAddress(address) {
  const active = activeReviewAddress();
  return active !== "" && recordText(address) === active;
}

// ---- Message lines -------------------------------------------------------------------------

// How a press ended (a broadcast's answer, a refusal) is brought into sight below a long list;
// a load's progress ("Loading unbroadcast transactions...") leaves the view where it is.
function setUnbroadcastListMessage(text, style) {
  setMessageLine(unbroadcastListMessage, text, style, true);
  // The line belongs to the list face: it stays collapsed while a form or a review is shown.
  if (transactionList && transactionList.classList.contains("hidden")) setHidden(unbroadcastListMessage, true);
  else if (style === "error" || style === "success") bringIntoSight(unbroadcastListMessage);
}

// The line ends the review, below its terms, its preview and its buttons: what follows a press
// (Sign, Broadcast, Delete, their refusals) is scrolled into sight. A review that opens writes
// its own status on the line without scrolling, and opens at its top (`renderUnbroadcastReview`).
function setUnbroadcastReviewMessage(text, style) {
  setMessageLine(unbroadcastReviewMessage, text, style, true);
  bringIntoSight(unbroadcastReviewMessage);
}

// A review opens at its terms. Its panel scrolls on its own beside the type list and would
// keep the place the review shown before it was left at; where the layout stacks the type
// list above it, the window brings the panel's top just below the top bar, as for a form.
function showUnbroadcastReviewFromItsTop() {
  if (transactionReviewPanel) transactionReviewPanel.scrollTop = 0;
  bringTransactionFormIntoView();
}

// ---- List ----------------------------------------------------------------------------------

function renderUnbroadcastList(items) {
  if (!transactionList) return;
  const activeFile = activeUnbroadcastTransaction ? activeUnbroadcastTransaction.file_name : null;
  transactionList.replaceChildren(
    ...items.map((item) => {
      const entry = plainObject(item);
      const fileName = String(entry.file_name ?? "");
      const button = makeElement("button", { className: fileName === activeFile ? "local-transaction active" : "local-transaction" });
      button.type = "button";
      button.dataset.unbroadcastFile = fileName;
      const txid = trimmedText(entry.txid);
      button.append(
        makeElement("span", { className: "tx-kind" }, trimmedText(entry.type_name) || "Transaction"),
        makeElement("strong", {}, trimmedText(entry.summary) || fileName),
        makeElement("span", {}, trimmedText(entry.status_message) || unbroadcastStatusLabel(entry)),
        makeElement("span", { className: "muted-file" }, txid ? truncateMiddle(txid) : fileName),
      );
      return button;
    }),
  );
}

// The statuses of a list are the back end's for the wallet open when it was asked: a list
// that comes back for a wallet no longer open is not shown.
// An import refused while the list is on its way keeps its message over the list's.
async function runUnbroadcastRefresh(invoke, sameSession) {
  const showListMessage = loadMessageWriter(unbroadcastListMessage, setUnbroadcastListMessage);
  showListMessage("Loading unbroadcast transactions...");
  try {
    const items = await invoke("list_unbroadcast_transactions");
    if (!sameSession()) return;
    const list = Array.isArray(items) ? items : [];
    renderUnbroadcastList(list);
    showListMessage(list.length === 0 ? "No unbroadcast transactions found." : "");
  } catch (error) {
    if (!sameSession()) return;
    renderUnbroadcastList([]);
    showListMessage(errorText(error), "error");
  }
}

// One refresh at a time for a wallet: a call while one runs for the same wallet gets the
// running one.
function refreshUnbroadcastTransactions() {
  if (unbroadcastRefreshInFlight && unbroadcastRefreshSession()) return unbroadcastRefreshPromise;
  const invoke = bridgeInvoke();
  if (!invoke) {
    setUnbroadcastListMessage(UNBROADCAST_BRIDGE_ERROR, "error");
    return Promise.resolve();
  }
  const sameSession = walletSessionCheck();
  unbroadcastRefreshInFlight = true;
  unbroadcastRefreshSession = sameSession;
  const refresh = runUnbroadcastRefresh(invoke, sameSession).finally(() => {
    if (unbroadcastRefreshPromise !== refresh) return;
    unbroadcastRefreshInFlight = false;
    unbroadcastRefreshPromise = null;
  });
  unbroadcastRefreshPromise = refresh;
  return refresh;
}

// ---- Review --------------------------------------------------------------------------------

function appendReviewField(label, value, wide = false) {
  if (!unbroadcastReviewGrid) return;
  const text = value === null || value === undefined || value === "" ? "--" : String(value);
  const row = labelledValue("div", wide ? "wide" : "", label, text);
  unbroadcastReviewGrid.append(row);
}

function reviewSignatureText(present, ownSide, emptyText) {
  if (present) return ownSide ? "Your signature is present" : "Signature supplied";
  return emptyText;
}

function reviewRecord(review) {
  return plainObject(review.record);
}

function reviewSignatures(review) {
  return plainObject(review.signatures);
}

function renderSwapReviewFields(review) {
  const record = reviewRecord(review);
  const signatures = reviewSignatures(review);
  const base = activeBaseCoin();
  const side = isReviewAddress(record.sender1) ? 1 : isReviewAddress(record.sender2) ? 2 : 0;
  const amount = (key, asset) => `${atomicReviewAmount(record[key])} ${asset}`;
  if (side !== 0) {
    const other = side === 1 ? 2 : 1;
    appendReviewField("Your Role", side === 1 ? "Offer Creator (Sender 1)" : "Counterparty (Sender 2)");
    appendReviewField(side === 1 ? "You Offer" : "You Send", amount(`value${side}`, swapReviewAsset(record, side)));
    appendReviewField(side === 1 ? "You Request" : "You Receive", amount(`value${other}`, swapReviewAsset(record, other)));
    appendReviewField("Your Miner Tip", amount(`tip${side}`, swapReviewAsset(record, side)));
    appendReviewField("Your Fee", amount(`txfee${side}`, base));
    appendReviewField("Counterparty", recordText(record[`sender${other}`]), true);
  } else {
    appendReviewField("Viewer Role", "Not a signer");
    appendReviewField("Sender 1", recordText(record.sender1), true);
    appendReviewField("Sender 1 Offers", amount("value1", swapReviewAsset(record, 1)));
    appendReviewField("Sender 2", recordText(record.sender2), true);
    appendReviewField("Sender 2 Offers", amount("value2", swapReviewAsset(record, 2)));
  }
  appendReviewField("Sender 1 Signature", reviewSignatureText(signatures.signature1 === true, side === 1, "Missing"));
  appendReviewField(
    "Sender 2 Signature",
    reviewSignatureText(signatures.signature2 === true, side === 2, side === 2 ? "Awaiting your signature" : "Awaiting sender2 signature"),
  );
  appendReviewField("Expires", reviewLocalTime(record.offer_expiration));
}

// The start date is the record's timestamp: the time its hash covers.
function renderLoanReviewFields(review) {
  const record = reviewRecord(review);
  const signatures = reviewSignatures(review);
  const base = activeBaseCoin();
  const coin = recordText(record.loan_coin);
  const lender = isReviewAddress(record.lender);
  const borrower = !lender && isReviewAddress(record.borrower);
  const total = lenientBigInt(record.payment_amount) * lenientBigInt(record.payment_number);
  appendReviewField("Your Role", lender ? "Offer Creator (Lender)" : borrower ? "Borrower" : "Not a signer");
  appendReviewField("Lender", recordText(record.lender), true);
  appendReviewField("Borrower", recordText(record.borrower), true);
  appendReviewField("Loan", `${atomicReviewAmount(record.loan_amount)} ${coin}`);
  appendReviewField("Collateral", `${atomicReviewAmount(record.collateral_amount)} ${recordText(record.collateral)}`);
  appendReviewField("Start Date (UTC)", reviewUtcTime(record.timestamp));
  appendReviewField("Payment Period", loanReviewPeriod(record.payment_period));
  appendReviewField("Number of Payments", recordText(record.payment_number));
  appendReviewField("Amount per Payment", `${atomicReviewAmount(record.payment_amount)} ${coin}`);
  appendReviewField("Total Scheduled Repayment", `${atomicReviewAmount(total.toString())} ${coin}`);
  appendReviewField("Missed Payments Allowed", recordText(record.grace_period));
  appendReviewField("Maximum Overdue Value", `${atomicReviewAmount(record.max_late_value)} ${coin}`);
  appendReviewField("Lender Fee", `${atomicReviewAmount(record.txfee)} ${base}`);
  appendReviewField("Collateral Claim Rule", "The missed-payment allowance and maximum overdue value must both be exceeded.", true);
  appendReviewField("Lender Signature", reviewSignatureText(signatures.signature1 === true, lender, lender ? "Awaiting your signature" : "Missing"));
  appendReviewField(
    "Borrower Signature",
    reviewSignatureText(signatures.signature2 === true, borrower, borrower ? "Awaiting your signature" : "Awaiting borrower signature"),
  );
}

// Every field of another kind's record in the record's order (texts trimmed, integers as their
// decimal text), then whether each of its signatures is there.
function renderPlainReviewFields(review) {
  for (const [key, value] of Object.entries(reviewRecord(review))) {
    if (key === "txtype" || (value !== null && typeof value === "object")) continue;
    const text = typeof value === "boolean" ? String(value) : recordText(value);
    appendReviewField(key, text, text.length > 28);
  }
  for (const [key, present] of Object.entries(reviewSignatures(review))) {
    appendReviewField(key, present === true ? "Signature supplied" : "Missing");
  }
}

// A review without a record (a file the back end cannot read into one) is never signed or
// broadcast, whatever else it says.
function updateUnbroadcastActionButtons() {
  const review = activeUnbroadcastTransaction;
  const actionable = Boolean(review && review !== outdatedUnbroadcastReview && review.record !== null && typeof review.record === "object");
  const canSign = actionable && review.can_sign === true;
  const canBroadcast = actionable && review.can_broadcast === true;
  const busy = unbroadcastReviewGuard.busy();
  if (unbroadcastSignButton) {
    setHidden(unbroadcastSignButton, !canSign);
    unbroadcastSignButton.disabled = !canSign || busy;
    const type = review ? Number(review.transaction_type) : 0;
    unbroadcastSignButton.textContent =
      type === SWAP_TRANSACTION_TYPE || type === LOAN_TRANSACTION_TYPE ? "Sign and Broadcast" : "Sign Transaction";
  }
  if (unbroadcastBroadcastButton) {
    setHidden(unbroadcastBroadcastButton, Boolean(review) && !actionable);
    unbroadcastBroadcastButton.disabled = !canBroadcast || busy;
  }
  if (unbroadcastDeleteButton) unbroadcastDeleteButton.disabled = busy;
}

function renderUnbroadcastReview(review) {
  const shown = plainObject(review);
  activeUnbroadcastTransaction = shown;
  currentTransactionType = "";
  const typeName = trimmedText(shown.type_name);
  if (transactionPanelTitle) transactionPanelTitle.textContent = `${typeName || "Transaction"} Review`;
  if (transactionPanelCopy) transactionPanelCopy.textContent = trimmedText(shown.status_message) || "Inspect this local transaction before broadcasting.";
  setHidden(transactionList, true);
  setHidden(unbroadcastListMessage, true);
  setHidden(transactionFormPanel, true);
  setHidden(transactionReviewPanel, false);

  if (unbroadcastReviewGrid) unbroadcastReviewGrid.replaceChildren();
  appendReviewField("Type", typeName);
  appendReviewField("Status", unbroadcastStatusLabel(shown));
  appendReviewField("File", trimmedText(shown.file_name), true);
  appendReviewField("Transaction Hash", trimmedText(shown.txid), true);
  appendReviewField("Summary", trimmedText(shown.summary), true);
  const type = Number(shown.transaction_type);
  if (shown.record === null || typeof shown.record !== "object") {
    // No record was read: no terms are shown, only the status and its message.
  } else if (type === SWAP_TRANSACTION_TYPE) renderSwapReviewFields(shown);
  else if (type === LOAN_TRANSACTION_TYPE) renderLoanReviewFields(shown);
  else renderPlainReviewFields(shown);
  if (unbroadcastJsonPreview) unbroadcastJsonPreview.textContent = JSON.stringify(plainObject(shown.transaction), null, 2);
  updateUnbroadcastActionButtons();
  // A file that cannot be signed or sent as it stands says why as an error.
  const refused = typeof shown.status === "string" && shown.status.startsWith("invalid");
  setMessageLine(unbroadcastReviewMessage, trimmedText(shown.status_message), refused ? "error" : undefined, true);
  showUnbroadcastReviewFromItsTop();
}

function clearUnbroadcastReview() {
  activeUnbroadcastTransaction = null;
  outdatedUnbroadcastReview = null;
  if (unbroadcastReviewGrid) unbroadcastReviewGrid.replaceChildren();
  if (unbroadcastJsonPreview) unbroadcastJsonPreview.textContent = "";
  setUnbroadcastReviewMessage("");
  updateUnbroadcastActionButtons();
}

function returnToUnbroadcastListFace() {
  currentTransactionType = "";
  if (transactionPanelTitle) transactionPanelTitle.textContent = "Unbroadcast Transactions";
  if (transactionPanelCopy) transactionPanelCopy.textContent = "Transactions saved locally and waiting for review.";
  setHidden(transactionList, false);
  setHidden(unbroadcastListMessage, !unbroadcastListMessage || unbroadcastListMessage.textContent === "");
  setHidden(transactionFormPanel, true);
  setHidden(transactionReviewPanel, true);
  clearUnbroadcastReview();
}

function showUnbroadcastList() {
  returnToUnbroadcastListFace();
  return refreshUnbroadcastTransactions();
}

async function loadUnbroadcastTransaction(fileName) {
  if (unbroadcastReviewInFlight) return;
  const invoke = bridgeInvoke();
  if (!invoke) {
    setUnbroadcastListMessage(UNBROADCAST_BRIDGE_ERROR, "error");
    return;
  }
  unbroadcastReviewInFlight = true;
  const stillCurrent = walletSessionCheck();
  setUnbroadcastListMessage("");
  try {
    const review = await invoke("load_unbroadcast_transaction", { fileName });
    if (!stillCurrent()) return;
    renderUnbroadcastReview(review);
    refreshUnbroadcastTransactions();
  } catch (error) {
    if (stillCurrent()) setUnbroadcastListMessage(errorText(error), "error");
  } finally {
    unbroadcastReviewInFlight = false;
  }
}

// The import button stands above both faces: its messages go to the face it was used from.
// It is busy from the press until the import ends; its answer is dropped only once its wallet
// is locked or another opens.
function importUnbroadcastTransaction() {
  return unbroadcastImportGuard.run(runUnbroadcastImport);
}

async function runUnbroadcastImport(press) {
  const fromReview = Boolean(transactionReviewPanel && !transactionReviewPanel.classList.contains("hidden"));
  const setMessage = press.noted(fromReview ? setUnbroadcastReviewMessage : setUnbroadcastListMessage);
  const invoke = bridgeInvoke();
  const broadcastNode = activeBroadcastNode();
  if (!invoke || broadcastNode === "") {
    setMessage("Select a broadcast node before importing.", "error");
    return;
  }
  if (!walletLoaded) {
    setMessage("Load a wallet before importing a transaction.", "error");
    return;
  }
  const stillCurrent = press.current;
  setMessage("Validating imported transaction...");
  try {
    const review = await invoke("import_unbroadcast_transaction", { broadcastNode });
    if (!stillCurrent()) return;
    if (review === null || review === undefined) {
      setMessage("");
      return;
    }
    // What became of it is the review now shown.
    press.note("");
    renderUnbroadcastReview(review);
    refreshUnbroadcastTransactions();
  } catch (error) {
    if (stillCurrent()) setMessage(errorText(error), "error");
  }
}

// ---- Co-signing checks ---------------------------------------------------------------------

function balanceOf(balances, asset, series) {
  const wanted = String(asset).trim().toLowerCase();
  const row = balances.find(
    (item) => item && String(item.asset ?? "").trim().toLowerCase() === wanted && Number(item.nft_series || 0) === series,
  );
  return row ? lenientBigInt(row.balance) : 0n;
}

function refusal(text) {
  return new Error(text);
}

// The balances are kept as the open wallet's only while the wallet they were asked for is.
async function fetchReviewBalances(invoke, broadcastNode) {
  const sameSession = walletSessionCheck();
  const balances = await invoke("get_active_wallet_balances", { broadcastNode });
  const list = Array.isArray(balances) ? balances : [];
  if (sameSession()) activeWalletBalances = list;
  return list;
}

// The second party of a swap must hold what it sends, its tip and its fee.
async function validateImportedSwapBalance(review) {
  const record = reviewRecord(review);
  const sender2 = recordText(record.sender2);
  if (!isReviewAddress(sender2)) throw refusal(`This swap requires sender2 wallet ${sender2}.`);
  const invoke = bridgeInvoke();
  const broadcastNode = activeBroadcastNode();
  const [balances, registry] = await Promise.all([
    fetchReviewBalances(invoke, broadcastNode),
    invoke("nft_list", { broadcastNode }),
  ]);
  const ticker = recordText(record.ticker2);
  const series = reviewSeries(record.nft_series2);
  const isNft = (Array.isArray(registry) ? registry : []).some(
    (entry) => entry && String(entry.nft_name ?? "").trim().toLowerCase() === ticker.toLowerCase() && Number(entry.series || 0) === series,
  );
  const amount = lenientBigInt(record.value2);
  const tip = lenientBigInt(record.tip2);
  const fee = lenientBigInt(record.txfee2);
  const base = activeBaseCoin();
  const balance = balanceOf(balances, ticker, series);
  if (isNft && tip !== 0n) throw refusal("NFT swap tips must be zero.");
  if (!isNft && tip < (amount + 99n) / 100n) throw refusal("The counterparty miner tip must be at least 1% of the swap amount.");
  if (amount + tip > balance) throw refusal(`This wallet does not have enough ${swapReviewAsset(record, 2)} for the swap.`);
  if (!isNft && series === 0 && ticker.toLowerCase() === base.toLowerCase()) {
    if (amount + tip + fee > balance) throw refusal(`This wallet cannot cover the requested amount, tip, and ${base} fee.`);
  } else if (fee > balanceOf(balances, base, 0)) {
    throw refusal(`This wallet does not have enough ${base} for the swap fee.`);
  }
}

// The borrower of a loan must hold the collateral it pledges.
async function validateImportedLoanBalance(review) {
  const record = reviewRecord(review);
  const borrower = recordText(record.borrower);
  if (!isReviewAddress(borrower)) throw refusal(`This loan requires borrower wallet ${borrower}.`);
  const balances = await fetchReviewBalances(bridgeInvoke(), activeBroadcastNode());
  const collateral = recordText(record.collateral);
  const numbered = /^(.*)_(\d{1,5})$/.exec(collateral);
  const asset = numbered ? numbered[1] : collateral;
  const series = numbered ? Number(numbered[2]) : 0;
  const required = lenientBigInt(record.collateral_amount);
  const available = balanceOf(balances, asset, series);
  if (required > available) {
    const named = series > 0 ? `${asset} #${series}` : asset;
    throw refusal(
      `This wallet requires ${atomicReviewAmount(required.toString())} ${named} as collateral, but only ${atomicReviewAmount(available.toString())} is available.`,
    );
  }
}

// ---- Sign, broadcast, delete ---------------------------------------------------------------

function unbroadcastReviewIsShown(review, stillCurrent) {
  return stillCurrent() && activeUnbroadcastTransaction === review;
}

// The hash of the review shown, sent with sign and broadcast: the back end acts only while the
// file still reads to the transaction of that hash.
function reviewedHash(review) {
  return typeof review.txid === "string" ? review.txid : "";
}

function reviewHasRecord(review) {
  return Boolean(review) && review.record !== null && typeof review.record === "object";
}

// The back end refused because the file no longer holds the reviewed transaction: the file's
// review is loaded again and shown with that sentence. If it cannot be loaded, the review
// shown stays with the sentence and can no longer be signed or broadcast.
async function reviewChangedUnbroadcastTransaction(invoke, review, press, text) {
  const stillCurrent = press.current;
  const setMessage = press.noted(setUnbroadcastReviewMessage);
  let fresh = null;
  let failure = "";
  try {
    fresh = await invoke("load_unbroadcast_transaction", { fileName: review.file_name });
  } catch (error) {
    failure = errorText(error);
  }
  if (!unbroadcastReviewIsShown(review, stillCurrent)) {
    press.note(text, "error");
    return;
  }
  if (fresh !== null && typeof fresh === "object") {
    renderUnbroadcastReview(fresh);
    refreshUnbroadcastTransactions();
    setMessage(text, "error");
    return;
  }
  outdatedUnbroadcastReview = review;
  updateUnbroadcastActionButtons();
  setMessage(failure === "" ? text : `${text} ${failure}`, "error");
}

// A refusal is the press's outcome, and shown on the review it concerns while that is shown.
function showUnbroadcastRefusal(review, press, error) {
  const text = errorText(error);
  press.note(text, "error");
  if (unbroadcastReviewIsShown(review, press.current)) setUnbroadcastReviewMessage(text, "error");
}

// A refusal of sign or broadcast: the changed-file answer reloads the review.
async function showUnbroadcastActionFailure(invoke, review, press, error) {
  const text = errorText(error);
  if (text.includes(UNBROADCAST_CHANGED_ERROR)) {
    await reviewChangedUnbroadcastTransaction(invoke, review, press, text);
    return;
  }
  showUnbroadcastRefusal(review, press, error);
}

// Sign, Broadcast and Delete Local Copy of the review run one action at a time (a co-signature
// goes on to its broadcast inside the same action), so no file is deleted under a signature or
// a broadcast on its way: the three buttons are busy from the press to its end, through the
// balance checks and the key prompt. An action's answer is dropped only once its wallet is
// locked or another opens (`press.current()`).
function signActiveUnbroadcastTransaction() {
  return unbroadcastReviewGuard.run(coSignActiveUnbroadcastTransaction);
}

function broadcastActiveUnbroadcastTransaction() {
  return unbroadcastReviewGuard.run(sendActiveUnbroadcastTransaction);
}

async function coSignActiveUnbroadcastTransaction(press) {
  const review = activeUnbroadcastTransaction;
  if (!reviewHasRecord(review) || review === outdatedUnbroadcastReview) return;
  const setMessage = press.noted(setUnbroadcastReviewMessage);
  const invoke = bridgeInvoke();
  const broadcastNode = activeBroadcastNode();
  if (!invoke || broadcastNode === "") {
    setMessage("Select a broadcast node before signing.", "error");
    return;
  }
  const stillCurrent = press.current;
  const type = Number(review.transaction_type);
  try {
    if (type === SWAP_TRANSACTION_TYPE) await validateImportedSwapBalance(review);
    if (type === LOAN_TRANSACTION_TYPE) await validateImportedLoanBalance(review);
  } catch (error) {
    showUnbroadcastRefusal(review, press, error);
    return;
  }
  if (!unbroadcastReviewIsShown(review, stillCurrent)) return;
  const walletKey = await requestSigningWalletKey();
  if (!unbroadcastReviewIsShown(review, stillCurrent)) return;
  if (walletKey === null && guiRuntimeSettings.require_key_before_signing !== false) {
    setMessage("Signing cancelled.");
    return;
  }
  const offer = type === SWAP_TRANSACTION_TYPE ? "Swap" : type === LOAN_TRANSACTION_TYPE ? "Loan" : "";
  setMessage(`Signing ${offer === "" ? "transaction" : offer.toLowerCase()}...`);
  let signed = null;
  try {
    signed = await invoke("sign_unbroadcast_transaction", { walletKey, broadcastNode, fileName: review.file_name, reviewedHash: reviewedHash(review) });
  } catch (error) {
    await showUnbroadcastActionFailure(invoke, review, press, error);
  }
  if (signed !== null && stillCurrent()) {
    renderUnbroadcastReview(signed);
    refreshUnbroadcastTransactions();
    if (offer !== "") {
      setMessage(`${offer} signed. Broadcasting...`);
      await sendActiveUnbroadcastTransaction(press);
    } else {
      setMessage("Transaction signed.", "success");
    }
  }
}

async function sendActiveUnbroadcastTransaction(press) {
  const review = activeUnbroadcastTransaction;
  if (!reviewHasRecord(review) || review === outdatedUnbroadcastReview) return;
  const setMessage = press.noted(setUnbroadcastReviewMessage);
  const invoke = bridgeInvoke();
  const broadcastNode = activeBroadcastNode();
  if (!invoke || broadcastNode === "") {
    setMessage("No broadcast node is selected.", "error");
    return;
  }
  const stillCurrent = press.current;
  setMessage("Broadcasting transaction...");
  try {
    const result = plainObject(
      await invoke("broadcast_unbroadcast_transaction", { broadcastNode, fileName: review.file_name, reviewedHash: reviewedHash(review) }),
    );
    if (!stillCurrent()) return;
    applyActiveVanityDisplayFromTransaction(reviewRecord(review));
    returnToUnbroadcastListFace();
    await refreshUnbroadcastTransactions();
    if (!stillCurrent()) return;
    press.noted(setUnbroadcastListMessage)(trimmedText(result.response) || "Broadcast completed.", "success");
  } catch (error) {
    await showUnbroadcastActionFailure(invoke, review, press, error);
  }
}

function deleteActiveUnbroadcastTransaction() {
  return unbroadcastReviewGuard.run(deleteShownUnbroadcastTransaction);
}

// No confirmation is asked. The press ends on the list, shown from the panel's top (where the
// layout stacks the type list above it) and refreshed without the file.
async function deleteShownUnbroadcastTransaction(press) {
  const review = activeUnbroadcastTransaction;
  if (!review) return;
  const setMessage = press.noted(setUnbroadcastReviewMessage);
  const invoke = bridgeInvoke();
  if (!invoke) {
    setMessage(UNBROADCAST_BRIDGE_ERROR, "error");
    return;
  }
  const stillCurrent = press.current;
  setMessage("Deleting local copy...");
  try {
    await invoke("delete_unbroadcast_transaction", { fileName: review.file_name });
  } catch (error) {
    showUnbroadcastRefusal(review, press, error);
    return;
  }
  // What became of it is the list now shown.
  press.note("");
  if (!stillCurrent()) return;
  returnToUnbroadcastListFace();
  bringTransactionFormIntoView();
  await refreshUnbroadcastTransactions();
}

// ---- Wiring --------------------------------------------------------------------------------

if (transactionList) {
  transactionList.addEventListener("click", (event) => {
    const entry = event.target.closest("[data-unbroadcast-file]");
    if (entry) loadUnbroadcastTransaction(entry.dataset.unbroadcastFile);
  });
}
if (importTransactionButton) importTransactionButton.addEventListener("click", () => importUnbroadcastTransaction());
if (unbroadcastBackButton) unbroadcastBackButton.addEventListener("click", () => showUnbroadcastList());
if (unbroadcastDeleteButton) unbroadcastDeleteButton.addEventListener("click", () => deleteActiveUnbroadcastTransaction());
if (unbroadcastSignButton) unbroadcastSignButton.addEventListener("click", () => signActiveUnbroadcastTransaction());
if (unbroadcastBroadcastButton) unbroadcastBroadcastButton.addEventListener("click", () => broadcastActiveUnbroadcastTransaction());
