// The issue-more-tokens form of the send view: adds supply to a token the active wallet
// created and that allows it. The token list and each token's eligibility come from the node
// through the retrying call; a lookup counter drops every answer that a newer lookup, a reset,
// or a change of wallet, address, node or selected token has made stale.
// Commands: token_list, issue_token_details, save_issue_token_transaction,
// broadcast_issue_token_transaction.

const ISSUE_TOKEN_FEE_ATOMIC = 10000000000n;

const issueTokenTickerSelect = hook("issue-token-ticker");
const issueTokenNumberInput = hook("issue-token-number");
const issueTokenFeeInput = hook("issue-token-fee");
const issueTokenMessage = hook("issue-token-message");
const issueTokenSaveButton = hook("issue-token-save");
const issueTokenBroadcastButton = hook("issue-token-broadcast");

let issueTokenEligibility = null;
let issueTokenLookupId = 0;
// The token the person chose (or the first shown, before any choice), as `listChoice` gives
// it: kept while the list shows "Loading tokens..." or a failure, so every reload of the list
// selects it again or says it is no longer available, never another token.
let issueTokenChoice = null;

function setIssueTokenMessage(message, type) {
  setScopedTransactionMessage("Issue More Tokens", issueTokenMessage, message, type);
}

function issueTokenAllowed() {
  return Boolean(issueTokenEligibility && issueTokenEligibility.eligible === true);
}

// A lookup that ends while an action runs leaves the buttons busy (the action's end enables
// them again).
let issueTokenActionBusy = () => false;

function setIssueTokenButtons(enabled) {
  const disabled = !enabled || issueTokenActionBusy();
  for (const button of [issueTokenSaveButton, issueTokenBroadcastButton]) if (button) button.disabled = disabled;
}

function resetIssueTokenDetails() {
  issueTokenEligibility = null;
  setElementText(hook("issue-token-creator"), "--");
  setElementText(hook("issue-token-policy"), "--");
  setIssueTokenButtons(false);
}

function updateIssueTokenFee() {
  if (issueTokenFeeInput) issueTokenFeeInput.value = atomicToDecimal(ISSUE_TOKEN_FEE_ATOMIC);
  setElementText(hook("issue-token-fee-label"), feeWithBaseCoin(ISSUE_TOKEN_FEE_ATOMIC));
}

function setIssueTokenOptions(text) {
  if (issueTokenTickerSelect) issueTokenTickerSelect.replaceChildren(optionElement("", text));
}

// A check that stays true while lookup `id` is the latest and the wallet, its address and the
// node are those it began with.
function issueTokenLookupCheck(id) {
  const address = activeWalletAddressShort || activeWalletAddressHex;
  const node = activeBroadcastNode();
  const sameSession = walletSessionCheck();
  return () =>
    id === issueTokenLookupId && sameSession() && walletLoaded &&
    (activeWalletAddressShort || activeWalletAddressHex) === address && activeBroadcastNode() === node;
}

async function refreshIssueTokenList() {
  const id = ++issueTokenLookupId;
  issueTokenChoice = listChoice(issueTokenTickerSelect) || issueTokenChoice;
  resetIssueTokenDetails();
  setIssueTokenOptions("Loading tokens...");
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !walletLoaded || node === "") {
    setIssueTokenOptions("Load a wallet and select a node");
    return;
  }
  const current = issueTokenLookupCheck(id);
  let tokens;
  try {
    tokens = await invokeWalletRpcWithBackoff("Token list lookup", () => invoke("token_list", { broadcastNode: node }), current);
  } catch (error) {
    if (!current()) return;
    setIssueTokenOptions("Token list unavailable");
    setIssueTokenMessage(errorText(error), "error");
    return;
  }
  if (!current()) return;
  const tickers = (Array.isArray(tokens) ? tokens : [])
    .map((token) => String((token && token.ticker) == null ? "" : token.ticker).trim())
    .filter((ticker) => ticker !== "");
  if (tickers.length === 0) {
    setIssueTokenOptions("No tokens exist");
    // A token chosen before is named as no longer available, and stays the choice.
    restoreListChoice(issueTokenTickerSelect, issueTokenChoice);
    setIssueTokenMessage("No tokens are available to issue.", "error");
    return;
  }
  issueTokenTickerSelect.replaceChildren(...tickers.map((ticker) => optionElement(ticker, ticker)));
  restoreListChoice(issueTokenTickerSelect, issueTokenChoice);
  issueTokenChoice = listChoice(issueTokenTickerSelect);
  // A choice no longer offered has no lookup: what the line said of it is not kept.
  if (issueTokenTickerSelect.value === "") setIssueTokenMessage("");
  await refreshIssueTokenEligibility();
}

