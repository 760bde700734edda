// The open wallet's local transaction history store and the two loops that fill it from the
// node: the dashboard's latest-transactions poll (memory only) and the background sync of
// the paged address history into the store, with the lookup of linked loan contracts.
// Store: one index (index.json, and its sealed segments once it outgrows one) and one record
// file per transaction, composed here and kept by the back end in the wallet's history
// folder. Every store operation takes the wallet cache token when it starts and checks it
// after each await, so an answer read for one wallet never reaches another wallet's view and a
// write never lands in the next wallet's folder.
// Reads: the registry and globals of app_state.js, the decoder and rows of dashboard_network.js.
// Commands: read_local_transaction_index, read_local_transaction_record,
// write_local_transaction_index, write_local_transaction_record, current_block_height,
// latest_address_transactions, paged_address_history, transaction_by_txid.

// ---- Store ---------------------------------------------------------------------------------

const TRANSACTION_RECORD_NAME_LIMIT = 99999999;

function transactionRecordFileName(number) {
  return `${String(number).padStart(8, "0")}.json`;
}

function activeWalletCacheToken() {
  if (!walletLoaded) return "";
  return activeWalletAddressShort || activeWalletAddressHex || activeWalletPath || "";
}

function isActiveWalletCacheToken(token) {
  return walletLoaded && token !== "" && token === activeWalletCacheToken();
}

function plainObjectCopy(value) {
  return isJsonObject(value) ? Object.assign({}, value) : {};
}

// `shareMaps` keeps the three maps of `source` instead of copying them, for a document that
// nothing else holds (just parsed, or about to be written): copying the maps of 100,000 ids
// costs more than reading them.
// The index's times, copied as they are.
const TRANSACTION_INDEX_TIME_KEYS = ["address_history_last_checked_at", "address_history_synced_at", "updated_at"];

function normalizeTransactionIndex(source, shareMaps = false) {
  const object = isJsonObject(source) ? source : {};
  const nextId = Number(object.next_id);
  const map = (value) => (shareMaps && isJsonObject(value) ? value : plainObjectCopy(value));
  const index = {
    next_id: Number.isInteger(nextId) && nextId >= 1 ? nextId : 1,
    ordered_txids: Array.isArray(object.ordered_txids)
      ? object.ordered_txids.filter((txid) => typeof txid === "string" && txid !== "")
      : [],
    txid_to_file: map(object.txid_to_file),
    txid_to_type: map(object.txid_to_type),
    type_to_txids: map(object.type_to_txids),
  };
  for (const key of TRANSACTION_INDEX_TIME_KEYS) {
    if (object[key] !== undefined) index[key] = object[key];
  }
  return index;
}

function normalizeOrderedTxids(object) {
  const seen = new Set();
  const ordered = [];
  for (const txid of Array.isArray(object && object.ordered_txids) ? object.ordered_txids : []) {
    if (typeof txid !== "string" || txid === "" || seen.has(txid)) continue;
    seen.add(txid);
    ordered.push(txid);
  }
  return ordered;
}

// A store's text (blank is an empty document), read without losing a digit. The index holds
// ids, file names and kinds only; its texts (some 1.5 MB a segment of 5,000 ids, its ids full of
// digit runs) are read by plain JSON.parse, `plain`, which costs half the time.
function parseStoreText(text, plain = false) {
  const source = text == null || String(text).trim() === "" ? "{}" : String(text);
  return plain ? JSON.parse(source) : exactJsonParse(source);
}

// One small store document (address book, storage labels) read through `command`: the parsed
// document, and whether a save may replace the file, which holds only when the file read as an
// object whose `member` is absent or an object. A failed read or parse gives an empty
// document that must not be saved over the file.
async function readSmallStoreDocument(invoke, command, member) {
  try {
    const document = parseStoreText(await invoke(command));
    return { document, writable: isJsonObject(document) && (document[member] === undefined || isJsonObject(document[member])) };
  } catch (error) {
    console.error(error);
    return { document: {}, writable: false };
  }
}

// ---- Index in memory -----------------------------------------------------------------------

// The page is the only writer of the index (the sync, one run at a time; a cache clear removes
// it), so the last index read or written for a wallet is kept with its distinct ids, and the
// history view reads that every two seconds rather than the whole index, which for 100,000
// transactions is some 30 MB of text in 21 files to move and parse. Every write moves the epoch
// on when it starts and when it ends, and so does forgetting: a read that overlapped either
// leaves the memory alone, so it never holds an index older than one already written.
let transactionIndexMemory = null;
let transactionIndexMemoryEpoch = 0;

// The entry kept for `index`: its top-level keys copied (the sync goes on adding to the index
// it read, only ever under ids this entry does not list) without the lists by type, which no
// reader of the entry uses, and its distinct ordered ids.
function transactionIndexEntry(token, index, ordered = normalizeOrderedTxids(index)) {
  return { token, index: Object.assign({}, index, { type_to_txids: {} }), ordered };
}

function forgetTransactionIndexMemory() {
  transactionIndexMemoryEpoch += 1;
  transactionIndexMemory = null;
}

// The index of the wallet of `token` as an entry: the sync's, else the one in memory, else read
// (and kept).
async function transactionIndexEntryFor(token) {
  const synced = syncedTransactionIndexFor(token);
  if (synced) return syncedTransactionIndexEntry(synced);
  const held = transactionIndexMemory;
  if (held && held.token === token && isActiveWalletCacheToken(token)) return held;
  return readTransactionIndexEntry(token);
}

