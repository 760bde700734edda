// The dashboard's network information and node dialog, and the page's transaction decoder:
// the byte readers, the lightweight decoding of a transaction payload from the node's address
// history, and the display rows that one transaction gives as seen from the open wallet.
// Reads: the registry and globals of app_state.js. Writes latestKnownBlockHeight.
// Commands: network_info (through the node gate of app_state.js, as every node lookup).
//
// Amounts never pass through JavaScript numbers on their way to the screen: u64 fields are
// read as BigInt, a decoded object keeps a value up to 2^53 - 1 as a JSON number and a larger
// one as its decimal text, and every reader turns either back into a BigInt.

// ---- Byte readers --------------------------------------------------------------------------

// Missing or malformed bytes count as 0.
// NaN and the infinities give 0 through `& 0xff` as well. The byte loops call only lexical
// helpers and no global built-ins: a lookup on the global object is slow in some page hosts.
const byteAt = (bytes, offset) => {
  const value = bytes ? bytes[offset] : undefined;
  return typeof value === "number" ? value & 0xff : 0;
};

function readU8(bytes, offset) {
  return byteAt(bytes, offset);
}

function readU16LE(bytes, offset) {
  return byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8);
}

function readU32LE(bytes, offset) {
  return (byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8) | (byteAt(bytes, offset + 2) << 16)
    | (byteAt(bytes, offset + 3) << 24)) >>> 0;
}

// An unsigned little-endian integer of `width` bytes, exact.
function readUnsignedLE(bytes, offset, width) {
  let value = 0n;
  for (let index = width - 1; index >= 0; index -= 1) value = (value << 8n) | BigInt(byteAt(bytes, offset + index));
  return value;
}

function readU64LE(bytes, offset) {
  return readUnsignedLE(bytes, offset, 8);
}

// Two's complement of `width` bytes, exact.
function readSignedLE(bytes, offset, width) {
  return BigInt.asIntN(width * 8, readUnsignedLE(bytes, offset, width));
}

// The white space that fixed-width text fields are padded with; NUL is not among it.
const TEXT_FIELD_PADDING = /^[\t\n\v\f\r \u00a0]+|[\t\n\v\f\r \u00a0]+$/g;

const LATIN1_CHARACTERS = Array.from({ length: 256 }, (_, code) => String.fromCharCode(code));

function bytesToText(bytes, start, end) {
  let text = "";
  for (let offset = start; offset < end; offset += 1) text += LATIN1_CHARACTERS[byteAt(bytes, offset)];
  return text.replace(TEXT_FIELD_PADDING, "");
}

const HEX_BYTES = Array.from({ length: 256 }, (_, value) => value.toString(16).padStart(2, "0"));

function bytesToHex(bytes, start, end) {
  let text = "";
  for (let offset = start; offset < end; offset += 1) text += HEX_BYTES[byteAt(bytes, offset)];
  return text;
}

function bytesToAddressHex(bytes, start) {
  return bytesToHex(bytes, start, start + 22);
}

// A u64 field in the JSON-safe form: a number while it is exact (below 2^53), else its
// decimal text, read without BigInt arithmetic in the common case.
function readU64Json(bytes, offset) {
  const high = readU32LE(bytes, offset + 4);
  if (high < 0x200000) return high * 0x100000000 + readU32LE(bytes, offset);
  return readU64LE(bytes, offset).toString();
}

// ---- Lightweight decoder -------------------------------------------------------------------

// Storage value kinds: type number to wrapper, width in bytes and form of the value.
const STORAGE_VALUE_KINDS = {
  101: ["unsigned_storagebool", 1, "bool"],
  102: ["unsigned_storageu8", 1, "number"],
  103: ["unsigned_storageu16", 2, "number"],
  104: ["unsigned_storageu32", 4, "number"],
  105: ["unsigned_storageu64", 8, "unsigned"],
  106: ["unsigned_storageu128", 16, "unsigned"],
  108: ["unsigned_storagei8", 1, "signed"],
  109: ["unsigned_storagei16", 2, "signed"],
  110: ["unsigned_storagei32", 4, "signed"],
  111: ["unsigned_storagei64", 8, "signed"],
  112: ["unsigned_storagei128", 16, "signed"],
};