async function refreshIssueTokenEligibility() {
  const id = ++issueTokenLookupId;
  resetIssueTokenDetails();
  const ticker = issueTokenTickerSelect ? issueTokenTickerSelect.value : "";
  const invoke = bridgeInvoke();
  const node = activeBroadcastNode();
  if (ticker === "" || !invoke || node === "" || !walletLoaded) return;
  const latest = issueTokenLookupCheck(id);
  const current = () => latest() && issueTokenTickerSelect.value === ticker;
  setIssueTokenMessage("Checking token issuance policy...", "");
  let details;
  try {
    details = await invokeWalletRpcWithBackoff(
      "Token details lookup",
      () => invoke("issue_token_details", { broadcastNode: node, ticker }),
      current,
    );
  } catch (error) {
    if (id !== issueTokenLookupId) return;
    setIssueTokenMessage(errorText(error), "error");
    return;
  }
  if (!current()) return;
  issueTokenEligibility = details || null;
  setElementText(hook("issue-token-creator"), (details && details.creator) || "--");
  if (details && details.hard_limit === true) setElementText(hook("issue-token-policy"), "Hard capped");
  else if (details && details.hard_limit === false) setElementText(hook("issue-token-policy"), "Future issuance allowed");
  if (issueTokenAllowed()) {
    setIssueTokenMessage("The active wallet may issue more of this token.", "success");
    setIssueTokenButtons(true);
  } else {
    setIssueTokenMessage((details && details.reason) || "This token cannot be issued by the active wallet.", "error");
  }
}

function validateIssueTokenForm() {
  if (!walletLoaded) return "Load a wallet before issuing tokens.";
  if (!registrationRegistered) return "Address registration is required before issuing tokens.";
  if (!issueTokenAllowed()) {
    return (issueTokenEligibility && issueTokenEligibility.reason) || "Select a token the active wallet may issue.";
  }
  if (positiveAtomic(issueTokenNumberInput ? issueTokenNumberInput.value : "") === null) {
    return "Enter a valid additional supply with up to 8 decimal places.";
  }
  const baseRow = baseCoinBalanceRow();
  if (baseRow && balanceAtomicValue(baseRow) < ISSUE_TOKEN_FEE_ATOMIC) {
    return `This transaction requires ${feeWithBaseCoin(ISSUE_TOKEN_FEE_ATOMIC)}.`;
  }
  return "";
}

function issueTokenPayload() {
  return {
    ticker: issueTokenTickerSelect.value,
    number: decimalToAtomic(issueTokenNumberInput.value).toString(),
    txfee: ISSUE_TOKEN_FEE_ATOMIC.toString(),
  };
}

function clearIssueTokenForm() {
  if (issueTokenNumberInput) issueTokenNumberInput.value = "";
}

function resetIssueTokenSession() {
  issueTokenLookupId += 1;
  issueTokenChoice = null;
  resetIssueTokenDetails();
  setIssueTokenOptions("Load a wallet first");
  clearIssueTokenForm();
  setIssueTokenMessage("");
}

function prepareIssueTokenForm() {
  updateIssueTokenFee();
  setIssueTokenMessage("");
  return refreshIssueTokenList();
}

const handleIssueTokenAction = createTransactionFormAction({
  type: "Issue More Tokens",
  message: issueTokenMessage,
  buttons: () => [issueTokenSaveButton, issueTokenBroadcastButton],
  enableButtons: () => setIssueTokenButtons(issueTokenAllowed()),
  validate: validateIssueTokenForm,
  payload: issueTokenPayload,
  clear: clearIssueTokenForm,
  save: {
    command: "save_issue_token_transaction",
    sendsNode: true,
    progress: "Signing and saving issue-token transaction...",
    success: (answer) => `Issue-token transaction saved: ${savedFileName(answer)}`,
  },
  broadcast: {
    command: "broadcast_issue_token_transaction",
    sendsNode: true,
    progress: "Signing and broadcasting issue-token transaction...",
    afterSuccess: () => invalidateAssetsCatalog(),
    success: (answer) => nodeResponse(answer, "Issue-token transaction broadcast."),
  },
});
issueTokenActionBusy = handleIssueTokenAction.busy;

if (issueTokenTickerSelect) {
  issueTokenTickerSelect.addEventListener("change", () => {
    issueTokenChoice = listChoice(issueTokenTickerSelect);
    refreshIssueTokenEligibility();
  });
}
if (issueTokenNumberInput) {
  issueTokenNumberInput.addEventListener("input", () => {
    if (issueTokenAllowed()) setIssueTokenMessage("");
  });
}
if (issueTokenSaveButton) issueTokenSaveButton.addEventListener("click", () => handleIssueTokenAction("save"));
if (issueTokenBroadcastButton) issueTokenBroadcastButton.addEventListener("click", () => handleIssueTokenAction("broadcast"));
