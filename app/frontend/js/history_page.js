// The History view: the local history store one hundred transactions per page, newest page
// first, with search over ids and types, paging and copying of ids; refreshed every two
// seconds while shown. And the export of the whole local history as CSV, XML or JSON.
// Reads: the store and rows of transaction_history.js and dashboard_network.js.
// Commands: transaction_by_txid (loan contracts still missing on the shown page),
// write_local_transaction_record (through the store), save_history_export.

const historySearchInput = hook("history-search");
const historyTransactionsBody = hook("history-transactions");
const historyCardsList = hook("history-cards");
const historyStateLine = hook("history-state");
const historyCountText = hook("history-count");
const historyPagination = hook("history-pagination");
const historyPageButtons = hooks("history-page");
const historyPageInput = hook("history-page-input");
const historyPageTotal = hook("history-page-total");
const historyExportOpenButton = hook("history-export-open");
const historyExportButtons = hooks("history-export-format");
const historyExportMessage = hook("history-export-message");

const HISTORY_SEARCH_DEBOUNCE_MS = 180;

// ---- Search --------------------------------------------------------------------------------

const HISTORY_TYPE_ALIASES = {
  0: ["genesis"], 1: ["reward", "mining reward"], 2: ["transfer", "transfer in", "transfer out"],
  3: ["token create", "create token"], 4: ["nft create", "create nft"], 5: ["marketing"], 6: ["swap"],
  7: ["loan create", "loan contract"], 8: ["loan payment", "contract payment"], 9: ["collateral claim"], 10: ["burn"],
  11: ["token issue", "issue token"], 12: ["vanity", "vanity address"],
};

const compactSearchText = (text) => text.replace(/[\s_-]+/g, "");

function historyTypeSearchLabels(type) {
  const key = txTypeKey(type);
  return [String(type), key, key.replace(/_/g, " "), ...(HISTORY_TYPE_ALIASES[type] || [])].map((label) => label.toLowerCase());
}

function historyTransactionMatchesSearch(index, txid, term) {
  if (term === "") return true;
  if (String(txid).toLowerCase().includes(term)) return true;
  const stored = Number(index && index.txid_to_type ? index.txid_to_type[txid] : 0);
  const type = Number.isFinite(stored) ? stored : 0;
  const compact = compactSearchText(term);
  return historyTypeSearchLabels(type).some((label) =>
    label.includes(term) || (compact !== "" && compactSearchText(label).includes(compact)));
}

function historyTxidsForSearch(index, orderedTxids, term) {
  if (term === "") return orderedTxids;
  return orderedTxids.filter((txid) => historyTransactionMatchesSearch(index, txid, term));
}

// ---- Rows ----------------------------------------------------------------------------------

function recordTimestamp(record) {
  const transaction = record ? record.transaction : null;
  if (Array.isArray(transaction)) return readU32LE(transaction, 1);
  if (!isJsonObject(transaction)) return 0;
  for (const name of DECODED_WRAPPERS) {
    const wrapper = transaction[name];
    if (!isJsonObject(wrapper)) continue;
    for (const key of ["timestamp", "time"]) {
      const value = Number(wrapper[key]);
      if (value > 0) return value;
    }
  }
  return 0;
}

function normalizeHistoryTransactions(cache) {
  const rows = [];
  const records = transactionRecordsForTxids(cache, cache ? cache.ordered_txids : []);
  records.forEach((stored, position) => {
    const record = repairCachedTransactionRecord(stored.txid, stored);
    const timestamp = recordTimestamp(record);
    const parsed = parseDashboardTransactionRows(record.txid, record.block, record.transaction, record.linked_transactions, record.miner_earnings);
    parsed.forEach((row, rowPosition) => {
      rows.push(Object.assign(row, {
        txid: row.txid || record.txid,
        block_height: row.block_height || record.block,
        status: record.status,
        timestamp,
        order: position + rowPosition / 1000,
      }));
    });
  });
  const unconfirmedFirst = (row) => (String(row.status || "").trim().toLowerCase() === "confirmed" ? 1 : 0);
  return rows.sort((a, b) =>
    unconfirmedFirst(a) - unconfirmedFirst(b)
    || Number(b.block_height || 0) - Number(a.block_height || 0)
    || b.timestamp - a.timestamp
    || b.order - a.order);
}