// The fields of each kind after txtype and the time: [key, reader, offset, end].
// Readers: u8, u32, u64, text (offset..end), hash (offset..end), address (22 bytes).
const LIGHTWEIGHT_LAYOUTS = {
  1: ["unsigned", [["value", "u64", 5]]],
  2: ["unsigned_transfer", [
    ["value", "u64", 5], ["coin", "text", 13, 28], ["nft_series", "u32", 28], ["sender", "address", 32],
    ["receiver", "address", 54], ["txfee", "u64", 76]]],
  3: ["unsigned_create_token", [
    ["creator", "address", 5], ["ticker", "text", 27, 42], ["number", "u64", 42], ["hard_limit", "u8", 50],
    ["txfee", "u64", 51]]],
  4: ["unsigned_create_nft", [
    ["creator", "address", 5], ["series", "u8", 27], ["ownership_type", "u8", 28], ["nft_name", "text", 29, 44],
    ["item_ipfs", "text", 44, 144], ["count", "u32", 144], ["description", "text", 148, 248], ["txfee", "u64", 248]]],
  5: ["unsigned_marketing", [["ad_data", "text", 5, 165], ["advertiser", "address", 165], ["txfee", "u64", 187]]],
  6: ["unsigned_swap", [
    ["ticker1", "text", 9, 24], ["nft_series1", "u32", 24], ["value1", "u64", 28], ["ticker2", "text", 36, 51],
    ["nft_series2", "u32", 51], ["value2", "u64", 55], ["sender1", "address", 63], ["sender2", "address", 85],
    ["tip1", "u64", 107], ["tip2", "u64", 115], ["txfee1", "u64", 123], ["txfee2", "u64", 131]]],
  7: ["unsigned_loan_contract", [
    ["loan_coin", "text", 5, 20], ["loan_amount", "u64", 20], ["lender", "address", 28], ["collateral", "text", 50, 71],
    ["collateral_amount", "u64", 71], ["borrower", "address", 79], ["payment_period", "text", 101, 102],
    ["payment_number", "u8", 102], ["payment_amount", "u64", 103], ["grace_period", "u8", 111],
    ["max_late_value", "u64", 112], ["txfee", "u64", 120]]],
  8: ["unsigned_contract_payment", [
    ["payback_amount", "u64", 5], ["contract_hash", "hash", 13, 45], ["address", "address", 45], ["tip", "u64", 67],
    ["txfee", "u64", 75]]],
  9: ["unsigned_collateral_claim", [["contract_hash", "hash", 5, 37], ["address", "address", 37], ["txfee", "u64", 59]]],
  10: ["unsigned_burn", [
    ["address", "address", 5], ["coin", "text", 27, 42], ["nft_series", "u32", 42], ["value", "u64", 46],
    ["txfee", "u64", 54]]],
  11: ["unsigned_issue_token", [
    ["creator", "address", 5], ["ticker", "text", 27, 42], ["number", "u64", 42], ["txfee", "u64", 50]]],
  12: ["unsigned_vanity_address", [
    ["address", "address", 5], ["vanity_address", "address", 27], ["fee", "u64", 49], ["txfee", "u64", 49]]],
  100: ["unsigned_storagekey", [["address", "address", 5], ["txfee", "u64", 27]]],
  107: ["unsigned_storage", [
    ["storagekey", "hash", 5, 37], ["key", "text", 37, 87], ["value", "text", 87, 267], ["address", "address", 267],
    ["previous", "hash", 289, 321], ["txfee", "u64", 321]]],
  113: ["unsigned_deletekey", [
    ["storagekey", "hash", 5, 37], ["key", "text", 37, 87], ["address", "address", 87], ["txfee", "u64", 109]]],
};

for (const [type, [wrapper, width]] of Object.entries(STORAGE_VALUE_KINDS)) {
  LIGHTWEIGHT_LAYOUTS[type] = [wrapper, [
    ["storagekey", "hash", 5, 37], ["key", "text", 37, 87], ["value", "storage", 87, 87 + width],
    ["address", "address", 87 + width], ["txfee", "u64", 109 + width]]];
}

