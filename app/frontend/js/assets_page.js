// The assets view: the node's token catalog as cards, with the open wallet's balance of each,
// searched, filtered and sorted in the page. Balances come from the list the dashboard keeps
// (activeWalletBalances); this script never asks for them.
// Commands: token_catalog.

function compareBigIntDescending(a, b) {
  if (a === b) return 0;
  return a > b ? -1 : 1;
}

// ---- State ---------------------------------------------------------------------------------

let assetsCatalog = [];
let assetsLoadedForNode = "";
let assetsLoadInFlight = false;
let assetsRefreshId = 0;
let activeAssetFilter = "all";
let assetsEmptyStateMessage = "";

const assetsSearchInput = hook("assets-search");
const assetsSortSelect = hook("assets-sort");
const assetsFilterButtons = hooks("assets-filter");
const assetsCardGrid = hook("assets-cards");
const assetsStateLine = hook("assets-state");

// ---- Rows ----------------------------------------------------------------------------------

function assetCatalogBalance(ticker) {
  const wanted = String(ticker == null ? "" : ticker).trim().toLowerCase();
  const entry = (Array.isArray(activeWalletBalances) ? activeWalletBalances : []).find(
    (item) => item && String(item.asset == null ? "" : item.asset).trim().toLowerCase() === wanted && Number(item.nft_series || 0) === 0,
  );
  return entry ? lenientBigInt(entry.balance) : 0n;
}

function assetCreatedByWallet(row) {
  const creator = String(row.creator == null ? "" : row.creator).toLowerCase();
  return creator !== "" && creator === String(activeWalletAddressShort || "").toLowerCase();
}

function compareTickers(a, b) {
  return String(a.row.ticker).localeCompare(String(b.row.ticker));
}

const ASSET_SORTS = {
  default: (a, b) => {
    const heldA = a.balance > 0n;
    const heldB = b.balance > 0n;
    if (heldA !== heldB) return heldA ? -1 : 1;
    return compareBigIntDescending(a.balance, b.balance) || compareTickers(a, b);
  },
  balance: (a, b) => compareBigIntDescending(a.balance, b.balance) || compareTickers(a, b),
  created: (a, b) => Number(b.row.created_timestamp || 0) - Number(a.row.created_timestamp || 0),
  ticker: compareTickers,
};

// The cards to show: rows with a ticker that pass the filter and the search, in sort order.
function visibleAssetEntries() {
  const query = assetsSearchInput ? assetsSearchInput.value.trim().toLowerCase() : "";
  const entries = [];
  for (const row of assetsCatalog) {
    if (!row || String(row.ticker == null ? "" : row.ticker).trim() === "") continue;
    const entry = { row, balance: assetCatalogBalance(row.ticker), own: assetCreatedByWallet(row) };
    if (activeAssetFilter === "holding" && entry.balance <= 0n) continue;
    if (activeAssetFilter === "created" && !entry.own) continue;
    const haystack = `${row.ticker} ${row.origin_txid ?? ""} ${row.creator ?? ""}`.toLowerCase();
    if (query !== "" && !haystack.includes(query)) continue;
    entries.push(entry);
  }
  const sort = ASSET_SORTS[assetsSortSelect ? assetsSortSelect.value : "default"] || ASSET_SORTS.default;
  return entries.sort(sort);
}

// ---- Cards ---------------------------------------------------------------------------------

function assetCreatedDate(seconds) {
  const value = Number(seconds || 0);
  return value ? new Date(value * 1000).toLocaleDateString() : "--";
}

function assetCreatorText(entry) {
  if (entry.own) return "You";
  const creator = String(entry.row.creator == null ? "" : entry.row.creator);
  return creator === "" ? "Unknown" : shortenAddress(creator);
}

function assetCoins(value) {
  return formatAtomicBalance(lenientBigInt(value).toString());
}

