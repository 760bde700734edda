// End to end: an NFT whose metadata names a picture on a loopback address, in the real window.
// The back end refuses the address before it connects and the page never hands it to the web
// view, so the picture's server sees no request at all, on any visit; the card shows its letter
// mark and the side panel the refusal. The page's own content policy refuses such a picture too.
#include <gtest/gtest.h>

#include <string>

#include "common/little_endian.hpp"
#include "fake_node/chain_replies.hpp"
#include "shell/page_window.hpp"
#include "support/https_server.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

constexpr std::string_view kMetadataCid = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";

class NftPicturesTest : public PageTest {
 protected:
  // The node: the wallet owns one NFT whose metadata is on the gateway.
  void before_start() override {
    node_.set_reply(23, testing::balances_reply({{"Router", 0, 1}}));
    node_.set_reply(32, testing::nft_list_reply({{"Router", 0, 0, 1}}));
    // Request 36: name (15), series, origin (32), creator (22), metadata address (100), holder
    // (22), history count.
    testing::Bytes details;
    testing::append_padded(details, "Router", 15);
    append_little_endian<std::uint32_t>(details, 0);
    details.insert(details.end(), 32, 0x22);
    const auto creator = Wallet::short_address_to_bytes(std::string(40, 'c') + ".vqzt");
    details.insert(details.end(), creator->begin(), creator->end());
    testing::append_padded(details, "ipfs://" + std::string(kMetadataCid), 100);
    details.insert(details.end(), 22, 0);
    append_little_endian<std::uint32_t>(details, 0);
    node_.set_reply(36, details);

    picture_url_ = picture_.url("/router/reboot?confirm=1");
    gateway_.answer("/ipfs/" + std::string(kMetadataCid),
                    {200, Json{{"name", "Router"}, {"description", "Its picture is on a local address."}, {"image", picture_url_}}.dump(),
                     "application/json"});
    picture_.answer("/router/reboot?confirm=1", {200, "rebooted", "image/png"});
  }

  Json text_of(const std::string& hook) {
    return js("return document.querySelector(`[data-${arguments[0]}]`).textContent;", Json::array({hook}));
  }

  testing::HttpsServer gateway_{testing::HttpsServer::Scheme::http};
  testing::HttpsServer picture_{testing::HttpsServer::Scheme::http};
  std::string picture_url_;
};

TEST_F(NftPicturesTest, APictureOnALoopbackAddressIsNeverRequestedAndTheCardShowsItsLetterMark) {
  click("[data-start-mode='create']");
  submit("create-wallet-form", {{"wallet-name", "Main"}, {"wallet-key", "key one"}, {"wallet-key-confirm", "key one"}});
  ASSERT_TRUE(wallet_open());
  // The loopback gateway (trusted: it is the one the settings name) serves the metadata; the
  // picture's server is another loopback address, which nothing trusts.
  Json settings = invoke("read_gui_settings");
  settings["ipfs_gateway"] = gateway_.url("/ipfs/");
  ASSERT_FALSE(invoke("save_gui_settings", {{"settings", settings}}).contains("error")) << settings.dump();

  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    click(".nav-item[data-view='dashboard']");
    click(".nav-item[data-view='nfts']");
    ASSERT_TRUE(wait("return document.querySelector('[data-nft-metadata-summary] .nft-media-error')?.textContent.startsWith("
                     "'NFT media unavailable: ') ?? false;",
                     true, 60s))
        << text_of("nfts-state").dump();
    EXPECT_EQ(text_of("nfts-state"), "Showing 1-1 of 1 NFTs");
    EXPECT_EQ(js("return document.querySelectorAll('#nfts-view img').length;"), 0);
    EXPECT_EQ(js("return document.querySelector('[data-nfts-list] .nft-card-media .asset-mark.art')?.textContent;"), "R");
    EXPECT_EQ(js("return document.querySelector('[data-nft-metadata-summary] p:nth-child(2)').textContent;"),
              "Its picture is on a local address.");
  }
  // The refusal names the address kind, not a failed connection.
  EXPECT_NE(text_of("nft-metadata-summary").get<std::string>().find("127.0.0.1"), std::string::npos)
      << text_of("nft-metadata-summary").dump();
  EXPECT_EQ(gateway_.requested_paths().size(), 1u) << "the metadata, once: the page keeps it";
  screenshots("nft_picture_refused", "#nfts-view");

  // Should a picture address reach the markup after all, the page's policy refuses it: the
  // element fails without a request.
  const Json loaded = session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    const image = document.createElement("img");
    image.addEventListener("load", () => done("loaded"));
    image.addEventListener("error", () => done("refused"));
    image.src = arguments[0];
    document.querySelector("[data-nfts-list]").append(image);
  )JS",
                                              Json::array({picture_url_}))
                          .value_or(Json());
  EXPECT_EQ(loaded, "refused");
  EXPECT_EQ(picture_.requested_paths(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv
