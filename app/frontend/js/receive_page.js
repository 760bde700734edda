// The Receive view: the open wallet's addresses and a payment request built from an asset, an
// amount and a contact label, shown as a payment URI and drawn as a QR code by the page's own
// encoder (QR Code Model 2, version 6, level L, byte mode, mask 0). And the other direction:
// a payment URI pasted into the top bar opens the transfer form filled from it.
// Reads: the registry and globals of app_state.js; the transfer form's functions by name.
// Commands: token_list.

const PAYMENT_URI_SCHEME = "quorvantelis:";
const QR_SIZE = 41;
const QR_MAX_BYTES = 134;
const QR_DATA_CODEWORDS = 136;
const QR_BLOCK_DATA = 68;
const QR_BLOCK_EC = 18;
const QR_QUIET_MODULES = 4;
const QR_DARK = "#101820";
const PAYMENT_CAPTION_DEFAULT = "Payment Request";

let receiveTokenListRequestId = 0;
// The success message of the last copy and the request it copied ({ uri, text }), or null.
let paymentCopiedMessage = null;

const paymentQrCanvas = hook("payment-qr");
const paymentQrLabel = hook("payment-qr-label");
const paymentAssetSelect = hook("payment-asset");
const paymentAmountInput = hook("payment-amount");
const paymentLabelInput = hook("payment-label");
const paymentUriOutput = hook("payment-uri");
const paymentMessage = hook("payment-message");
const copyPaymentQrButton = hook("copy-payment-qr");
const copyPaymentUriButton = hook("copy-payment-uri");
const receiveRegistrationText = hook("receive-registration");

// ---- QR encoding ---------------------------------------------------------------------------

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, as exponent and logarithm tables.
const QR_GF_EXP = new Uint8Array(512);
const QR_GF_LOG = new Uint8Array(256);
(() => {
  let value = 1;
  for (let power = 0; power < 255; power += 1) {
    QR_GF_EXP[power] = value;
    QR_GF_LOG[value] = power;
    value <<= 1;
    if (value & 0x100) value ^= 0x11d;
  }
  for (let power = 255; power < 512; power += 1) QR_GF_EXP[power] = QR_GF_EXP[power - 255];
})();

function qrGfMultiply(a, b) {
  return a === 0 || b === 0 ? 0 : QR_GF_EXP[QR_GF_LOG[a] + QR_GF_LOG[b]];
}

// The generator polynomial, the product of (x - 2^i) for i = 0 to 17, highest power first
// without its leading 1.
const QR_GENERATOR = (() => {
  let poly = [1];
  for (let i = 0; i < QR_BLOCK_EC; i += 1) {
    const next = new Array(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j += 1) {
      next[j] ^= poly[j];
      next[j + 1] ^= qrGfMultiply(poly[j], QR_GF_EXP[i]);
    }
    poly = next;
  }
  return poly.slice(1);
})();

function qrErrorCorrection(block) {
  const remainder = new Array(QR_BLOCK_EC).fill(0);
  for (const byte of block) {
    const factor = byte ^ remainder.shift();
    remainder.push(0);
    for (let i = 0; i < QR_BLOCK_EC; i += 1) remainder[i] ^= qrGfMultiply(QR_GENERATOR[i], factor);
  }
  return remainder;
}

// UTF-8 of a text; a lone surrogate becomes U+FFFD, as the platform's encoder makes it.
function utf8Bytes(text) {
  const bytes = [];
  for (const character of text) {
    let code = character.codePointAt(0);
    if (code >= 0xd800 && code <= 0xdfff) code = 0xfffd;
    if (code < 0x80) bytes.push(code);
    else if (code < 0x800) bytes.push(0xc0 | (code >> 6), 0x80 | (code & 63));
    else if (code < 0x10000) bytes.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
    else bytes.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 63), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
  }
  return bytes;
}