// The index of the wallet of `token` whole: the sync's while it holds one, else read from
// the back end.
async function readTransactionIndexEntry(token) {
  const synced = syncedTransactionIndexFor(token);
  if (synced) return Object.assign({ source: synced.index }, syncedTransactionIndexEntry(synced));
  return readTransactionIndexEntryFromDisk(token);
}

// Also answers `seal`, what the index's segments on disk hold, for the sync, its one writer.
async function readTransactionIndexEntryFromDisk(token) {
  const invoke = bridgeInvoke();
  const empty = () => Object.assign(transactionIndexEntry(token, normalizeTransactionIndex({})), { seal: emptyIndexSeal() });
  if (!invoke || !isActiveWalletCacheToken(token)) return empty();
  const epoch = transactionIndexMemoryEpoch;
  const stored = await readStoredTransactionIndex(invoke, token);
  if (!stored || !isActiveWalletCacheToken(token)) return empty();
  const entry = transactionIndexEntry(token, stored.index, stored.ordered);
  if (epoch === transactionIndexMemoryEpoch) transactionIndexMemory = entry;
  // The whole document goes to the caller only: kept in memory, it would hold on to the lists
  // by type the entry leaves out.
  return Object.assign({ source: stored.index, seal: stored.seal }, entry);
}

// The index as read from the back end, whole, with its distinct ordered ids (computed once,
// with the entry).
async function readTransactionIndexWithOrder(token) {
  const entry = await readTransactionIndexEntry(token);
  return { index: entry.source || entry.index, ordered: entry.ordered };
}

async function readTransactionIndexObject(token) {
  return (await readTransactionIndexWithOrder(token)).index;
}

// ---- The sync's index ----------------------------------------------------------------------

// A run of the sync reads the index once and keeps it, adding each page to it in place: a page
// costs the same whatever the store holds. Its ids are distinct, in order, and sets of the ids
// it lists (overall and by type) answer whether an id is there. It names only records on disk
// (an id is added once its record is written), so readers are given it rather than the index
// file, which it may be ahead of: it is written (the segments filled since, then the head) once
// the store has grown by an eighth since the last write, or by an eighth of a segment in a store
// larger than one, when the store has caught up and when the run ends; no write moves more than
// a head and a few segments, however large the store. A page whose index was not written yet
// is fetched again after a crash, its records written again under the same numbers.
const SYNCED_INDEX_WRITE_GROWTH = 1 / 8;
let syncedTransactionIndex = null;
const transactionIndexMembers = new WeakMap();

function syncedTransactionIndexFor(token) {
  const held = syncedTransactionIndex;
  return held && held.token === token && isActiveWalletCacheToken(token) ? held : null;
}

// A copy of the ids' list (a few milliseconds for 100,000), so a reader's list does not grow
// under it while it reads records.
function syncedTransactionIndexEntry(synced) {
  return { token: synced.token, index: synced.index, ordered: synced.index.ordered_txids.slice() };
}

// Keeps the sets of what `index` lists, for addIndexTransaction; `index.ordered_txids` must be
// distinct already.
function holdTransactionIndexMembers(index) {
  transactionIndexMembers.set(index, { ordered: new Set(index.ordered_txids), byType: new Map() });
}

function emptyTransactionCache(index) {
  return cacheOverIndex(index, []);
}

// The index's maps are shared with the cache, not copied: an index of 100,000 ids would
// otherwise be copied at every page shown.
function cacheOverIndex(index, orderedTxids) {
  const source = isJsonObject(index) && isJsonObject(index.txid_to_file) ? index : normalizeTransactionIndex(index);
  return Object.assign({}, source, { ordered_txids: orderedTxids, transactions: {} });
}

async function readTransactionCacheRecords(index, txids, token) {
  const invoke = bridgeInvoke();
  const wanted = normalizeOrderedTxids({ ordered_txids: txids });
  const cache = cacheOverIndex(index, wanted);
  for (const txid of wanted) {
    if (!invoke || !isActiveWalletCacheToken(token)) return emptyTransactionCache(index);
    const fileName = cache.txid_to_file[txid];
    if (typeof fileName !== "string" || fileName === "") continue;
    let record;
    try {
      record = parseStoreText(await invoke("read_local_transaction_record", { fileName }));
    } catch (error) {
      continue;
    }
    if (!isActiveWalletCacheToken(token)) return emptyTransactionCache(index);
    if (!isJsonObject(record) || Object.keys(record).length === 0) continue;
    cache.transactions[txid] = repairCachedTransactionRecord(txid, record);
  }
  return cache;
}

async function readTransactionCacheObject(token) {
  const { index, ordered } = await readTransactionIndexWithOrder(token);
  return readTransactionCacheRecords(index, ordered, token);
}

function transactionRecordsForTxids(cache, txids) {
  const records = [];
  const transactions = cache && isJsonObject(cache.transactions) ? cache.transactions : {};
  for (const txid of Array.isArray(txids) ? txids : []) {
    const record = transactions[txid];
    if (isJsonObject(record)) records.push(Object.assign({ txid }, record, { txid }));
  }
  return records;
}

function addIndexTransaction(index, txid, txtype) {
  const members = transactionIndexMembers.get(index);
  if (typeof index.txid_to_file[txid] !== "string") {
    index.txid_to_file[txid] = transactionRecordFileName(index.next_id);
    index.next_id += 1;
  }
  if (members ? !members.ordered.has(txid) : !index.ordered_txids.includes(txid)) {
    index.ordered_txids.push(txid);
    if (members) members.ordered.add(txid);
  }
  const type = Number(txtype || 0);
  index.txid_to_type[txid] = type;
  const key = String(type);
  if (!Array.isArray(index.type_to_txids[key])) {
    index.type_to_txids[key] = [];
    if (members) members.byType.delete(key);
  }
  const list = index.type_to_txids[key];
  let ofType = members ? members.byType.get(key) : null;
  if (members && !ofType) {
    ofType = new Set(list);
    members.byType.set(key, ofType);
  }
  if (ofType ? !ofType.has(txid) : !list.includes(txid)) {
    list.push(txid);
    if (ofType) ofType.add(txid);
  }
  return index.txid_to_file[txid];
}

