// The read-only lookups end to end: command, scheduler, TCP to the fake node, handshake,
// request bytes checked at the node, reply fixtures, view records.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/node/node_fixture.hpp"
#include "app/transaction_decode/sample_payloads.hpp"
#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "wallet_app/commands_network_cache/network_commands.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"
#include "wallets/wallet.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// Runs the read-only lookups from the call to the decoded view. Helper functions build replies
// byte by byte with little-endian integers and space-padded text, the fake node serves them by
// request code, and the tests check the view or error and the request the node recorded. A second
// group measures the sending order of lookups through arrival_order, and the last test reaches the
// same functions through the command table. State and node come from the fixture, so replies and
// wallet locks set early in a test affect its later steps.
constexpr std::string_view kOther = "00112233445566778899aabbccddeeff00112233.vqzt";

// Takes only a valid short address, because the result is dereferenced unchecked.
Bytes address_bytes(std::string_view short_address) {
  auto bytes = Wallet::short_address_to_bytes(short_address);
  return Bytes(bytes->begin(), bytes->end());
}

// The two arguments must be different vectors, since inserting a vector's own range into itself is
// undefined.
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Pads with spaces on the right and cuts what is too long; alpha at width 15 becomes five letters
// and ten spaces.
void append_text(Bytes& out, std::string_view text, std::size_t width) {
  Bytes field(width, ' ');
  std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
  append(out, field);
}

// The codes the node saw while `lookup` ran behind a slow exchange (code 1) and ahead of a
// foreground probe (code 2) queued after it: a foreground lookup is sent before the probe, a
// background one after it.
std::vector<std::uint8_t> arrival_order(FakeNode& node, WalletState& state,
                                        const std::function<void()>& lookup) {
  // Remembered so that requests recorded by earlier calls on the same node are left out of the
  // result.
  const std::size_t before = node.requests().size();
  const std::size_t connections = node.connection_count();
  // The slow handshake keeps the first exchange busy while the other two requests are queued
  // behind it.
  node.set_handshake(HandshakeScenario::trickle);
  node.set_trickle_pause(300ms);
  node.set_reply(2, {1, 0, 0, 0});
  std::thread slow([&] { (void)wait_for_task(network_info(state, node.address())); });
  // Gives up after 2000 rounds of 5 ms, about ten seconds, without an error; a timeout may then
  // show up as a wrong order of codes.
  auto wait_until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  };
  // The slow exchange must already be connected, or the lookup could be sent ahead of it.
  wait_until([&] { return node.connection_count() > connections; });
  std::thread under_test(lookup);
  // The lookup has to be queued before the probe starts. Otherwise two foreground requests could
  // swap places and a foreground lookup would look like a background one.
  wait_until([&] { return state.scheduler.pending_count() >= 1; });
  std::thread probe([&] { (void)wait_for_task(current_block_height(state, node.address())); });
  slow.join();
  under_test.join();
  probe.join();
  node.set_handshake(HandshakeScenario::normal);
  std::vector<std::uint8_t> codes;
  const auto requests = node.requests();
  for (std::size_t i = before; i < requests.size(); ++i) codes.push_back(requests[i].code);
  return codes;
}

// --- Loans and collateral ---

std::string contract_text(std::string_view hash, std::uint32_t start, std::string_view lender,
                          std::string_view borrower, std::string_view status, std::string_view remaining,
                          std::string_view period = "d") {
  // Each contract is a header line with its hash followed by key=value lines. Ten payments of 100
  // make up the full 1000, so a remaining value of 1000 means nothing is paid and 0 means repaid.
  std::string text = "contract_" + std::string(hash) + ":\n";
  auto line = [&](std::string_view key, std::string_view value) {
    text += std::string(key) + "=" + std::string(value) + "\n";
  };
  line("contract", hash);
  line("status", status);
  line("start_timestamp", std::to_string(start));
  line("lender", lender);
  line("borrower", borrower);
  line("coin_loaned", "gold");
  line("loaned_count_atomic", "1000");
  line("collateral", "silver");
  line("collateral_count_atomic", "500");
  line("payment_type", period);
  line("number_of_payments", "10");
  line("payment_value_atomic", "100");
  line("max_late_payments", "0");
  line("max_late_value_atomic", "0");
  line("total_value_paid_atomic", "0");
  line("pending_value_atomic", "0");
  line("remaining_balance_atomic", remaining);
  line("remaining_after_pending_atomic", remaining);
  return text;
}