function formatHistoryDate(timestamp) {
  const seconds = Number(timestamp || 0);
  return seconds > 0 ? new Date(seconds * 1000).toLocaleString() : "--";
}

function historyRowFields(row) {
  const block = Number(row.block_height || 0);
  return {
    type: recentTransactionField(row, ["type"], "Transaction"),
    asset: recentTransactionField(row, ["asset"], activeBaseCoin()),
    counterparty: recentTransactionField(row, ["counterparty"], shortenAddress(row.txid)),
    status: recentTransactionField(row, ["status"], "Pending"),
    amount: recentTransactionField(row, ["amount"], ""),
    fee: recentTransactionField(row, ["fee"], "--"),
    txid: recentTransactionField(row, ["txid"], ""),
    block: block > 0 ? formatNumber(block) : "Pending",
    date: formatHistoryDate(row.timestamp),
  };
}

function historyHashButton(txid) {
  return makeElement("button", { type: "button", className: "hash-button", title: txid, dataset: { copyHistoryHash: txid } },
    shortenAddress(txid));
}

// One table row and one card, made once with an empty text in every place a value goes, and
// cloned for every transaction shown: a clone whose texts are then set costs far less than
// building and inserting each element and text afresh, and a page shows a hundred of each.
let historyRowShapes = null;

function historyShapes() {
  if (!historyRowShapes) {
    const cell = (child) => makeElement("td", {}, child);
    historyRowShapes = {
      row: makeElement("tr", {}, cell(""), cell(""), cell(""), cell(""), cell(transactionStatusBadge("")),
        makeElement("td", { className: "amount" }, ""), cell(""), cell(historyHashButton("")), cell("")),
      card: makeElement("article", { className: "history-card" },
        makeElement("div", {}, makeElement("b", {}, ""), transactionStatusBadge("")), makeElement("strong", { className: "amount" }, ""),
        makeElement("span", {}, ""), historyHashButton("")),
    };
  }
  return historyRowShapes;
}

// Texts go in through setElementText, attributes through this: one that already holds its
// value is left alone, as a refresh mostly redraws the same page.
function setShapeAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// The element children of a row or card, found by walking siblings: a live `children` list
// is gathered again after every change to the page, and filling a row changes it.
function childElementsOf(element) {
  const children = [];
  for (let child = element.firstElementChild; child; child = child.nextElementSibling) children.push(child);
  return children;
}

function fillStatusBadge(badge, status) {
  setShapeAttribute(badge, "class", `table-status ${status === "Confirmed" ? "confirmed" : "pending"}`);
  setElementText(badge, status);
}

function fillHashButton(button, txid) {
  setShapeAttribute(button, "title", txid);
  setShapeAttribute(button, "data-copy-history-hash", txid);
  setElementText(button, shortenAddress(txid));
}

function fillTableRow(element, row) {
  const [date, type, asset, counterparty, status, amount, fee, hash, block] = childElementsOf(element);
  setElementText(date, row.date);
  setElementText(type, row.type);
  setElementText(asset, row.asset);
  setElementText(counterparty, row.counterparty);
  fillStatusBadge(status.firstChild, row.status);
  setElementText(amount, row.amount);
  setElementText(fee, row.fee);
  fillHashButton(hash.firstChild, row.txid);
  setElementText(block, row.block);
}

function fillCard(element, row) {
  const [head, amount, line, button] = childElementsOf(element);
  setElementText(head.firstChild, `${row.type} - ${row.asset}`);
  fillStatusBadge(head.lastChild, row.status);
  setElementText(amount, row.amount || "--");
  setElementText(line, `${row.counterparty} - Fee ${row.fee} - Block ${row.block} - ${row.date}`);
  fillHashButton(button, row.txid);
}

// The list's rows are refilled in place, rows left over are removed, and only rows beyond
// those already shown are cloned from the shape. A new row is filled before it joins the
// page and joins it on its own: moving rows in through a fragment takes each of them out of
// the fragment again, a second change for every row.
function refillHistoryList(list, shape, fields, fill) {
  let element = list.firstElementChild;
  let position = 0;
  for (; element && position < fields.length; position += 1) {
    fill(element, fields[position]);
    element = element.nextElementSibling;
  }
  while (element) {
    const next = element.nextElementSibling;
    element.remove();
    element = next;
  }
  for (; position < fields.length; position += 1) {
    const added = shape.cloneNode(true);
    fill(added, fields[position]);
    list.appendChild(added);
  }
}

function renderHistoryTransactions(rows) {
  const fields = rows.map(historyRowFields);
  const shapes = historyShapes();
  if (historyTransactionsBody) refillHistoryList(historyTransactionsBody, shapes.row, fields, fillTableRow);
  if (historyCardsList) refillHistoryList(historyCardsList, shapes.card, fields, fillCard);
}

function clearHistoryRows() {
  if (historyTransactionsBody) historyTransactionsBody.replaceChildren();
  if (historyCardsList) historyCardsList.replaceChildren();
}

function setHistoryState(message, type) {
  setStateLine(historyStateLine, message, type);
}

function setHistoryFooter({ offset = 0, shown = 0, matched = 0, total = 0, searching = false, pages = 1 } = {}) {
  const a = shown > 0 ? offset + 1 : 0;
  const b = offset + shown;
  let text = "";
  if (searching && matched < total) {
    text = matched === 0 ? `No matches (${formatNumber(total)} total)`
      : `Showing ${formatNumber(a)}-${formatNumber(b)} of ${formatNumber(matched)} matches (${formatNumber(total)} total)`;
  } else if (total > 0) {
    text = `Showing ${formatNumber(a)}-${formatNumber(b)} of ${formatNumber(matched)}`;
  }
  setElementText(historyCountText, text);
  setHidden(historyPagination, pages <= 1);
  for (const button of historyPageButtons) {
    const where = button.dataset.historyPage;
    button.disabled = where === "first" || where === "previous" ? historyCurrentPage <= 1 : historyCurrentPage >= pages;
  }
  if (historyPageInput) {
    historyPageInput.value = String(historyCurrentPage);
    historyPageInput.max = String(Math.max(1, pages));
    historyPageInput.disabled = pages <= 1;
  }
  setElementText(historyPageTotal, formatNumber(Math.max(1, pages)));
}

// ---- Refresh -------------------------------------------------------------------------------

async function refreshHistoryFromCache() {
  if (!walletLoaded || currentView !== "history") return;
  if (historyRefreshInFlight) {
    historyRefreshPending = true;
    return;
  }
  const invoke = bridgeInvoke();
  if (!invoke) {
    clearHistoryRows();
    setHistoryState("Transaction history requires the desktop app build.");
    return;
  }
  const readId = ++historyRefreshReadId;
  if (!registrationRegistered) {
    clearHistoryRows();
    setHistoryFooter();
    setHistoryState("Address registration required before transactions can appear.");
    return;
  }
  historyRefreshInFlight = true;
  const current = () => readId === historyRefreshReadId && currentView === "history";
  try {
    const token = activeWalletCacheToken();
    const { index, ordered } = await transactionIndexEntryFor(token);
    if (!current()) return;
    const term = historySearchInput ? historySearchInput.value.trim().toLowerCase() : "";
    const matched = historyTxidsForSearch(index, ordered, term);
    const pages = Math.max(1, Math.ceil(matched.length / HISTORY_PAGE_SIZE));
    historyCurrentPage = Math.min(Math.max(1, historyCurrentPage), pages);
    const offset = (historyCurrentPage - 1) * HISTORY_PAGE_SIZE;
    const end = Math.max(0, matched.length - offset);
    const start = Math.max(0, end - HISTORY_PAGE_SIZE);
    const visible = matched.slice(start, end);
    const footer = { offset, shown: visible.length, matched: matched.length, total: ordered.length, searching: term !== "", pages };
    const signature = [term, ordered.length, matched.length, historyCurrentPage, visible[0] || "", visible.at(-1) || "", index.updated_at || ""].join(":");
    if (signature === historyLastRenderSignature) {
      setHistoryFooter(footer);
      return;
    }
    const cache = await readTransactionCacheRecords(index, visible, token);
    if (!current()) return;
    const node = activeBroadcastNode();
    if (node) {
      const keepGoing = () => current() && walletLoaded;
      for (const txid of visible) {
        const record = cache.transactions[txid];
        if (!record || !cachedRecordNeedsRefresh(record)) continue;
        const completed = await hydrateLinkedTransactionsForRecord(txid, record, invoke, node, cache, keepGoing, 0);
        if (!current()) return;
        cache.transactions[txid] = completed;
        if (completed !== record) await writeTransactionRecordFile(cache.txid_to_file[txid], completed, token);
        if (!current()) return;
      }
    }
    const rows = normalizeHistoryTransactions(cache);
    renderHistoryTransactions(rows);
    historyLastRenderSignature = signature;
    setHistoryFooter(footer);
    if (rows.length > 0) setHistoryState("");
    else setHistoryState(term !== "" ? "No transactions match this search." : "No transaction history has synced yet.");
  } catch (error) {
    if (current()) {
      clearHistoryRows();
      historyLastRenderSignature = "";
      setHistoryState(errorText(error) || "Unable to read local transaction history.", "error");
    }
  } finally {
    historyRefreshInFlight = false;
    if (historyRefreshPending) {
      historyRefreshPending = false;
      if (currentView === "history" && walletLoaded) refreshHistoryFromCache();
    }
  }
}

