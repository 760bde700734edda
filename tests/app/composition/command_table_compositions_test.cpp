// Every composing command called by its name through the command table, with the arguments
// the page's forms send (keys, JSON types and the page's fixed fees as in js/*_form.js), and
// what the fake node makes of the broadcast.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/composition/composition_fixture.hpp"
#include "common/skein.hpp"
#include "support/file_text.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// A well-formed short address that is not the test wallet's: 40 hex digits and the suffix.
const std::string kReceiver = std::string(40, 'a') + ".vqzt";
const std::string kContract = std::string(64, 'c');
const std::string kStorageKey(64, 'e');
constexpr const char* kCid = "QmRN6wdp1S2A5EtjW9A3M1vKSBuQQGcgvuhoMUoEz4iiT5";

// A token-details reply (request 35): the creator at bytes 47 to 68, the cap policy at 81.
Bytes token_details(std::string_view creator, std::uint8_t cap_policy) {
  // The offsets follow from the appends: 47 filler bytes put the address at 47, its 22 bytes end
  // at 68, the resize fills 69 to 80, and the policy lands at 81 as the last of 82 bytes. The
  // creator must be an address that converts to bytes, because the result is used directly.
  Bytes reply(47, 0x55);
  const auto address = Wallet::short_address_to_bytes(creator);
  reply.insert(reply.end(), address->begin(), address->end());
  reply.resize(81, 0x55);
  reply.push_back(cap_policy);
  return reply;
}

// The node's single-contract reply (request 33) for kContract: `borrower` borrows from
// another wallet; `remaining` is still owed.
Bytes contract_reply(const std::string& borrower, const std::string& remaining) {
  // The borrower is the caller's choice, so that the test wallet can be made the one who owes. The
  // lender is a different address.
  auto fields = testing::loan_contract_fields(kContract, std::string(40, 'd') + ".vqzt", borrower);
  // Both balances get the same value, which describes a contract with no pending payment: 1000
  // still owed for the payment form, 0 for the collateral claim.
  fields["remaining_balance_atomic"] = remaining;
  fields["remaining_after_pending_atomic"] = remaining;
  std::string text;
  for (const auto& [key, value] : fields) text += key + " = " + value + "\n";
  return Bytes(text.begin(), text.end());
}

// Drives commands by name against the fixture's wallet state and fake node. call returns the raw
// answer, for tests that expect failures; answer_of builds on it for tests that expect success and
// need the answer's JSON.
class CommandTableCompositions : public testing::CompositionTest {
 protected:
  // Calls `name` as the dispatcher does: the table's handler reads the payload.
  CommandAnswer call(std::string_view name, Json payload) {
    const CommandEntry* entry = find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    // EXPECT_NE only records the failure and goes on, so an unknown name must leave here before
    // the entry is dereferenced.
    if (entry == nullptr) return fail(std::string("no such command"));
    return run_command(*entry, context, payload);
  }

  // The answer's JSON, or a failure naming the command and its error.
  Json answer_of(std::string_view name, const Json& payload) {
    // On failure this records the error and returns a null Json. Callers that loop over forms test
    // is_object() and go on with the next form, so one broken command does not hide the others.
    const CommandAnswer answer = call(name, payload);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    return answer ? Json::parse(answer->view()) : Json();
  }

  // The test wallet with its private key or its address replaced.
  ActiveWallet wallet_with(std::optional<std::string> private_key, std::optional<std::string> address) const {
    // The change is made on a copy, and an absent argument leaves its part as it was. The
    // fixture's own wallet stays good and can be made active again afterwards.
    ActiveWallet changed = wallet;
    if (private_key) changed.wallet.private_key = SecretString(*private_key);
    if (address) changed.wallet.short_address = *address;
    return changed;
  }

  // Declared before context, which is initialised from it; members are built in the order of their
  // declaration.
  ShellServices shell;
  CommandContext context{state, shell};
};