function readLayoutField(bytes, type, [, reader, offset, end]) {
  switch (reader) {
    case "u8": return readU8(bytes, offset);
    case "u32": return readU32LE(bytes, offset);
    case "u64": return readU64Json(bytes, offset);
    case "text": return bytesToText(bytes, offset, end);
    case "hash": return bytesToHex(bytes, offset, end);
    case "address": return bytesToAddressHex(bytes, offset);
    default: {
      const [, width, form] = STORAGE_VALUE_KINDS[type];
      if (form === "bool") return byteAt(bytes, offset) !== 0;
      if (form === "number") return Number(readUnsignedLE(bytes, offset, width));
      if (form === "unsigned") return readUnsignedLE(bytes, offset, width).toString();
      return readSignedLE(bytes, offset, width).toString();
    }
  }
}

function decodeLightweightTransaction(bytes) {
  const source = Array.isArray(bytes) ? bytes : [];
  const type = readU8(source, 0);
  const layout = LIGHTWEIGHT_LAYOUTS[type];
  if (!layout) return { unknown: { txtype: type } };
  const [wrapper, fields] = layout;
  const object = { txtype: type, [type === 1 ? "timestamp" : "time"]: readU32LE(source, 1) };
  for (const field of fields) object[field[0]] = readLayoutField(source, type, field);
  return { [wrapper]: object };
}

// ---- Types ---------------------------------------------------------------------------------

const TX_TYPE_NAMES = {
  0: "Genesis", 1: "Reward", 2: "Transfer", 3: "Create Token", 4: "Create NFT", 5: "Marketing", 6: "Swap",
  7: "Create Loan", 8: "Loan Payment", 9: "Collateral Claim", 10: "Burn", 11: "Issue Token", 12: "Vanity Address",
  100: "Data Storage Key", 101: "Data Storage Bool", 102: "Data Storage U8", 103: "Data Storage U16",
  104: "Data Storage U32", 105: "Data Storage U64", 106: "Data Storage U128", 107: "Data Storage String",
  108: "Data Storage I8", 109: "Data Storage I16", 110: "Data Storage I32", 111: "Data Storage I64",
  112: "Data Storage I128", 113: "Delete Stored Data",
};

function txTypeName(type) {
  return TX_TYPE_NAMES[Number(type)] || "Transaction";
}

const TX_TYPE_KEYS = {
  0: "genesis", 1: "reward", 2: "transfer", 3: "token_create", 4: "nft_create", 5: "marketing", 6: "swap",
  7: "loan_create", 8: "loan_payment", 9: "collateral_claim", 10: "burn", 11: "token_issue", 12: "vanity",
  100: "storage_key", 101: "storage_bool", 102: "storage_u8", 103: "storage_u16", 104: "storage_u32",
  105: "storage_u64", 106: "storage_u128", 107: "storage_string", 108: "storage_i8", 109: "storage_i16",
  110: "storage_i32", 111: "storage_i64", 112: "storage_i128", 113: "storage_delete",
};

function txTypeKey(type) {
  return TX_TYPE_KEYS[Number(type)] || "transaction";
}

const STORAGE_WRAPPERS = [
  "unsigned_storagekey", "unsigned_storagebool", "unsigned_storageu8", "unsigned_storageu16", "unsigned_storageu32",
  "unsigned_storageu64", "unsigned_storageu128", "unsigned_storage", "unsigned_storagei8", "unsigned_storagei16",
  "unsigned_storagei32", "unsigned_storagei64", "unsigned_storagei128", "unsigned_deletekey",
];

// Wrappers in the order a decoded object's type is looked for. `unknown` (the decoder's kind
// for types it does not read) comes last so that such a record keeps its own type number.
const DECODED_WRAPPERS = [
  "unsigned", "unsigned_transfer", "unsigned_create_token", "unsigned_create_nft", "unsigned_marketing",
  "unsigned_swap", "unsigned_loan_contract", "unsigned_contract_payment", "unsigned_collateral_claim",
  "unsigned_burn", "unsigned_issue_token", "unsigned_vanity_address", ...STORAGE_WRAPPERS, "unknown",
];

function isJsonObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function firstWrapper(transaction, names) {
  if (!isJsonObject(transaction)) return null;
  for (const name of names) if (isJsonObject(transaction[name])) return transaction[name];
  return null;
}

function decodedTransactionType(transaction) {
  const wrapper = firstWrapper(transaction, DECODED_WRAPPERS);
  const type = wrapper ? Number(wrapper.txtype) : 0;
  return Number.isInteger(type) && type >= 0 ? type : 0;
}

function storageObjectOf(transaction) {
  return firstWrapper(transaction, STORAGE_WRAPPERS);
}

// ---- Formatting ----------------------------------------------------------------------------

// Whole coins and the fraction with its trailing zeros removed; exact for every size. Amounts
// that are exact doubles (the common case) take the quicker arithmetic.
function formatAtomicValue(value) {
  if (Number.isSafeInteger(value) && value >= 0) {
    const fraction = value % 100000000;
    const whole = (value - fraction) / 100000000;
    return fraction === 0 ? String(whole) : `${whole}.${String(fraction).padStart(8, "0").replace(/0+$/, "")}`;
  }
  return formatAtomicBalance(amountBigInt(value).toString());
}

function isZeroAmount(value) {
  return value === 0 || amountBigInt(value) === 0n;
}

function signedAmount(sign, value) {
  return isZeroAmount(value) ? "0" : `${sign}${formatAtomicValue(typeof value === "number" ? value : amountBigInt(value))}`;
}

function signedBaseFee(sign, value) {
  return isZeroAmount(value) ? "--" : signedAmount(sign, value);
}

function addressLabel(address) {
  const text = address == null ? "" : String(address);
  if (text === "") return "Unknown";
  return `${text.slice(0, 8)}...${text.slice(-8)}`;
}

function assetWithSeries(asset, series) {
  const name = String(asset == null ? "" : asset).trim() || activeBaseCoin();
  const number = Number(series || 0);
  return number > 0 ? `${name} #${number}` : name;
}

function shortHashFromBytes(hash) {
  const text = String(hash || "");
  return `${text.slice(0, 8)}...${text.slice(-8)}`;
}

// ---- Display rows --------------------------------------------------------------------------

function dashboardRow(base, type, asset, counterparty, amount, fee) {
  const block = base && base.block_height ? base.block_height : null;
  return {
    txid: base ? base.txid : "",
    block_height: block,
    status: walletStatusForBlock(block),
    type,
    asset,
    counterparty,
    amount,
    fee: fee === undefined || fee === "" ? "--" : fee,
  };
}

function withoutZeroAmounts(rows) {
  return rows.filter((row) => row.amount !== "0");
}

function minerFeeText(minerEarnings) {
  let sum = 0n;
  for (const earning of Array.isArray(minerEarnings) ? minerEarnings : []) {
    if (earning && Number(earning.earning_type) === 0) sum += amountBigInt(earning.amount);
  }
  return signedBaseFee("+", sum);
}

function minerTipRows(base, minerEarnings) {
  const rows = [];
  for (const earning of Array.isArray(minerEarnings) ? minerEarnings : []) {
    if (!earning || Number(earning.earning_type) !== 1) continue;
    rows.push(dashboardRow(base, "Miner Tip", assetWithSeries(earning.asset, earning.nft_series), "Network",
      signedAmount("+", earning.amount), "--"));
  }
  return withoutZeroAmounts(rows);
}

function parseLoanContractSummary(transaction) {
  if (Array.isArray(transaction)) {
    if (readU8(transaction, 0) !== 7) return null;
    return { loanCoin: bytesToText(transaction, 5, 20) || "Loan", lender: bytesToAddressHex(transaction, 28) };
  }
  const contract = isJsonObject(transaction) ? transaction.unsigned_loan_contract : null;
  if (!isJsonObject(contract)) return null;
  const coin = contract.loan_coin == null ? "" : String(contract.loan_coin);
  return { loanCoin: coin.trim() === "" ? "Loan" : coin, lender: contract.lender == null ? "" : String(contract.lender) };
}