function startHistoryRefresh() {
  if (historyRefreshTimer || currentView !== "history") return;
  refreshHistoryFromCache();
  historyRefreshTimer = setInterval(() => refreshHistoryFromCache(), HISTORY_REFRESH_MS);
}

function stopHistoryRefresh() {
  historyRefreshReadId += 1;
  historyRefreshInFlight = false;
  historyRefreshPending = false;
  historyCurrentPage = 1;
  historyLastRenderSignature = "";
  clearTimeout(historySearchDebounceTimer);
  historySearchDebounceTimer = null;
  setHistoryFooter();
  if (historyRefreshTimer) clearInterval(historyRefreshTimer);
  historyRefreshTimer = null;
}

function updateHistoryRefreshState() {
  if (walletLoaded && currentView === "history") startHistoryRefresh();
  else stopHistoryRefresh();
}

function refreshHistoryAfterControl() {
  historyLastRenderSignature = "";
  refreshHistoryFromCache();
}

function historyPageCount() {
  return Math.max(1, Number(historyPageInput ? historyPageInput.max : 1) || 1);
}

if (historySearchInput) {
  historySearchInput.addEventListener("input", () => {
    historyCurrentPage = 1;
    historyLastRenderSignature = "";
    clearTimeout(historySearchDebounceTimer);
    historySearchDebounceTimer = setTimeout(() => {
      historySearchDebounceTimer = null;
      refreshHistoryFromCache();
    }, HISTORY_SEARCH_DEBOUNCE_MS);
  });
}
for (const button of historyPageButtons) {
  button.addEventListener("click", () => {
    const pages = historyPageCount();
    const moves = { first: 1, previous: Math.max(1, historyCurrentPage - 1), next: Math.min(pages, historyCurrentPage + 1), last: pages };
    historyCurrentPage = moves[button.dataset.historyPage] || 1;
    refreshHistoryAfterControl();
  });
}
if (historyPageInput) {
  historyPageInput.addEventListener("change", () => {
    historyCurrentPage = typedPageNumber(historyPageInput, historyPageCount());
    refreshHistoryAfterControl();
  });
  historyPageInput.addEventListener("keydown", (event) => {
    if (event.key === "Enter") historyPageInput.blur();
  });
}
for (const list of [historyTransactionsBody, historyCardsList]) {
  if (!list) continue;
  list.addEventListener("click", async (event) => {
    const button = event.target.closest("[data-copy-history-hash]");
    if (!button) return;
    if (await copiedToClipboard(button.dataset.copyHistoryHash)) flashCopyButton(button);
  });
}

// ---- Export --------------------------------------------------------------------------------

const HISTORY_EXPORT_KEYS = ["date", "timestamp", "type", "asset", "counterparty", "status", "amount", "fee", "txid", "block"];

function historyExportRows(rows) {
  return rows.map((row) => {
    const fields = historyRowFields(row);
    const block = Number(row.block_height || 0);
    return {
      date: fields.date,
      timestamp: Number(row.timestamp || 0),
      type: fields.type,
      asset: fields.asset,
      counterparty: recentTransactionField(row, ["counterparty"], ""),
      status: fields.status,
      amount: fields.amount,
      fee: fields.fee,
      txid: fields.txid,
      block: block > 0 ? block : null,
    };
  });
}

