// The marketing view: the activity of one marketing campaign reported by an agency wallet, as
// six summary tiles and one page of at most 100 records (a table, and cards on narrow
// windows). A viewer only: it starts no timer and never refreshes by itself. Totals are
// 64-bit, so every sum and average is worked out on integers of any size.
// Commands: marketing_campaign_history.

const MARKETING_CAMPAIGN_PAGE_SIZE = 100;
const MARKETING_CAMPAIGN_PROMPT = "Enter an agency wallet and campaign ID to load campaign activity.";
let marketingCampaignPage = 1;
let marketingCampaignTotalRows = 0;
let marketingCampaignLastQuery = null;
let marketingCampaignLoading = false;
// Numbers each load; a reset takes a new number, so an answer that arrives after it is dropped.
let marketingCampaignRequestId = 0;

const marketingCampaignForm = hook("marketing-campaign-form");
const marketingCampaignAdvertiserInput = hook("marketing-campaign-advertiser");
const marketingCampaignIdInput = hook("marketing-campaign-id");
const marketingCampaignLoadButton = hook("marketing-campaign-load");
const marketingSummaryTiles = {
  records: hook("marketing-total-records"),
  impressions: hook("marketing-total-impressions"),
  clicks: hook("marketing-total-clicks"),
  avgImpression: hook("marketing-avg-impression-value"),
  avgClick: hook("marketing-avg-click-value"),
  total: hook("marketing-total-value"),
};
const marketingCampaignRowsBody = hook("marketing-campaign-rows");
const marketingCampaignCards = hook("marketing-campaign-cards");
const marketingCampaignStateLine = hook("marketing-campaign-state");
const marketingCampaignCount = hook("marketing-campaign-count");
const marketingCampaignPagination = hook("marketing-campaign-pagination");
const marketingCampaignPageButtons = hooks("marketing-campaign-page");
const marketingCampaignPageInput = hook("marketing-campaign-page-input");
const marketingCampaignPageTotal = hook("marketing-campaign-page-total");
const marketingCampaignRefreshButton = hook("marketing-campaign-refresh");

// ---- Number formatting ---------------------------------------------------------------------

function formatMarketingInteger(value) {
  const amount = lenientBigInt(value);
  const digits = (amount < 0n ? -amount : amount).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  return amount < 0n ? `-${digits}` : digits;
}

function formatMarketingCents(value) {
  const amount = lenientBigInt(value);
  const magnitude = amount < 0n ? -amount : amount;
  const text = `${formatMarketingInteger(magnitude / 100n)}.${(magnitude % 100n).toString().padStart(2, "0")}`;
  return amount < 0n ? `-${text}` : text;
}

function formatMarketingAverage(total, count) {
  const divisor = lenientBigInt(count);
  if (divisor === 0n) return "--";
  return formatMarketingCents(lenientBigInt(total) / divisor);
}

function marketingStatusClass(status) {
  return String(status == null ? "" : status).toLowerCase() === "pending" ? "pending" : "confirmed";
}

// ---- Drawing -------------------------------------------------------------------------------

// `byPress`: the text answers a press (Load, Refresh, a page) and is brought into sight.
function setMarketingCampaignState(message, mode, byPress = false) {
  setStateLine(marketingCampaignStateLine, message, mode);
  if (byPress) bringIntoSight(marketingCampaignStateLine);
}

function setMarketingCampaignSummary(data) {
  const tiles = marketingSummaryTiles;
  const values = data
    ? {
        records: formatMarketingInteger(data.total_records),
        impressions: formatMarketingInteger(data.total_impressions),
        clicks: formatMarketingInteger(data.total_clicks),
        avgImpression: formatMarketingAverage(data.total_impression_value, data.total_impressions),
        avgClick: formatMarketingAverage(data.total_click_value, data.total_clicks),
        total: formatMarketingCents((lenientBigInt(data.total_impression_value) + lenientBigInt(data.total_click_value)).toString()),
      }
    : {};
  for (const [name, element] of Object.entries(tiles)) {
    if (element) element.textContent = values[name] ?? "--";
  }
}