function loanSummaryFromLinkedTransactions(linked, contractHash) {
  if (!isJsonObject(linked)) return null;
  const hash = String(contractHash || "").toLowerCase();
  const own = linked[hash] || linked[contractHash];
  const summary = own ? parseLoanContractSummary(own.transaction) : null;
  if (summary) return summary;
  for (const record of Object.values(linked)) {
    const found = record ? parseLoanContractSummary(record.transaction) : null;
    if (found) return found;
  }
  return null;
}

function feeEarnedRow(base, party, fee) {
  return [dashboardRow(base, "Fee Earned", activeBaseCoin(), addressLabel(party), signedAmount("+", fee), "--")];
}

function swapSideRows(base, tx, out, into, counterparty) {
  const outAsset = assetWithSeries(tx[`ticker${out}`], tx[`nft_series${out}`]);
  const label = addressLabel(counterparty);
  return withoutZeroAmounts([
    dashboardRow(base, "Swap Out", outAsset, label, signedAmount("-", tx[`value${out}`]), signedBaseFee("-", tx[`txfee${out}`])),
    dashboardRow(base, "Miner Tip Paid", outAsset, label, signedAmount("-", tx[`tip${out}`]), "--"),
    dashboardRow(base, "Swap In", assetWithSeries(tx[`ticker${into}`], tx[`nft_series${into}`]), label,
      signedAmount("+", tx[`value${into}`]), "--"),
  ]);
}

