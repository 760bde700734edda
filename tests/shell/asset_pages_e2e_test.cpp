// End to end: the assets, NFT, loans, marketing and saved-transaction views in the real window
// against the fake node on 127.0.0.1 and a loopback IPFS gateway that serves NFT metadata and
// pictures. Each test is one window session that walks through several views and leaves a
// screenshot of each at the three widths in <build>/tests/artifacts/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "common/little_endian.hpp"
#include "support/https_server.hpp"
#include "shell/page_window.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

using testing::Bytes;

// Stands for another wallet wherever a test needs one: the address in the NFT's record, the lender
// of the loan and the advertiser of the campaign.
constexpr std::string_view kOther = "00112233445566778899aabbccddeeff00112233.vqzt";
constexpr std::string_view kFolderCid = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";
// A 1x1 PNG.
constexpr unsigned char kPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Writes a field of fixed width, filled up with spaces and cut when the text is too long. "GOLD"
// in 15 bytes becomes four letters and eleven spaces. The fields after it are found by position,
// so a wrong width would shift all of them.
void append_text(Bytes& out, std::string_view text, std::size_t width) {
  Bytes field(width, ' ');
  std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
  out.insert(out.end(), field.begin(), field.end());
}

void append_address(Bytes& out, std::string_view short_address) {
  const auto bytes = Wallet::short_address_to_bytes(short_address);
  // ASSERT_TRUE returns from this helper only, so after a bad address the calling test runs on
  // with the field left out, though it is already marked as failed.
  ASSERT_TRUE(bytes.has_value()) << short_address;
  out.insert(out.end(), bytes->begin(), bytes->end());
}

// Starts a window with one wallet and a gateway for the NFT files. The gateway is a member, so it
// is constructed before SetUp runs and its URL is known when the settings are written. The tests
// put address_ into the node's replies to make records belong to this wallet.
class AssetPagesTest : public PageTest {
 protected:
  // The settings name the loopback gateway as the IPFS gateway.
  void before_start() override { name_ipfs_gateway(gateway_.url("/ipfs/")); }
  void SetUp() override {
    PageTest::SetUp();
    // A fatal failure inside a called function ends only that function. Without these checks the
    // setup would go on with a window or wallet that isn't there.
    if (HasFatalFailure()) return;
    create_wallet("Main", "key one");
    if (HasFatalFailure()) return;
    address_ = invoke("active_wallet")["short_address"].get<std::string>();
  }

  // Reads the text of the element with the attribute data-<hook>, so "nfts-state" finds
  // [data-nfts-state]. The hook travels as a script argument and the result stays Json, ready for
  // dump() in failure messages.
  Json text_of(const std::string& hook) {
    return js("return document.querySelector(`[data-${arguments[0]}]`).textContent;", Json::array({hook}));
  }
  void open_view(const std::string& view) { click(".nav-item[data-view='" + view + "']"); }

  testing::HttpsServer gateway_{testing::HttpsServer::Scheme::http};
  std::string address_;
};

