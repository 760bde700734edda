// The NFT view: the NFTs the open wallet owns, 30 to a page, each card filled from the back
// end's NFT cache or, on a miss, from the node and the NFT's IPFS metadata (then cached), and
// the selected NFT's details, metadata summary and provenance in the side panel.
// Metadata is outside input: every text of it is shown as text. A picture is fetched only by
// the back end (write_nft_cache, which refuses local addresses) and reaches the page as the
// cache's raster data: address, through the img element's src property; the web view is never
// handed an address from metadata, so an NFT whose picture the back end refused or could not
// cache shows its letter mark, and the card and the side panel say why (`nftMediaProblem`).
// Commands: get_active_wallet_balances, read_gui_settings, nft_list, prune_nft_cache,
// read_nft_cache, nft_details, fetch_ipfs_metadata, write_nft_cache.

let ownedNftRows = [];
let ownedNfts = [];
let selectedNftKey = "";
// The name of the NFT chosen as its card gave it: the side panel names it while a load no
// longer lists it.
let selectedNftText = "";
let nftsLoadId = 0;
let nftsLoading = false;
let nftsPage = 1;
let nftsCachingVisible = false;
// A skip or failure text of the last load; it stands until the next load or reset.
let nftsLoadMessage = "";
const NFTS_PAGE_SIZE = 30;
const nftMetadataCache = new Map();
const DEFAULT_IPFS_GATEWAY = "https://ipfs.io/ipfs/";
// Metadata texts longer than this are cut for display (the cached document keeps them whole).
const NFT_TEXT_LIMIT = 2000;

const nftsRefreshButton = hook("nfts-refresh");
const nftsList = hook("nfts-list");
const nftsStateLine = hook("nfts-state");
const nftsPagination = hook("nfts-pagination");
const nftsPageButtons = hooks("nfts-page");
const nftsPageInput = hook("nfts-page-input");
const nftsPageTotal = hook("nfts-page-total");
const nftDetailTitle = hook("nft-detail-title");
const nftDetailSubtitle = hook("nft-detail-subtitle");
const nftDetailFields = {
  name: hook("nft-detail-name"),
  asset: hook("nft-detail-asset"),
  creator: hook("nft-detail-creator"),
  genesis: hook("nft-detail-genesis"),
  metadata: hook("nft-detail-metadata"),
};
const nftMetadataSummary = hook("nft-metadata-summary");
const nftHistoryBox = hook("nft-history");

// ---- Names, keys and texts -----------------------------------------------------------------

function nftRowName(nft) {
  const name = nft && (nft.nft_name || nft.asset);
  return String(name == null ? "" : name).trim().toLowerCase();
}

function nftRowSeries(nft) {
  const value = Number(nft && (nft.series ?? nft.nft_series));
  return Number.isFinite(value) && value > 0 ? Math.trunc(value) : 0;
}

function nftKey(nft) {
  return `${nftRowName(nft)}|${nftRowSeries(nft)}`;
}

function nftCacheKey(nft) {
  return `${nftRowName(nft)}_${nftRowSeries(nft)}`;
}

function plainObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
}

// A metadata value as display text: texts and numbers only, cut when very long.
function metadataText(value) {
  if (typeof value !== "string" && typeof value !== "number") return "";
  const text = String(value).trim();
  return text.length > NFT_TEXT_LIMIT ? `${text.slice(0, NFT_TEXT_LIMIT)}...` : text;
}

function shortTxid(value) {
  const text = String(value == null ? "" : value);
  if (text === "") return "--";
  return text.length > 16 ? `${text.slice(0, 6)}...${text.slice(-8)}` : text;
}

// ---- Pictures ------------------------------------------------------------------------------