// One form's two commands (either may be absent), the payload the form builds, whether the
// page adds `broadcastNode` to the save, the node's answers to the lookups that come first,
// values of the signed JSON that come from the payload, and the kind's framing texts.
struct FormCase {
  // A null save marks a form that can only be broadcast. The tests then skip the save and check
  // the node's decoded record instead of a saved file.
  const char* save;
  const char* broadcast;
  std::string payload;
  // When false, the save is called without the broadcastNode key at all, so the command has to
  // accept its absence.
  bool save_sends_node;
  // Keyed by request code, the value being the node's reply. The number of entries is also the
  // number of requests expected before the broadcast.
  std::map<std::uint8_t, Bytes> lookups;
  // Keyed by the names in the signed JSON, not by the payload's names, and holding values after
  // normalising and padding. Keys left out are not compared by this map.
  std::map<std::string, Json> expected;
  // Null where no such wallet gets this far: loan payments and claims take the key before
  // their lookup, whose handshake needs the same key; the vanity kind checks the address.
  const char* sign_failure;
  const char* serialize_failure;
  // The text in front of the colon when sending fails. It is set for all kinds, since each one can
  // be broadcast.
  const char* broadcast_label;
};

// Takes the test wallet's address because two kinds of lookup reply must name it: as the token's
// creator for issuing more, and as the contract's borrower for paying or claiming.
std::vector<FormCase> form_cases(const std::string& me) {
  const std::map<std::uint8_t, Bytes> nothing;
  constexpr const char* kPlain = "Failed to serialize transaction for broadcast";
  constexpr const char* kPlainLabel = "Transaction broadcast failed";
  constexpr const char* kStorageText = "Failed to serialize data storage transaction";
  constexpr const char* kStorageLabel = "Data storage transaction broadcast failed";
  // A fragment and not a whole object: it ends in a comma and is spliced between the mode and
  // value keys of the storage payloads.
  const std::string storage = R"("storageKey":")" + kStorageKey + R"(","fieldKey":"colour",)";
  // Opens the object and ends in a comma, so each transfer row supplies the rest and the closing
  // brace.
  const std::string transfer = R"({"receiver":")" + kReceiver + R"(",)";
  const std::map<std::uint8_t, Bytes> creator = {{35, token_details(me, 0)}};
  // Expected texts are padded to fixed widths. The CID's 46 characters plus 54 spaces make 100,
  // shoes plus 35 make 40, and blue plus 176 make 180. The vanity name is padded in front instead:
  // 15 spaces and alice make 20 before the suffix. Some values are not in the payload at all, such
  // as the tip of 3 on a payback of 300 or the claim's fee of 300000000. For tokens, allowMore
  // true becomes hard_limit 0 and false becomes 1.
  return {
      {"save_transfer_transaction", "broadcast_transfer_transaction",
       transfer + R"("coin":"gold","nftSeries":0,"value":"250","txfee":"100000000"})", true, nothing,
       {{"receiver", kReceiver}, {"coin", "gold           "}, {"value", 250}, {"txfee", 100000000}},
       "Failed to sign transfer transaction", kPlain, kPlainLabel},
      {"save_transfer_transaction", "broadcast_transfer_transaction",
       transfer + R"("coin":"art","nftSeries":70000,"value":"100000000","txfee":"100000000"})", true, nothing,
       {{"coin", "art            "}, {"nft_series", 70000}}, "Failed to sign transfer transaction", kPlain, kPlainLabel},
      {"save_burn_transaction", "broadcast_burn_transaction", R"({"coin":"gold","nftSeries":0,"value":"7","txfee":"10000"})",
       false, nothing, {{"coin", "gold           "}, {"value", 7}, {"txfee", 10000}}, "Failed to sign burn transaction",
       "Failed to serialize burn transaction", "Burn transaction broadcast failed"},
      {"save_create_token_transaction", "broadcast_create_token_transaction",
       R"({"ticker":"MyToken1","number":"2100000000000000","allowMore":true,"txfee":"50000000000"})", false, nothing,
       {{"ticker", "mytoken1       "}, {"number", 2100000000000000}, {"hard_limit", 0}},
       "Failed to sign create-token transaction", kPlain, kPlainLabel},
      {"save_create_token_transaction", "broadcast_create_token_transaction",
       R"({"ticker":"capped","number":"5","allowMore":false,"txfee":"50000000000"})", false, nothing,
       {{"hard_limit", 1}}, "Failed to sign create-token transaction", kPlain, kPlainLabel},
      {"save_create_nft_transaction", "broadcast_create_nft_transaction",
       R"({"series":1,"ownershipType":0,"nftName":"My Art","itemIpfs":")" + std::string(kCid) +
           R"(","count":300,"description":"twelve pictures","txfee":"50000000"})",
       false, nothing,
       {{"series", 1}, {"ownership_type", 0}, {"nft_name", "myart          "}, {"count", 300},
        {"item_ipfs", std::string(kCid) + std::string(54, ' ')}, {"desc", "twelve pictures" + std::string(85, ' ')}},
       "Failed to sign create-NFT transaction", kPlain, kPlainLabel},
      {"save_marketing_transaction", "broadcast_marketing_transaction",
       R"({"campaign":"42","adType":"banner","keyword":"shoes","displayed":"front page","impression":255,"click":0,)"
       R"("impressionValue":65535,"clickValue":300,"txfee":"100000000"})",
       false, nothing,
       {{"campaign", 42}, {"ad_type", "banner"}, {"impression", 255}, {"click", 0}, {"impression_value", 65535},
        {"click_value", 300}, {"keyword", "shoes" + std::string(35, ' ')}},
       "Failed to sign marketing transaction", "Failed to serialize marketing transaction",
       "Marketing transaction broadcast failed"},
      {"save_vanity_address_transaction", "broadcast_vanity_address_transaction",
       R"({"vanityName":"alice","txfee":"500000000"})", false, nothing,
       {{"vanity_address", std::string(15, ' ') + "alice.vqzt"}, {"txfee", 500000000}},
       "Failed to sign vanity address transaction", nullptr,
       "Vanity address transaction broadcast failed"},
      {"save_issue_token_transaction", "broadcast_issue_token_transaction",
       R"({"ticker":"gold","number":"123000000","txfee":"10000000000"})", true, creator,
       {{"ticker", "gold           "}, {"number", 123000000}, {"txfee", 10000000000}},
       "Failed to sign issue-token transaction", nullptr, kPlainLabel},
      {"save_loan_payment_transaction", "broadcast_loan_payment_transaction",
       R"({"contractHash":")" + kContract + R"(","paybackAmount":"300"})", true,
       {{33, contract_reply(me, "1000")}},
       {{"payback_amount", 300}, {"contract_hash", kContract}, {"tip", 3}}, nullptr, nullptr,
       "Loan payment broadcast failed"},
      {"save_collateral_claim_transaction", "broadcast_collateral_claim_transaction",
       R"({"contractHash":")" + kContract + R"("})", true, {{33, contract_reply(me, "0")}},
       {{"contract_hash", kContract}, {"txfee", 300000000}}, nullptr, nullptr,
       "Collateral claim broadcast failed"},
      {"save_data_storage_transaction", "broadcast_data_storage_transaction",
       R"({"mode":"create_key","valueType":"",)" + storage + R"("value":"","previousHash":"0","txfee":"50000000000"})",
       false, nothing, {{"txtype", 100}, {"txfee", 50000000000}}, "Failed to sign storage key transaction",
       kStorageText, kStorageLabel},
      {"save_data_storage_transaction", "broadcast_data_storage_transaction",
       R"({"mode":"write_value","valueType":"u16",)" + storage + R"("value":"65535","previousHash":"0","txfee":"100000000"})",
       false, nothing, {{"txtype", 103}, {"value", 65535}, {"storagekey", kStorageKey}},
       "Failed to sign storage u16 transaction", kStorageText, kStorageLabel},
      {"save_data_storage_transaction", "broadcast_data_storage_transaction",
       R"({"mode":"write_value","valueType":"i8",)" + storage + R"("value":"-128","previousHash":"0","txfee":"100000000"})",
       false, nothing, {{"txtype", 108}, {"value", "-128"}}, "Failed to sign storage i8 transaction", kStorageText,
       kStorageLabel},
      {"save_data_storage_transaction", "broadcast_data_storage_transaction",
       R"({"mode":"write_value","valueType":"bool",)" + storage + R"("value":"true","previousHash":"0","txfee":"100000000"})",
       false, nothing, {{"txtype", 101}, {"value", true}}, "Failed to sign storage bool transaction", kStorageText,
       kStorageLabel},
      {"save_data_storage_transaction", "broadcast_data_storage_transaction",
       R"({"mode":"write_value","valueType":"string",)" + storage +
           R"("value":"blue","previousHash":"0","txfee":"100000000"})",
       false, nothing, {{"txtype", 107}, {"value", "blue" + std::string(176, ' ')}, {"previous", std::string(64, '0')}},
       "Failed to sign storage string transaction", kStorageText, kStorageLabel},
      {nullptr, "broadcast_delete_storage_transaction",
       R"({"storageKey":")" + kStorageKey + R"(","fieldKey":"colour","txfee":"100000000"})", false, nothing,
       {{"txtype", 113}, {"storagekey", kStorageKey}, {"key", "colour" + std::string(44, ' ')}},
       "Failed to sign storage delete transaction", "Failed to serialize storage delete transaction",
       "Storage delete transaction broadcast failed"},
  };
}