std::vector<std::string> contracts_of(const std::vector<LoanContractView>& views) {
  std::vector<std::string> out;
  for (const auto& view : views) out.push_back(view.contract);
  return out;
}

TEST_F(NodeTest, LoanContractListsOfTheActiveWallet) {
  const std::string me = wallet.wallet.short_address;
  // 2024-01-01: every daily payment is long overdue by now.
  const std::string reply = contract_text("cc", 1704067200, kOther, me, "active", "1000") +
                            contract_text("aa", 1704067300, me, kOther, "active", "1000") +
                            contract_text("Bb", 1704067300, kOther, me, "inactive", "1000") +
                            contract_text("dd", 1704067100, kOther, me, "Inactive", "0");
  node.set_reply_text(37, reply);

  // The reply lists cc, aa, Bb, dd. Sorting by start time puts aa and Bb first with the same
  // 1704067300, then cc with 1704067200 and dd with 1704067100.
  auto all = wait_for_task(loan_contracts(state, node.address()));
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(contracts_of(*all), (std::vector<std::string>{"aa", "Bb", "cc", "dd"}));  // newest first, ties kept
  EXPECT_EQ(node.requests().back().code, 37);
  EXPECT_EQ(node.requests().back().payload, address_bytes(me));

  // Being active is not enough: aa is active too, but there the wallet is the lender, and only
  // loans it has borrowed are kept.
  auto active = wait_for_task(active_loan_contracts(state, node.address()));
  ASSERT_TRUE(active) << active.error();
  EXPECT_EQ(contracts_of(*active), (std::vector<std::string>{"cc"}));

  // As lender of "aa" the wallet may claim; "dd" is repaid, so its borrower may reclaim.
  auto claimable = wait_for_task(claimable_collateral_contracts(state, node.address()));
  ASSERT_TRUE(claimable) << claimable.error();
  // The wallet is the borrower of both cc and Bb and each still has 1000 to pay, so it can reclaim
  // neither, however overdue they are.
  ASSERT_EQ(claimable->size(), 2u);
  EXPECT_EQ((*claimable)[0].contract, "aa");
  EXPECT_EQ((*claimable)[0].role, "lender");
  EXPECT_EQ((*claimable)[0].fee, "300000000");
  EXPECT_EQ((*claimable)[1].contract, "dd");
  EXPECT_EQ((*claimable)[1].role, "borrower");
  EXPECT_EQ((*claimable)[1].reason, "Loan is fully repaid, so the borrower can reclaim collateral.");

  // The same contracts on their first day: nothing is overdue yet.
  auto early = wait_for_task(claimable_collateral_contracts_at(state, node.address(), 1704067300));
  ASSERT_TRUE(early) << early.error();
  // With the clock at the start of aa its lender has no claim yet, while dd stays because a repaid
  // loan does not depend on the time.
  ASSERT_EQ(early->size(), 1u);
  EXPECT_EQ((*early)[0].contract, "dd");
}

TEST_F(NodeTest, LoanListFailuresAndEmptyReplies) {
  // No reply has been set for code 37 here, and the result is an empty list, not an error.
  for (auto* lookup : {&loan_contracts, &active_loan_contracts})
    EXPECT_TRUE(wait_for_task(lookup(state, node.address()))->empty());
  EXPECT_TRUE(wait_for_task(claimable_collateral_contracts(state, node.address()))->empty());

  const std::string me = wallet.wallet.short_address;
  // The period of aa is fine, but the bad one in bb fails the whole list.
  node.set_reply_text(37, contract_text("aa", 1, kOther, me, "active", "0") +
                              contract_text("bb", 1, me, kOther, "active", "5", "month"));
  EXPECT_EQ(wait_for_task(claimable_collateral_contracts(state, node.address())).error(),
            "Loan contract response has an invalid payment period.");
  node.set_reply_text(37, "contract_x:\ncontract=x\n");
  EXPECT_EQ(wait_for_task(loan_contracts(state, node.address())).error(), "Loan contract response is missing status.");
  // 0xff can never occur in UTF-8, and this lookup refuses the reply where the marketing one
  // replaces the byte.
  node.set_reply(37, {'c', 0xff});
  EXPECT_EQ(wait_for_task(active_loan_contracts(state, node.address())).error(),
            "Loan contract response was not valid UTF-8.");
  // Error text from the node is trimmed and passed on as it is, while a connection failure gets
  // the name of the lookup in front.
  node.set_reply_text(37, " error: address unknown\n");
  EXPECT_EQ(wait_for_task(claimable_collateral_contracts(state, node.address())).error(), "error: address unknown");
  EXPECT_EQ(wait_for_task(loan_contracts(state, closed_port_address())).error(),
            "Loan contract lookup failed: Connection refused (os error 111)");
}