function setMarketingCampaignFooter(visibleCount, totalCount, page) {
  const visible = Number(visibleCount) || 0;
  const total = Number(totalCount) || 0;
  const pages = Math.max(1, Math.ceil(total / MARKETING_CAMPAIGN_PAGE_SIZE));
  const start = total !== 0 && visible !== 0 ? (page - 1) * MARKETING_CAMPAIGN_PAGE_SIZE : 0;
  if (marketingCampaignCount) {
    marketingCampaignCount.textContent =
      total === 0
        ? ""
        : `Showing ${formatMarketingInteger(start + 1)}-${formatMarketingInteger(start + visible)} of ${formatMarketingInteger(total)}`;
  }
  setHidden(marketingCampaignPagination, pages <= 1);
  for (const button of marketingCampaignPageButtons) {
    const backwards = button.value === "first" || button.value === "previous";
    button.disabled = backwards ? page <= 1 : page >= pages;
  }
  if (marketingCampaignPageInput) {
    marketingCampaignPageInput.value = String(page);
    marketingCampaignPageInput.max = String(pages);
    marketingCampaignPageInput.disabled = pages <= 1;
  }
  if (marketingCampaignPageTotal) marketingCampaignPageTotal.textContent = formatNumber(pages);
}

function clearMarketingCampaignRows() {
  if (marketingCampaignRowsBody) marketingCampaignRowsBody.replaceChildren();
  if (marketingCampaignCards) marketingCampaignCards.replaceChildren();
}

function marketingRowTexts(row) {
  return {
    time: formatHistoryDate(row.time),
    campaign: String(row.campaign ?? ""),
    adType: String(row.ad_type ?? ""),
    keyword: String(row.keyword ?? ""),
    displayed: String(row.displayed ?? ""),
    impressions: formatMarketingInteger(row.impression ?? 0),
    clicks: formatMarketingInteger(row.click ?? 0),
    impressionValue: formatMarketingCents(row.impression_value ?? 0),
    clickValue: formatMarketingCents(row.click_value ?? 0),
    status: String(row.status ?? ""),
  };
}

function marketingStatusBadge(status) {
  return makeElement("span", { className: `table-status ${marketingStatusClass(status)}` }, status);
}

function marketingTableRow(texts) {
  const displayed = makeElement("td", { className: "marketing-displayed-cell", title: texts.displayed }, texts.displayed);
  const status = makeElement("td", {}, marketingStatusBadge(texts.status));
  return makeElement(
    "tr",
    {},
    makeElement("td", {}, texts.time),
    makeElement("td", {}, texts.campaign),
    makeElement("td", {}, texts.adType),
    makeElement("td", {}, texts.keyword),
    displayed,
    makeElement("td", {}, texts.impressions),
    makeElement("td", {}, texts.clicks),
    makeElement("td", {}, texts.impressionValue),
    makeElement("td", {}, texts.clickValue),
    status,
  );
}

function marketingCard(texts) {
  const card = makeElement("article", { className: "history-card" });
  for (const [label, value] of [
    ["Time", texts.time], ["Campaign", texts.campaign], ["Ad Type", texts.adType], ["Keyword", texts.keyword],
    ["Displayed", texts.displayed], ["Impressions", texts.impressions], ["Clicks", texts.clicks],
  ]) {
    card.append(labelledValue("div", "", label, value));
  }
  const status = makeElement("div");
  status.append(makeElement("span", {}, "Status"), marketingStatusBadge(texts.status));
  card.append(status);
  return card;
}

function renderMarketingCampaignRows(rows) {
  clearMarketingCampaignRows();
  for (const row of Array.isArray(rows) ? rows : []) {
    const texts = marketingRowTexts(plainObject(row));
    if (marketingCampaignRowsBody) marketingCampaignRowsBody.append(marketingTableRow(texts));
    if (marketingCampaignCards) marketingCampaignCards.append(marketingCard(texts));
  }
}

function showEmptyMarketingCampaign(message, mode, byPress = false) {
  clearMarketingCampaignRows();
  setMarketingCampaignSummary(null);
  setMarketingCampaignFooter(0, 0, 1);
  setMarketingCampaignState(message, mode, byPress);
}

// ---- Loading -------------------------------------------------------------------------------

function validateMarketingCampaignQuery() {
  const advertiser = marketingCampaignAdvertiserInput ? marketingCampaignAdvertiserInput.value.trim() : "";
  const campaign = marketingCampaignIdInput ? marketingCampaignIdInput.value.trim() : "";
  if (!walletLoaded) return { error: "Load a wallet before viewing campaign data." };
  if (activeBroadcastNode() === "") return { error: "Select a broadcast node before viewing campaign data." };
  if (advertiser === "") return { error: "Agency wallet address is required." };
  if (!/^[0-9]+$/.test(campaign)) return { error: "Campaign ID must be a whole number." };
  return { advertiser, campaign };
}