// The page's own reduction of an IPFS address to a path under the gateway.
function normalizeIpfsPath(value) {
  let text = String(value == null ? "" : value).trim();
  let previous;
  do {
    previous = text;
    for (const prefix of [/^ipfs:\/\//i, /^ipfs:\//i, /^ipfs:/i, /^\/?ipfs\//i]) text = text.replace(prefix, "");
    text = text.replace(/^\/+/, "");
  } while (text !== "" && text !== previous);
  return text;
}

function ipfsToGatewayUrl(address, gateway) {
  const text = String(address == null ? "" : address).trim();
  if (text === "") return "";
  if (/^(https?:\/\/|data:image\/)/i.test(text)) return text;
  // What is left must be an IPFS path: an address of another scheme (javascript:, file:) is
  // no picture, rather than a request for it under the gateway.
  const path = normalizeIpfsPath(text);
  return path === "" || /^[a-z][a-z0-9+.-]*:/i.test(path) ? "" : `${gateway}${path}`;
}

const RASTER_DATA_URL = /^data:image\/(png|jpeg|gif|webp|avif|bmp)[;,]/i;

// The picture addresses the page passes to the back end's fetch: http(s), or data: of a raster
// type. Anything else (javascript:, file:, svg, a broken address) gives no picture.
function safePictureUrl(value) {
  const text = String(value == null ? "" : value).trim();
  if (RASTER_DATA_URL.test(text)) return text;
  if (!/^https?:\/\//i.test(text)) return "";
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : "";
  } catch (error) {
    return "";
  }
}

function metadataImageAddress(metadata) {
  const document = plainObject(metadata);
  for (const key of ["image", "image_url", "animation_url"]) {
    const text = typeof document[key] === "string" ? document[key].trim() : "";
    if (text !== "") return text;
  }
  return "";
}

function metadataPictureUrl(metadata, gateway) {
  return safePictureUrl(ipfsToGatewayUrl(metadataImageAddress(metadata), gateway || DEFAULT_IPFS_GATEWAY));
}

// The picture a card shows: only the back end's cached copy, a raster data: address.
function nftImageUri(nft) {
  const cached = String(nft.image_data_url == null ? "" : nft.image_data_url).trim();
  return RASTER_DATA_URL.test(cached) ? cached : "";
}

// Why an NFT whose metadata names a picture shows its letter mark, or "" when it shows its
// picture or names none: the back end's refusal or failure to cache it (its text), an address
// the page does not pass on, or a cached record that holds no picture (its copy was cleared).
function nftMediaProblem(nft) {
  if (nftImageUri(nft) !== "") return "";
  const failure = metadataText(nft.media_error);
  if (failure !== "") return failure;
  if (metadataImageAddress(nft.metadata) === "") return "";
  if (metadataPictureUrl(nft.metadata, nft.gateway) === "") {
    return "The metadata's picture address is not an http or https address, an IPFS path or a raster data: address.";
  }
  return "No copy of the picture is cached; Refresh fetches it again.";
}

// The wallet's own line about a missing picture, in a style of its own (a status, not text
// of the metadata, which is only ever shown as plain text beside it).
function nftMediaProblemLine(nft) {
  const problem = nftMediaProblem(nft);
  return problem === "" ? null : makeElement("p", { className: "nft-media-error" }, `NFT media unavailable: ${problem}`);
}

// ---- Card texts ----------------------------------------------------------------------------

function nftDisplayName(nft) {
  const name = metadataText(plainObject(nft.metadata).name);
  if (name !== "") return name;
  const base = String(nft.nft_name || nft.asset || "").trim() || "NFT";
  const series = nftRowSeries(nft);
  return series > 0 ? `${base} #${series}` : base;
}

function nftTypeLabel(nft) {
  const extra = plainObject(plainObject(nft.metadata).quorvantelis);
  if (typeof extra.metadata_type === "string" && extra.metadata_type.trim().toLowerCase() === "rwa") return "RWA";
  // Whether it shows or not, a picture the metadata names makes it an image NFT.
  return nftImageUri(nft) !== "" || metadataPictureUrl(nft.metadata, nft.gateway) !== "" ? "Image NFT" : "NFT";
}

// The share of a fractional NFT: whole percent and up to six decimals, cut, not rounded.
function nftOwnershipPercent(nft) {
  if (Number(nft.ownership_type) !== 1) return "Complete ownership";
  const balance = lenientBigInt(nft.balance);
  const supply = lenientBigInt(nft.remaining_supply);
  if (supply <= 0n) return "0% ownership";
  const scaled = (balance * 100000000n) / supply;
  const fraction = (scaled % 1000000n).toString().padStart(6, "0").replace(/0+$/, "");
  return `${scaled / 1000000n}${fraction === "" ? "" : `.${fraction}`}% ownership`;
}

function nftAssetText(nft) {
  const assetName = metadataText(nft.asset_name);
  return assetName !== "" ? assetName : nftCacheKey(nft);
}

function nftMetadataAddress(nft) {
  return metadataText(nft.metadata_uri) || metadataText(nft.item_ipfs);
}

// ---- Rendering -----------------------------------------------------------------------------

function nftMedia(nft) {
  const box = makeElement("div", { className: "nft-card-media" });
  const source = nftImageUri(nft);
  if (source !== "") {
    const image = document.createElement("img");
    image.alt = "";
    image.loading = "lazy";
    image.referrerPolicy = "no-referrer";
    image.src = source;
    box.append(image);
  } else {
    box.append(makeElement("div", { className: "asset-mark art" }, assetInitial(nftDisplayName(nft))));
    const problem = nftMediaProblemLine(nft);
    if (problem) {
      // Cut to a few lines on the card; the side panel shows it whole.
      problem.title = problem.textContent;
      box.append(problem);
    }
  }
  return box;
}

function nftCard(nft) {
  const key = nftKey(nft);
  const card = makeElement("article", { className: key === selectedNftKey ? "nft-record active" : "nft-record" });
  card.dataset.nftKey = key;
  const top = makeElement("div", { className: "nft-record-top" });
  const title = makeElement("div");
  title.append(makeElement("b", {}, nftDisplayName(nft)), makeElement("span", {}, `${nftTypeLabel(nft)} - ${nftAssetText(nft)}`));
  top.append(title);
  const link = makeElement("div", { className: "nft-link-row" });
  link.append(makeElement("span", {}, "Metadata"), makeElement("code", {}, nftMetadataAddress(nft) || "--"));
  const actions = makeElement("div", { className: "nft-actions" });
  const select = makeElement("button", { className: "secondary-button" }, "View Details");
  select.type = "button";
  select.dataset.nftSelect = key;
  actions.append(select);
  card.append(nftMedia(nft), top, makeElement("span", { className: "nft-ownership" }, nftOwnershipPercent(nft)), link, actions);
  return card;
}

function setNftDetailValue(element, value) {
  if (element) element.textContent = value === "" || value == null ? "--" : String(value);
}

function nftSummaryBoxes(className, pairs) {
  const list = makeElement("div", { className: className });
  for (const [label, value] of pairs) {
    const box = makeElement("div");
    box.append(makeElement("span", {}, label), makeElement("b", {}, value));
    list.append(box);
  }
  return list;
}

function renderNftSummary(nft) {
  if (!nftMetadataSummary) return;
  const metadata = plainObject(nft.metadata);
  const parts = [];
  const problem = nftMediaProblemLine(nft);
  if (problem) parts.push(problem);
  const description = metadataText(metadata.description) || metadataText(metadata.summary);
  if (description !== "") parts.push(makeElement("p", {}, description));
  const attributes = (Array.isArray(metadata.attributes) ? metadata.attributes : []).slice(0, 8).map((item) => {
    const attribute = plainObject(item);
    return [metadataText(attribute.trait_type) || metadataText(attribute.type) || "Trait", metadataText(attribute.value)];
  });
  if (attributes.length > 0) parts.push(nftSummaryBoxes("nft-attributes", attributes));
  const extra = Object.entries(plainObject(metadata.quorvantelis))
    .slice(0, 6)
    .map(([key, value]) => [metadataText(key), metadataText(value)]);
  if (extra.length > 0) parts.push(nftSummaryBoxes("nft-rwa-fields", extra));
  if (parts.length === (problem ? 1 : 0)) parts.push(makeElement("p", {}, "No metadata summary available."));
  nftMetadataSummary.replaceChildren(...parts);
}

function nftHistoryRow(entry) {
  const row = makeElement("div", { className: "nft-history-row" });
  const action = metadataText(entry.action) || "Unknown";
  row.append(makeElement("b", {}, action), makeElement("span", {}, `Block ${formatNumber(entry.block)}`), makeElement("code", {}, shortTxid(entry.txid)));
  if (metadataText(entry.from) !== "") row.append(makeElement("span", {}, `From ${shortenAddress(entry.from)}`));
  if (metadataText(entry.to) !== "") row.append(makeElement("span", {}, `To ${shortenAddress(entry.to)}`));
  const received = metadataText(entry.received_asset);
  if (received !== "") {
    const series = Number(entry.received_series || 0);
    row.append(makeElement("span", {}, `Received ${received}${series > 0 ? ` #${series}` : ""}`));
  }
  return row;
}

// The NFT chosen stays chosen through every load, one that finds none included: while its card
// is still to come the panel waits, and while the visible page no longer lists it the panel
// names it, never another NFT, until another card is chosen. Without a choice the first card is
// shown.
function renderNftDetail() {
  let nft = ownedNfts.find((item) => nftKey(item) === selectedNftKey);
  if (!nft && selectedNftKey === "" && ownedNfts.length > 0) {
    nft = ownedNfts[0];
    selectedNftKey = nftKey(nft);
  }
  if (!nft) {
    const start = (nftsPage - 1) * NFTS_PAGE_SIZE;
    const coming = ownedNftRows.slice(start, start + NFTS_PAGE_SIZE).some((row) => nftKey(row) === selectedNftKey);
    const gone = selectedNftKey !== "" && !coming;
    if (nftDetailTitle) nftDetailTitle.textContent = "NFT Details";
    if (nftDetailSubtitle) nftDetailSubtitle.textContent = gone ? `No longer available: ${selectedNftText}` : "Select an owned NFT.";
    for (const element of Object.values(nftDetailFields)) setNftDetailValue(element, "");
    if (nftMetadataSummary) nftMetadataSummary.replaceChildren();
    if (nftHistoryBox) nftHistoryBox.replaceChildren();
    return;
  }
  selectedNftText = nftDisplayName(nft);
  if (nftDetailTitle) nftDetailTitle.textContent = nftDisplayName(nft);
  if (nftDetailSubtitle) nftDetailSubtitle.textContent = nftTypeLabel(nft);
  setNftDetailValue(nftDetailFields.name, nftDisplayName(nft));
  setNftDetailValue(nftDetailFields.asset, nftAssetText(nft));
  setNftDetailValue(nftDetailFields.creator, metadataText(nft.creator) ? shortenAddress(nft.creator) : "");
  setNftDetailValue(nftDetailFields.genesis, metadataText(nft.genesis_txid) ? shortTxid(nft.genesis_txid) : "");
  setNftDetailValue(nftDetailFields.metadata, nftMetadataAddress(nft));
  renderNftSummary(nft);
  if (nftHistoryBox) {
    const history = Array.isArray(nft.history) ? nft.history : [];
    nftHistoryBox.replaceChildren(
      ...(history.length > 0
        ? history.map((entry) => nftHistoryRow(plainObject(entry)))
        : [makeElement("div", { className: "nft-history-empty" }, "No provenance records returned.")]),
    );
  }
}

function nftsTotalPages() {
  return Math.max(1, Math.ceil(ownedNftRows.length / NFTS_PAGE_SIZE));
}

function nftsStateText() {
  if (!walletLoaded) return "Load a wallet to view NFTs.";
  if (nftsLoadMessage !== "") return nftsLoadMessage;
  const total = ownedNftRows.length;
  if (total === 0) return nftsLoading ? "Loading owned NFTs..." : "No owned NFTs found for this address.";
  const first = (nftsPage - 1) * NFTS_PAGE_SIZE + 1;
  const caching = nftsCachingVisible ? " - Caching media..." : "";
  if (ownedNfts.length === 0) return `Loading ${first}-${Math.min(first + NFTS_PAGE_SIZE - 1, total)} of ${total} NFTs${caching}`;
  return `Showing ${first}-${Math.min(first + ownedNfts.length - 1, total)} of ${total} NFTs${caching}`;
}

function renderNftsPager() {
  const pages = nftsTotalPages();
  const hidden = ownedNftRows.length <= NFTS_PAGE_SIZE;
  setHidden(nftsPagination, hidden);
  for (const button of nftsPageButtons) {
    const backwards = button.dataset.nftsPage === "first" || button.dataset.nftsPage === "previous";
    button.disabled = hidden || (backwards ? nftsPage <= 1 : nftsPage >= pages);
  }
  if (nftsPageInput) {
    nftsPageInput.value = String(nftsPage);
    nftsPageInput.max = String(pages);
  }
  // The locale formatting is costly in a loop; the count changes only with a new load.
  if (nftsPageTotal && nftsPageTotal.dataset.pages !== String(pages)) {
    nftsPageTotal.dataset.pages = String(pages);
    nftsPageTotal.textContent = formatNumber(pages);
  }
}

function renderNftsStatus() {
  if (nftsStateLine) nftsStateLine.textContent = nftsStateText();
  renderNftsPager();
}

function markSelectedNftCard() {
  if (!nftsList) return;
  for (const card of nftsList.children) card.classList.toggle("active", card.dataset.nftKey === selectedNftKey);
}

function renderNftsPage() {
  if (nftsList) nftsList.replaceChildren(...ownedNfts.map(nftCard));
  renderNftDetail();
  // The detail may have chosen the first card; mark it.
  markSelectedNftCard();
  renderNftsStatus();
}

// One more NFT of the visible page: its card is added to those shown, and the side panel is
// drawn again only when this NFT is the one it shows.
function publishFilledNft(nft) {
  ownedNfts = ownedNfts.concat([nft]);
  if (!nftsList || nftsList.children.length !== ownedNfts.length - 1) {
    renderNftsPage();
    return;
  }
  nftsList.append(nftCard(nft));
  if (ownedNfts.length === 1 || nftKey(nft) === selectedNftKey) {
    renderNftDetail();
    markSelectedNftCard();
  }
  renderNftsStatus();
}

// ---- Loading -------------------------------------------------------------------------------

function nftsWorkIsCurrent(loadId) {
  return loadId === nftsLoadId && currentView === "nfts";
}

function nftGateway(settings) {
  const configured = String(plainObject(settings).ipfs_gateway || "").trim() || DEFAULT_IPFS_GATEWAY;
  return configured.endsWith("/") ? configured : `${configured}/`;
}

// The registry entries the wallet holds a positive balance of, in registry order.
function ownedNftRowsFrom(balances, registry) {
  const held = new Map();
  for (const item of Array.isArray(balances) ? balances : []) {
    if (!item) continue;
    const balance = lenientBigInt(item.balance);
    if (balance > 0n) held.set(`${String(item.asset == null ? "" : item.asset).trim().toLowerCase()}|${Number(item.nft_series || 0)}`, item.balance);
  }
  const rows = [];
  for (const entry of Array.isArray(registry) ? registry : []) {
    if (!entry) continue;
    const name = String(entry.nft_name == null ? "" : entry.nft_name).trim();
    if (name === "") continue;
    const series = Number(entry.series || 0);
    const balance = held.get(`${name.toLowerCase()}|${series}`);
    if (balance === undefined) continue;
    rows.push({
      asset: name,
      nft_name: name,
      series,
      balance: String(balance),
      origin_txid: entry.origin_txid,
      ownership_type: entry.ownership_type,
      remaining_supply: String(entry.remaining_supply ?? "0"),
    });
  }
  return rows;
}

// `mediaError`: why the NFT could not be cached (its picture is then not shown).
function filledNft(row, detail, metadata, imageDataUrl, gateway, mediaError = "") {
  return Object.assign({}, row, plainObject(detail), {
    metadata: plainObject(metadata),
    image_data_url: imageDataUrl == null ? "" : String(imageDataUrl),
    gateway,
    media_error: mediaError,
  });
}

async function nftMetadataFor(invoke, details, gateway) {
  const address = String(details.metadata_uri || details.item_ipfs || "").trim();
  if (address === "") return {};
  const key = `${gateway}|${address}`;
  if (nftMetadataCache.has(key)) return nftMetadataCache.get(key);
  try {
    const metadata = plainObject(await invoke("fetch_ipfs_metadata", { ipfsPath: address, gateway }));
    nftMetadataCache.set(key, metadata);
    return metadata;
  } catch (error) {
    return { description: `Metadata unavailable: ${errorText(error)}` };
  }
}

// One NFT from the node and its metadata, stored in the cache on the way; null when the load
// (or the wallet, whose cache it is) changed during the lookups, so nothing is stored.
async function fetchAndCacheNft(invoke, node, row, gateway, current) {
  const nftName = nftRowName(row);
  const series = nftRowSeries(row);
  const details = plainObject(await invoke("nft_details", { broadcastNode: node, nftName, series }));
  const metadata = await nftMetadataFor(invoke, details, gateway);
  if (!current()) return null;
  const imageUrl = metadataPictureUrl(metadata, gateway);
  let record = null;
  let failure = "";
  try {
    record = await invoke("write_nft_cache", {
      nftName,
      series,
      detailJson: JSON.stringify(details),
      metadataJson: JSON.stringify(metadata),
      imageUrl,
    });
  } catch (error) {
    record = null;
    failure = errorText(error);
  }
  if (record) return filledNft(row, record.detail, record.metadata, record.image_data_url, gateway);
  // Not cached: the NFT shows from what was fetched, without a picture (the page never loads
  // the metadata's address itself), and the side panel says why.
  return filledNft(row, details, metadata, "", gateway, failure);
}

async function hydrateVisibleNftPage(loadId, invoke, node, gateway, force) {
  const sameSession = walletSessionCheck();
  const current = () => loadId === nftsLoadId && sameSession();
  const start = (nftsPage - 1) * NFTS_PAGE_SIZE;
  for (const row of ownedNftRows.slice(start, start + NFTS_PAGE_SIZE)) {
    if (!nftsWorkIsCurrent(loadId)) return;
    let nft;
    try {
      const record = force ? null : await invoke("read_nft_cache", { nftName: nftRowName(row), series: nftRowSeries(row) });
      if (record) {
        nft = filledNft(row, record.detail, record.metadata, record.image_data_url, gateway);
      } else {
        nftsCachingVisible = true;
        renderNftsStatus();
        nft = await fetchAndCacheNft(invoke, node, row, gateway, current);
      }
    } catch (error) {
      nft = filledNft(row, {}, { description: `NFT details unavailable: ${errorText(error)}` }, "", gateway);
    }
    // Work of a load that is no longer the latest is not shown.
    if (!current()) return;
    publishFilledNft(nft);
  }
  if (loadId !== nftsLoadId) return;
  nftsCachingVisible = false;
  renderNftsStatus();
}

async function prepareNftsPage({ force = false } = {}) {
  if (!walletLoaded) {
    ownedNftRows = [];
    ownedNfts = [];
    renderNftsPage();
    return;
  }
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "") {
    ownedNftRows = [];
    ownedNfts = [];
    nftsLoadMessage = "NFT lookup skipped: wallet bridge or broadcast node is unavailable.";
    renderNftsPage();
    return;
  }
  if (nftsLoading && !force) return;

  const loadId = ++nftsLoadId;
  nftsLoadMessage = "";
  nftsLoading = true;
  nftsCachingVisible = false;
  renderNftsPage();
  try {
    const [balances, settings, registry] = await Promise.all([
      invoke("get_active_wallet_balances", { broadcastNode: node }),
      invoke("read_gui_settings"),
      invoke("nft_list", { broadcastNode: node }),
    ]);
    if (!nftsWorkIsCurrent(loadId)) return;
    const gateway = nftGateway(settings);
    ownedNftRows = ownedNftRowsFrom(balances, registry);
    nftsPage = Math.min(Math.max(1, nftsPage), nftsTotalPages());
    Promise.resolve(invoke("prune_nft_cache", { keepKeys: ownedNftRows.map(nftCacheKey) })).catch(() => {});
    ownedNfts = [];
    renderNftsPage();
    await hydrateVisibleNftPage(loadId, invoke, node, gateway, force);
  } catch (error) {
    if (loadId === nftsLoadId) {
      ownedNftRows = [];
      ownedNfts = [];
      nftsLoadMessage = errorText(error);
    }
  } finally {
    if (loadId === nftsLoadId) {
      nftsLoading = false;
      renderNftsPage();
    }
  }
}

// The view's loads stop at their next step (the end of a session); what they filled stays
// shown. Answers whether the visible page was still being loaded or filled.
function stopNftsLoads() {
  const filling = nftsLoading || nftsCachingVisible;
  nftsLoadId += 1;
  nftsLoading = false;
  nftsCachingVisible = false;
  return filling;
}

function resetNftDetailPanel() {
  selectedNftKey = "";
  renderNftDetail();
}

function resetNftsPage() {
  nftsLoadId += 1;
  ownedNftRows = [];
  ownedNfts = [];
  nftsLoadMessage = "";
  nftsPage = 1;
  nftsLoading = false;
  nftsCachingVisible = false;
  resetNftDetailPanel();
  renderNftsPage();
}

// ---- Controls ------------------------------------------------------------------------------

function goToNftsPage(page) {
  const target = Math.min(Math.max(1, Number.isFinite(page) ? Math.trunc(page) : 1), nftsTotalPages());
  nftsLoadId += 1;
  nftsPage = target;
  nftsLoading = false;
  nftsCachingVisible = false;
  ownedNfts = [];
  selectedNftKey = "";
  return prepareNftsPage();
}

for (const button of nftsPageButtons) {
  button.addEventListener("click", () => {
    const last = nftsTotalPages();
    const targets = { first: 1, previous: nftsPage - 1, next: nftsPage + 1, last };
    goToNftsPage(targets[button.dataset.nftsPage]);
  });
}
if (nftsPageInput) {
  nftsPageInput.addEventListener("change", () => {
    goToNftsPage(typedPageNumber(nftsPageInput, nftsTotalPages()));
  });
}
if (nftsList) {
  nftsList.addEventListener("click", (event) => {
    const card = event.target.closest("[data-nft-key]");
    if (!card) return;
    selectedNftKey = card.dataset.nftKey;
    renderNftsPage();
  });
}
if (nftsRefreshButton) {
  nftsRefreshButton.addEventListener("click", () => {
    nftMetadataCache.clear();
    prepareNftsPage({ force: true });
  });
}
