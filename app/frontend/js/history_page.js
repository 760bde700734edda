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

// The rows of the records of `cache` in the order of its ids, not sorted, and how many records
// gave them; the records are numbered from `first` on (their rows' order values), so the rows of
// a store read in parts sort as those of the whole store.
function historyRowsOfRecords(cache, first = 0) {
  const rows = [];
  const records = transactionRecordsForTxids(cache, cache ? cache.ordered_txids : []);
  records.forEach((stored, offset) => {
    const position = first + offset;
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
  return { rows, records: records.length };
}

const unconfirmedFirst = (row) => (String(row.status || "").trim().toLowerCase() === "confirmed" ? 1 : 0);

// The view's order of rows: by `status`, `block_height`, `timestamp` and `order`.
function compareHistoryRows(a, b) {
  return unconfirmedFirst(a) - unconfirmedFirst(b)
    || Number(b.block_height || 0) - Number(a.block_height || 0)
    || b.timestamp - a.timestamp
    || b.order - a.order;
}

function normalizeHistoryTransactions(cache) {
  return historyRowsOfRecords(cache).rows.sort(compareHistoryRows);
}

// One formatter for every row, with the options `toLocaleString()` takes when given none, so
// the text is the same: that method makes a new formatter at each call, and in the window each
// holds some 50 KB outside the script heap until a collection, for which a long run of rows
// (an export of 20,000) leaves no turn.
let historyDateFormat = null;

function formatHistoryDate(timestamp) {
  const seconds = Number(timestamp || 0);
  if (!(seconds > 0)) return "--";
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return date.toLocaleString();
  if (historyDateFormat === null) {
    historyDateFormat = new Intl.DateTimeFormat(undefined,
      { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" });
  }
  return historyDateFormat.format(date);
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

function historyExportRow(row) {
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
}

function historyExportRows(rows) {
  return rows.map(historyExportRow);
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

// Each format is made of one text per export row, joined: the export keeps those texts while
// it reads the store, and these functions give the same files for the rows of a list.
function historyRowCsv(row) {
  return HISTORY_EXPORT_KEYS.map((key) => csvValue(row[key])).join(",");
}

function historyCsvText(lines) {
  const header = HISTORY_EXPORT_KEYS.join(",");
  return lines.length > 0 ? `${header}\r\n${lines.join("\r\n")}` : header;
}

function historyRowsToCsv(rows) {
  return historyCsvText(rows.map(historyRowCsv));
}

const XML_ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

function xmlText(value) {
  return value === null || value === undefined ? "" : String(value).replace(/[&<>"']/g, (character) => XML_ESCAPES[character]);
}

function historyRowXml(row) {
  const lines = ["  <transaction>"];
  for (const key of HISTORY_EXPORT_KEYS) lines.push(`    <${key}>${xmlText(row[key])}</${key}>`);
  lines.push("  </transaction>");
  return lines.join("\n");
}

function historyXmlText(elements) {
  const body = elements.length > 0 ? `${elements.join("\n")}\n` : "";
  return `<?xml version="1.0" encoding="UTF-8"?>\n<history>\n${body}</history>\n`;
}

function historyRowsToXml(rows) {
  return historyXmlText(rows.map(historyRowXml));
}

function historyExportAddress() {
  return activeWalletAddressShort || activeWalletAddressHex || "";
}

// A row as an element of the document's `transactions` list, written with two-blank
// indentation (JSON.stringify never leaves a line break inside a value).
function historyRowJson(row) {
  return `    ${JSON.stringify(row, null, 2).replace(/\n/g, "\n    ")}`;
}

function historyJsonText(elements) {
  const head = `{\n  "exported_at": ${JSON.stringify(new Date().toISOString())},\n`
    + `  "address": ${JSON.stringify(historyExportAddress())},\n  "transactions": `;
  return elements.length > 0 ? `${head}[\n${elements.join(",\n")}\n  ]\n}` : `${head}[]\n}`;
}

const HISTORY_EXPORT_FORMATS = {
  csv: { row: historyRowCsv, text: historyCsvText },
  xml: { row: historyRowXml, text: historyXmlText },
  json: { row: historyRowJson, text: historyJsonText },
};

// Any other format is written as JSON (the back end refuses its name).
function historyExportFormat(format) {
  return HISTORY_EXPORT_FORMATS[format === "csv" || format === "xml" ? format : "json"];
}

function historyRowsToExport(rows, format) {
  const { row, text } = historyExportFormat(format);
  return text(rows.map(row));
}

// The export reads the store a batch of records at a time and keeps of each history row only
// its text in the file's format and the four values the view sorts it by (lists of them, no
// object per row); the records and their rows are let go batch by batch. A record in memory
// costs many times its text, so what an export holds grows with the file, not with the records.
const HISTORY_EXPORT_BATCH = 100;

// The row texts of the whole store of the wallet of `token` in the view's order, with the
// number of stored ids and of records read. The ids are those the index on disk lists when the
// export begins: the sync writes a record before the index names it, and the ids it adds
// meanwhile wait for the next export. A wallet change ends the reading.
async function readHistoryExportTexts(token, format) {
  const { index, ordered } = await readTransactionIndexWithOrder(token);
  if (!isActiveWalletCacheToken(token)) throw new Error("Wallet changed before export completed.");
  const txids = [...ordered];
  // Only the record names are looked up: the rest of the index is not held while reading.
  const names = { txid_to_file: index.txid_to_file };
  const rowText = historyExportFormat(format).row;
  const texts = [];
  const unconfirmed = [];
  const blocks = [];
  const timestamps = [];
  const orders = [];
  let read = 0;
  for (let start = 0; start < txids.length; start += HISTORY_EXPORT_BATCH) {
    const batch = txids.slice(start, start + HISTORY_EXPORT_BATCH);
    const cache = await readTransactionCacheRecords(names, batch, token);
    // The store answers an empty batch once the wallet changed during its reads.
    if (!isActiveWalletCacheToken(token) || cache.ordered_txids.length < batch.length) {
      throw new Error("Wallet changed before export completed.");
    }
    const made = historyRowsOfRecords(cache, read);
    read += made.records;
    for (const row of made.rows) {
      texts.push(rowText(historyExportRow(row)));
      unconfirmed.push(unconfirmedFirst(row));
      blocks.push(Number(row.block_height || 0));
      timestamps.push(row.timestamp);
      orders.push(row.order);
    }
  }
  // compareHistoryRows over the lists.
  const sorted = texts.map((_, position) => position).sort((a, b) =>
    unconfirmed[a] - unconfirmed[b]
    || blocks[b] - blocks[a]
    || timestamps[b] - timestamps[a]
    || orders[b] - orders[a]);
  return { texts: sorted.map((position) => texts[position]), stored: txids.length, read };
}

// The file's text, and the counts of the message. Records that could not be read (a file
// missing, unreadable or not a record) are not in the export, and the message says how many.
async function historyExportContents(token, format) {
  const { texts, stored, read } = await readHistoryExportTexts(token, format);
  const unread = stored - read;
  if (texts.length === 0 && unread > 0) {
    throw new Error(`None of the ${stored} stored ${stored === 1 ? "transaction" : "transactions"} could be read.`);
  }
  if (texts.length === 0) throw new Error("No local transaction history is available to export.");
  return { contents: historyExportFormat(format).text(texts), stored, unread };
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
    const { contents, stored, unread } = await historyExportContents(token, kind);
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
