/*
 * Checks that marketing entries are normalized, validated, signed, saved and broadcast. Building
 * and saving do not involve the node and return their result directly; broadcasting is a task that
 * has to be waited for. Control runs from the wallet and its key through the fields in order, and
 * the node address is judged after them. The tests rely on this by leaving later values bad and
 * expecting the earlier error, and by checking that the node saw no connection.
 */
#include "wallet_app/commands_transactions/inline/marketing_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "blocks/marketing.hpp"

namespace qv {
namespace {

using testing::CompositionTest;
using testing::secret;

class MarketingCommands : public CompositionTest {
 protected:
  // Leaves the four counters at zero and passes no wallet key, so the error cases fail on the
  // texts or the fee.
  Result<Json> build(const std::string& campaign, const std::string& ad_type, const std::string& keyword,
                     const std::string& displayed, const std::string& fee) {
    return build_marketing_json(state, std::nullopt, {campaign, ad_type, keyword, displayed, 0, 0, 0, 0}, fee);
  }
};

TEST_F(MarketingCommands, BroadcastSendsWhatWasSignedWithQuotesBackslashesAndControlCharactersEscaped) {
  // 10 characters, so 30 blanks pad the keyword to its width of 40.
  const std::string keyword = "say \"hi\"\\\x02";
  // The zero byte is appended as a character because a literal would end there when turned into a
  // string. The text has 15 characters, and 85 blanks bring it to 100.
  const std::string displayed = std::string("top\x1b[0m\nbar") + '\0' + "end";
  // 255 and 65535 are the largest 8-bit and 16-bit values. The campaign and ad type normalize to 7
  // and to "text" padded to six characters.
  const auto build_entry = [&] {
    return build_marketing_json(state, std::nullopt, {" +7 ", " TEXT ", keyword, displayed, 255, 3, 65535, 12},
                                "100000000");
  };
  const auto json = build_entry();
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "advertiser"),
            R"({"txtype":5,"timestamp":1700000000,"campaign":7,"ad_type":"text  ","keyword":"say \"hi\"\\\u0002)" +
                std::string(30, ' ') + R"(","displayed":"top\u001b[0m\nbar\u0000end)" + std::string(85, ' ') +
                R"(","impression":255,"click":3,"impression_value":65535,"click_value":12,"advertiser":"<signer>",)"
                R"("txfee":100000000,"hash":"<hash>","signature":"<signature>"})");
  // The record takes the raw characters, so the hash covers the quote or zero byte itself and not
  // its JSON escape.
  const auto record = UnsignedMarketingTransaction::create(5, testing::kFixedTime, 7, "text  ",
                                                           keyword + std::string(30, ' '), displayed + std::string(85, ' '),
                                                           255, 3, 65535, 12, wallet.wallet.short_address, 100000000);
  EXPECT_EQ((*json)["hash"], record.hash());

  node.set_reply_text(8, "ok");
  const auto sent = wait_for_task(broadcast_marketing_transaction(state, std::nullopt, node.address(), " +7 ", " TEXT ",
                                                                  keyword, displayed, 255, 3, 65535, 12, "100000000"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "ok");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);
}