TEST_F(NodeTest, CollateralStatus) {
  const std::string hash(64, 'A');
  node.set_reply(49, {1});
  auto status = wait_for_task(collateral_status(state, node.address(), "  " + hash + "\n"));
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->claimed);
  EXPECT_EQ(node.requests().back().code, 49);
  // Two hex digits A make the byte 0xAA, so 64 of them give 32 such bytes.
  EXPECT_EQ(node.requests().back().payload, Bytes(32, 0xAA));
  node.set_reply(49, {0});
  EXPECT_FALSE(wait_for_task(collateral_status(state, node.address(), hash))->claimed);

  // Only a single byte of 0 or 1 is an answer; the second row starts with a valid 0 but is too
  // long.
  for (const Bytes& bad : {Bytes{}, Bytes{0, 1}, Bytes{2}}) {
    node.set_reply(49, bad);
    EXPECT_EQ(wait_for_task(collateral_status(state, node.address(), hash)).error(),
              "Collateral status response was invalid.");
  }
  node.set_reply_text(49, "error: unknown contract");
  EXPECT_EQ(wait_for_task(collateral_status(state, node.address(), hash)).error(), "error: unknown contract");

  const std::size_t sent = node.requests().size();
  // The last value is 64 characters long, so its length is right and the x is what makes it fail.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), "0x" + std::string(62, 'a')}) {
    EXPECT_EQ(wait_for_task(collateral_status(state, node.address(), bad)).error(),
              "Contract hash must be a 32-byte hex string.");
  }
  EXPECT_EQ(node.requests().size(), sent);
  // With the hash bad in both calls, the errors show that node text is checked first, then the
  // wallet, then the hash.
  ASSERT_TRUE(lock_wallet(state));
  EXPECT_EQ(wait_for_task(collateral_status(state, node.address(), "bad")).error(), "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(collateral_status(state, "", "bad")).error(), "Broadcast node cannot be empty.");
}

// --- Tokens and NFTs ---

TEST_F(NodeTest, TokenListSortedWithoutBlankTickers) {
  Bytes reply;
  // Each row takes 15 + 64 = 79 bytes. The origin text repeats the first letter of the ticker, so
  // a row whose parts were separated by sorting would be noticed.
  for (const char* ticker : {"Beta", "alpha", "", "ALPHA"}) {
    append_text(reply, ticker, 15);
    append_text(reply, std::string(64, ticker[0] == '\0' ? 'x' : ticker[0]), 64);
  }
  node.set_reply(31, reply);
  auto tokens = wait_for_task(token_list(state, node.address()));
  ASSERT_TRUE(tokens) << tokens.error();
  ASSERT_EQ(tokens->size(), 3u);
  // Case is ignored when sorting, so alpha and ALPHA are equal and keep their order from the
  // reply; the blank ticker is dropped.
  EXPECT_EQ((*tokens)[0].ticker, "alpha");
  EXPECT_EQ((*tokens)[1].ticker, "ALPHA");
  EXPECT_EQ((*tokens)[2].ticker, "Beta");
  EXPECT_EQ((*tokens)[2].origin_txid, std::string(64, 'B'));
  EXPECT_EQ(node.requests().back().code, 31);
  EXPECT_TRUE(node.requests().back().payload.empty());

  node.set_reply(31, Bytes(80, ' '));
  EXPECT_EQ(wait_for_task(token_list(state, node.address())).error(),
            "Token list response had an unexpected byte length.");
  node.set_reply_text(31, "error: token index rebuilding");
  EXPECT_EQ(wait_for_task(token_list(state, node.address())).error(), "error: token index rebuilding");
}