function transactionRecordFromRpc(entry) {
  const bytes = Array.isArray(entry && entry.transaction_bytes) ? entry.transaction_bytes : [];
  const stated = entry ? Number(entry.transaction_type) : NaN;
  const txtype = entry && entry.transaction_type !== undefined && entry.transaction_type !== null && Number.isFinite(stated)
    ? stated
    : bytes.length > 0 ? readU8(bytes, 0) : 0;
  const height = Number(entry && entry.block_height);
  const block = height > 0 ? height : null;
  return {
    type: txTypeKey(txtype),
    txtype,
    block,
    status: walletStatusForBlock(block),
    transaction: decodeLightweightTransaction(bytes),
    miner_earnings: Array.isArray(entry && entry.miner_earnings) ? entry.miner_earnings : [],
  };
}

function firstPresentNumber(record, keys) {
  for (const key of keys) {
    if (record[key] !== undefined && record[key] !== null && record[key] !== "") {
      const value = Number(record[key]);
      if (Number.isFinite(value)) return value;
    }
  }
  return null;
}

function repairCachedTransactionRecord(txid, record) {
  const source = isJsonObject(record) ? record : {};
  const block = blockValueFromRecord(source);
  let transaction = source.transaction;
  if (!isJsonObject(transaction)) transaction = isJsonObject(source.decoded_transaction) ? source.decoded_transaction : source.transaction;
  const storedType = firstPresentNumber(source, ["txtype", "transaction_type"]);
  const txtype = storedType !== null ? storedType : decodedTransactionType(transaction);
  const type = typeof source.type === "string" && source.type.trim() !== "" ? source.type : txTypeKey(txtype);
  return {
    txid,
    type,
    txtype,
    block,
    status: walletStatusForBlock(block),
    transaction,
    linked_transactions: isJsonObject(source.linked_transactions) ? source.linked_transactions : {},
    miner_earnings: Array.isArray(source.miner_earnings) ? source.miner_earnings : [],
  };
}

async function writeTransactionRecordFile(fileName, record, token) {
  const invoke = bridgeInvoke();
  if (!invoke || !isActiveWalletCacheToken(token)) return;
  await trackWalletStoreWrite(invoke("write_local_transaction_record", { fileName, recordJson: JSON.stringify(record) }));
}

// ---- The index on disk ------------------------------------------------------------------
//
// The index is kept as a head, index.json, and sealed segments of INDEX_SEGMENT_SIZE ids each
// ("index-000001.json", ... under `segment` 1, ...), oldest first, which the head counts
// (`segments`) and which never change once counted. A segment holds its ids in order, their file
// names and kinds, and from each list by kind the run of ids that follows the earlier segments'
// runs; the head holds the rest, `next_id` and the times. A store of fewer ids than a segment is
// index.json alone, as it always was, and so is a store written before segments until its next
// write. Each read and each write moves one file of a bounded size, so that no step of the page
// costs more as the history grows.
const INDEX_SEGMENT_SIZE = 5000;
const INDEX_SEGMENT_LIMIT = 999999;

// What of an index its segments on disk hold: their count, the ids they list (the first of the
// index's distinct ordered ids) and, by kind, the length of each list's sealed run.
function emptyIndexSeal() {
  return { segments: 0, sealed: 0, sealedTypes: new Map() };
}

// Moves `seal` on past one more segment on disk: its `ids` ids and its runs by kind.
function sealIndexSegment(seal, ids, lengths) {
  seal.segments += 1;
  seal.sealed += ids;
  for (const [key, length] of lengths) seal.sealedTypes.set(key, (seal.sealedTypes.get(key) || 0) + length);
}

function hasOwnKey(object, key) {
  return Object.prototype.hasOwnProperty.call(object, key);
}

function damagedIndexSegment(segment) {
  return new Error(`Transaction index segment ${segment} is missing or damaged.`);
}

// The segments a head counts: none when it names none; a count that is not a whole number in
// range is a damaged index.
function indexSegmentCount(head) {
  if (!isJsonObject(head) || head.segments === undefined) return 0;
  const count = head.segments;
  if (!Number.isInteger(count) || count < 0 || count > INDEX_SEGMENT_LIMIT) throw damagedIndexSegment(count);
  return count;
}

// Adds a part (segment or head) to the index read so far: its ids not listed yet, its maps'
// entries and its lists by kind after the lists already read. Answers the number of ids added.
function appendIndexPart(index, seen, part) {
  let added = 0;
  for (const txid of Array.isArray(part.ordered_txids) ? part.ordered_txids : []) {
    if (typeof txid !== "string" || txid === "" || seen.has(txid)) continue;
    seen.add(txid);
    index.ordered_txids.push(txid);
    added += 1;
  }
  for (const key of ["txid_to_file", "txid_to_type"]) {
    const map = part[key];
    if (!isJsonObject(map)) continue;
    for (const txid of Object.keys(map)) index[key][txid] = map[txid];
  }
  const lengths = new Map();
  if (isJsonObject(part.type_to_txids)) {
    for (const [key, list] of Object.entries(part.type_to_txids)) {
      const held = index.type_to_txids[key];
      if (!Array.isArray(list)) {
        if (!hasOwnKey(index.type_to_txids, key)) index.type_to_txids[key] = list;
        continue;
      }
      const into = Array.isArray(held) ? held : (index.type_to_txids[key] = []);
      for (const txid of list) into.push(txid);
      lengths.set(key, list.length);
    }
  }
  return { added, lengths };
}