function assetCard({ row, balance, own }) {
  const ticker = String(row.ticker).trim();
  const policy = row.hard_limit === true ? "Fixed Supply" : "Issuable";
  const card = makeElement("article", { className: "portfolio-card" });

  const top = makeElement("div", { className: "portfolio-top" });
  const title = makeElement("div");
  title.append(makeElement("b", {}, ticker), makeElement("span", {}, policy));
  top.append(makeElement("div", { className: "asset-mark" }, assetInitial(ticker)), title);

  const amount = makeElement("b", { className: "asset-balance" }, `${formatAtomicBalance(balance.toString())} ${ticker}`);

  const tags = makeElement("div", { className: "asset-card-tags" });
  if (balance > 0n) tags.append(makeElement("span", { className: "asset-card-tag holding" }, "Holding"));
  if (own) tags.append(makeElement("span", { className: "asset-card-tag created" }, "Created by me"));
  tags.append(makeElement("span", { className: row.hard_limit === true ? "asset-card-tag fixed" : "asset-card-tag" }, policy));

  const meta = makeElement("div", { className: "portfolio-meta" });
  for (const [label, value] of [
    ["Current Supply", assetCoins(row.current_supply)],
    ["Total Burned", assetCoins(row.total_burned)],
    ["Initial Supply", assetCoins(row.initial_supply)],
    ["Holders", formatNumber(row.holder_count)],
    ["Created", assetCreatedDate(row.created_timestamp)],
    ["Creator", assetCreatorText({ row, own })],
  ]) {
    meta.append(labelledValue("div", "", label, value));
  }

  card.append(top, amount, tags, meta, makeElement("code", { className: "asset-origin" }, row.origin_txid ?? ""));
  return card;
}

function assetsStateText(shown) {
  if (!walletLoaded) return "Load a wallet to view assets.";
  if (assetsLoadInFlight && assetsCatalog.length === 0) return "Loading assets...";
  if (assetsCatalog.length === 0) return assetsEmptyStateMessage || "Token catalog returned no rows.";
  if (shown === 0) return "No assets match the current filter.";
  return `${shown} token${shown > 1 ? "s" : ""} shown`;
}

function renderAssetsPage() {
  const entries = walletLoaded ? visibleAssetEntries() : [];
  if (assetsCardGrid) assetsCardGrid.replaceChildren(...entries.map(assetCard));
  if (assetsStateLine) assetsStateLine.textContent = assetsStateText(entries.length);
}

// ---- Loading -------------------------------------------------------------------------------

function skipAssetsCatalog(message) {
  assetsCatalog = [];
  assetsEmptyStateMessage = message;
  renderAssetsPage();
}

async function loadAssetsCatalog(force = false) {
  const node = activeBroadcastNode();
  if (!walletLoaded) return skipAssetsCatalog("Asset catalog skipped: no wallet is loaded.");
  const invoke = bridgeInvoke();
  if (!invoke) return skipAssetsCatalog("Asset catalog skipped: the wallet bridge is not available.");
  if (node === "") return skipAssetsCatalog("Asset catalog skipped: no broadcast node is selected.");
  if (!force && assetsCatalog.length > 0 && assetsLoadedForNode === node) return renderAssetsPage();
  if (assetsLoadInFlight) return undefined;

  const loadId = ++assetsRefreshId;
  const isLatest = () => loadId === assetsRefreshId;
  const isCurrent = () => isLatest() && activeBroadcastNode() === node;
  assetsLoadInFlight = true;
  renderAssetsPage();
  try {
    const rows = await invokeWalletRpcWithBackoff("asset catalog", () => invoke("token_catalog", { broadcastNode: node }), isCurrent);
    if (isCurrent()) {
      assetsCatalog = Array.isArray(rows) ? rows : [];
      assetsEmptyStateMessage = assetsCatalog.length > 0 ? "" : "Token catalog command 48 returned 0 rows from the selected node.";
      assetsLoadedForNode = node;
    }
  } catch (error) {
    if (isLatest()) {
      assetsCatalog = [];
      assetsEmptyStateMessage = `Token catalog command 48 failed: ${errorText(error)}`;
    }
  } finally {
    if (isLatest()) {
      assetsLoadInFlight = false;
      renderAssetsPage();
    }
  }
  return undefined;
}

// ---- Entry points --------------------------------------------------------------------------

function prepareAssetsPage() {
  renderAssetsPage();
  return loadAssetsCatalog(true);
}

function resetAssetsPage() {
  assetsRefreshId += 1;
  assetsCatalog = [];
  assetsEmptyStateMessage = "";
  assetsLoadedForNode = "";
  assetsLoadInFlight = false;
  renderAssetsPage();
}

function invalidateAssetsCatalog() {
  assetsLoadedForNode = "";
}

if (assetsSearchInput) assetsSearchInput.addEventListener("input", () => renderAssetsPage());
if (assetsSortSelect) assetsSortSelect.addEventListener("change", () => renderAssetsPage());
for (const button of assetsFilterButtons) {
  button.addEventListener("click", () => {
    activeAssetFilter = button.dataset.assetsFilter;
    for (const other of assetsFilterButtons) other.classList.toggle("active", other === button);
    renderAssetsPage();
  });
}