TEST_F(CommandTableCompositions, EveryFormsPayloadIsReadComposedSavedAndVerifiedByTheNode) {
  for (const FormCase& c : form_cases(wallet.wallet.short_address)) {
    const std::string label = std::string(c.save ? c.save : c.broadcast) + " " + c.payload;
    SCOPED_TRACE(label);
    Json payload = Json::parse(c.payload);
    payload["walletKey"] = nullptr;  // what the page sends when no key is asked for
    // The node is shared by all cases, so a later reply for the same code replaces the earlier
    // one: the claim's contract with 0 owed takes the place of the payment's with 1000.
    for (const auto& [code, reply] : c.lookups) node.set_reply(code, reply);
    // Starting without the folder means that the file read below was written by this case's save.
    fs::remove_all(unbroadcast_folder());

    // Stays empty for a form without a save, which decides further down how the broadcast is
    // checked.
    std::optional<Json> saved;
    if (c.save) {
      Json save_payload = payload;
      if (c.save_sends_node) save_payload["broadcastNode"] = node.address();
      const Json review = answer_of(c.save, save_payload);
      // The failure is already recorded by answer_of. Going on to the broadcast would have nothing
      // to compare with, so the loop moves to the next form.
      if (!review.is_object()) continue;
      saved = review["transaction"];
      EXPECT_EQ(review["status"], "ready");
      EXPECT_EQ(review["file_name"], (*saved)["hash"].get<std::string>() + ".json");
      EXPECT_EQ(Json::parse(testing::read_file_text(unbroadcast_folder() / review["file_name"].get<std::string>())),
                *saved);
      // Indexing a Json that can be modified adds an absent key as null, so a key that was not
      // written shows up as a plain mismatch with its name.
      for (const auto& [key, value] : c.expected) EXPECT_EQ((*saved)[key], value) << key;
    }

    node.set_reply_text(8, " accepted \n");
    // Built from the original payload and not from the save's copy, so the broadcast gets the node
    // address whether or not the save sent one.
    Json broadcast_payload = payload;
    broadcast_payload["broadcastNode"] = node.address();
    const Json result = answer_of(c.broadcast, broadcast_payload);
    if (!result.is_object()) continue;
    EXPECT_EQ(result["response"], "accepted");
    // The list also holds the lookups and the requests of earlier cases, which is why the
    // broadcast is taken from the back and confirmed by its code.
    const auto requests = node.requests();
    ASSERT_FALSE(requests.empty());
    const testing::RecordedRequest& sent = requests.back();
    ASSERT_EQ(sent.code, 8);
    // Decoding must have succeeded before the signature, hash and record are read, so this stops
    // the test with the decoder's own error.
    ASSERT_TRUE(sent.broadcast && sent.broadcast->decoded()) << (sent.broadcast ? sent.broadcast->decode_error : "");
    EXPECT_TRUE(sent.broadcast->signature_valid);
    EXPECT_EQ(result["txid"], sent.broadcast->recomputed_hash);
    if (saved) {
      // Same inputs in the same second: the record the node decoded is the one that was saved.
      EXPECT_EQ(result["txid"], (*saved)["hash"]);
      // The node's decoded storage values are numbers where the signed JSON carries signed
      // values as text: for those the recomputed hash, which covers every field, compares them.
      const int txtype = (*saved)["txtype"].get<int>();
      // The i8 case, type 108, shows the difference: the saved JSON has the text -128 where the
      // node decodes a number. The range also takes in the bool, u16 and string cases (101, 103
      // and 107), for which the hash comparison stands as well. Type 100, which creates a key and
      // writes no value, is still compared in full.
      if (txtype < 101 || txtype > 112) expect_request_verified(sent, *saved);
    } else {
      // Without a saved file to compare with, the expected values are checked against the record
      // the node decoded.
      for (const auto& [key, value] : c.expected) EXPECT_EQ(sent.broadcast->unsigned_record[key], value) << key;
    }
  }
}