TEST_F(NodeTest, TokenCatalogInReplyOrder) {
  Bytes reply;
  // The count comes first, then rows of 15 + 32 + 22 + 4 + 24 + 4 + 1 = 102 bytes.
  append_little_endian<std::uint32_t>(reply, 2);
  for (const char* ticker : {"zeta", "alpha"}) {
    append_text(reply, ticker, 15);
    append(reply, Bytes(32, 0x0F));
    append(reply, Bytes(22, 0));  // no valid creator
    append_little_endian<std::uint32_t>(reply, 1700000000);
    // Three different amounts tell the totals apart: the third one has to appear as total_burned.
    for (std::uint64_t amount : {1u, 2u, 3u}) append_little_endian<std::uint64_t>(reply, amount);
    append_little_endian<std::uint32_t>(reply, 7);
    reply.push_back(1);
  }
  node.set_reply(48, reply);
  auto catalog = wait_for_task(token_catalog(state, node.address()));
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 2u);
  // Unlike the token list, the catalog keeps the order of the node, and a creator that is not an
  // address becomes empty text instead of an error.
  EXPECT_EQ((*catalog)[0].ticker, "zeta");
  EXPECT_EQ((*catalog)[0].creator, "");
  EXPECT_EQ((*catalog)[0].total_burned, "3");
  EXPECT_TRUE((*catalog)[0].hard_limit);
  EXPECT_EQ(node.requests().back().code, 48);

  node.set_reply(48, Bytes(4, 0));
  EXPECT_TRUE(wait_for_task(token_catalog(state, node.address()))->empty());
  Bytes short_row = {1, 0, 0, 0};
  // Four bytes of count and 101 of row data, one less than a row needs.
  short_row.resize(4 + 101);
  node.set_reply(48, short_row);
  EXPECT_EQ(wait_for_task(token_catalog(state, node.address())).error(),
            "Token catalog response row count did not match payload size.");
  // The count claims 4294967295 rows, about 438 GB, with none following, so it has to be compared
  // with the payload before it is used for anything.
  Bytes huge_count = {0xFF, 0xFF, 0xFF, 0xFF};
  node.set_reply(48, huge_count);
  EXPECT_EQ(wait_for_task(token_catalog(state, node.address())).error(),
            "Token catalog response row count did not match payload size.");
}

Bytes nft_record(std::string_view name, std::uint32_t series) {
  // One record is 32 + 15 + 4 + 1 + 8 = 60 bytes, which is why 59 bytes are refused further down.
  Bytes record(32, 0x01);
  append_text(record, name, 15);
  append_little_endian<std::uint32_t>(record, series);
  record.push_back(0);
  append_little_endian<std::uint64_t>(record, 1);
  return record;
}

TEST_F(NodeTest, NftListSortedByNameThenSeries) {
  Bytes reply;
  for (const auto& [name, series] : std::vector<std::pair<const char*, std::uint32_t>>{
           {"Zeta", 2}, {"alpha", 7}, {" ", 9}, {"Alpha", 3}, {"alpha", 1}}) {
    append(reply, nft_record(name, series));
  }
  node.set_reply(32, reply);
  auto nfts = wait_for_task(nft_list(state, node.address()));
  ASSERT_TRUE(nfts) << nfts.error();
  std::vector<std::string> order;
  for (const auto& nft : *nfts) order.push_back(nft.nft_name + " " + std::to_string(nft.series));
  // Names are compared without case and equal names by series as a number, so Alpha 3 lands
  // between alpha 1 and alpha 7. The blank name is gone.
  EXPECT_EQ(order, (std::vector<std::string>{"alpha 1", "Alpha 3", "alpha 7", "Zeta 2"}));
  EXPECT_EQ(node.requests().back().code, 32);

  node.set_reply(32, Bytes(59, 0));
  EXPECT_EQ(wait_for_task(nft_list(state, node.address())).error(), "NFT list response had an unexpected byte length.");
}