TEST_F(MarketingCommands, FieldsAreCheckedInTheirOrderWithTheirLabels) {
  // 1048576 characters, refused with the same message as a keyword one over the limit of 40.
  const std::string huge(1 << 20, 'k');
  struct Case {
    std::string campaign;
    std::string ad_type;
    std::string keyword;
    std::string displayed;
    const char* fee;
    const char* error;
  };
  // Fields after the tested one are left bad or empty, so each message also proves which check
  // runs first. 18446744073709551616 is one past the largest 64-bit value. The zero-width space is
  // three non-ASCII bytes, so it is reported as such and not as blank. The last fee is one unit
  // short.
  const Case cases[] = {
      {"-7", "video", "", "", "", "Campaign id must be an unsigned atomic value."},
      {"1.5", "", "", "", "", "Campaign id must be an unsigned atomic value."},
      {"18446744073709551616", "", "", "", "", "Campaign id must be an unsigned atomic value."},
      {"0", "video", "", "", "", "Marketing ad type must be banner, social, or text."},
      {"0", "banners", "", "", "", "Marketing ad type must be banner, social, or text."},
      {"0", "banner", "   ", "", "", "Keyword cannot be empty."},
      {"0", "banner", std::string(41, 'k'), "", "", "Keyword cannot exceed 40 characters."},
      {"0", "banner", huge, "", "", "Keyword cannot exceed 40 characters."},
      {"0", "banner", "caf\xc3\xa9", "", "", "Keyword must contain ASCII characters only."},
      {"0", "banner", "k", "", "", "Display location cannot be empty."},
      {"0", "banner", "k", std::string(101, 'd'), "", "Display location cannot exceed 100 characters."},
      {"0", "banner", "k", "\xe2\x80\x8b", "", "Display location must contain ASCII characters only."},
      {"0", "banner", "k", "d", "1.5", "Marketing fee must be an unsigned atomic value."},
      {"0", "banner", "k", "d", "99999999", "Marketing transaction fee is below the minimum required fee of 100000000."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.campaign, c.ad_type, c.keyword, c.displayed, c.fee).error(), c.error) << c.error;
  }
  // The limits are inclusive: the largest campaign, 40 and 100 characters and the exact minimum
  // fee all pass, and "Social" is lowercased.
  const auto widest = build("18446744073709551615", "Social", std::string(40, 'k'), std::string(100, 'd'), "100000000");
  ASSERT_TRUE(widest) << widest.error();
  EXPECT_EQ((*widest)["campaign"], 18446744073709551615u);
  EXPECT_EQ((*widest)["keyword"], std::string(40, 'k'));
  EXPECT_EQ((*widest)["displayed"], std::string(100, 'd'));
  EXPECT_EQ((*widest)["ad_type"], "social");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(MarketingCommands, TheWalletComesBeforeEveryFieldAndTheNodeAfterSigning) {
  ASSERT_TRUE(lock_wallet(state));
  // Campaign, ad type, texts and fee are all invalid, yet the absent wallet is reported.
  EXPECT_EQ(save_marketing_transaction(state, std::nullopt, "x", "x", "", "", 0, 0, 0, 0, "").error(),
            "No wallet is loaded.");
  ASSERT_TRUE(state.set_active(wallet));
  use_gui_lines("");
  EXPECT_EQ(wait_for_task(broadcast_marketing_transaction(state, secret("wrong"), node.address(), "x", "x", "", "", 0,
                                                          0, 0, 0, ""))
                .error(),
            "Wallet encryption key did not decrypt this wallet.");
  use_gui_lines("REQUIRE_KEY_BEFORE_SIGNING = false\n");
  // The address is empty and the fee unreadable, but the keyword is checked before both.
  EXPECT_EQ(
      wait_for_task(broadcast_marketing_transaction(state, std::nullopt, "", "1", "banner", "", "d", 0, 0, 0, 0, "x"))
          .error(),
      "Keyword cannot be empty.");
  // With the fields valid, the empty address is all that is left to fail.
  EXPECT_EQ(wait_for_task(broadcast_marketing_transaction(state, std::nullopt, "", "1", "banner", "k", "d", 0, 0, 0, 0,
                                                          "100000000"))
                .error(),
            "Broadcast node cannot be empty.");
  EXPECT_EQ(node.connection_count(), 0u);
}

TEST_F(MarketingCommands, ANodeErrorReplyFailsTheBroadcastAndAFailedRequestCarriesTheLabel) {
  node.set_reply_text(8, "  error: campaign closed");
  EXPECT_EQ(wait_for_task(broadcast_marketing_transaction(state, std::nullopt, node.address(), "1", "banner", "k", "d",
                                                          0, 0, 0, 0, "100000000"))
                .error(),
            "error: campaign closed");
  // Now the request itself fails, so the label is added; the node's own error text above came back
  // without one.
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed = wait_for_task(broadcast_marketing_transaction(state, std::nullopt, node.address(), "1", "banner",
                                                                    "k", "d", 0, 0, 0, 0, "100000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Marketing transaction broadcast failed: ")) << failed.error();
}

TEST_F(MarketingCommands, SaveWritesAFileTheStoreListsAsReady) {
  const auto review =
      save_marketing_transaction(state, std::nullopt, "42", "banner", "shoes", "front page", 0, 0, 0, 0, "100000000");
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->type_name, "Marketing");
  // No argument names the advertiser; it is taken from the wallet that signs.
  EXPECT_EQ(review->transaction["advertiser"], wallet.wallet.short_address);
  EXPECT_EQ(review->transaction["impression"], 0);
  expect_saved_and_listed_ready(*review);
}

}  // namespace
}  // namespace qv