// The frame's own failures of every kind, each with the kind's text: a node that answers the
// lookups but breaks the broadcast, a key that cannot sign, an address the JSON writer
// refuses. Kinds that ask the node first sign after the lookup, so the wallet is switched to
// the broken key (same address) while the node answers it.
TEST_F(CommandTableCompositions, EachKindsSigningSerialisingAndSendingFailuresCarryItsText) {
  const std::string me = wallet.wallet.short_address;
  // True only for a failed answer, and the colon and space are part of the match, so a longer
  // label that merely begins the same way does not pass. The failure is tested first because a
  // successful answer has no error to read.
  const auto starts_with = [](const CommandAnswer& answer, const std::string& prefix) {
    return !answer && answer.error().starts_with(prefix + ": ");
  };
  for (const FormCase& c : form_cases(me)) {
    SCOPED_TRACE(std::string(c.broadcast) + " " + c.payload);
    Json payload = Json::parse(c.payload);
    payload["walletKey"] = nullptr;
    payload["broadcastNode"] = node.address();

    // The lookups are answered, the broadcast's connection closes after the reply's header.
    {
      // A node of its own for each form keeps its request list limited to this one broadcast,
      // which the exact count below relies on.
      testing::FakeNode broken;
      for (const auto& [code, reply] : c.lookups) broken.set_reply(code, reply);
      // The broken reply is set for code 8 alone. Set for the whole node, it would also break the
      // lookups, and the command would fail before it reached the broadcast.
      broken.set_reply_scenario(8, testing::ReplyScenario::close_after_header);
      Json sent = payload;
      sent["broadcastNode"] = broken.address();
      const CommandAnswer answer = call(c.broadcast, sent);
      EXPECT_TRUE(starts_with(answer, c.broadcast_label)) << (answer ? "sent" : answer.error());
      const auto requests = broken.requests();
      ASSERT_FALSE(requests.empty());
      EXPECT_EQ(requests.back().code, 8);
      // One request for each lookup and one for the broadcast: 1 for a transfer, 2 for issuing a
      // token. A second attempt after the broken reply would raise the count.
      EXPECT_EQ(requests.size(), c.lookups.size() + 1);
    }

    // A private key that is no key.
    if (c.sign_failure != nullptr) {
      // The letter z is no hex digit, so the key cannot be read. The address stays the wallet's
      // own, so the creator check on the lookup's reply still passes and the failure comes from
      // signing.
      const ActiveWallet garbage = wallet_with(std::string(64, 'z'), std::nullopt);
      testing::FakeNode lookups;
      for (const auto& [code, reply] : c.lookups) {
        // The responder runs while the command waits for its lookup, after the good wallet has
        // been accepted. The reply is copied into it, while garbage is taken by reference and must
        // outlive the node, as its earlier declaration ensures.
        lookups.set_responder(code, [&, reply = reply](const Bytes&) {
          EXPECT_TRUE(state.set_active(garbage));
          return reply;
        });
      }
      Json sent = payload;
      sent["broadcastNode"] = lookups.address();
      for (const char* command : {c.save, c.broadcast}) {
        if (command == nullptr) continue;
        // Set anew for each command, because the responder leaves the broken wallet active after
        // the first one. A form with lookups has to start with the good wallet; a form without
        // them has no moment for the switch and starts with the broken one.
        ASSERT_TRUE(state.set_active(c.lookups.empty() ? garbage : wallet));
        const CommandAnswer answer = call(command, sent);
        EXPECT_TRUE(starts_with(answer, c.sign_failure)) << command << ": " << (answer ? "signed" : answer.error());
      }
      // The lookups may have arrived, but a transaction that could not be signed must not be sent.
      for (const auto& request : lookups.requests()) EXPECT_NE(request.code, 8);
      // The good wallet is put back for the block below and for the next form.
      ASSERT_TRUE(state.set_active(wallet));
    }

    // An address that is not UTF-8: hashed and signed, but never written as JSON text.
    if (c.serialize_failure != nullptr) {
      // The byte 0xff cannot occur in UTF-8. The escape ends at the dot, which is no hex digit, so
      // the suffix stays intact.
      ASSERT_TRUE(state.set_active(wallet_with(std::nullopt, std::string(40, 'a') + "\xff.vqzt")));
      // This node is shared, so the count before the call is the base: an unchanged count
      // afterwards means that writing the JSON failed before anything was sent.
      const std::size_t before = node.requests().size();
      const CommandAnswer answer = call(c.broadcast, payload);
      EXPECT_TRUE(starts_with(answer, c.serialize_failure)) << (answer ? "sent" : answer.error());
      EXPECT_EQ(node.requests().size(), before);
      // Without this the next form would begin with the unusable address.
      ASSERT_TRUE(state.set_active(wallet));
    }
  }
  // The offers sign without asking a node.
  ASSERT_TRUE(state.set_active(wallet_with(std::string(64, 'z'), std::nullopt)));
  const std::string other = "89abcdef0123456789abcdef0123456789abcdef.vqzt";
  // The inner braces become JSON objects because each element is a pair that starts with a string.
  // The node address may stay empty, as both counterparties are given as short addresses and need
  // no lookup.
  const std::pair<const char*, Json> offers[] = {
      {"save_swap_offer",
       {{"walletKey", nullptr}, {"broadcastNode", ""}, {"ticker1", "vqzt"}, {"nftSeries1", 0}, {"value1", "5"},
        {"ticker2", "abc"}, {"nftSeries2", 0}, {"value2", "7"}, {"sender2", other}, {"tip1", "0"}, {"tip2", "0"},
        {"expirationHours", 1}}},
      {"save_loan_offer",
       {{"walletKey", nullptr}, {"broadcastNode", ""}, {"loanCoin", "vqzt"}, {"loanAmount", "1000"},
        {"borrower", other}, {"collateral", "abc"}, {"collateralAmount", "5"}, {"paymentPeriod", "d"},
        {"paymentNumber", 3}, {"paymentAmount", "400"}, {"gracePeriod", 0}, {"maxLateValue", "0"},
        {"startTimestamp", 1}}},
  };
  for (const auto& [command, offer] : offers) {
    const CommandAnswer answer = call(command, offer);
    // The name is a plain character pointer, so one side is made a string_view to compare the text
    // and not the addresses.
    const std::string prefix = command == std::string_view("save_swap_offer") ? "Failed to sign swap offer"
                                                                              : "Failed to sign loan offer";
    EXPECT_TRUE(starts_with(answer, prefix)) << command << ": " << (answer ? "signed" : answer.error());
  }
  // Covers the failed saves of the forms above as well as the two offers. The folder may be absent
  // or empty; either way no file was left behind.
  EXPECT_TRUE(!fs::exists(unbroadcast_folder()) || fs::is_empty(unbroadcast_folder()));
}

