// A history folder and a node's address history for page tests: bridge answers that keep the
// index and record files in memory as the back end keeps them on disk (texts in, texts out),
// and history entries made of real transaction payloads; the answers of a registered wallet
// whose sync runs over them, and an address book kept in memory.
"use strict";

const { OWN, OTHER, payloads } = require("./transactions.js");

function historyStore() {
  const files = new Map();
  const store = {
    files,
    writes: [],
    index: () => JSON.parse(files.get("index.json") || "{}"),
    record: (name) => JSON.parse(files.get(name)),
    answers: {
      read_local_transaction_index: () => files.get("index.json") || "{}",
      write_local_transaction_index: ({ indexJson }) => {
        JSON.parse(indexJson);
        store.writes.push("index.json");
        files.set("index.json", indexJson);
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

module.exports = { historyStore, transferEntries, pagedHistory, txidOf, syncAnswers, bookAnswers };