// The rows of one decoded transaction (lightweight or full). `fromBytes` marks objects that the
// page decoded itself, for which third parties also see the tips they earned.
function rowsForDecodedTransaction(base, transaction, linked, minerEarnings, fromBytes) {
  const type = decodedTransactionType(transaction);
  const active = (value) => isActiveWalletAddress(value);
  const fee = (value) => signedBaseFee("-", value);
  const wrapped = (name) => {
    const object = transaction[name];
    if (!isJsonObject(object)) throw new Error(`missing ${name}`);
    return object;
  };
  switch (type) {
    case 1: {
      const tx = wrapped("unsigned");
      return [
        dashboardRow(base, "Mining Reward", activeBaseCoin(), "Network", signedAmount("+", tx.value), minerFeeText(minerEarnings)),
        ...minerTipRows(base, minerEarnings),
      ];
    }
    case 2: {
      const tx = wrapped("unsigned_transfer");
      const asset = assetWithSeries(tx.coin, tx.nft_series);
      if (active(tx.sender)) return [dashboardRow(base, "Transfer Out", asset, addressLabel(tx.receiver), signedAmount("-", tx.value), fee(tx.txfee))];
      if (active(tx.receiver)) return [dashboardRow(base, "Transfer In", asset, addressLabel(tx.sender), signedAmount("+", tx.value), "--")];
      return feeEarnedRow(base, tx.sender, tx.txfee);
    }
    case 3: {
      const tx = wrapped("unsigned_create_token");
      if (!active(tx.creator)) return feeEarnedRow(base, tx.creator, tx.txfee);
      return [dashboardRow(base, "Token Created", String(tx.ticker || "") || "Token", "Self", signedAmount("+", tx.number), fee(tx.txfee))];
    }
    case 4: {
      const tx = wrapped("unsigned_create_nft");
      if (!active(tx.creator)) return feeEarnedRow(base, tx.creator, tx.txfee);
      return [dashboardRow(base, "NFT Created", assetWithSeries(String(tx.nft_name || "") || "NFT", tx.series), "Self",
        `+${amountBigInt(tx.count)}`, fee(tx.txfee))];
    }
    case 5: {
      const tx = wrapped("unsigned_marketing");
      if (!active(tx.advertiser)) return feeEarnedRow(base, tx.advertiser, tx.txfee);
      return [dashboardRow(base, "Marketing", "Advertisement", "Network", "", fee(tx.txfee))];
    }
    case 6: {
      const tx = wrapped("unsigned_swap");
      if (active(tx.sender1)) return swapSideRows(base, tx, 1, 2, tx.sender2);
      if (active(tx.sender2)) return swapSideRows(base, tx, 2, 1, tx.sender1);
      const fees = [dashboardRow(base, "Fee Earned", activeBaseCoin(), "Swap",
        signedAmount("+", amountBigInt(tx.txfee1) + amountBigInt(tx.txfee2)), "--")];
      if (!fromBytes) return fees;
      return withoutZeroAmounts([
        ...fees,
        dashboardRow(base, "Tip Earned", assetWithSeries(tx.ticker1, tx.nft_series1), "Swap", signedAmount("+", tx.tip1), "--"),
        dashboardRow(base, "Tip Earned", assetWithSeries(tx.ticker2, tx.nft_series2), "Swap", signedAmount("+", tx.tip2), "--"),
      ]);
    }
    case 7: {
      const tx = wrapped("unsigned_loan_contract");
      if (active(tx.lender)) {
        return [dashboardRow(base, "Loan Created", String(tx.loan_coin ?? ""), addressLabel(tx.borrower), signedAmount("-", tx.loan_amount), fee(tx.txfee))];
      }
      if (active(tx.borrower)) {
        return [
          dashboardRow(base, "Loan Received", String(tx.loan_coin ?? ""), addressLabel(tx.lender), signedAmount("+", tx.loan_amount), "--"),
          dashboardRow(base, "Collateral Locked", String(tx.collateral ?? ""), addressLabel(tx.lender), signedAmount("-", tx.collateral_amount), "--"),
        ];
      }
      return feeEarnedRow(base, tx.lender, tx.txfee);
    }
    case 8: {
      const tx = wrapped("unsigned_contract_payment");
      const terms = loanSummaryFromLinkedTransactions(linked, tx.contract_hash);
      const coin = terms ? terms.loanCoin : "Loan";
      if (active(tx.address)) {
        const counterparty = terms && terms.lender
          ? addressLabel(terms.lender)
          : fromBytes ? shortHashFromBytes(tx.contract_hash) : shortenAddress(tx.contract_hash);
        return withoutZeroAmounts([
          dashboardRow(base, "Loan Payment Sent", coin, counterparty, signedAmount("-", tx.payback_amount), fee(tx.txfee)),
          dashboardRow(base, "Miner Tip Paid", coin, counterparty, signedAmount("-", tx.tip), "--"),
        ]);
      }
      if (terms && active(terms.lender)) {
        return [dashboardRow(base, "Loan Payment Received", coin, addressLabel(tx.address), signedAmount("+", tx.payback_amount), "--")];
      }
      const fees = feeEarnedRow(base, tx.address, tx.txfee);
      if (!fromBytes) return fees;
      return withoutZeroAmounts([...fees, dashboardRow(base, "Tip Earned", coin, addressLabel(tx.address), signedAmount("+", tx.tip), "--")]);
    }
    case 9: {
      const tx = wrapped("unsigned_collateral_claim");
      if (!active(tx.address)) return feeEarnedRow(base, tx.address, tx.txfee);
      const hash = fromBytes ? shortHashFromBytes(tx.contract_hash) : shortenAddress(tx.contract_hash);
      return [dashboardRow(base, "Collateral Claimed", "Collateral", hash, "", fee(tx.txfee))];
    }
    case 10: {
      const tx = wrapped("unsigned_burn");
      if (!active(tx.address)) return feeEarnedRow(base, tx.address, tx.txfee);
      return [dashboardRow(base, "Burn", assetWithSeries(tx.coin, tx.nft_series), "Network", signedAmount("-", tx.value), fee(tx.txfee))];
    }
    case 11: {
      const tx = wrapped("unsigned_issue_token");
      if (!active(tx.creator)) return feeEarnedRow(base, tx.creator, tx.txfee);
      return [dashboardRow(base, "Token Issued", String(tx.ticker || "") || "Token", "Self", signedAmount("+", tx.number), fee(tx.txfee))];
    }
    case 12: {
      const tx = wrapped("unsigned_vanity_address");
      const vanityFee = amountBigInt(tx.txfee) !== 0n ? tx.txfee : tx.fee;
      if (!active(tx.address)) return feeEarnedRow(base, tx.address, vanityFee);
      return [dashboardRow(base, "Vanity Registered", "Vanity", "Self", "", fee(vanityFee))];
    }
    default: {
      const storage = type >= 100 && type <= 113 ? storageObjectOf(transaction) : null;
      if (!storage) return [fallbackRow(base, type)];
      if (!active(storage.address)) return feeEarnedRow(base, storage.address, storage.txfee);
      const counterparty = type === 100 ? "Self" : storage.storagekey ? shortenAddress(storage.storagekey) : "Storage";
      return [dashboardRow(base, txTypeName(type), "Data Storage", counterparty, "", fee(storage.txfee))];
    }
  }
}