TEST_F(NodeTest, NftDetailsAsksNameAndSeries) {
  // The fixed part is 15 + 4 + 32 + 22 + 100 + 22 + 4 = 199 bytes, so the reply of 198 bytes below
  // is one too short.
  Bytes reply;
  append_text(reply, "Cats", 15);
  append_little_endian<std::uint32_t>(reply, 4);
  append(reply, Bytes(32, 0x22));
  append(reply, address_bytes(kOther));
  append_text(reply, "ipfs://bafyfolder/", 100);
  append(reply, Bytes(22, 0));
  append_little_endian<std::uint32_t>(reply, 5);  // the count is not trusted
  node.set_reply(36, reply);
  auto details = wait_for_task(nft_details(state, node.address(), "  Cats ", 4));
  ASSERT_TRUE(details) << details.error();
  EXPECT_EQ(details->asset_name, "Cats_4");
  EXPECT_EQ(details->creator, kOther);
  // The stored text names a folder, and the view completes it with metadata, the series 4 and
  // .json.
  EXPECT_EQ(details->metadata_uri, "ipfs://bafyfolder/metadata/4.json");
  EXPECT_EQ(details->current_holder, "");
  EXPECT_EQ(details->history_count, 5u);
  EXPECT_TRUE(details->history.empty());
  // The name is trimmed and padded but keeps its capitals, unlike a token ticker.
  Bytes request;
  append_text(request, "Cats", 15);
  append_little_endian<std::uint32_t>(request, 4);
  EXPECT_EQ(node.requests().back().code, 36);
  EXPECT_EQ(node.requests().back().payload, request);

  node.set_reply(36, Bytes(198, ' '));
  EXPECT_EQ(wait_for_task(nft_details(state, node.address(), "Cats", 4)).error(),
            "NFT details response was too short.");
  node.set_reply_text(36, "error: no such nft");
  EXPECT_EQ(wait_for_task(nft_details(state, node.address(), "Cats", 4)).error(), "error: no such nft");
  const std::size_t sent = node.requests().size();
  EXPECT_EQ(wait_for_task(nft_details(state, node.address(), "   ", 4)).error(), "NFT name cannot be empty.");
  // Node text and name are both blank here, and the name is the one reported, so it is checked
  // first.
  EXPECT_EQ(wait_for_task(nft_details(state, "", "\t", 4)).error(), "NFT name cannot be empty.");
  EXPECT_EQ(node.requests().size(), sent);
}

// --- History ---

Bytes history_entry(std::uint8_t id, const Bytes& transaction, std::uint32_t earnings) {
  // The transaction carries its own length in front, and the earnings their count; each earning is
  // 1 + 15 + 4 + 8 = 28 bytes.
  Bytes entry(32, id);
  append_little_endian<std::uint32_t>(entry, 77);
  append_little_endian<std::uint32_t>(entry, static_cast<std::uint32_t>(transaction.size()));
  append(entry, transaction);
  append_little_endian<std::uint32_t>(entry, earnings);
  for (std::uint32_t i = 0; i < earnings; ++i) {
    entry.push_back(1);
    append_text(entry, "vqzt", 15);
    append_little_endian<std::uint32_t>(entry, 0);
    // The largest 64-bit value, which a JSON number read as a double could not hold exactly; the
    // view returns amounts as decimal text.
    append_little_endian<std::uint64_t>(entry, 18446744073709551615u);
  }
  return entry;
}

