// A history folder and a node's address history for page tests: bridge answers that keep the
// index and record files in memory as the back end keeps them on disk (texts in, texts out),
// and history entries made of real transaction payloads; the answers of a registered wallet
// whose sync runs over them, and an address book kept in memory.
"use strict";

const { OWN, OTHER, payloads } = require("./transactions.js");

// The file of the index's head, or of its segment `segment`.
const indexFileName = (segment) => (segment === undefined || segment === null ? "index.json" : `index-${String(segment).padStart(6, "0")}.json`);

// The index that `files` hold, read as a reader of the folder would: the head alone, or the
// segments it counts (each of 5,000 ids) followed by the head; each list by kind is the
// segments' runs followed by the head's.
function storedIndex(files) {
  const head = JSON.parse(files.get("index.json") || "{}");
  if (!head.segments) return head;
  const index = { next_id: head.next_id, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  for (let segment = 1; segment <= head.segments + 1; segment += 1) {
    const part = segment <= head.segments ? JSON.parse(files.get(indexFileName(segment))) : head;
    if (segment <= head.segments && part.ordered_txids.length !== 5000) throw new Error(`segment ${segment} holds ${part.ordered_txids.length} ids`);
    index.ordered_txids.push(...part.ordered_txids);
    Object.assign(index.txid_to_file, part.txid_to_file);
    Object.assign(index.txid_to_type, part.txid_to_type);
    for (const [type, list] of Object.entries(part.type_to_txids)) index.type_to_txids[type] = (index.type_to_txids[type] || []).concat(list);
  }
  for (const key of ["address_history_last_checked_at", "address_history_synced_at", "updated_at"]) {
    if (head[key] !== undefined) index[key] = head[key];
  }
  return index;
}

function historyStore() {
  const files = new Map();
  const store = {
    files,
    writes: [],
    index: () => storedIndex(files),
    record: (name) => JSON.parse(files.get(name)),
    answers: {
      read_local_transaction_index: ({ segment } = {}) => files.get(indexFileName(segment)) || "{}",
      write_local_transaction_index: ({ indexJson, segment }) => {
        JSON.parse(indexJson);
        store.writes.push(indexFileName(segment));
        files.set(indexFileName(segment), indexJson);
        return null;
      },
      read_local_transaction_record: ({ fileName }) => files.get(fileName) || "{}",
      write_local_transaction_record: ({ fileName, recordJson }) => {
        JSON.parse(recordJson);
        store.writes.push(fileName);
        files.set(fileName, recordJson);
        return null;
      },
    },
  };
  return store;
}

const txidOf = (n) => n.toString(16).padStart(64, "0");

// `count` transfers received by the open wallet, oldest first, with blocks 1, 2, ...
function transferEntries(count, { from = OTHER, to = OWN } = {}) {
  return Array.from({ length: count }, (_, i) => ({
    txid: txidOf(i + 1),
    block_height: i + 1,
    transaction_type: 2,
    transaction_bytes: payloads.transfer(from, to, 100000000 + i),
    miner_earnings: [],
  }));
}

// The node's paged history over `entries`, recording every skip asked for.
function pagedHistory(entries) {
  const skips = [];
  const answer = ({ skip, limit }) => {
    skips.push(skip);
    return entries.slice(skip, skip + limit);
  };
  return { skips, answer };
}

// The answers a registered wallet's dashboard and sync need, over `store` and `history`.
function syncAnswers(store, history, extra = {}) {
  return Object.assign({
    check_wallet_registration: { registered: true },
    get_active_wallet_balances: [],
    nft_list: [],
    network_info: { height: 1000 },
    current_block_height: 1000,
    latest_address_transactions: [],
    paged_address_history: history.answer,
    read_address_book: "{}",
    write_address_book: null,
    lookup_address_vanity: "",
  }, store.answers, extra);
}

// An address book document `stored` (text), with every write kept in `writes`.
function bookAnswers(stored, extra = {}) {
  const book = { text: stored, writes: [] };
  book.answers = Object.assign({
    check_wallet_registration: { registered: false },
    read_address_book: () => book.text,
    write_address_book: ({ addressBookJson }) => {
      book.writes.push(JSON.parse(addressBookJson));
      book.text = addressBookJson;
      return null;
    },
    lookup_address_vanity: "",
  }, extra);
  return book;
}

module.exports = { historyStore, storedIndex, indexFileName, transferEntries, pagedHistory, txidOf, syncAnswers, bookAnswers };