// The index of the open wallet as the back end keeps it: the head, and the segments it counts
// one at a time. Answers the whole index, its distinct ordered ids and what its segments hold,
// or null once the token is stale.
async function readStoredTransactionIndex(invoke, token) {
  const text = await invoke("read_local_transaction_index");
  if (!isActiveWalletCacheToken(token)) return null;
  const head = parseStoreText(text, true);
  const count = indexSegmentCount(head);
  if (count === 0) {
    const index = normalizeTransactionIndex(head, true);
    return { index, ordered: normalizeOrderedTxids(index), seal: emptyIndexSeal() };
  }
  const index = normalizeTransactionIndex({});
  const seen = new Set();
  const seal = emptyIndexSeal();
  for (let segment = 1; segment <= count; segment += 1) {
    const part = parseStoreText(await invoke("read_local_transaction_index", { segment }), true);
    if (!isActiveWalletCacheToken(token)) return null;
    if (!isJsonObject(part) || !Array.isArray(part.ordered_txids) || part.ordered_txids.length !== INDEX_SEGMENT_SIZE) {
      throw damagedIndexSegment(segment);
    }
    const { added, lengths } = appendIndexPart(index, seen, part);
    sealIndexSegment(seal, added, lengths);
  }
  appendIndexPart(index, seen, head);
  const top = normalizeTransactionIndex(head, true);
  index.next_id = top.next_id;
  for (const key of TRANSACTION_INDEX_TIME_KEYS) {
    if (top[key] !== undefined) index[key] = top[key];
  }
  return { index, ordered: index.ordered_txids, seal };
}

// The part of `index` for `ids` (the ids after those of earlier parts): their file names and
// kinds, and from each list by kind the run of ids in `ids` that starts where `taken` says the
// earlier parts' runs end. Answers the part and the length of each run taken.
function indexSegmentPart(index, ids, taken) {
  const members = new Set(ids);
  const part = { ordered_txids: ids, txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  for (const txid of ids) {
    if (hasOwnKey(index.txid_to_file, txid)) part.txid_to_file[txid] = index.txid_to_file[txid];
    if (hasOwnKey(index.txid_to_type, txid)) part.txid_to_type[txid] = index.txid_to_type[txid];
  }
  const lengths = new Map();
  for (const [key, list] of Object.entries(index.type_to_txids)) {
    if (!Array.isArray(list)) continue;
    const from = taken.get(key) || 0;
    let end = from;
    while (end < list.length && members.has(list[end])) end += 1;
    if (end === from) continue;
    part.type_to_txids[key] = list.slice(from, end);
    lengths.set(key, end - from);
  }
  return { part, lengths };
}

// The head over the segments of `seal`: the index's keys in their order, for the ids after the
// sealed ones, with the rest of each list by kind, and the count of segments last.
function indexHeadPart(index, ordered, seal) {
  const ids = ordered.slice(seal.sealed);
  const { part } = indexSegmentPart(index, ids, seal.sealedTypes);
  const lists = {};
  for (const [key, list] of Object.entries(index.type_to_txids)) {
    lists[key] = Array.isArray(list) ? list.slice(seal.sealedTypes.get(key) || 0) : list;
  }
  const head = Object.assign({}, index, { ordered_txids: ids, txid_to_file: part.txid_to_file, txid_to_type: part.txid_to_type, type_to_txids: lists });
  head.segments = seal.segments;
  return head;
}

// Answers whether the index was written: not with a stale token, nor once the session is held
// for a switch, whose wait for the writes on their way has begun (each file is sent only while
// the wallet's session is still the one the write began in). `distinct`: the index's ids hold
// no repeats (the sync's own index), so they are taken as they are. `seal`: what the segments on
// disk hold, moved on as each new segment is written; the ids of every whole segment past it
// are sealed first, oldest first, and the head, which counts them, last.
async function writeTransactionCacheObject(index, token, distinct = false, seal = emptyIndexSeal()) {
  const invoke = bridgeInvoke();
  if (!invoke || !isActiveWalletCacheToken(token) || walletSessionHeld) return false;
  const sameSession = walletSessionCheck();
  const going = () => isActiveWalletCacheToken(token) && !walletSessionHeld && sameSession();
  const normalized = normalizeTransactionIndex(index, true);
  normalized.updated_at = new Date().toISOString();
  const ordered = distinct ? normalized.ordered_txids : normalizeOrderedTxids(normalized);
  const epoch = ++transactionIndexMemoryEpoch;
  try {
    while (ordered.length - seal.sealed >= INDEX_SEGMENT_SIZE) {
      const ids = ordered.slice(seal.sealed, seal.sealed + INDEX_SEGMENT_SIZE);
      const { part, lengths } = indexSegmentPart(normalized, ids, seal.sealedTypes);
      const indexJson = JSON.stringify(part);
      if (!going()) return false;
      await trackWalletStoreWrite(invoke("write_local_transaction_index", { indexJson, segment: seal.segments + 1 }));
      sealIndexSegment(seal, ids.length, lengths);
    }
    const indexJson = JSON.stringify(seal.segments === 0 ? normalized : indexHeadPart(normalized, ordered, seal));
    if (!going()) return false;
    await trackWalletStoreWrite(invoke("write_local_transaction_index", { indexJson }));
  } catch (error) {
    forgetTransactionIndexMemory();
    throw error;
  } finally {
    transactionIndexMemoryEpoch += 1;
  }
  if (epoch + 1 === transactionIndexMemoryEpoch) {
    transactionIndexMemory = { token, index: Object.assign({}, normalized, { type_to_txids: {} }), ordered };
  }
  return true;
}

function updateTransactionCacheChainStatus(cache, height = latestKnownBlockHeight) {
  const transactions = cache && isJsonObject(cache.transactions) ? cache.transactions : {};
  for (const record of Object.values(transactions)) {
    if (isJsonObject(record)) record.status = walletStatusForBlock(blockValueFromRecord(record), height);
  }
  return cache;
}

// ---- Tip height ----------------------------------------------------------------------------

async function refreshCurrentBlockHeight() {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node || !walletLoaded) return latestKnownBlockHeight;
  const chosen = chosenNodeCheck(node);
  try {
    const height = await invokeWalletRpcWithBackoff("Block height lookup",
      () => invoke("current_block_height", { broadcastNode: node }), () => walletLoaded && chosen());
    if (chosen()) latestKnownBlockHeight = Number(height) > 0 ? Number(height) : 0;
  } catch (error) {
    if (chosen()) latestKnownBlockHeight = 0;
  }
  return latestKnownBlockHeight;
}