// Without a wallet nothing is composed: a save asks for the wallet before any field, so even
// a payload of empty texts gets the wallet's text; a broadcast of a good payload gets it too.
TEST_F(CommandTableCompositions, WithoutAWalletEveryCommandSaysSo) {
  const auto forms = form_cases(wallet.wallet.short_address);
  ASSERT_TRUE(lock_wallet(state));
  for (const FormCase& c : forms) {
    SCOPED_TRACE(std::string(c.broadcast) + " " + c.payload);
    Json payload = Json::parse(c.payload);
    payload["walletKey"] = nullptr;
    payload["broadcastNode"] = node.address();
    if (c.save != nullptr) {
      // A copy, so that the broadcast below still gets the complete payload.
      Json blank = payload;
      for (auto& [key, value] : blank.items()) {
        // Texts become empty but remain texts, and numbers, booleans and nulls are left alone. The
        // payload therefore still has the types the table demands, and the call gets as far as the
        // wallet check.
        if (value.is_string() && key != "broadcastNode") value = "";
      }
      const CommandAnswer answer = call(c.save, blank);
      // A wrong success yields the word saved, which cannot equal the expected text, so it fails
      // the comparison without reading an error that is not there.
      EXPECT_EQ(answer ? "saved" : answer.error(), "No wallet is loaded.") << c.save;
    }
    const CommandAnswer answer = call(c.broadcast, payload);
    EXPECT_EQ(answer ? "sent" : answer.error(), "No wallet is loaded.");
  }
  // The forms with lookups are included, so the wallet is also checked before the first question
  // to a node.
  EXPECT_EQ(node.connection_count(), 0u);
  // Stricter than an empty folder: the saves fail before the folder is created.
  EXPECT_FALSE(fs::exists(unbroadcast_folder()));
}