TEST_F(AssetPagesTest, TokenCatalogAndOwnedNftsWithMetadataAndPictureFromTheGateway) {
  // Node: a catalog of two tokens (one created by this wallet), the wallet's balances, an NFT
  // registry entry and the NFT's record pointing at a collection folder on the gateway.
  Bytes catalog;
  // The count comes first and must match the number of records the loop appends.
  append_little_endian<std::uint32_t>(catalog, 2);
  for (const auto& [ticker, own] : std::vector<std::pair<std::string, bool>>{{"GOLD", true}, {"<b>X</b>", false}}) {
    append_text(catalog, ticker, 15);
    catalog.insert(catalog.end(), 32, own ? 0x0A : 0x0B);
    // The 22 zero bytes take the place of an address, so both records have the same length.
    if (own) append_address(catalog, address_); else catalog.insert(catalog.end(), 22, 0);
    append_little_endian<std::uint32_t>(catalog, 1767225600);
    for (std::uint64_t amount : {500000000000u, 400000000000u, 100000000000u}) append_little_endian<std::uint64_t>(catalog, amount);
    append_little_endian<std::uint32_t>(catalog, 12);
    // This last byte decides between two tags on the card: GOLD with 1 shows "Fixed Supply", the
    // other token with 0 shows "Issuable".
    catalog.push_back(own ? 1 : 0);
  }
  node_.set_reply(48, catalog);
  Bytes balances;
  append_text(balances, "Art", 15);
  append_little_endian<std::uint32_t>(balances, 1);
  append_little_endian<std::uint64_t>(balances, 1);
  node_.set_reply(23, balances);
  Bytes registry(32, 0x01);
  append_text(registry, "Art", 15);
  append_little_endian<std::uint32_t>(registry, 1);
  registry.push_back(1);
  // The registry says 3 and the balance above says 1, which the page shows as 33.333333%
  // ownership.
  append_little_endian<std::uint64_t>(registry, 3);
  node_.set_reply(32, registry);
  Bytes details;
  append_text(details, "Art", 15);
  append_little_endian<std::uint32_t>(details, 1);
  details.insert(details.end(), 32, 0x22);
  append_address(details, kOther);
  // The link names only the folder. For series 1 the page adds metadata/1.json to it, the path the
  // gateway answers below.
  append_text(details, "ipfs://" + std::string(kFolderCid) + "/", 100);
  details.insert(details.end(), 22, 0);
  append_little_endian<std::uint32_t>(details, 0);
  node_.set_reply(36, details);

  const std::string folder = "/ipfs/" + std::string(kFolderCid);
  gateway_.answer(folder + "/metadata/1.json",
                  {200,
                   R"({"name": "Art <i>One</i>", "description": "<script>window.__injected = 1</script>",
                       "image": "ipfs://)" + std::string(kFolderCid) + R"(/images/1.png",
                       "attributes": [{"trait_type": "Background", "value": "<b>Blue</b>"}]})",
                   "application/json"});
  // The length is passed explicitly because the PNG contains zero bytes, at which a plain C string
  // would end.
  gateway_.answer(folder + "/images/1.png",
                  {200, std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel), "image/png"});

  open_view("assets");
  ASSERT_TRUE(wait("return document.querySelector('[data-assets-state]').textContent;", "2 tokens shown"));
  // The node lists GOLD first, but the cards come in another order, the one that sorting by name
  // gives, as '<' precedes 'G' in ASCII. textContent returns the tags literally only when they
  // were not parsed as HTML.
  EXPECT_EQ(js("return [...document.querySelectorAll('[data-assets-cards] .portfolio-top b')].map((b) => b.textContent);"),
            Json::array({"<b>X</b>", "GOLD"}));
  EXPECT_EQ(js("return [...document.querySelectorAll('[data-assets-cards] .asset-card-tag')].map((t) => t.textContent);"),
            Json::array({"Issuable", "Created by me", "Fixed Supply"}));
  screenshots("assets");

  open_view("nfts");
  // The image gets a data: URL once its bytes have arrived, which takes the node's replies, the
  // metadata and then the picture. The fallbacks in the expression make it answer false, not
  // throw, while there is no image yet.
  ASSERT_TRUE(wait("return (document.querySelector('[data-nfts-list] img') || {}).src?.startsWith('data:image/png;base64,') ?? false;", true, 60s))
      << text_of("nfts-state").dump();
  EXPECT_EQ(text_of("nfts-state"), "Showing 1-1 of 1 NFTs");
  EXPECT_EQ(js("return document.querySelector('[data-nfts-list] .nft-record-top b').textContent;"), "Art <i>One</i>");
  EXPECT_EQ(js("return document.querySelector('[data-nfts-list] .nft-ownership').textContent;"), "33.333333% ownership");
  EXPECT_EQ(text_of("nft-detail-metadata"), "ipfs://" + std::string(kFolderCid) + "/metadata/1.json");
  EXPECT_EQ(js("return document.querySelector('[data-nft-metadata-summary] p').textContent;"),
            "<script>window.__injected = 1</script>");
  // "b b" matches a bold element inside another one, so a bold element the page itself uses in the
  // attributes doesn't count.
  EXPECT_EQ(js("return document.querySelectorAll('#nfts-view script, #nfts-view i, #nfts-view .nft-attributes b b').length;"), 0);
  EXPECT_EQ(js("return window.__injected === undefined;"), true);
  screenshots("nfts");

  // The second opening is served from the cache: the gateway is not asked again.
  const std::size_t fetched = gateway_.requested_paths().size();
  // Going to another view first makes the next step a real second opening.
  open_view("assets");
  open_view("nfts");
  ASSERT_TRUE(wait("return document.querySelector('[data-nfts-state]').textContent;", "Showing 1-1 of 1 NFTs"));
  ASSERT_TRUE(wait("return (document.querySelector('[data-nfts-list] img') || {}).src?.startsWith('data:image/png') ?? false;", true));
  // Compared only after the picture is shown, since an earlier look could miss a request still to
  // come.
  EXPECT_EQ(gateway_.requested_paths().size(), fetched);
}