// ---- Linked transactions -------------------------------------------------------------------

function linkedTransactionIdsFor(transaction) {
  if (Array.isArray(transaction)) {
    return readU8(transaction, 0) === 8 ? [bytesToHex(transaction, 13, 45)] : [];
  }
  const payment = isJsonObject(transaction) ? transaction.unsigned_contract_payment : null;
  const hash = isJsonObject(payment) ? String(payment.contract_hash || "").trim().toLowerCase() : "";
  return hash ? [hash] : [];
}

function cachedRecordNeedsRefresh(record) {
  if (!isJsonObject(record) || record.transaction === undefined || record.transaction === null) return true;
  if (Array.isArray(record.transaction)) return true;
  const linked = isJsonObject(record.linked_transactions) ? record.linked_transactions : {};
  return linkedTransactionIdsFor(record.transaction).some((txid) => !isJsonObject(linked[txid]));
}

function linkedRecordFromLookup(txid, answer) {
  const height = Number(answer && answer.block_height);
  return repairCachedTransactionRecord(txid, {
    txid,
    block: height > 0 ? height : null,
    transaction: answer ? answer.transaction : undefined,
    transaction_type: answer ? answer.transaction_type : undefined,
    miner_earnings: [],
  });
}

async function hydrateLinkedTransactionsForRecord(txid, record, invoke, broadcastNode, cache, shouldContinue, linkedLookupDelayMs) {
  if (!isJsonObject(record) || record.transaction === undefined || record.transaction === null) return record;
  if (!cachedRecordNeedsRefresh(record)) return record;
  const linked = Object.assign({}, isJsonObject(record.linked_transactions) ? record.linked_transactions : {});
  const known = cache && isJsonObject(cache.transactions) ? cache.transactions : {};
  for (const linkedId of linkedTransactionIdsFor(record.transaction)) {
    const present = linked[linkedId];
    if (isJsonObject(present) && present.transaction !== undefined && present.transaction !== null) continue;
    const candidate = [known[linkedId], present].find((item) => isJsonObject(item) && isJsonObject(item.transaction));
    if (candidate) {
      linked[linkedId] = repairCachedTransactionRecord(linkedId, candidate);
      continue;
    }
    if (linkedLookupDelayMs > 0) await sleepMs(linkedLookupDelayMs);
    if (!shouldContinue()) throw new Error("Linked transaction lookup cancelled");
    const answer = await invokeWalletRpcWithBackoff("Linked transaction lookup",
      () => invoke("transaction_by_txid", { broadcastNode, txid: linkedId }), shouldContinue);
    linked[linkedId] = linkedRecordFromLookup(linkedId, answer);
  }
  return repairCachedTransactionRecord(txid, Object.assign({}, record, { linked_transactions: linked }));
}

// ---- Rows of the recent-transactions panel -------------------------------------------------

function recentTransactionField(object, names, fallback) {
  for (const name of names) {
    const value = object ? object[name] : undefined;
    if (value === undefined || value === null) continue;
    const text = String(value);
    if (text.trim() !== "") return text;
  }
  return fallback;
}

function normalizeRecentTransactionRecords(entries, { preserveOrder = false } = {}) {
  const list = Array.isArray(entries) ? entries.filter(isJsonObject) : [];
  const ordered = preserveOrder ? list : [...list].sort((a, b) => Number(b.block_height || 0) - Number(a.block_height || 0));
  const rows = [];
  for (const entry of ordered) {
    const block = entry.block_height !== undefined ? entry.block_height : entry.block;
    for (const row of parseDashboardTransactionRows(entry.txid, block, entry.transaction, entry.linked_transactions, entry.miner_earnings)) {
      row.status = walletStatusForBlock(row.block_height);
      rows.push(row);
    }
  }
  return rows;
}

function transactionStatusBadge(status) {
  return makeElement("span", { className: `table-status ${status === "Confirmed" ? "confirmed" : "pending"}` }, status);
}

function renderRecentTransactions(rows) {
  if (!recentTransactionsBody) return;
  const shown = (Array.isArray(rows) ? rows : []).slice(0, DASHBOARD_RECENT_LIMIT);
  recentTransactionsBody.replaceChildren(...shown.map((row) => {
    const status = recentTransactionField(row, ["status"], "Pending");
    return makeElement("tr", {},
      makeElement("td", {}, recentTransactionField(row, ["type"], "Transaction")),
      makeElement("td", {}, recentTransactionField(row, ["asset"], activeBaseCoin())),
      makeElement("td", {}, recentTransactionField(row, ["counterparty"], shortenAddress(row.txid))),
      makeElement("td", {}, transactionStatusBadge(status)),
      makeElement("td", { className: "amount" }, recentTransactionField(row, ["amount"], "")));
  }));
}