function setMarketingCampaignBusy(busy) {
  marketingCampaignLoading = busy;
  if (marketingCampaignLoadButton) marketingCampaignLoadButton.disabled = busy;
  if (marketingCampaignRefreshButton) marketingCampaignRefreshButton.disabled = busy;
}

async function loadMarketingCampaignPage(page) {
  if (marketingCampaignLoading) return;
  const query = validateMarketingCampaignQuery();
  if (query.error) {
    showEmptyMarketingCampaign(query.error, "error", true);
    return;
  }
  const invoke = bridgeInvoke();
  if (!invoke) {
    setMarketingCampaignState("Wallet bridge is not available.", "error", true);
    return;
  }
  const requestId = ++marketingCampaignRequestId;
  setMarketingCampaignBusy(true);
  setMarketingCampaignState("Loading campaign activity...", "loading", true);
  const number = Math.max(1, Math.trunc(Number(page)) || 1);
  try {
    const answer = plainObject(
      await invoke("marketing_campaign_history", {
        broadcastNode: activeBroadcastNode(),
        advertiser: query.advertiser,
        campaign: query.campaign,
        skip: (number - 1) * MARKETING_CAMPAIGN_PAGE_SIZE,
        limit: MARKETING_CAMPAIGN_PAGE_SIZE,
      }),
    );
    if (requestId !== marketingCampaignRequestId) return;
    const rows = Array.isArray(answer.rows) ? answer.rows : [];
    marketingCampaignLastQuery = query;
    marketingCampaignPage = number;
    marketingCampaignTotalRows = Number(lenientBigInt(answer.total_records));
    setMarketingCampaignSummary(answer);
    renderMarketingCampaignRows(rows);
    setMarketingCampaignFooter(rows.length, marketingCampaignTotalRows, number);
    setMarketingCampaignState(rows.length > 0 ? "" : "No campaign records found.", "", true);
  } catch (error) {
    if (requestId === marketingCampaignRequestId) setMarketingCampaignState(errorText(error), "error", true);
  } finally {
    if (requestId === marketingCampaignRequestId) setMarketingCampaignBusy(false);
  }
}

function marketingCampaignPageCount() {
  return Math.max(1, Math.ceil(marketingCampaignTotalRows / MARKETING_CAMPAIGN_PAGE_SIZE));
}

// ---- Entry points --------------------------------------------------------------------------

function prepareMarketingCampaignPage() {
  if (marketingCampaignLastQuery !== null) return;
  setMarketingCampaignSummary(null);
  setMarketingCampaignFooter(0, 0, 1);
  if (!marketingCampaignRowsBody || marketingCampaignRowsBody.children.length === 0) setMarketingCampaignState(MARKETING_CAMPAIGN_PROMPT);
}

function resetMarketingCampaignPage() {
  marketingCampaignRequestId += 1;
  marketingCampaignPage = 1;
  marketingCampaignTotalRows = 0;
  marketingCampaignLastQuery = null;
  setMarketingCampaignBusy(false);
  if (marketingCampaignAdvertiserInput) marketingCampaignAdvertiserInput.value = "";
  if (marketingCampaignIdInput) marketingCampaignIdInput.value = "";
  showEmptyMarketingCampaign(MARKETING_CAMPAIGN_PROMPT);
}

if (marketingCampaignForm) {
  marketingCampaignForm.addEventListener("submit", (event) => {
    event.preventDefault();
    if (marketingCampaignLoading) return;
    marketingCampaignPage = 1;
    loadMarketingCampaignPage(1);
  });
}
if (marketingCampaignRefreshButton) {
  marketingCampaignRefreshButton.addEventListener("click", () => loadMarketingCampaignPage(marketingCampaignPage));
}
for (const button of marketingCampaignPageButtons) {
  button.addEventListener("click", () => {
    const last = marketingCampaignPageCount();
    const targets = {
      first: 1,
      previous: Math.max(1, marketingCampaignPage - 1),
      next: Math.min(last, marketingCampaignPage + 1),
      last,
    };
    loadMarketingCampaignPage(targets[button.value]);
  });
}
if (marketingCampaignPageInput) {
  marketingCampaignPageInput.addEventListener("change", () => {
    loadMarketingCampaignPage(typedPageNumber(marketingCampaignPageInput, marketingCampaignPageCount()));
  });
}