// The 172 codewords of `text`: data of both blocks interleaved, then their error correction.
function qrEncodeBytes(text) {
  const data = utf8Bytes(String(text));
  if (data.length > QR_MAX_BYTES) throw new Error("Payment URI is too long for the QR code. Shorten the label or amount.");
  const bits = [];
  const put = (value, count) => {
    for (let bit = count - 1; bit >= 0; bit -= 1) bits.push((value >>> bit) & 1);
  };
  put(0b0100, 4);
  put(data.length, 8);
  for (const byte of data) put(byte, 8);
  put(0, Math.min(4, QR_DATA_CODEWORDS * 8 - bits.length));
  while (bits.length % 8 !== 0) bits.push(0);
  const codewords = [];
  for (let i = 0; i < bits.length; i += 8) codewords.push(bits.slice(i, i + 8).reduce((byte, bit) => (byte << 1) | bit, 0));
  for (let pad = 0; codewords.length < QR_DATA_CODEWORDS; pad += 1) codewords.push(pad % 2 === 0 ? 0xec : 0x11);
  const blocks = [codewords.slice(0, QR_BLOCK_DATA), codewords.slice(QR_BLOCK_DATA)];
  const corrections = blocks.map(qrErrorCorrection);
  const result = [];
  for (let i = 0; i < QR_BLOCK_DATA; i += 1) result.push(blocks[0][i], blocks[1][i]);
  for (let i = 0; i < QR_BLOCK_EC; i += 1) result.push(corrections[0][i], corrections[1][i]);
  return result;
}

// The 15 format bits for level L and mask 0: 01 000, its BCH(15,5) remainder, XOR 0x5412.
function qrFormatBits() {
  const data = 0b01000;
  let remainder = data << 10;
  for (let bit = 14; bit >= 10; bit -= 1) if (remainder & (1 << bit)) remainder ^= 0x537 << (bit - 10);
  return ((data << 10) | remainder) ^ 0x5412;
}

// The 41 by 41 modules of `text`, rows of booleans (true is dark), from the top left.
function qrBuildMatrix(text) {
  const codewords = qrEncodeBytes(text);
  const modules = Array.from({ length: QR_SIZE }, () => new Array(QR_SIZE).fill(false));
  const reserved = Array.from({ length: QR_SIZE }, () => new Array(QR_SIZE).fill(false));
  const set = (row, column, dark) => {
    modules[row][column] = dark;
    reserved[row][column] = true;
  };
  const finder = (top, left) => {
    for (let r = -1; r <= 7; r += 1) {
      for (let c = -1; c <= 7; c += 1) {
        const row = top + r;
        const column = left + c;
        if (row < 0 || row >= QR_SIZE || column < 0 || column >= QR_SIZE) continue;
        const ring = Math.max(Math.abs(r - 3), Math.abs(c - 3));
        set(row, column, ring !== 2 && ring !== 4);
      }
    }
  };
  finder(0, 0);
  finder(0, QR_SIZE - 7);
  finder(QR_SIZE - 7, 0);
  for (let r = -2; r <= 2; r += 1) {
    for (let c = -2; c <= 2; c += 1) set(34 + r, 34 + c, Math.max(Math.abs(r), Math.abs(c)) !== 1);
  }
  for (let i = 8; i <= QR_SIZE - 9; i += 1) {
    set(6, i, i % 2 === 0);
    set(i, 6, i % 2 === 0);
  }
  set(QR_SIZE - 8, 8, true);
  for (let i = 0; i <= 8; i += 1) {
    if (i !== 6) {
      reserved[8][i] = true;
      reserved[i][8] = true;
    }
  }
  for (let i = QR_SIZE - 8; i < QR_SIZE; i += 1) {
    reserved[8][i] = true;
    reserved[i][8] = true;
  }

  let bitIndex = 0;
  const totalBits = codewords.length * 8;
  let upward = true;
  for (let right = QR_SIZE - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < QR_SIZE; step += 1) {
      const row = upward ? QR_SIZE - 1 - step : step;
      for (const column of [right, right - 1]) {
        if (reserved[row][column]) continue;
        let bit = false;
        if (bitIndex < totalBits) bit = ((codewords[bitIndex >>> 3] >>> (7 - (bitIndex & 7))) & 1) === 1;
        bitIndex += 1;
        modules[row][column] = (row + column) % 2 === 0 ? !bit : bit;
      }
    }
    upward = !upward;
  }

  const format = qrFormatBits();
  const bit = (i) => ((format >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i += 1) modules[i][8] = bit(i);
  modules[7][8] = bit(6);
  modules[8][8] = bit(7);
  modules[8][7] = bit(8);
  for (let i = 9; i <= 14; i += 1) modules[8][14 - i] = bit(i);
  for (let i = 0; i <= 7; i += 1) modules[8][QR_SIZE - 1 - i] = bit(i);
  for (let i = 8; i <= 14; i += 1) modules[QR_SIZE - 15 + i][8] = bit(i);
  return modules;
}