function recentPanelHasRows() {
  return Boolean(recentTransactionsBody && recentTransactionsBody.children.length > 0);
}

// True while the panel shows the failure of the last poll, which stays until a poll succeeds
// (the next poll does not turn it back into the loading line).
let latestTransactionsFailureShown = false;

// Also forgets the index in memory: this runs when the wallet, its registration, the node or
// the stored history changes.
function resetLatestDashboardTransactionsMemory() {
  latestDashboardTxids = [];
  latestDashboardTransactionRecords = new Map();
  latestTransactionsFailureShown = false;
  forgetTransactionIndexMemory();
}

function showLatestTransactionsFailure(text) {
  clearRecentTransactionsRows();
  setRecentTransactionsState(text || "Unable to load latest transactions right now.");
  latestTransactionsFailureShown = true;
}

function latestEntriesInMemory() {
  return latestDashboardTxids.map((txid) => latestDashboardTransactionRecords.get(txid)).filter(Boolean);
}

function restoreLatestDashboardTransactionsFromMemory() {
  if (latestDashboardTxids.length === 0 || latestDashboardTransactionRecords.size === 0) return false;
  const entries = latestEntriesInMemory();
  if (entries.length === 0) return false;
  renderRecentTransactions(normalizeRecentTransactionRecords(entries, { preserveOrder: true }));
  setRecentTransactionsState("");
  return true;
}

// ---- Latest-transactions poll --------------------------------------------------------------

function shouldPollLatestDashboardTransactions() {
  return walletLoaded && registrationRegistered && currentView === "dashboard";
}

function latestEntryRecord(entry) {
  return {
    txid: String(entry.txid),
    block_height: Number(entry.block_height) > 0 ? Number(entry.block_height) : null,
    transaction: entry.transaction_bytes,
    transaction_bytes: entry.transaction_bytes,
    transaction_type: entry.transaction_type,
    miner_earnings: Array.isArray(entry.miner_earnings) ? entry.miner_earnings : [],
    linked_transactions: {},
  };
}

async function syncLatestDashboardTransactions() {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!shouldPollLatestDashboardTransactions() || latestTransactionsSyncInFlight === node) return;
  if (!invoke || !node) return;
  const syncId = ++latestTransactionsSyncId;
  latestTransactionsSyncInFlight = node;
  const sameSession = walletSessionCheck();
  const chosen = chosenNodeCheck(node);
  const current = () => syncId === latestTransactionsSyncId && chosen() && shouldPollLatestDashboardTransactions();
  const beganEmpty = !recentPanelHasRows();
  try {
    if (!beganEmpty) await refreshCurrentBlockHeight();
    else if (!latestTransactionsFailureShown) setRecentTransactionsState("Checking latest transactions...", "loading");
    const entries = await invokeWalletRpcWithBackoff("Latest address transaction lookup",
      () => invoke("latest_address_transactions", { broadcastNode: node, limit: DASHBOARD_RECENT_LIMIT }), current);
    if (!current()) return;
    const list = Array.isArray(entries) ? entries : [];
    if (list.length === 0) {
      resetLatestDashboardTransactionsMemory();
      clearRecentTransactionsRows();
      setRecentTransactionsState("No transactions found.");
      return;
    }
    const done = { transactions: {} };
    const txids = [];
    const records = new Map();
    for (const entry of list) {
      if (!entry || !entry.txid || !Array.isArray(entry.transaction_bytes)) continue;
      const record = latestEntryRecord(entry);
      const hydrated = await hydrateLinkedTransactionsForRecord(record.txid,
        Object.assign({}, record, { block: record.block_height }), invoke, node, done, current, 0);
      if (!current()) return;
      record.linked_transactions = hydrated.linked_transactions || {};
      done.transactions[record.txid] = hydrated;
      if (!records.has(record.txid)) txids.push(record.txid);
      records.set(record.txid, record);
    }
    latestDashboardTxids = txids;
    latestDashboardTransactionRecords = records;
    latestTransactionsFailureShown = false;
    renderRecentTransactions(normalizeRecentTransactionRecords(latestEntriesInMemory(), { preserveOrder: true }));
    setRecentTransactionsState("");
    if (beganEmpty) {
      await refreshCurrentBlockHeight();
      if (current()) renderRecentTransactions(normalizeRecentTransactionRecords(latestEntriesInMemory(), { preserveOrder: true }));
    }
  } catch (error) {
    if (syncId === latestTransactionsSyncId && sameSession() && !recentPanelHasRows()) showLatestTransactionsFailure(errorText(error));
  } finally {
    if (syncId === latestTransactionsSyncId && sameSession() && !recentPanelHasRows() && recentTransactionsState
        && recentTransactionsState.classList.contains("loading")) {
      showLatestTransactionsFailure("");
    }
    if (latestTransactionsSyncInFlight === node) latestTransactionsSyncInFlight = false;
  }
}

function startLatestDashboardTransactionsPolling() {
  if (latestDashboardTransactionsTimer || !shouldPollLatestDashboardTransactions()) return;
  syncLatestDashboardTransactions();
  latestDashboardTransactionsTimer = setInterval(() => syncLatestDashboardTransactions(), DASHBOARD_LATEST_REFRESH_MS);
}

// A poll still running keeps its running mark until it ends (dropping its answer), so a poll
// started after a return to the dashboard never runs beside it. The mark is of the node asked:
// a poll of the node chosen after it does not wait for a poll of the node left.
function stopLatestDashboardTransactionsPolling() {
  latestTransactionsSyncId += 1;
  if (latestDashboardTransactionsTimer) clearInterval(latestDashboardTransactionsTimer);
  latestDashboardTransactionsTimer = null;
}