function fallbackRow(base, type) {
  return dashboardRow(base, txTypeName(type), activeBaseCoin(), shortenAddress(base.txid), "", "--");
}

function rowBase(txid, blockHeight) {
  const block = Number(blockHeight || 0);
  return { txid: txid == null ? "" : String(txid), block_height: block > 0 ? block : null };
}

function parseDecodedDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions = {}, minerEarnings = [], fromBytes = false) {
  const base = rowBase(txid, blockHeight);
  try {
    return rowsForDecodedTransaction(base, transaction, linkedTransactions || {}, minerEarnings || [], fromBytes);
  } catch (error) {
    return [fallbackRow(base, decodedTransactionType(transaction))];
  }
}

function parseDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions = {}, minerEarnings = []) {
  if (isJsonObject(transaction)) {
    return parseDecodedDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions, minerEarnings);
  }
  const bytes = Array.isArray(transaction) ? transaction : [];
  const type = readU8(bytes, 0);
  if (!LIGHTWEIGHT_LAYOUTS[type]) return [fallbackRow(rowBase(txid, blockHeight), type)];
  return parseDecodedDashboardTransactionRows(txid, blockHeight, decodeLightweightTransaction(bytes), linkedTransactions,
    minerEarnings, true);
}

// ---- Network information -------------------------------------------------------------------

const networkInfoHeight = hook("network-info-height");
const networkInfoNetwork = hook("network-info-network");
const networkInfoDifficulty = hook("network-info-difficulty");
const networkInfoMempool = hook("network-info-mempool");
const networkInfoChainTx = hook("network-info-chain-tx");
const nodeInfoNode = hook("node-info-node");
const nodeInfoHeight = hook("node-info-height");
const nodeInfoTime = hook("node-info-time");
const nodeInfoLastChecked = hook("node-info-last-checked");
const nodeInfoLargestFee = hook("node-info-largest-fee");

function networkStatusName() {
  return activeNetwork === "mainnet" ? "Mainnet" : "Testnet";
}

// The node whose state the side bar and the Network Information figures show (its answer, or
// "Checking…" until it answers); empty when they show none.
let networkInfoShownNode = "";

function renderDashboardNetworkInfo(info) {
  if (!isJsonObject(info)) return;
  const height = Number(info.height || 0);
  if (height > 0) latestKnownBlockHeight = height;
  setBridgeStatus(`${networkDisplayName(info)} connected`, "success");
  setElementText(networkInfoHeight, formatNumber(info.height));
  setElementText(networkInfoNetwork, networkDisplayName(info));
  setElementText(networkInfoDifficulty, formatNumber(info.next_block_difficulty));
  setElementText(networkInfoMempool, formatNumber(info.total_mempool_transactions));
  setElementText(networkInfoChainTx, formatNumber(info.total_block_transactions));
}

function renderNodeInfo(info, checkedAt = Date.now()) {
  setElementText(nodeInfoNode, activeBroadcastNode() || "--");
  if (!isJsonObject(info)) {
    for (const element of [nodeInfoHeight, nodeInfoTime, nodeInfoLastChecked, nodeInfoLargestFee]) setElementText(element, "--");
    return;
  }
  setElementText(nodeInfoHeight, formatNumber(info.height));
  setElementText(nodeInfoTime, formatNetworkTime(info.time));
  setElementText(nodeInfoLastChecked, new Date(checkedAt).toLocaleString());
  setElementText(nodeInfoLargestFee, formatLargestFee(info.largest_tx_fee));
}