// ---- Drawing -------------------------------------------------------------------------------

function canvasContext(canvas) {
  if (!canvas || typeof canvas.getContext !== "function") return null;
  try {
    return canvas.getContext("2d");
  } catch (error) {
    return null;
  }
}

function canvasSize(canvas) {
  return Number(canvas && canvas.width) || 256;
}

function drawCentredText(context, text, font, x, y) {
  context.font = font;
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.fillText(text, x, y);
}

function clearCanvas(context, size) {
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, size, size);
  context.fillStyle = QR_DARK;
}

function drawEmptyPaymentQr(canvas, text = "Load wallet") {
  const context = canvasContext(canvas);
  if (!context) return;
  const size = canvasSize(canvas);
  clearCanvas(context, size);
  drawCentredText(context, text, "16px sans-serif", size / 2, size / 2);
}

function drawPaymentQr(canvas, text, caption) {
  const context = canvasContext(canvas);
  let matrix = null;
  try {
    matrix = qrBuildMatrix(text);
    setMessageLine(paymentMessage, "");
  } catch (error) {
    setMessageLine(paymentMessage, `Error: ${error.message}`, "error");
  }
  if (!context) return;
  const size = canvasSize(canvas);
  clearCanvas(context, size);
  if (matrix) {
    const module = Math.floor(size / (QR_SIZE + 2 * QR_QUIET_MODULES));
    const offset = Math.floor((size - QR_SIZE * module) / 2);
    for (let row = 0; row < QR_SIZE; row += 1) {
      for (let column = 0; column < QR_SIZE; column += 1) {
        if (matrix[row][column]) context.fillRect(offset + column * module, offset + row * module, module, module);
      }
    }
  } else {
    drawCentredText(context, "QR unavailable", "16px sans-serif", size / 2, size / 2 - 8);
    drawCentredText(context, "Shorten request text", "12px sans-serif", size / 2, size / 2 + 14);
  }
  if (caption) {
    context.fillStyle = "rgba(255,255,255,0.92)";
    context.fillRect(0, size - 28, size, 28);
    context.fillStyle = QR_DARK;
    const shown = caption.length > 30 ? `${caption.slice(0, 27)}...` : caption;
    context.font = "13px sans-serif";
    context.textAlign = "center";
    context.textBaseline = "alphabetic";
    context.fillText(shown, size / 2, size - 10);
  }
}

// ---- Payment request -----------------------------------------------------------------------

function paymentRequestAddress() {
  return walletLoaded ? activeWalletAddressShort || activeWalletAddressHex : "";
}

// The largest amount a transaction carries: 2^64 - 1 atomic units.
const PAYMENT_AMOUNT_LIMIT = 18446744073709551615n;

// Why the requested amount (trimmed text) cannot go into a payment request, or "" when it can
// (empty, or what a payer's wallet reads back: digits, at most eight decimals, above zero and
// within the u64 range of atomic units). Read as BigInt, never as a floating-point number.
function paymentAmountProblem(amount) {
  if (amount === "") return "";
  const atomic = decimalToAtomic(amount);
  if (atomic === null) return "Requested amount must be a number of coins with at most 8 decimals.";
  if (atomic <= 0n) return "Requested amount must be more than 0.";
  if (atomic > PAYMENT_AMOUNT_LIMIT) return `Requested amount must be at most ${atomicToDecimal(PAYMENT_AMOUNT_LIMIT)}.`;
  return "";
}