// A cell that a spreadsheet would take for a formula (one that begins with =, +, -, @, a tab
// or a carriage return, and is no plain number such as -1.5) gets a leading apostrophe, so a
// text from a node or a file is shown as text and never run. The view's own "--" (no date,
// no fee) is no formula and stays as it is.
function csvValue(value) {
  if (value === null || value === undefined) return "";
  let text = String(value);
  if (/^[=+\-@\t\r]/.test(text) && !/^([+-]?\d+(\.\d+)?|--)$/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function historyRowsToCsv(rows) {
  const lines = [HISTORY_EXPORT_KEYS.join(",")];
  for (const row of rows) lines.push(HISTORY_EXPORT_KEYS.map((key) => csvValue(row[key])).join(","));
  return lines.join("\r\n");
}

const XML_ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

function xmlText(value) {
  return value === null || value === undefined ? "" : String(value).replace(/[&<>"']/g, (character) => XML_ESCAPES[character]);
}

function historyRowsToXml(rows) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<history>"];
  for (const row of rows) {
    lines.push("  <transaction>");
    for (const key of HISTORY_EXPORT_KEYS) lines.push(`    <${key}>${xmlText(row[key])}</${key}>`);
    lines.push("  </transaction>");
  }
  lines.push("</history>");
  return `${lines.join("\n")}\n`;
}

function historyExportAddress() {
  return activeWalletAddressShort || activeWalletAddressHex || "";
}

function historyRowsToExport(rows, format) {
  if (format === "csv") return historyRowsToCsv(rows);
  if (format === "xml") return historyRowsToXml(rows);
  return JSON.stringify({ exported_at: new Date().toISOString(), address: historyExportAddress(), transactions: rows }, null, 2);
}

function historyExportFileName(format) {
  const base = (historyExportAddress() || "address").replace(/[^A-Za-z0-9._-]/g, "_");
  return `${base}-history.${format}`;
}

// Every text of the export line answers a press of an export: it is brought into sight.
function setHistoryExportMessage(message, type) {
  setPressMessageLine(historyExportMessage, message, type);
}

async function exportFullHistory(format) {
  const invoke = bridgeInvoke();
  if (!invoke || !walletLoaded || !registrationRegistered) {
    setHistoryExportMessage("Load a registered wallet before exporting history.", "error");
    return;
  }
  const kind = String(format || "").toLowerCase();
  const token = activeWalletCacheToken();
  setHistoryExportMessage("Preparing export. This may take several minutes.");
  for (const button of historyExportButtons) button.disabled = true;
  try {
    const cache = await readTransactionCacheObject(token);
    if (!isActiveWalletCacheToken(token)) throw new Error("Wallet changed before export completed.");
    // Records that could not be read (a file missing, unreadable or not a record) are not in
    // the export, and the message says how many.
    const stored = cache.ordered_txids.length;
    const unread = stored - Object.keys(cache.transactions).length;
    const rows = historyExportRows(normalizeHistoryTransactions(cache));
    if (rows.length === 0 && unread > 0) {
      throw new Error(`None of the ${stored} stored ${stored === 1 ? "transaction" : "transactions"} could be read.`);
    }
    if (rows.length === 0) throw new Error("No local transaction history is available to export.");
    const contents = historyRowsToExport(rows, kind);
    setHistoryExportMessage("Waiting for the save dialog...");
    const path = await invoke("save_history_export", { defaultFileName: historyExportFileName(kind), format: kind, contents });
    if (path === null || path === undefined) setHistoryExportMessage("Export cancelled.");
    else if (unread > 0) setHistoryExportMessage(`Saved ${stored - unread} of ${stored} transactions to ${path}; ${unread} could not be read.`, "error");
    else setHistoryExportMessage(`Saved to ${path}`, "success");
  } catch (error) {
    setHistoryExportMessage(error instanceof Error ? `Error: ${error.message}` : errorText(error), "error");
  } finally {
    for (const button of historyExportButtons) button.disabled = false;
  }
}

function toggleHistoryExportModal(open) {
  setHidden(historyExportModal, !open);
  if (open) setHistoryExportMessage("");
}

if (historyExportOpenButton) historyExportOpenButton.addEventListener("click", () => toggleHistoryExportModal(true));
for (const button of historyExportButtons) {
  button.addEventListener("click", () => exportFullHistory(button.dataset.historyExportFormat));
}