function updateLatestDashboardTransactionsPolling() {
  if (shouldPollLatestDashboardTransactions()) startLatestDashboardTransactionsPolling();
  else stopLatestDashboardTransactionsPolling();
}

// ---- Background sync -----------------------------------------------------------------------

// Waits of the sync wake early when the sync is stopped, so a stop (and the start after a
// cache clear) never waits out an idle or back-off period.
const backgroundSyncWakers = new Set();

function backgroundSyncWait(ms) {
  return new Promise((resolve) => {
    const wake = () => {
      clearTimeout(timer);
      backgroundSyncWakers.delete(wake);
      resolve();
    };
    const timer = setTimeout(wake, ms);
    backgroundSyncWakers.add(wake);
  });
}

function wakeBackgroundSyncWaits() {
  for (const wake of [...backgroundSyncWakers]) wake();
}

function shouldContinueBackgroundTransactionSync(syncId, token) {
  return syncId === backgroundTransactionSyncId && walletLoaded && registrationRegistered && isActiveWalletCacheToken(token);
}

// The generation and wallet of the run started last: it is still running while both are
// current (every stop takes a new generation).
let backgroundTransactionSyncStarted = { syncId: 0, token: "" };

function startBackgroundTransactionSync() {
  if (!walletLoaded || !registrationRegistered) return backgroundTransactionSyncPromise;
  const token = activeWalletCacheToken();
  const syncId = ++backgroundTransactionSyncId;
  backgroundTransactionSyncStarted = { syncId, token };
  wakeBackgroundSyncWaits();
  // A run starts only once every earlier run has ended, so two runs never add transactions to
  // the index at once (they would hand out the same record numbers and drop index entries).
  backgroundTransactionSyncPromise = backgroundTransactionSyncPromise
    .then(() => runBackgroundTransactionSync(syncId, 0, token))
    .catch((error) => console.error(error));
  return backgroundTransactionSyncPromise;
}

// Starts the sync unless a run for the open wallet is already going (which it leaves alone,
// where a start would cut its page short).
function ensureBackgroundTransactionSync() {
  const started = backgroundTransactionSyncStarted;
  if (started.syncId === backgroundTransactionSyncId && isActiveWalletCacheToken(started.token)) return backgroundTransactionSyncPromise;
  return startBackgroundTransactionSync();
}

async function stopBackgroundTransactionSync() {
  backgroundTransactionSyncId += 1;
  wakeBackgroundSyncWaits();
  await backgroundTransactionSyncPromise;
}

// Records stored without a block are looked up again once the store has caught up, so a
// transaction that was in the mempool when it was stored does not stay "Unconfirmed".
// The run keeps the ids it knows to be unconfirmed (those it stored itself, and those found by
// a sweep) as a queue. Each caught-up pass reads one window of at most a page of record files,
// moving from the newest stored id to the oldest and starting again at the newest, so every
// record is read again eventually without reading the whole store at once; then it looks up
// at most UNCONFIRMED_LOOKUPS_PER_PASS queued ids, each after the wait of the linked lookups.
// An id still without a block goes to the back of the queue, so one that never confirms cannot
// hold back the others, nor keep the sync from the node's next page for long.
const UNCONFIRMED_LOOKUPS_PER_PASS = 10;

async function sweepForUnconfirmedTransactions(run, index, ordered) {
  if (run.sweepEnd <= 0 || run.sweepEnd > ordered.length) run.sweepEnd = ordered.length;
  const start = Math.max(0, run.sweepEnd - BACKGROUND_HISTORY_PAGE_SIZE);
  const cache = await readTransactionCacheRecords(index, ordered.slice(start, run.sweepEnd), run.token);
  run.sweepEnd = start;
  for (const [txid, record] of Object.entries(cache.transactions)) if (record.block === null) run.unconfirmed.add(txid);
}

async function recheckUnconfirmedTransactions(run, index, ordered, invoke, node, keepGoing) {
  await sweepForUnconfirmedTransactions(run, index, ordered);
  for (const txid of [...run.unconfirmed].slice(0, UNCONFIRMED_LOOKUPS_PER_PASS)) {
    if (!keepGoing()) return;
    run.unconfirmed.delete(txid);
    const fileName = index.txid_to_file[txid];
    if (typeof fileName !== "string") continue;
    await backgroundSyncWait(BACKGROUND_TX_FETCH_DELAY_MS);
    if (!keepGoing()) return;
    let answer;
    try {
      answer = await invokeWalletRpcWithBackoff("Transaction lookup",
        () => invoke("transaction_by_txid", { broadcastNode: node, txid }), keepGoing);
    } catch (error) {
      answer = null;
    }
    if (!keepGoing()) return;
    const height = Number(answer && answer.block_height);
    if (!(height > 0)) {
      run.unconfirmed.add(txid);
      continue;
    }
    const stored = (await readTransactionCacheRecords(index, [txid], run.token)).transactions[txid];
    if (!keepGoing()) return;
    if (stored) {
      await writeTransactionRecordFile(fileName, repairCachedTransactionRecord(txid, Object.assign({}, stored, { block: height })), run.token);
      // The history view draws its page again when the index's time moves; the index held
      // in memory is not written for a record's block.
      index.updated_at = new Date().toISOString();
    }
  }
}