function paymentRequestAmountText() {
  return paymentAmountInput ? paymentAmountInput.value.trim() : "";
}

// No request is made of an amount that cannot be read.
function paymentRequestUri() {
  const address = paymentRequestAddress();
  if (!address) return "";
  const amount = paymentRequestAmountText();
  if (paymentAmountProblem(amount) !== "") return "";
  // An asset no longer offered makes no request (never one for another asset).
  if (listChoiceGone(paymentAssetSelect)) return "";
  const params = new URLSearchParams();
  params.append("asset", (paymentAssetSelect && paymentAssetSelect.value) || activeBaseCoin());
  const label = paymentLabelInput ? paymentLabelInput.value.trim() : "";
  if (amount) params.append("amount", amount);
  if (label) params.append("label", label);
  return `${PAYMENT_URI_SCHEME}${address}?${params.toString()}`;
}

function updateReceiveDetails() {
  setElementText(receiveRegistrationText, registrationRegistered ? "Registered" : "Unregistered");
}

// Drawing clears the message line, except for a copy's message while the line still shows
// it and the request is the one it copied: the asset list, which redraws the request when it
// comes back, may come back after a copy made meanwhile.
function updatePaymentRequest() {
  const uri = paymentRequestUri();
  if (paymentUriOutput) paymentUriOutput.value = uri;
  const label = paymentLabelInput ? paymentLabelInput.value.trim() : "";
  const caption = label || PAYMENT_CAPTION_DEFAULT;
  setElementText(paymentQrLabel, caption);
  const copied = paymentCopiedMessage;
  const keepCopied =
    copied !== null &&
    uri !== "" &&
    copied.uri === uri &&
    paymentMessage !== null &&
    paymentMessage.textContent === copied.text &&
    paymentMessage.classList.contains("success");
  const amountProblem = paymentRequestAddress() ? paymentAmountProblem(paymentRequestAmountText()) : "";
  if (uri) {
    drawPaymentQr(paymentQrCanvas, uri, caption);
  } else if (paymentRequestAddress() && listChoiceGone(paymentAssetSelect)) {
    drawEmptyPaymentQr(paymentQrCanvas, "Select an asset");
    setMessageLine(paymentMessage, "");
  } else if (amountProblem !== "") {
    drawEmptyPaymentQr(paymentQrCanvas, "Check the amount");
    setMessageLine(paymentMessage, amountProblem, "error");
  } else {
    drawEmptyPaymentQr(paymentQrCanvas);
  }
  if (keepCopied && !paymentMessage.classList.contains("error")) setMessageLine(paymentMessage, copied.text, "success");
  else paymentCopiedMessage = null;
  updateReceiveDetails();
}

// What a copy press ends with is brought into sight (the line ends the page's main panel).
function showPaymentCopied(uri, text) {
  setPressMessageLine(paymentMessage, text, "success");
  paymentCopiedMessage = { uri, text };
}

function resetPaymentAssetOptions() {
  if (!paymentAssetSelect) return;
  paymentAssetSelect.replaceChildren(optionElement(activeBaseCoin(), activeBaseCoin()));
  paymentAssetSelect.value = activeBaseCoin();
}

// The list keeps the asset chosen while the tokens are read again (and after a failed read);
// once they come, one no longer offered is named, never replaced by another asset.
async function refreshReceiveTokenList() {
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !walletLoaded || !node || !paymentAssetSelect) {
    updatePaymentRequest();
    return;
  }
  const requestId = ++receiveTokenListRequestId;
  const sameSession = walletSessionCheck();
  const current = () => requestId === receiveTokenListRequestId && walletLoaded && sameSession();
  // A copy made while the list is on its way keeps its message over the list's failure.
  const showListFailure = loadMessageWriter(paymentMessage, (text, type) => setMessageLine(paymentMessage, text, type));
  let failure = "";
  try {
    const tokens = await invokeWalletRpcWithBackoff("Token list lookup", () => invoke("token_list", { broadcastNode: node }), current);
    if (!current()) return;
    const chosen = listChoice(paymentAssetSelect);
    resetPaymentAssetOptions();
    const base = activeBaseCoin().toLowerCase();
    for (const token of Array.isArray(tokens) ? tokens : []) {
      const ticker = String((token && token.ticker) || "").trim();
      if (ticker === "" || ticker.toLowerCase() === base) continue;
      paymentAssetSelect.append(optionElement(ticker, ticker));
    }
    restoreListChoice(paymentAssetSelect, chosen);
  } catch (error) {
    if (!current()) return;
    failure = errorText(error);
  }
  // Drawing clears the message line, so a failure is shown after it.
  updatePaymentRequest();
  if (failure) showListFailure(failure, "error");
}