TEST_F(NodeTest, LatestAndPagedHistoryOfTheWalletsShortAddress) {
  Bytes reply;
  append_little_endian<std::uint32_t>(reply, 2);
  append(reply, history_entry(0x11, {2, 9, 9}, 1));
  append(reply, history_entry(0x22, {7}, 0));
  node.set_reply(46, reply);
  auto latest = wait_for_task(latest_address_transactions(state, node.address(), 25));
  ASSERT_TRUE(latest) << latest.error();
  ASSERT_EQ(latest->size(), 2u);
  // The type is taken from the first byte of the transaction, 2 here, and that byte stays part of
  // transaction_bytes.
  EXPECT_EQ((*latest)[0].transaction_type, 2);
  EXPECT_EQ((*latest)[0].transaction_bytes, (Bytes{2, 9, 9}));
  EXPECT_EQ((*latest)[0].miner_earnings.at(0).amount, "18446744073709551615");
  EXPECT_TRUE((*latest)[1].miner_earnings.empty());
  Bytes expected = address_bytes(wallet.wallet.short_address);
  append_little_endian<std::uint32_t>(expected, 25);
  EXPECT_EQ(node.requests().back().code, 46);
  EXPECT_EQ(node.requests().back().payload, expected);

  node.set_reply(44, Bytes(4, 0));
  EXPECT_TRUE(wait_for_task(paged_address_history(state, node.address(), 0, 0))->empty());
  expected = address_bytes(wallet.wallet.short_address);
  append_little_endian<std::uint32_t>(expected, 0);
  append_little_endian<std::uint32_t>(expected, 0);
  EXPECT_EQ(node.requests().back().code, 44);
  EXPECT_EQ(node.requests().back().payload, expected);

  // One bad entry fails the whole reply; a count the bytes cannot hold is not believed.
  Bytes empty_payload;
  append_little_endian<std::uint32_t>(empty_payload, 2);
  append(empty_payload, history_entry(0x11, {2}, 0));
  append(empty_payload, history_entry(0x22, {}, 0));
  node.set_reply(46, empty_payload);
  EXPECT_EQ(wait_for_task(latest_address_transactions(state, node.address(), 5)).error(),
            "Latest transaction payload was empty.");
  // Reading stops at the first entry that is not there, so the huge count gives a truncated entry.
  node.set_reply(46, {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(wait_for_task(latest_address_transactions(state, node.address(), 5)).error(),
            "Latest transaction response entry was truncated.");
  node.set_reply(46, {0, 0, 0});
  EXPECT_EQ(wait_for_task(latest_address_transactions(state, node.address(), 5)).error(),
            "Latest transaction response had an unexpected byte length.");
  // Calling rfind with position 0 tests only whether the text starts with the prefix, so the
  // system's own wording does not matter.
  EXPECT_EQ(wait_for_task(paged_address_history(state, closed_port_address(), 0, 10))
                .error()
                .rfind("Paged address history lookup failed: ", 0),
            0u);
}

TEST_F(NodeTest, HistoryLookupsUseTheirQueueClass) {
  node.set_reply(46, Bytes(4, 0));
  EXPECT_EQ(
      arrival_order(node, state, [&] { (void)wait_for_task(latest_address_transactions(state, node.address(), 1)); }),
      (std::vector<std::uint8_t>{1, 46, 2}));
}

TEST_F(NodeTest, PagedHistoryGoesBehindForegroundRequests) {
  node.set_reply(44, Bytes(4, 0));
  // The probe is queued after the lookup and still overtakes it.
  EXPECT_EQ(
      arrival_order(node, state, [&] { (void)wait_for_task(paged_address_history(state, node.address(), 3, 4)); }),
      (std::vector<std::uint8_t>{1, 2, 44}));
}

TEST_F(NodeTest, TransactionByIdGoesBehindForegroundRequests) {
  const std::string id(64, 'f');
  EXPECT_EQ(arrival_order(node, state, [&] { (void)wait_for_task(transaction_by_txid(state, node.address(), id)); }),
            (std::vector<std::uint8_t>{1, 2, 17}));
}

TEST_F(NodeTest, EveryOtherLookupIsAForegroundRequest) {
  const std::string at = node.address();
  const std::string hash(64, 'a');
  // The arguments have to pass the checks made before queueing, or no request would be sent. The
  // marketing row uses a short address so that no code 45 request joins the order.
  const std::pair<std::uint8_t, std::function<void()>> lookups[] = {
      {37, [&] { (void)wait_for_task(loan_contracts(state, at)); }},
      {37, [&] { (void)wait_for_task(active_loan_contracts(state, at)); }},
      {37, [&] { (void)wait_for_task(claimable_collateral_contracts(state, at)); }},
      {49, [&] { (void)wait_for_task(collateral_status(state, at, hash)); }},
      {31, [&] { (void)wait_for_task(token_list(state, at)); }},
      {48, [&] { (void)wait_for_task(token_catalog(state, at)); }},
      {35, [&] { (void)wait_for_task(issue_token_details(state, at, "gold")); }},
      {32, [&] { (void)wait_for_task(nft_list(state, at)); }},
      {36, [&] { (void)wait_for_task(nft_details(state, at, "cat", 1)); }},
      {47, [&] { (void)wait_for_task(marketing_campaign_history(state, at, std::string(kOther), "1", 0, 1)); }},
  };
  for (const auto& [code, lookup] : lookups) {
    // The cast prints the code as a number, as a uint8_t would be streamed as a character.
    EXPECT_EQ(arrival_order(node, state, lookup), (std::vector<std::uint8_t>{1, code, 2})) << int(code);
  }
}

TEST_F(NodeTest, TransactionByIdDecodesThePayload) {
  const Bytes transaction = qv::test::sample_payload(2);
  Bytes reply;
  append_little_endian<std::uint32_t>(reply, 4242);
  append(reply, transaction);
  node.set_reply(17, reply);
  // Mixed case and blanks around the id show that it is trimmed but returned in the case it was
  // given.
  const std::string id = std::string(62, 'A') + "0f";
  auto found = wait_for_task(transaction_by_txid(state, node.address(), " \n" + id + " "));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->txid, id);
  EXPECT_EQ(found->block_height, 4242u);
  EXPECT_EQ(found->transaction_type, 2);
  EXPECT_EQ(found->transaction_bytes, transaction);
  EXPECT_EQ(found->transaction, decode_transaction_json(transaction).value());
  auto id_bytes = hex_decode(id);
  EXPECT_EQ(node.requests().back().code, 17);
  EXPECT_EQ(node.requests().back().payload, *id_bytes);

  // Four bytes are just the block height, with no transaction after it.
  node.set_reply(17, {1, 0, 0, 0});
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, node.address(), id)).error(),
            "Transaction lookup response had an unexpected byte length.");
  // A lone type byte gets as far as the decoder, whose error is passed on unchanged.
  node.set_reply(17, {1, 0, 0, 0, 2});
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, node.address(), id)).error(),
            decode_transaction_json(Bytes{2}).error());
  node.set_reply_text(17, "error: not found");
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, node.address(), id)).error(), "error: not found");

  // The id is checked before the node text.
  const std::size_t sent = node.requests().size();
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, "", "zz")).error(),
            "Invalid transaction id: Invalid character 'z' at position 0");
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, "", "abc")).error(),
            "Invalid transaction id: Odd number of digits");
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, "", std::string(62, '0'))).error(),
            "Transaction id must decode to 32 bytes.");
  EXPECT_EQ(wait_for_task(transaction_by_txid(state, "", id)).error(), "Broadcast node cannot be empty.");
  EXPECT_EQ(node.requests().size(), sent);
}