function resetNetworkFigures() {
  for (const element of [networkInfoHeight, networkInfoDifficulty, networkInfoMempool, networkInfoChainTx]) setElementText(element, "--");
  setElementText(networkInfoNetwork, activeNetwork === "mainnet" ? "Mainnet / VQZ" : "Testnet / VQZT");
}

function resetNetworkInfoDisplays() {
  resetNetworkFigures();
  networkInfoShownNode = "";
  setBridgeStatus(`${networkStatusName()} disconnected`, "error");
  renderNodeInfo(null);
}

// The side bar and the figures under a node they have not heard from yet: nothing of the node
// before stays.
function showNetworkInfoChecking(node) {
  networkInfoShownNode = node;
  resetNetworkFigures();
  setBridgeStatus("Checking…", "");
}

// The dialog's refresh and the dashboard's have running marks of their own, so they may overlap.
// A mark holds the node asked: a refresh of another node (the user chose one) goes at once.
function networkInfoInFlight(key) {
  return key === "node" ? nodeInfoRefreshInFlight : networkInfoRefreshInFlight;
}

function setNetworkInfoInFlight(key, node) {
  if (key === "node") nodeInfoRefreshInFlight = node;
  else networkInfoRefreshInFlight = node;
}

async function refreshNetworkInfo({ target = "dashboard", force = false } = {}) {
  if (!walletLoaded) {
    renderNodeInfo(null);
    setBridgeStatus(`${networkStatusName()} disconnected`, "error");
    return null;
  }
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  const key = target === "node" ? "node" : "dashboard";
  // The dialog names the selected node from the start of its lookup, and drops the figures
  // of the node it named before.
  if ((key === "node" || force) && nodeInfoNode && nodeInfoNode.textContent !== (node || "--")) renderNodeInfo(null);
  if (!invoke || !node) {
    networkInfoShownNode = "";
    setBridgeStatus(`${networkStatusName()} unavailable`, "error");
    return null;
  }
  if (networkInfoShownNode !== node) showNetworkInfoChecking(node);
  if (networkInfoInFlight(key) === node) return null;
  setNetworkInfoInFlight(key, node);
  const chosen = chosenNodeCheck(node);
  const stillAsked = () => walletLoaded && chosen();
  try {
    const info = await invokeWalletRpcWithBackoff("Network info lookup",
      () => invoke("network_info", { broadcastNode: node }), stillAsked);
    if (!stillAsked()) return null;
    renderDashboardNetworkInfo(info);
    if (key === "node" || force) renderNodeInfo(info, Date.now());
    return info;
  } catch (error) {
    if (!stillAsked()) return null;
    setBridgeStatus(`${networkStatusName()} disconnected`, "error");
    if (key === "node") setElementText(nodeInfoLastChecked, errorText(error));
    return null;
  } finally {
    if (networkInfoInFlight(key) === node) setNetworkInfoInFlight(key, false);
  }
}

function startNetworkInfoRefresh() {
  if (networkInfoRefreshTimer || !walletLoaded || currentView !== "dashboard") return;
  refreshNetworkInfo({ target: "dashboard" });
  networkInfoRefreshTimer = setInterval(() => refreshNetworkInfo({ target: "dashboard" }), NETWORK_INFO_REFRESH_MS);
}

function stopNetworkInfoRefresh() {
  if (networkInfoRefreshTimer) clearInterval(networkInfoRefreshTimer);
  networkInfoRefreshTimer = null;
}

function updateNetworkInfoRefreshState() {
  if (walletLoaded && currentView === "dashboard") startNetworkInfoRefresh();
  else stopNetworkInfoRefresh();
}

function startNodeInfoRefresh() {
  if (nodeInfoRefreshTimer || !walletLoaded) {
    renderNodeInfo(null);
    return;
  }
  refreshNetworkInfo({ target: "node", force: true });
  nodeInfoRefreshTimer = setInterval(() => refreshNetworkInfo({ target: "node", force: true }), NODE_INFO_REFRESH_MS);
}

function stopNodeInfoRefresh() {
  if (nodeInfoRefreshTimer) clearInterval(nodeInfoRefreshTimer);
  nodeInfoRefreshTimer = null;
}