TEST_F(AssetPagesTest, LoanFromHistoryCampaignRecordsAndASavedTransactionReviewedAndDeleted) {
  // A loan contract that another wallet lent to this one, as the history sync stores it.
  const std::string contract(64, 'c');
  // The wallet's address stands as the borrower, which gives the card its "Borrowing" badge and
  // leaves the payment button enabled.
  const Json record = {
      {"type", "loan_create"}, {"txtype", 7}, {"block", 5}, {"status", "Confirmed"},
      {"transaction",
       {{"unsigned_loan_contract",
         {{"txtype", 7}, {"time", 1767225600}, {"lender", kOther}, {"borrower", address_}, {"loan_coin", "VQZT"},
          {"loan_amount", 1000000000}, {"collateral", "GOLD"}, {"collateral_amount", 50000000}, {"payment_period", "w"},
          {"payment_number", 4}, {"payment_amount", 260000000}, {"grace_period", 1}, {"max_late_value", 100}}}}},
      {"miner_earnings", Json::array()}};
  // The index has to agree with the record in every map: the same transaction id, the file name
  // used below and type 7. next_id is 2 because file 1 is taken.
  const Json index = {{"next_id", 2},
                      {"ordered_txids", Json::array({contract})},
                      {"txid_to_file", {{contract, "00000001.json"}}},
                      {"txid_to_type", {{contract, 7}}},
                      {"type_to_txids", {{"7", Json::array({contract})}}}};
  ASSERT_EQ(invoke("write_local_transaction_record", {{"fileName", "00000001.json"}, {"recordJson", record.dump()}}), Json());
  ASSERT_EQ(invoke("write_local_transaction_index", {{"indexJson", index.dump()}}), Json());
  // Set before the view opens, because opening it is what makes the page ask for the collateral
  // status.
  node_.set_reply(49, {0});

  open_view("loans");
  ASSERT_TRUE(wait("return document.querySelector('[data-loans-state]').textContent;", "1 loan shown"));
  EXPECT_EQ(js("return document.querySelector('[data-loans-list] .loan-card').dataset.loanContract;"), contract);
  EXPECT_EQ(js("return document.querySelector('[data-loans-list] .role-badge').textContent;"), "Borrowing");
  EXPECT_EQ(js("return document.querySelector('[data-loan-make-payment]').disabled;"), false);
  // The node has logged the requests of the whole session, so the test searches for code 49 and
  // doesn't rely on its position.
  bool asked = false;
  for (const auto& request : node_.requests()) asked = asked || request.code == 49;
  EXPECT_TRUE(asked) << "the node is asked for the collateral status";
  screenshots("loans");

  // A campaign of two records, one with markup in its texts.
  Bytes campaign;
  // These totals come back in the page's figures: 1250 + 75 = 1325 is shown as 13.25, and 1250 / 7
  // = 178.57 as 1.78, cut off and not rounded.
  for (std::uint64_t total : {2u, 7u, 1u, 1250u, 75u}) append_little_endian<std::uint64_t>(campaign, total);
  append_little_endian<std::uint32_t>(campaign, 2);
  for (int row = 0; row < 2; ++row) {
    campaign.push_back(2);
    campaign.insert(campaign.end(), 32, 0x33);
    append_little_endian<std::uint32_t>(campaign, 0);
    append_little_endian<std::uint32_t>(campaign, 1767225600);
    append_little_endian<std::uint64_t>(campaign, 7);
    append_text(campaign, "banner", 6);
    append_text(campaign, row == 0 ? "<b>shoes</b>" : "boots", 40);
    // If this text became an element, its failing image would run the handler and set the flag
    // checked at the end of the test.
    append_text(campaign, "<img src=x onerror=\"window.__injected = 2\">", 100);
    campaign.insert(campaign.end(), {3, 4, 0x10, 0x27, 0x01, 0x00});
  }
  node_.set_reply(47, campaign);
  open_view("marketing");
  // requestSubmit runs the form's validation and its submit event as a click would; submit() would
  // skip both.
  js(R"JS(
    document.querySelector('[data-marketing-campaign-advertiser]').value = arguments[0];
    document.querySelector('[data-marketing-campaign-id]').value = '7';
    document.querySelector('[data-marketing-campaign-form]').requestSubmit();
  )JS",
     Json::array({kOther}));
  ASSERT_TRUE(wait("return document.querySelector('[data-marketing-campaign-count]').textContent;", "Showing 1-2 of 2"))
      << text_of("marketing-campaign-state").dump();
  EXPECT_EQ(text_of("marketing-avg-impression-value"), "1.78");
  EXPECT_EQ(text_of("marketing-total-value"), "13.25");
  EXPECT_EQ(js("return document.querySelector('[data-marketing-campaign-rows] td:nth-child(4)').textContent;"), "<b>shoes</b>");
  EXPECT_EQ(js("return document.querySelectorAll('#marketing-view img, #marketing-view td b').length;"), 0);
  screenshots("marketing");

  // A burn saved to the folder, opened from the list, reviewed and deleted through the page.
  const Json saved = invoke("save_burn_transaction", {{"walletKey", "key one"}, {"coin", "GOLD"}, {"nftSeries", 0},
                                                      {"value", "100000000"}, {"txfee", "1000000"}});
  ASSERT_TRUE(saved.is_object() && saved.contains("file_name")) << saved.dump();
  const std::string file = saved["file_name"].get<std::string>();
  open_view("send");
  // Waiting for exactly one entry makes sure the click has a target and that it is the burn just
  // saved.
  ASSERT_TRUE(wait("return document.querySelectorAll('[data-transaction-list] .local-transaction').length;", 1));
  click("[data-transaction-list] .local-transaction");
  ASSERT_TRUE(wait("return document.querySelector('#transaction-panel-title').textContent;", "Burn Review"));
  EXPECT_EQ(js("return [...document.querySelectorAll('[data-unbroadcast-review-grid] > div > span')].map((s) => s.textContent).slice(0, 5);"),
            Json::array({"Type", "Status", "File", "Transaction Hash", "Summary"}));
  EXPECT_EQ(js("return document.querySelector('[data-unbroadcast-broadcast]').disabled;"), false);
  screenshots("review", "#transaction-panel-title");
  click("[data-unbroadcast-delete]");
  // The page reports the empty list once the deletion is through, so the wait comes before the
  // question to the backend. That question then shows that the saved transaction itself is gone,
  // not just its row.
  ASSERT_TRUE(wait("return document.querySelector('[data-unbroadcast-list-message]').textContent;", "No unbroadcast transactions found."));
  EXPECT_EQ(invoke("list_unbroadcast_transactions"), Json::array());
  // Asked last, so that it covers the loans, marketing and review views of this session at once.
  EXPECT_EQ(js("return window.__injected === undefined;"), true);
}

}  // namespace
}  // namespace qv