// --- Marketing ---

Bytes marketing_reply(std::uint32_t rows) {
  Bytes reply;
  // Five totals and the row count make a header of 5 * 8 + 4 = 44 bytes; a row adds 201.
  for (std::uint64_t total : {10u, 20u, 30u, 40u, 50u}) append_little_endian<std::uint64_t>(reply, total);
  append_little_endian<std::uint32_t>(reply, rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    reply.push_back(2);
    append(reply, Bytes(32, 0x33));
    append_little_endian<std::uint32_t>(reply, 0);
    append_little_endian<std::uint32_t>(reply, 1700000000);
    append_little_endian<std::uint64_t>(reply, 7);
    append_text(reply, "banner", 6);
    append_text(reply, "<b>shoes</b>", 40);
    append_text(reply, "Buy \xff now", 100);
    // The bytes 0x10 0x27 are 10000 with the low byte first, 16 + 39 * 256, the impression value
    // expected below.
    reply.insert(reply.end(), {3, 4, 0x10, 0x27, 0x01, 0x00});
  }
  return reply;
}

TEST_F(NodeTest, MarketingCampaignOfAShortAddress) {
  node.set_reply(47, marketing_reply(1));
  const std::string upper = "00112233445566778899AABBCCDDEEFF00112233.VQZT";
  auto view = wait_for_task(marketing_campaign_history(state, node.address(), " " + upper + " ", " 007 ", 3, 0));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->total_click_value, "50");
  ASSERT_EQ(view->rows.size(), 1u);
  EXPECT_EQ(view->rows[0].status, "Unknown");
  EXPECT_FALSE(view->rows[0].block_height.has_value());
  EXPECT_EQ(view->rows[0].keyword, "<b>shoes</b>");  // data, never markup
  // The single invalid byte becomes U+FFFD, written here as its three UTF-8 bytes.
  EXPECT_EQ(view->rows[0].displayed, "Buy \xEF\xBF\xBD now");
  EXPECT_EQ(view->rows[0].impression_value, 10000);

  const auto requests = node.requests();
  ASSERT_EQ(requests.size(), 1u);  // no vanity lookup for a short address
  Bytes expected = address_bytes(kOther);
  // The text 007 is sent as the 64-bit number 7, followed by skip and limit.
  append_little_endian<std::uint64_t>(expected, 7);
  append_little_endian<std::uint32_t>(expected, 3);
  append_little_endian<std::uint32_t>(expected, 0);
  EXPECT_EQ(requests[0].code, 47);
  EXPECT_EQ(requests[0].payload, expected);

  node.set_reply(47, marketing_reply(0));
  EXPECT_TRUE(wait_for_task(marketing_campaign_history(state, node.address(), upper, "1", 0, 10))->rows.empty());
  Bytes one_short = marketing_reply(1);
  one_short.pop_back();
  node.set_reply(47, one_short);
  EXPECT_EQ(wait_for_task(marketing_campaign_history(state, node.address(), upper, "1", 0, 10)).error(),
            "Marketing campaign response had an unexpected byte length.");
  // One byte less than the header gives a different message from a row that is too short.
  node.set_reply(47, Bytes(43, 0));
  EXPECT_EQ(wait_for_task(marketing_campaign_history(state, node.address(), upper, "1", 0, 10)).error(),
            "Marketing campaign response was truncated.");
  // Twenty nines are all digits but exceed 18446744073709551615, so they pass the whole-number
  // check and fail in the conversion.
  EXPECT_EQ(
      wait_for_task(marketing_campaign_history(state, node.address(), upper, "99999999999999999999", 0, 10)).error(),
      "Marketing campaign lookup failed: Invalid campaign id");
}