function refreshReceivePage() {
  updateReceiveDetails();
  if (!walletLoaded) resetPaymentAssetOptions();
  updatePaymentRequest();
  return refreshReceiveTokenList();
}

// The message of a copy of the URI `uri`: whether it was copied.
function showPaymentUriCopy(uri, copied) {
  if (copied) {
    showPaymentCopied(uri, "Payment URI copied.");
    return true;
  }
  // Without a request for want of an asset or a readable amount, the press says so.
  const asked = uri === "" && paymentRequestAddress();
  const assetGone = asked && listChoiceGone(paymentAssetSelect) ? "Select an asset for the payment request." : "";
  const amountProblem = asked ? paymentAmountProblem(paymentRequestAmountText()) : "";
  setPressMessageLine(paymentMessage, assetGone || amountProblem || "Payment URI is not available to copy.", "error");
  return false;
}

async function copyPaymentUri() {
  const uri = paymentUriOutput ? paymentUriOutput.value : "";
  return showPaymentUriCopy(uri, uri !== "" && (await copiedToClipboard(uri)));
}

function canvasPngBlob(canvas) {
  return new Promise((resolve) => {
    if (!canvas || typeof canvas.toBlob !== "function") {
      resolve(null);
      return;
    }
    try {
      canvas.toBlob((blob) => resolve(blob || null), "image/png");
    } catch (error) {
      resolve(null);
    }
  });
}

// The web view takes a clipboard write only while it starts within the user's click, so both
// writes start there: first the URI, then the picture, which replaces it once the canvas has
// given it (the item holds the promise of the picture). Should the picture's write fail, or
// not settle within the clipboard helper's limit (`settledClipboardWrite`), the URI is what
// was copied. A write that ends after a lock or a change of wallet is cleared by the helper and
// shows nothing.
async function copyPaymentQr() {
  const uri = paymentUriOutput ? paymentUriOutput.value : "";
  const clipboard = navigator.clipboard;
  const ClipboardItemType = window.ClipboardItem;
  // Without a request there is no code to copy (the canvas says why).
  if (uri === "" || !clipboard || typeof clipboard.write !== "function" || typeof ClipboardItemType !== "function") return copyPaymentUri();
  const uriCopied = uri !== "" ? copiedToClipboard(uri) : Promise.resolve(false);
  const noPicture = new Error("Payment QR is not available to copy.");
  let pictureMissing = false;
  const picture = canvasPngBlob(paymentQrCanvas).then((blob) => {
    pictureMissing = !blob;
    return blob || Promise.reject(noPicture);
  });
  picture.catch(() => {}); // the write reports it
  let writing;
  try {
    writing = settledClipboardWrite(clipboard.write([new ClipboardItemType({ "image/png": picture })]));
  } catch (error) {
    writing = Promise.reject(error);
  }
  const sameSession = walletSessionCheck();
  const failure = await writing.then(
    () => null,
    (error) => error || new Error("Clipboard write failed."),
  );
  if (!sameSession()) return false;
  if (pictureMissing) {
    setPressMessageLine(paymentMessage, noPicture.message, "error");
    return false;
  }
  if (failure) {
    console.error(failure);
    return showPaymentUriCopy(uri, await uriCopied);
  }
  showPaymentCopied(uri, "Payment request QR copied.");
  return true;
}