// The run's index: read at its first pass (again after a pass that failed to read it) and then
// kept; readers are given it from then on.
async function syncedIndexOfRun(run) {
  if (run.store) return run.store;
  const entry = await readTransactionIndexEntryFromDisk(run.token);
  if (!isActiveWalletCacheToken(run.token)) return null;
  const index = entry.source || normalizeTransactionIndex({});
  index.ordered_txids = entry.ordered.slice();
  holdTransactionIndexMembers(index);
  run.store = { token: run.token, index, seal: entry.seal, written: index.ordered_txids.length, checked: false };
  syncedTransactionIndex = run.store;
  return run.store;
}

async function writeSyncedIndex(store) {
  const count = store.index.ordered_txids.length;
  if (await writeTransactionCacheObject(store.index, store.token, true, store.seal)) store.written = count;
}

function syncedIndexWriteDue(store) {
  const grown = store.index.ordered_txids.length - store.written;
  return grown > 0 && grown >= Math.min(store.written, INDEX_SEGMENT_SIZE) * SYNCED_INDEX_WRITE_GROWTH;
}

// At the end of a run: what the run added is written, for the wallet it belongs to only (not
// once its session is held for a switch: the next start fetches those pages again), and
// readers go back to the index file.
async function finishSyncedIndex(run) {
  const store = run.store;
  if (!store) return;
  try {
    if (store.written < store.index.ordered_txids.length && isActiveWalletCacheToken(store.token)) await writeSyncedIndex(store);
  } catch (error) {
    console.error(error);
  } finally {
    if (syncedTransactionIndex === store) syncedTransactionIndex = null;
  }
}

// A pass asks the node chosen when it began; once another is chosen it ends ("moved") and the
// next pass, at once, asks that one.
async function runBackgroundTransactionSyncPass(run, invoke, runGoing) {
  const node = activeBroadcastNode();
  run.node = node;
  if (!node) return "idle";
  const keepGoing = () => runGoing() && activeBroadcastNode() === node;
  const halt = () => (runGoing() ? "moved" : "stop");
  if ((await refreshCurrentBlockHeight()) === 0) return keepGoing() ? "idle" : halt();
  if (!keepGoing()) return halt();
  const store = await syncedIndexOfRun(run);
  if (!store || !keepGoing()) return halt();
  const { index } = store;
  const ordered = index.ordered_txids;
  const skip = ordered.length;
  const page = await invokeWalletRpcWithBackoff("Paged address history lookup",
    () => invoke("paged_address_history", { broadcastNode: node, skip, limit: BACKGROUND_HISTORY_PAGE_SIZE }), keepGoing);
  if (!keepGoing()) return halt();
  const entries = Array.isArray(page) ? page : [];
  if (entries.length === 0) {
    const now = new Date().toISOString();
    index.address_history_last_checked_at = now;
    index.address_history_synced_at = now;
    // Caught up: the index is written when it holds what the file does not, and once a run
    // with the check times; a wallet that has nothing new does not rewrite its whole index.
    if (store.written < ordered.length || !store.checked) await writeSyncedIndex(store);
    store.checked = true;
    await recheckUnconfirmedTransactions(run, index, ordered, invoke, node, keepGoing);
    return keepGoing() ? "idle" : halt();
  }
  const stored = { transactions: {} };
  for (const entry of entries) {
    if (!keepGoing()) return halt();
    if (!entry || typeof entry.txid !== "string" || entry.txid === "") continue;
    const txid = entry.txid;
    if (typeof index.txid_to_file[txid] === "string") continue;
    let record = transactionRecordFromRpc(entry);
    if (linkedTransactionIdsFor(record.transaction).length > 0) {
      record = await hydrateLinkedTransactionsForRecord(txid, record, invoke, node, stored, keepGoing, BACKGROUND_TX_FETCH_DELAY_MS);
      if (!keepGoing()) return halt();
    }
    // The record goes to disk before the index names it.
    const fileName = transactionRecordFileName(index.next_id);
    await writeTransactionRecordFile(fileName, record, run.token);
    if (!keepGoing()) return halt();
    addIndexTransaction(index, txid, record.txtype);
    stored.transactions[txid] = record;
    if (record.block === null) run.unconfirmed.add(txid);
    await syncAddressBookFromTransactionRecord(txid, record, { draw: false });
  }
  index.address_history_synced_at = new Date().toISOString();
  if (syncedIndexWriteDue(store)) await writeSyncedIndex(store);
  drawAddressBookPageWhenChanged();
  await flushAddressBookWrite();
  return "page";
}

async function runBackgroundTransactionSync(syncId, failureCount, token) {
  const invoke = bridgeInvoke();
  if (!invoke) return;
  const keepGoing = () => shouldContinueBackgroundTransactionSync(syncId, token);
  const run = { token, unconfirmed: new Set(), sweepEnd: 0, node: "", store: null };
  try {
    await runBackgroundTransactionSyncPasses(run, invoke, keepGoing, failureCount);
  } finally {
    await finishSyncedIndex(run);
  }
}

async function runBackgroundTransactionSyncPasses(run, invoke, keepGoing, failureCount) {
  let failures = failureCount;
  while (keepGoing()) {
    let outcome;
    try {
      outcome = await runBackgroundTransactionSyncPass(run, invoke, keepGoing);
    } catch (error) {
      if (!keepGoing()) return;
      // A pass cut short by a change of node is no failure of the node chosen now.
      if (run.node !== activeBroadcastNode()) continue;
      await backgroundSyncWait(Math.min(BACKGROUND_SYNC_IDLE_MS * 2 ** failures, 60000));
      failures += 1;
      continue;
    }
    if (outcome === "stop") return;
    if (outcome === "page" || outcome === "moved") {
      if (outcome === "page") failures = 0;
      continue;
    }
    await backgroundSyncWait(BACKGROUND_SYNC_IDLE_MS);
  }
}
