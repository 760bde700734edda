// The review's status for every shape of saved transaction: two-party offers by their rebuilt
// hash and whose signature is missing, single-signer kinds by their signature's form.
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"
#include "saved_transactions/stored_fields.hpp"

namespace qv {
namespace {

namespace fx = transaction_fixtures;

Json hashed(Json document) {
  document = fx::parsed(document);
  if (document["txtype"] == 6) document["hash"] = rebuild_swap(document).value().hash();
  if (document["txtype"] == 7) document["hash"] = rebuild_loan(document).value().hash();
  return document;
}

Json fresh_swap() {
  Json swap = hashed(fx::swap());
  swap["signature2"] = "";
  return swap;
}

Json signed_loan() { return hashed(fx::loan_contract()); }

struct ReviewCase {
  const char* name;
  std::function<Json()> document;
  std::optional<std::string> viewer;
  std::string status;
  std::string message;
};

TEST(UnbroadcastReview, EveryStatusOfOffersAndSingleSignerKinds) {
  const std::string sender1 = fx::kSender;
  const std::string sender2 = fx::kReceiver;
  const ReviewCase cases[] = {
      {"fresh swap seen by its maker", fresh_swap, sender1, "needs_other_signature",
       "Your sender1 signature is present. Awaiting sender2 signature from " + sender2 + "."},
      {"fresh swap seen by its counterparty", fresh_swap, " " + sender2 + " ", "needs_active_signature",
       "Review the swap terms, then sign and broadcast as sender2."},
      {"fresh swap with no wallet", fresh_swap, std::nullopt, "needs_other_signature",
       "Awaiting sender2 signature from " + sender2 + "."},
      {"fresh swap seen with a blank address", fresh_swap, "  ", "needs_other_signature",
       "Awaiting sender2 signature from " + sender2 + "."},
      {"counterparty stored in capitals", [] { Json s = fresh_swap(); s["sender2"] = ascii_uppercase(fx::kReceiver);
                                               s["hash"] = rebuild_swap(s).value().hash(); return s; },
       sender2, "needs_other_signature", "Awaiting sender2 signature from " + ascii_uppercase(sender2) + "."},
      {"loan with both signatures", signed_loan, std::nullopt, "ready", "Ready to broadcast."},
      {"loan with both signatures seen by its lender", signed_loan, sender1, "ready", "Ready to broadcast."},
      {"loan with a changed asset", [] { Json l = signed_loan(); l["loan_coin"] = "VQZT          x"; return l; },
       sender2, "invalid_hash", "Loan hash does not match the transaction fields."},
      {"loan with its hash in capitals", [] { Json l = signed_loan(); l["hash"] = ascii_uppercase(l["hash"].get<std::string>()); return l; },
       sender2, "invalid_hash", "Loan hash does not match the transaction fields."},
      {"swap without value2", [] { Json s = fresh_swap(); s.erase("value2"); return s; }, sender2, "invalid",
       "Swap transaction fields are incomplete."},
      {"swap stored as 262", [] { Json s = fresh_swap(); s["txtype"] = 262; return s; }, sender2,
       "needs_active_signature", "Review the swap terms, then sign and broadcast as sender2."},
      {"swap missing its first signature", [] { Json s = fresh_swap(); s["signature1"] = "";
                                                s["signature2"] = fx::kOtherSignature; return s; },
       sender1, "needs_active_signature", "Needs sender1 signature from " + sender1 + "."},
      {"loan with a bad first signature, seen by its borrower", [] { Json l = signed_loan(); l["signature1"] = "zz";
                                                                     l["signature2"] = ""; return l; },
       sender2, "needs_active_signature", "Review the loan terms, then sign and broadcast as the borrower."},
      {"loan with a bad first signature and a second", [] { Json l = signed_loan(); l["signature1"] = "zz"; return l; },
       sender2, "invalid_signature", "Loan has malformed signature data."},
      {"loan seen by its lender before the borrower signed", [] { Json l = signed_loan(); l.erase("signature2"); return l; },
       sender1, "needs_other_signature",
       "Your lender signature is present. Awaiting borrower signature from " + sender2 + "."},
      {"transfer with 1330 digits", [] { Json t = fx::transfer(); t["signature"] = fx::kSignature.substr(2); return t; },
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with 1334 digits", [] { Json t = fx::transfer(); t["signature"] = fx::kSignature + "ab"; return t; },
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with a letter that is no digit",
       [] { Json t = fx::transfer(); t["signature"] = "x" + fx::kSignature.substr(1); return t; }, std::nullopt,
       "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with capital digits",
       [] { Json t = fx::transfer(); t["signature"] = ascii_uppercase(fx::kSignature); return t; }, std::nullopt,
       "ready", "Ready to broadcast."},
      {"transfer without a signature", [] { Json t = fx::transfer(); t.erase("signature"); return t; }, std::nullopt,
       "ready", "Ready to broadcast."},
      {"a JSON value that is no object", [] { return Json(42); }, sender1, "ready", "Ready to broadcast."},
  };
  for (const ReviewCase& c : cases) {
    const UnbroadcastTransactionReview review = build_unbroadcast_review("f.json", c.document(), c.viewer);
    EXPECT_EQ(review.status, c.status) << c.name;
    EXPECT_EQ(review.status_message, c.message) << c.name;
    EXPECT_EQ(review.can_sign, c.status == "needs_active_signature") << c.name;
    EXPECT_EQ(review.can_broadcast, c.status == "ready") << c.name;
  }
}

TEST(UnbroadcastReview, KindsAndSummaries) {
  Json transfer = fx::transfer();
  transfer["value"] = 5;
  transfer["receiver"] = " R ";
  const auto reviewed = [](Json document) { return build_unbroadcast_review("f.json", std::move(document), {}); };
  EXPECT_EQ(reviewed(transfer).summary, "5 VQZT to R");
  Json nft = fx::create_nft();
  EXPECT_EQ(reviewed(nft).summary, "Create collection of 10 TOKEN");
  nft["series"] = 0;
  EXPECT_EQ(reviewed(nft).summary, "Create NFT TOKEN");
  Json burn = fx::burn();
  burn["hash"] = fx::kHash;
  EXPECT_EQ(reviewed(burn).summary, fx::kHash.substr(0, 16));
  EXPECT_EQ(reviewed(fresh_swap()).summary, "100 VQZT for 1 TOKEN");
  EXPECT_EQ(reviewed(signed_loan()).type_name, "Loan");
  EXPECT_EQ(reviewed(signed_loan()).txid, signed_loan()["hash"]);

  for (const auto& [txtype, type, name] : {std::tuple{Json(113), 113, "Unknown"}, std::tuple{Json("x"), 0, "Unknown"},
                                          std::tuple{Json(-6), 0, "Unknown"}, std::tuple{Json(107), 107, "Data Storage String"}}) {
    const auto review = reviewed(Json{{"txtype", txtype}});
    EXPECT_EQ(review.transaction_type, type);
    EXPECT_EQ(review.type_name, name);
    EXPECT_EQ(review.txid, std::nullopt);
  }
}

}  // namespace
}  // namespace qv
