// End to end: an NFT whose metadata names a picture on a loopback address, in the real window.
// The back end refuses the address before it connects and the page never hands it to the web
// view, so the picture's server sees no request at all, on any visit; the card shows its letter
// mark and the side panel the refusal. The page's own content policy refuses such a picture too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/little_endian.hpp"
#include "common/text.hpp"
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

// Request 36 for one NFT: name (15), series, origin (32), creator (22), metadata address (100),
// holder (22), history count.
testing::Bytes nft_details_reply(const std::string& name, const std::string& metadata) {
  testing::Bytes details;
  testing::append_padded(details, name, 15);
  append_little_endian<std::uint32_t>(details, 0);
  details.insert(details.end(), 32, 0x22);
  const auto creator = Wallet::short_address_to_bytes(std::string(40, 'c') + ".vqzt");
  details.insert(details.end(), creator->begin(), creator->end());
  testing::append_padded(details, metadata, 100);
  details.insert(details.end(), 22, 0);
  append_little_endian<std::uint32_t>(details, 0);
  return details;
}

// Four NFTs whose pictures are each a case of their own: a web page answered with 200 where the
// picture should be, a picture over the size limit, a picture on a loopback address, and a
// real picture.
class NftReasonsTest : public PageTest {
 protected:
  struct Nft {
    std::string name;
    std::string picture_path;  // on the gateway, or "" for the loopback picture
  };
  const std::vector<Nft> nfts_ = {{"Page", "/ipfs/page.png"}, {"Huge", "/ipfs/huge.png"}, {"Router", ""},
                                  {"Pixel", "/ipfs/pixel.png"}};

  void before_start() override {
    std::vector<testing::BalanceRow> balances;
    std::vector<testing::NftRow> registry;
    for (const Nft& nft : nfts_) {
      balances.push_back({nft.name, 0, 1});
      registry.push_back({nft.name, 0, 0, 1});
      const std::string cid = "bafy" + ascii_lowercase(nft.name);
      const std::string picture = nft.picture_path.empty() ? picture_.url("/router.png") : gateway_.url(nft.picture_path);
      gateway_.answer("/ipfs/" + cid, {200, Json{{"name", nft.name}, {"description", "Metadata of " + nft.name + "."},
                                                {"image", picture}}.dump(), "application/json"});
    }
    node_.set_reply(23, testing::balances_reply(balances));
    node_.set_reply(32, testing::nft_list_reply(registry));
    node_.set_responder(36, [this](const testing::Bytes& payload) {
      const std::string asked = ascii_lowercase(std::string(payload.begin(), payload.end()));
      for (const Nft& nft : nfts_) {
        if (asked.find(ascii_lowercase(nft.name)) != std::string::npos) {
          return nft_details_reply(nft.name, "ipfs://bafy" + ascii_lowercase(nft.name));
        }
      }
      return testing::Bytes{};
    });
    gateway_.answer("/ipfs/page.png", {200, "<!doctype html><title>Gateway</title><p>Pinned content is not found.",
                                       "text/html; charset=utf-8"});
    gateway_.answer("/ipfs/huge.png",
                    {200, "\x89PNG\r\n\x1a\n" + std::string(kPictureLimit + 1 - 8, 'h'), "image/png"});
    const auto pixel = base64_decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    gateway_.answer("/ipfs/pixel.png", {200, std::string(pixel->begin(), pixel->end()), "image/png"});
    picture_.answer("/router.png", {200, "rebooted", "image/png"});
  }

  static constexpr std::size_t kPictureLimit = 10'000'000;
  testing::HttpsServer gateway_{testing::HttpsServer::Scheme::http};
  testing::HttpsServer picture_{testing::HttpsServer::Scheme::http};
};

TEST_F(NftReasonsTest, EveryCardWithoutItsPictureSaysWhyInTheWalletsOwnStyle) {
  create_wallet("Main", "key one");
  Json settings = invoke("read_gui_settings");
  settings["ipfs_gateway"] = gateway_.url("/ipfs/");
  ASSERT_FALSE(invoke("save_gui_settings", {{"settings", settings}}).contains("error")) << settings.dump();
  click(".nav-item[data-view='nfts']");
  ASSERT_TRUE(wait("return document.querySelector('[data-nfts-state]').textContent;", "Showing 1-4 of 4 NFTs", 90s))
      << js("return document.querySelector('[data-nfts-state]').textContent;").dump();

  const Json cards = js(R"JS(
    const cards = {};
    for (const card of document.querySelectorAll('[data-nfts-list] .nft-record')) {
      const reason = card.querySelector('.nft-card-media .nft-media-error');
      cards[card.querySelector('.nft-record-top b').textContent] = {
        picture: card.querySelector('img') !== null, mark: card.querySelector('.asset-mark.art') !== null,
        reason: reason ? reason.textContent : "" };
    }
    return cards;
  )JS");
  EXPECT_EQ(cards["Page"]["reason"],
            "NFT media unavailable: NFT image is not a PNG, JPEG, GIF, WebP, AVIF or BMP picture (served as text/html).")
      << cards.dump();
  EXPECT_EQ(cards["Huge"]["reason"], "NFT media unavailable: NFT image is larger than the limit of 10,000,000 bytes.")
      << cards.dump();
  EXPECT_TRUE(cards["Router"]["reason"].get<std::string>().starts_with(
      "NFT media unavailable: Failed to fetch NFT image: Refused to connect to 127.0.0.1"))
      << cards.dump();
  for (const char* name : {"Page", "Huge", "Router"}) {
    EXPECT_EQ(cards[name]["mark"], true) << name;
    EXPECT_EQ(cards[name]["picture"], false) << name;
  }
  EXPECT_EQ(cards["Pixel"]["picture"], true) << cards.dump();
  EXPECT_EQ(cards["Pixel"]["reason"], "") << cards.dump();
  EXPECT_EQ(picture_.requested_paths(), std::vector<std::string>{});

  // The side panel's reason is the wallet's status, drawn apart from the metadata's text.
  click("[data-nft-key='page|0']");
  const Json styles = js(R"JS(
    const reason = document.querySelector('[data-nft-metadata-summary] p.nft-media-error');
    const description = document.querySelector('[data-nft-metadata-summary] p:not(.nft-media-error)');
    const look = (element) => { const style = getComputedStyle(element);
      return [style.color, style.backgroundColor, style.borderTopStyle, style.fontWeight].join(' | '); };
    return { reason: reason.textContent, description: description.textContent,
             reason_look: look(reason), description_look: look(description) };
  )JS");
  EXPECT_EQ(styles["description"], "Metadata of Page.") << styles.dump();
  EXPECT_TRUE(styles["reason"].get<std::string>().starts_with("NFT media unavailable: NFT image is not a PNG"));
  EXPECT_EQ(styles["reason_look"], "rgb(255, 202, 104) | rgba(255, 193, 96, 0.12) | solid | 700") << styles.dump();
  EXPECT_NE(styles["description_look"], styles["reason_look"]) << styles.dump();
  screenshots("nft_reasons", "#nfts-view");
  click("[data-nft-key='huge|0']");
  screenshots("nft_reason_oversized", "[data-nft-detail-panel]");
}

}  // namespace
}  // namespace qv