TEST_F(NodeTest, MarketingCampaignInputs) {
  for (const char* blank : {"", "  \n"}) {
    EXPECT_EQ(wait_for_task(marketing_campaign_history(state, "", blank, "1", 0, 1)).error(),
              "Agency wallet address is required.");
  }
  EXPECT_EQ(wait_for_task(marketing_campaign_history(state, "", "not an address", "1", 0, 1)).error(),
            "Agency wallet must be a valid short or vanity address.");
  // The empty node text is not what gets reported, so for a short address the campaign is checked
  // before the node.
  for (const char* bad : {"+5", "5.0", "-1", "1 2", ""}) {
    EXPECT_EQ(wait_for_task(marketing_campaign_history(state, "", kOther, bad, 0, 1)).error(),
              "Campaign ID must be a whole number.")
        << bad;
  }
  EXPECT_EQ(node.connection_count(), 0u);

  // A vanity agency is looked up before the campaign is checked.
  node.set_reply_text(45, std::string(kOther));
  EXPECT_EQ(wait_for_task(marketing_campaign_history(state, node.address(), "shop.vqzt", "abc", 0, 1)).error(),
            "Campaign ID must be a whole number.");
  ASSERT_EQ(node.requests().size(), 1u);
  EXPECT_EQ(node.requests()[0].code, 45);
  node.set_reply(45, {});
  EXPECT_EQ(wait_for_task(marketing_campaign_history(state, node.address(), "shop.vqzt", "1", 0, 1)).error(),
            "Agency wallet vanity address is not registered.");
}

// --- Through the dispatcher: every lookup is registered with its keys ---

TEST_F(NodeTest, LookupsAnswerThroughTheCommandTable) {
  ShellServices shell;
  CommandContext context{state, shell};
  auto call = [&](std::string_view name, Json args) {
    const CommandEntry* entry = find_command(name);
    // ASSERT_NE would need a function returning void, so the lambda uses EXPECT_NE and returns a
    // default answer for an unknown name.
    EXPECT_NE(entry, nullptr) << name;
    return entry ? wait_for_task(entry->handler(context, args, name)) : CommandAnswer();
  };
  const std::string at = node.address();
  node.set_reply(49, {1});
  EXPECT_EQ(call("collateral_status", {{"broadcastNode", at}, {"contractHash", std::string(64, 'a')}}).value(),
            R"({"claimed":true})");
  for (const char* list : {"loan_contracts", "active_loan_contracts", "claimable_collateral_contracts", "token_list",
                           "token_catalog", "nft_list"}) {
    // Only the catalog needs this count of zero; the other lists do without a prepared reply.
    node.set_reply(48, Bytes(4, 0));
    EXPECT_EQ(call(list, {{"broadcastNode", at}}).value(), "[]") << list;
  }
  node.set_reply(46, Bytes(4, 0));
  node.set_reply(44, Bytes(4, 0));
  EXPECT_EQ(call("latest_address_transactions", {{"broadcastNode", at}, {"limit", 3}}).value(), "[]");
  EXPECT_EQ(call("paged_address_history", {{"broadcastNode", at}, {"skip", 1}, {"limit", 3}}).value(), "[]");
  EXPECT_EQ(call("nft_details", {{"broadcastNode", at}, {"nftName", " "}, {"series", 4}}).error(),
            "NFT name cannot be empty.");
  EXPECT_EQ(call("issue_token_details", {{"broadcastNode", at}, {"ticker", "x"}}).error(),
            "Token ticker must normalize to 3-15 alphanumeric characters.");
  EXPECT_EQ(call("transaction_by_txid", {{"broadcastNode", at}, {"txid", "abc"}}).error(),
            "Invalid transaction id: Odd number of digits");
  EXPECT_EQ(call("marketing_campaign_history",
                 {{"broadcastNode", at}, {"advertiser", ""}, {"campaign", "1"}, {"skip", 0}, {"limit", 1}})
                .error(),
            "Agency wallet address is required.");
  // Only the argument's name is looked for in the error, so the rest of the wording is free to
  // change.
  EXPECT_NE(call("nft_details", {{"broadcastNode", at}, {"nftName", "a"}, {"series", -1}}).error().find("series"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::testing