// The offers are saved only; the file is the flat signed JSON in the order the borrower's and
// counterparty's wallets read back.
TEST_F(CommandTableCompositions, OfferFormsPayloadsAreSavedInTheirKeyOrder) {
  const std::string other = "89abcdef0123456789abcdef0123456789abcdef.vqzt";
  // Joins the keys in the order in which the Json yields them, each followed by a space. This is
  // why the expected lists below end in a space.
  const auto keys_of = [](const Json& json) {
    std::string keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys += it.key() + " ";
    return keys;
  };
  Json swap = Json::parse(R"({"ticker1":"vqzt","nftSeries1":0,"value1":"500","ticker2":"art","nftSeries2":3,)"
                          R"("value2":"100000000","tip1":"5","tip2":"0","expirationHours":720})");
  swap["sender2"] = other;
  swap["walletKey"] = nullptr;
  swap["broadcastNode"] = node.address();
  const Json swap_answer = answer_of("save_swap_offer", swap);
  ASSERT_TRUE(swap_answer.is_object());
  const Json swap_file = Json::parse(testing::read_file_text(swap_answer["file_path"].get<std::string>()));
  EXPECT_EQ(keys_of(swap_file),
            "txtype timestamp offer_expiration ticker1 nft_series1 value1 ticker2 nft_series2 value2 sender1 sender2 "
            "tip1 tip2 txfee1 txfee2 hash signature1 signature2 ");
  EXPECT_EQ(swap_file["nft_series2"], 3);
  // The hours are turned into seconds and added to the creation time: 720 hours are 2592000
  // seconds, so 1700000000 becomes 1702592000.
  EXPECT_EQ(swap_file["offer_expiration"], testing::kFixedTime + 720 * 3600);
  EXPECT_EQ(swap_file["sender2"], other);
  // The offer carries the first party's signature only and waits for the second, unlike the
  // one-party transactions, whose status is ready.
  EXPECT_EQ(swap_answer["review"]["status"], "needs_other_signature");

  // The values reach upper limits: 255 is the most one byte holds, and 4000000000 is above the
  // signed 32-bit maximum but within the unsigned one.
  Json loan = Json::parse(R"({"loanCoin":"VQZT","loanAmount":"1000","collateral":"art_12","collateralAmount":"5",)"
                          R"("paymentPeriod":"w","paymentNumber":255,"paymentAmount":"400","gracePeriod":200,)"
                          R"("maxLateValue":"1000","startTimestamp":4000000000})");
  loan["borrower"] = other;
  loan["walletKey"] = nullptr;
  loan["broadcastNode"] = node.address();
  const Json loan_answer = answer_of("save_loan_offer", loan);
  ASSERT_TRUE(loan_answer.is_object());
  // The raw text is kept beside the parsed value because the layout of the file is checked too.
  const std::string loan_text = testing::read_file_text(loan_answer["file_path"].get<std::string>());
  const Json loan_file = Json::parse(loan_text);
  EXPECT_EQ(keys_of(loan_file),
            "txtype timestamp loan_coin loan_amount lender collateral collateral_amount borrower payment_period "
            "payment_number payment_amount grace_period max_late_value txfee hash signature1 signature2 ");
  // Parsing and dumping again gives the same text only if the file has two-space indentation and
  // its key order survives the round trip.
  EXPECT_EQ(loan_text, loan_file.dump(2));
  // The start time from the form becomes the record's timestamp, in place of the fixed clock used
  // by the swap.
  EXPECT_EQ(loan_file["timestamp"], 4000000000u);
  EXPECT_EQ(loan_file["payment_number"], 255);
  EXPECT_EQ(loan_file["grace_period"], 200);
  EXPECT_EQ(loan_file["collateral"], "art_12               ");
  // The coin is padded to 15 characters but keeps its capitals, whereas the create-token form
  // turns MyToken1 into lower case.
  EXPECT_EQ(loan_file["loan_coin"], "VQZT           ");
  EXPECT_EQ(loan_file["signature2"], "");
  // Keys 1 to 14 written compactly are the bytes that were hashed.
  Json record = loan_file;
  // Removes the three keys that are not part of the hashed text, leaving 14 of 17 in their order.
  // The order matters because the hash is taken over the bytes of the written text.
  for (const char* key : {"hash", "signature1", "signature2"}) record.erase(key);
  EXPECT_EQ(loan_file["hash"], skein_256_hash_data(std::string_view(compact_json_text(record).value())));
  EXPECT_TRUE(node.requests().empty());  // short addresses ask no node
}