for (const field of [paymentAmountInput, paymentLabelInput]) {
  if (field) field.addEventListener("input", () => updatePaymentRequest());
}
if (paymentAssetSelect) paymentAssetSelect.addEventListener("change", () => updatePaymentRequest());
if (copyPaymentUriButton) copyPaymentUriButton.addEventListener("click", () => copyPaymentUri());
if (copyPaymentQrButton) copyPaymentQrButton.addEventListener("click", () => copyPaymentQr());

// ---- Reading a pasted URI ------------------------------------------------------------------

function paymentUriFailure(message) {
  return new Error(message);
}

function parseTransferPaymentUri(text) {
  const source = String(text == null ? "" : text).trim();
  let url;
  try {
    url = new URL(source);
  } catch (error) {
    throw paymentUriFailure("Enter a valid Quorvantelis payment URI.");
  }
  if (url.protocol.toLowerCase() !== PAYMENT_URI_SCHEME) throw paymentUriFailure("Payment URI must begin with quorvantelis:.");
  let receiver;
  try {
    receiver = decodeURIComponent(url.host || url.pathname.replace(/^\/+/, "")).trim();
  } catch (error) {
    throw paymentUriFailure("Payment URI contains an invalid receiver address.");
  }
  if (receiver === "") throw paymentUriFailure("Payment URI does not contain a receiver address.");
  const assetParam = url.searchParams.get("asset");
  const asset = (assetParam === null ? activeBaseCoin() : assetParam).trim();
  if (asset === "") throw paymentUriFailure("Payment URI does not contain a valid asset.");
  const amountParam = url.searchParams.get("amount");
  const amount = amountParam === null ? "" : amountParam.trim();
  if (amountParam !== null) {
    const match = /^(\d+)(?:\.(\d{0,8}))?$/.exec(amount);
    const atomic = match ? BigInt(match[1]) * 100000000n + BigInt((match[2] || "").padEnd(8, "0")) : 0n;
    if (atomic <= 0n) throw paymentUriFailure("Payment URI contains an invalid amount.");
  }
  const label = (url.searchParams.get("label") || "").trim();
  return { receiver, asset, amount, label };
}

// Stops (answering null) when the user has left the transfer form or the wallet changed
// while the balances or the address book were being read.
async function loadTransferPaymentUri(text) {
  const request = parseTransferPaymentUri(text);
  openTransactionType("Transfer");
  const sameSession = walletSessionCheck();
  const stillThere = () => sameSession() && currentView === "send" && currentTransactionType === "Transfer";
  await refreshTransferBalancesIfNeeded();
  if (!stillThere()) return null;
  const select = hook("transfer-asset");
  const wanted = request.asset.toLowerCase();
  const option = select
    ? [...select.options].find((item) => String(item.dataset.asset || "").trim().toLowerCase() === wanted && Number(item.dataset.nftSeries || 0) === 0)
    : null;
  if (!option) throw paymentUriFailure(`The active wallet does not have a spendable ${request.asset} balance.`);
  select.value = option.value;
  const receiverField = hook("transfer-receiver");
  const amountField = hook("transfer-amount");
  if (receiverField) receiverField.value = request.receiver;
  if (amountField) amountField.value = request.amount;
  await addPaymentUriAddressBookEntry(request.receiver, request.label);
  if (!stillThere()) return null;
  updateTransferDerivedFields();
  updateTransferFee();
  clearTransactionMessageLine(hook("transfer-message"));
  return request;
}

if (paymentUriEntryForm && paymentUriInput) {
  paymentUriEntryForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    paymentUriInput.setCustomValidity("");
    try {
      await loadTransferPaymentUri(paymentUriInput.value);
      paymentUriInput.value = "";
    } catch (error) {
      const message = error instanceof Error ? error.message : errorText(error);
      paymentUriInput.setCustomValidity(message);
      if (typeof paymentUriInput.reportValidity === "function") paymentUriInput.reportValidity();
      if (currentView === "send") setScopedTransactionMessage("Transfer", hook("transfer-message"), message, "error", true);
    }
  });
  paymentUriInput.addEventListener("input", () => paymentUriInput.setCustomValidity(""));
}