// What the page cannot send is refused by the table before anything runs; values at the
// limits of their widths pass.
TEST_F(CommandTableCompositions, ArgumentsOfTheWrongTypeOrWidthAreRefusedByName) {
  // A complete payload that the table accepts. Each case changes one key of it, so the error can
  // come from that key alone.
  const Json marketing = Json::parse(
      R"({"walletKey":null,"campaign":"1","adType":"text","keyword":"k","displayed":"d","impression":0,"click":0,)"
      R"("impressionValue":0,"clickValue":0,"txfee":"100000000"})");
  // Works on a copy, so the base payloads can be reused. A discarded value asks for the key to be
  // removed; null cannot serve as that signal because a null argument is itself one of the cases.
  const auto with = [](Json payload, const char* key, Json value) {
    if (value.is_discarded()) {
      payload.erase(key);
    } else {
      payload[key] = std::move(value);
    }
    return payload;
  };
  struct Case {
    const char* command;
    Json payload;
    std::string error;
  };
  const Json token = Json::parse(R"({"walletKey":null,"ticker":"abc","number":"1","allowMore":true,"txfee":"50000000000"})");
  // The node and contract texts are placeholders that go unused, since the bad argument stops the
  // command before its handler uses them.
  const Json payment = Json::parse(R"({"walletKey":null,"broadcastNode":"n:1","contractHash":"c","paybackAmount":"1"})");
  // 65536 and 256 are each one above the largest u16 and u8. The other rows show that nothing is
  // converted: the text true is no boolean, and the number 1 is no amount, which has to be sent as
  // text. A null and an absent key are told apart by their messages.
  const Case cases[] = {
      {"save_marketing_transaction", with(marketing, "impressionValue", 65536),
       "invalid args `impressionValue` for command `save_marketing_transaction`: invalid value: integer `65536`, "
       "expected u16"},
      {"save_marketing_transaction", with(marketing, "impression", 256),
       "invalid args `impression` for command `save_marketing_transaction`: invalid value: integer `256`, expected u8"},
      {"save_marketing_transaction", with(marketing, "clickValue", nullptr),
       "invalid args `clickValue` for command `save_marketing_transaction`: invalid type: null, expected u16"},
      {"save_create_token_transaction", with(token, "allowMore", "true"),
       "invalid args `allowMore` for command `save_create_token_transaction`: invalid type: string \"true\", "
       "expected a boolean"},
      {"save_create_token_transaction", with(token, "allowMore", Json(Json::value_t::discarded)),
       "invalid args `allowMore` for command `save_create_token_transaction`: command save_create_token_transaction "
       "missing required key allowMore"},
      {"save_loan_payment_transaction", with(payment, "paybackAmount", 1),
       "invalid args `paybackAmount` for command `save_loan_payment_transaction`: invalid type: integer `1`, "
       "expected a string"},
      {"save_loan_payment_transaction", with(payment, "paybackAmount", Json(Json::value_t::discarded)),
       "invalid args `paybackAmount` for command `save_loan_payment_transaction`: command "
       "save_loan_payment_transaction missing required key paybackAmount"},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = call(c.command, c.payload);
    // Stops at a case that was accepted, since there would be no error to compare on the next
    // line.
    ASSERT_FALSE(answer) << c.command << " " << c.payload.dump();
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(!fs::exists(unbroadcast_folder()) || fs::is_empty(unbroadcast_folder()));
  // This includes the loan payment, which would otherwise ask its node for the contract first.
  EXPECT_EQ(node.connection_count(), 0u);

  // The inner call changes one key and the outer call the other, so both largest values travel in
  // a single payload, one below each refused number above.
  const Json widest = answer_of("save_marketing_transaction", with(with(marketing, "impressionValue", 65535),
                                                                   "impression", 255));
  ASSERT_TRUE(widest.is_object());
  // The values come back as the same numbers, neither cut to a smaller width nor turned into text.
  EXPECT_EQ(widest["transaction"]["impression_value"], 65535);
  EXPECT_EQ(widest["transaction"]["impression"], 255);
}

}  // namespace
}  // namespace qv
