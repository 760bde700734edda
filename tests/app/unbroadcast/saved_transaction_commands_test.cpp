// Co-signing, broadcasting and importing saved transaction files against the fake node.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/unbroadcast/saved_documents.hpp"
#include "common/hex.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "wallet_app/commands_transactions/inline/vanity_address_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace vd = valid_documents;
using testing::read_file_text;
using testing::signed_document;

// Makes a folder append-only while it lives: names can be added to it but not removed, by
// root as well. Not every file system or container allows it (`active` is false then).
class AppendOnlyFolder {
 public:
  // The flag is set in the body, after folder_ has been initialised. In the initialiser list it
  // would run too early, because active is declared before folder_ and members are initialised in
  // declaration order.
  explicit AppendOnlyFolder(fs::path folder) : folder_(std::move(folder)) { active = set(true); }
  // The flag lives on the folder on disk, not in the process, so leaving it set would make later
  // removals of the folder's files fail. It is cleared only if this object managed to set it.
  ~AppendOnlyFolder() {
    if (active) set(false);
  }
  // A copy would clear the flag when it is destroyed, while the first object still counts on the
  // folder being locked.
  AppendOnlyFolder(const AppendOnlyFolder&) = delete;
  AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;
  bool active = false;

 private:
  bool set(bool on) const {
    const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return false;
    int flags = 0;
    // The present flags are read first and one bit is changed in them, so the folder's other
    // attributes survive both setting and clearing. If the read fails, nothing is written and the
    // answer is false.
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
  }
  fs::path folder_;
};

// Commands run with `state` act as the maker, and those run with `counterparty_state` act as the
// other party. Which of the two a test passes decides whose signature is added and which refusal
// is expected.
class SavedCommands : public testing::SavedTransactionTest {
 protected:
  // A swap made by the maker for the counterparty, signed by the maker only.
  Json half_signed_swap() {
    // Both parties sign and the second signature is then emptied, which leaves the hash and the
    // maker's signature valid. The signature2 key stays in the document.
    Json swap = signed_document(vd::valid_swap(), wallet, counterparty);
    swap["signature2"] = "";
    return swap;
  }

  // Saves `document` as "<hash>.json" in the folder and answers the name.
  std::string saved(const Json& document) {
    auto review = save_json_unbroadcast_transaction(document, std::nullopt);
    // A function that returns a value cannot use ASSERT, so a failed save is recorded here and an
    // empty name is returned for the caller's next step to fail on.
    EXPECT_TRUE(review) << review.error();
    return review ? review->file_name : std::string();
  }

  // These sources sit beside the unbroadcast folder, not in it, so importing one has to move it.
  // All of them share the one "elsewhere" folder, which lets a test lock that folder to block
  // removals.
  fs::path outside(std::string_view name, std::string_view text) { return folder.write("elsewhere/" + std::string(name), text); }
};

// --- Every kind the composing commands save ---

TEST_F(SavedCommands, EverySavedKindIsListedLoadedBroadcastAndDeleted) {
  for (const vd::Kind& kind : vd::every_accepted_kind()) {
    const Json document = signed_document(kind.document, wallet, counterparty);
    const std::string label = document["txtype"].dump();
    const std::string name = saved(document);
    const auto listed = list_unbroadcast_transactions(state).value();
    // Exactly one file is expected, so each round must leave the folder empty for the next. The
    // broadcast removes the first copy and the deletion at the end removes the second.
    ASSERT_EQ(listed.size(), 1u) << label;
    EXPECT_EQ(listed[0].file_name, name);
    EXPECT_EQ(listed[0].status, "ready") << label;
    EXPECT_EQ(load_unbroadcast_transaction(state, name).value().transaction, document) << label;

    const std::size_t before = node.requests().size();
    auto sent = wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name)));
    ASSERT_TRUE(sent) << label << ": " << sent.error();
    const auto requests = node.requests();
    // One signature check is expected for each role, then the broadcast itself. A swap or loan
    // with two roles adds 2 + 1 = 3 requests, a single-signer kind 1 + 1 = 2.
    ASSERT_EQ(requests.size(), before + kind.roles.size() + 1) << label;
    const testing::RecordedRequest& broadcast = requests.back();
    ASSERT_EQ(broadcast.code, 8) << label;
    ASSERT_TRUE(broadcast.broadcast->decoded()) << label << ": " << broadcast.broadcast->decode_error;
    if (document["txtype"] == 106 || document["txtype"] == 112) {
      // The node's JSON form of a 128-bit value is its decimal text, which is not what was
      // hashed (a number): the value itself is what can be compared.
      EXPECT_EQ(broadcast.broadcast->unsigned_record["value"], document["value"]) << label;
    } else {
      EXPECT_EQ(broadcast.broadcast->recomputed_hash, document["hash"]) << label;
      EXPECT_TRUE(broadcast.broadcast->signature_valid) << label;
    }
    if (kind.roles.size() == 2) {
      EXPECT_TRUE(broadcast.broadcast->second_signature_valid) << label;
    }
    // An accepted broadcast removes its local file, which is why the document is saved again below
    // before deletion is tried.
    EXPECT_FALSE(fs::exists(unbroadcast_folder() / name)) << label;

    saved(document);
    EXPECT_TRUE(delete_unbroadcast_transaction(name)) << label;
    EXPECT_TRUE(list_unbroadcast_transactions(state).value().empty()) << label;
  }
}

// --- Co-signing ---

TEST_F(SavedCommands, OnlySwapsAndLoansAreCoSignedAndNoNodeIsAskedForOthers) {
  for (const char* txtype : {"2", "10", "6.0", "\"6\"", "null"}) {
    Json document = signed_document(vd::valid_burn(), wallet, counterparty);
    // The kinds are parsed from JSON text so that 6.0 stays a fraction and "6" stays a text.
    // Neither may pass for a swap, and the co-signing refusal is given before the stale hash or
    // the lack of a sender2 is looked at.
    document["txtype"] = Json::parse(txtype);
    const std::string name = saved(document);
    EXPECT_EQ(
        wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, txid_of(name))).error(),
        "Only swaps and loans support adding a second signature.")
        << txtype;
  }
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(SavedCommands, TheCounterpartySignsOnceAndTheMakerNever) {
  Json swap = half_signed_swap();
  const std::string hash = swap["hash"];
  // The blanks round the hash and the missing signature2 make the file differ from what a rewrite
  // would produce. The checks after signing can then tell which parts were normalised.
  swap["hash"] = "  " + hash + " ";
  swap.erase("signature2");
  const std::string name = hash + ".json";
  // Saved compact, as an import from elsewhere may leave it.
  fs::create_directories(unbroadcast_folder());
  testing::write_file_text(unbroadcast_folder() / name, swap.dump());

  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "This swap needs sender2 signature from " + counterparty.wallet.short_address + ".");
  // A refusal must leave the bytes as they were. Since the file is compact, even a harmless
  // rewrite in the pretty form would be noticed.
  EXPECT_EQ(read_file_text(unbroadcast_folder() / name), swap.dump());

  // The name is given with a leading blank, and the review answers with the trimmed one, so blanks
  // round a name do not keep the file from being found.
  auto review =
      wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), " " + name, txid_of(" " + name)));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, name);
  EXPECT_EQ(review->status, "ready");
  const std::string rewritten = read_file_text(unbroadcast_folder() / name);
  const Json stored = Json::parse(rewritten);
  EXPECT_EQ(rewritten, stored.dump(2));  // pretty now, keys in their order
  EXPECT_EQ(stored["hash"], hash);        // written back trimmed
  EXPECT_EQ(std::prev(stored.end()).key(), "signature2");  // appended where it was missing
  EXPECT_EQ(node.requests().back().code, 25);

  // Signing again is an error, not a silent success, and the comparison below shows the file is
  // not written a second time.
  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "Swap already has both signatures.");
  EXPECT_EQ(read_file_text(unbroadcast_folder() / name), rewritten);
}

TEST_F(SavedCommands, TheBorrowerSignsALoanOnceAndTheLenderNever) {
  Json loan = signed_document(vd::valid_loan(), wallet, counterparty);
  loan["signature2"] = "";
  const std::string name = saved(loan);
  const std::string before = read_file_text(unbroadcast_folder() / name);

  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "This loan needs borrower signature from " + counterparty.wallet.short_address + ".");
  EXPECT_EQ(read_file_text(unbroadcast_folder() / name), before);

  auto review = wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, txid_of(name)));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->status, "ready");
  const std::string rewritten = read_file_text(unbroadcast_folder() / name);
  const Json stored = Json::parse(rewritten);
  EXPECT_EQ(std::prev(stored.end()).key(), "signature2");  // in its place, still last
  // The second signature is added without touching the first.
  EXPECT_EQ(stored["signature1"], loan["signature1"]);
  const auto signature = hex_decode(stored["signature2"].get<std::string>());
  ASSERT_TRUE(signature);
  const std::string hash = loan["hash"];
  // The signature is checked here against the borrower's public key over the decoded hash bytes.
  // "ready" alone would not prove that, since the review judges a signature by its form.
  EXPECT_TRUE(Wallet::verify_signature(*hex_decode(hash), *signature, *hex_decode(counterparty.wallet.public_key)));

  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "Loan already has both signatures.");
  // The lender now gets the same answer as the borrower, not the earlier "needs borrower
  // signature": a complete loan is recognised before the command asks who is signing.
  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "Loan already has both signatures.");
  EXPECT_EQ(read_file_text(unbroadcast_folder() / name), rewritten);
}

TEST_F(SavedCommands, CoSigningChecksTheOfferAsAnImportDoes) {
  // A loan offer whose lender signature is not the lender's.
  Json loan = signed_document(vd::valid_loan(), wallet, counterparty);
  // With the wallets swapped, the counterparty signs as lender of a loan whose parties are
  // reversed. The result has the right form but comes from another key and covers another hash, so
  // a check of length and digits would let it through.
  loan["signature1"] = signed_document(vd::valid_loan(), counterparty, wallet)["signature1"];
  loan["signature2"] = "";
  const std::string name = saved(loan);
  EXPECT_EQ(wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, txid_of(name))).error(),
            "Loan lender signature is not valid for " + wallet.wallet.short_address + ".");

  // An expired swap offer.
  const ScopedCompositionClock later([] { return testing::at_unix_seconds(1800000000); });
  // signed_document builds with its own fixed time, so the swap can still be made and signed while
  // the composition clock already reads 1800000000. It is the command that finds the offer
  // expired.
  const std::string swap_name = saved(half_signed_swap());
  EXPECT_EQ(
      wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), swap_name, txid_of(swap_name))).error(),
      "This swap offer has expired.");
}

// --- Broadcasting ---

TEST_F(SavedCommands, AHalfSignedOfferIsNotSent) {
  const std::string name = saved(half_signed_swap());
  // The refusal is the review's own status message, worded for the wallet that asks. The maker
  // would be told to wait for sender2 instead.
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(counterparty_state, node.address(), name, txid_of(name))).error(),
            "Review the swap terms, then sign and broadcast as sender2.");
  EXPECT_EQ(request_codes(), std::vector<int>{25});  // the maker's signature, never the offer
  EXPECT_TRUE(fs::exists(unbroadcast_folder() / name));
}

TEST_F(SavedCommands, ANodeRefusalKeepsTheFileAndAnAcceptanceIsTrimmed) {
  const Json transfer = signed_document(vd::with_hash(vd::fx::transfer()), wallet, counterparty);
  const std::string name = saved(transfer);
  node.set_reply_text(8, "  error: rejected \n");
  // The node's reply is trimmed whether it becomes the error or the response. Because the refusal
  // keeps the file, the very same name can be sent again once the reply changes.
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).error(), "error: rejected");
  EXPECT_TRUE(fs::exists(unbroadcast_folder() / name));
  node.set_reply_text(8, "\n ok \n");
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).value().response, "ok");
  EXPECT_FALSE(fs::exists(unbroadcast_folder() / name));
}

// The node checks every signature a two-party file carries: one it does not confirm stops the
// file before it is sent, kept or imported.
TEST_F(SavedCommands, ASecondSignatureTheNodeRefusesStopsTheFile) {
  struct Case {
    Json document;
    std::string error;
  };
  const Case cases[] = {
      {signed_document(vd::valid_swap(), wallet, counterparty),
       "Swap sender2 signature is not valid for " + counterparty.wallet.short_address + "."},
      {signed_document(vd::valid_loan(), wallet, counterparty),
       "Loan borrower signature is not valid for " + counterparty.wallet.short_address + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document["txtype"].dump());
    // The counterparty's signature is real in both cases; this node refuses it because it does not
    // know the key. The maker's passes, so the error must name the second role.
    testing::FakeNode maker_only;  // knows the maker's key, never the counterparty's
    maker_only.register_public_key(wallet.wallet.public_key);
    const std::string name = saved(c.document);
    EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, maker_only.address(), name, txid_of(name))).error(), c.error);
    EXPECT_TRUE(fs::exists(unbroadcast_folder() / name));
    // The saved copy is removed first, so the import below meets an empty folder and not a
    // duplicate of its own transaction.
    fs::remove(unbroadcast_folder() / name);

    const fs::path source = outside("offer.json", c.document.dump());
    EXPECT_EQ(wait_for_task(import_transaction_file(state, maker_only.address(), source)).error(), c.error);
    EXPECT_TRUE(fs::exists(source));
    fs::remove(source);

    std::vector<int> codes;
    for (const auto& request : maker_only.requests()) codes.push_back(request.code);
    // Two checks come from the broadcast and two from the import. No code 8 follows, so the offer
    // itself was not sent.
    EXPECT_EQ(codes, (std::vector<int>{25, 25, 25, 25}));
  }
  EXPECT_TRUE(fs::is_empty(unbroadcast_folder()));
}

// The node has the transaction; the file went away meanwhile (another command deleted it).
TEST_F(SavedCommands, AnAcceptedBroadcastWhoseFileIsGoneSaysSo) {
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  const std::string name = saved(burn);
  // The file is deleted while the broadcast request is being answered. That is after the command
  // has read and checked it and before it tries to remove it, so the removal finds nothing.
  node.set_responder(8, [&](const testing::Bytes&) {
    fs::remove(unbroadcast_folder() / name);
    return testing::Bytes{'o', 'k'};
  });
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).error(),
            "Transaction broadcast completed, but local copy could not be deleted: No such file or directory (os error "
            "2)");
  const auto requests = node.requests();
  ASSERT_FALSE(requests.empty());
  // The command reports an error although the transaction did go out. These checks prove it, so a
  // caller must not take this error as a reason to send again.
  EXPECT_EQ(requests.back().code, 8);
  EXPECT_EQ(requests.back().broadcast->recomputed_hash, burn["hash"]);
}

TEST_F(SavedCommands, ASavedVanityRegistrationIsTakenOnByTheWalletOnlyOnceSent) {
  // The snapshot is taken anew on every call, so the three comparisons see the wallet as it is
  // after saving and a refusal, and then after the accepted broadcast.
  const auto vanity_shown = [&] { return active_wallet_snapshot(state).value().vanity_address; };
  auto saved_vanity = save_vanity_address_transaction(state, std::nullopt, "alice", "500000000");
  ASSERT_TRUE(saved_vanity) << saved_vanity.error();
  const std::string name = saved_vanity->file_name;
  node.set_reply_text(8, "error: name taken");
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).error(), "error: name taken");
  EXPECT_EQ(vanity_shown(), std::nullopt);
  node.set_reply_text(8, "ok");
  ASSERT_TRUE(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))));
  EXPECT_EQ(vanity_shown(), "alice.vqzt");
}

TEST_F(SavedCommands, DataStorageFilesAreValidatedBeforeTheyAreSent) {
  Json value = signed_document(vd::valid_storage(105, 5), wallet, counterparty);
  // The value is changed from 5 to 6 after signing and the old hash is kept. The mismatch is found
  // locally, so not even a signature check reaches the node.
  value["value"] = 6;  // the terms differ from what was signed
  const std::string name = saved(value);
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).error(),
            "Transaction hash does not match its fields.");
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(SavedCommands, WithoutAWalletValidationStopsAtTheFirstSignature) {
  const std::string name = saved(signed_document(vd::valid_burn(), wallet, counterparty));
  WalletState nobody;
  // The file is complete and correctly signed, yet checking its signature needs a loaded wallet,
  // so the command stops before it asks the node.
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(nobody, node.address(), name, txid_of(name))).error(),
            "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, "", name, txid_of(name))).error(),
            "Broadcast node cannot be empty.");
  // A kind outside the accepted ones is refused by the reader: nothing is sent without its checks.
  const std::string unknown = saved(Json{{"txtype", 113}, {"hash", "abc"}});
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), unknown, txid_of(unknown))).error(),
            kUnsupportedImportKindText);
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(SavedCommands, TheNodeMustAnswerExactlyValid) {
  const std::string name = saved(signed_document(vd::valid_burn(), wallet, counterparty));
  // The comparison is exact and case-sensitive, and an empty answer counts as a refusal. Each
  // refusal leaves the file in place, so one saved burn serves all four rounds and the accepted
  // one after them.
  for (const char* answer : {"Valid", "VALID", "error: unknown signer", ""}) {
    node.set_reply_text(25, answer);
    EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))).error(),
              "Burn signature is not valid for " + wallet.wallet.short_address + ".")
        << answer;
  }
  // The line break at the end is trimmed before the comparison, so this answer passes where
  // "Valid" did not.
  node.set_reply_text(25, "valid\n");
  EXPECT_TRUE(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, txid_of(name))));
  // The request named the signer in its canonical form.
  const testing::RecordedRequest check = node.requests().front();
  ASSERT_EQ(check.code, 25);
  // The parts add up to 754 bytes, so a longer or shorter spelling of the signer would change the
  // total.
  EXPECT_EQ(check.payload.size(), 2u + 64 + 22 + 666);
}

// --- Import ---

TEST_F(SavedCommands, AnImportKeepsTheValidatedBytesAndRemovesTheSource) {
  const Json transfer = signed_document(vd::with_hash(vd::fx::transfer()), wallet, counterparty);
  const std::string text = transfer.dump();  // compact: kept as it came
  const fs::path source = outside("offer.JSON", text);
  // The importing wallet is not the signer: an import needs a loaded wallet but checks the
  // signature against the sender named in the file. The source's ".JSON" is accepted, and the kept
  // file gets a lower-case extension.
  auto review = wait_for_task(import_transaction_file(counterparty_state, node.address(), source));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->file_name, transfer["hash"].get<std::string>() + ".json");
  EXPECT_EQ(read_file_text(unbroadcast_folder() / review->file_name), text);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(request_codes(), std::vector<int>{25});

  // The same transaction again, formatted otherwise: the duplicate source goes, the copy stays.
  const fs::path again = outside("again.json", transfer.dump(4));
  ASSERT_TRUE(wait_for_task(import_transaction_file(counterparty_state, node.address(), again)));
  EXPECT_FALSE(fs::exists(again));
  EXPECT_EQ(read_file_text(unbroadcast_folder() / review->file_name), text);

  // The file already in the folder is validated and left alone.
  ASSERT_TRUE(wait_for_task(
      import_transaction_file(counterparty_state, node.address(), unbroadcast_folder() / review->file_name)));
  EXPECT_EQ(read_file_text(unbroadcast_folder() / review->file_name), text);

  // The same hash with other content is refused and nothing is removed.
  fs::remove(unbroadcast_folder() / review->file_name);
  Json changed = transfer;
  // The extra key is not part of the hashed record, so the file keeps its hash and its name while
  // its content differs. Comparing hashes alone would take the two for duplicates and delete the
  // source.
  changed["extra"] = 1;
  testing::write_file_text(unbroadcast_folder() / review->file_name, changed.dump());
  const fs::path third = outside("third.json", text);
  EXPECT_EQ(wait_for_task(import_transaction_file(counterparty_state, node.address(), third)).error(),
            "A different transaction already exists at " + (unbroadcast_folder() / review->file_name).string() + ".");
  EXPECT_TRUE(fs::exists(third));
}

// A source that cannot be removed: the new copy is taken back, so the transaction stays in
// one place; a duplicate of a copy already kept leaves that copy.
TEST_F(SavedCommands, AnImportWhoseSourceCannotBeRemovedKeepsOneFile) {
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  const fs::path source = outside("offer.json", burn.dump());
  const fs::path kept = unbroadcast_folder() / (burn["hash"].get<std::string>() + ".json");
  {
    // Removing a file is a change to its folder, so the folder is locked and not the file. The
    // source can still be read and copied, and only the last step of the import fails.
    AppendOnlyFolder locked(source.parent_path());
    if (!locked.active) GTEST_SKIP() << "append-only folders are not available here";
    EXPECT_EQ(wait_for_task(import_transaction_file(state, node.address(), source)).error(),
              "Transaction copy succeeded, but its source could not be removed: Operation not permitted (os error 1)");
    EXPECT_TRUE(fs::exists(source));
    // The copy had been written before the removal failed, so its absence shows that the import
    // undid it.
    EXPECT_FALSE(fs::exists(kept));
  }
  // The first lock has ended with its block, so this file can be written to the same folder and
  // removed from it again. It is indented while the remaining source is compact, which lets the
  // last comparison tell the two apart.
  ASSERT_TRUE(wait_for_task(import_transaction_file(state, node.address(), outside("first.json", burn.dump(2)))));
  ASSERT_TRUE(fs::exists(kept));
  const std::string copy = read_file_text(kept);
  {
    AppendOnlyFolder locked(source.parent_path());
    // Locking worked once already in this test, so a failure now is an error and no longer a
    // reason to skip.
    ASSERT_TRUE(locked.active);
    EXPECT_EQ(wait_for_task(import_transaction_file(state, node.address(), source)).error(),
              "The transaction was already imported, but the duplicate source could not be removed: Operation not "
              "permitted (os error 1)");
    EXPECT_TRUE(fs::exists(source));
  }
  EXPECT_EQ(read_file_text(kept), copy);
  // The blocked removal leaves the outside source and one kept copy, and the folder lists no
  // second entry for the same transaction.
  EXPECT_EQ(list_unbroadcast_transactions(state).value().size(), 1u);
}

TEST_F(SavedCommands, AFileInTheFolderUnderAnotherNameIsRenamed) {
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  fs::create_directories(unbroadcast_folder());
  const fs::path picked = unbroadcast_folder() / "from-a-friend.json";
  testing::write_file_text(picked, burn.dump(2));
  auto review = wait_for_task(import_transaction_file(state, node.address(), picked));
  ASSERT_TRUE(review) << review.error();
  // Being in the folder already does not exempt a file from the naming rule. It ends up under
  // another name, and the single listed entry shows that no second copy stays behind.
  EXPECT_FALSE(fs::exists(picked));
  EXPECT_EQ(list_unbroadcast_transactions(state).value().size(), 1u);
}

TEST_F(SavedCommands, ALinkIsNeverMovedIntoTheFolder) {
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  const fs::path target = outside("target.json", burn.dump());
  const fs::path link = folder / "elsewhere" / "link.json";
  fs::create_symlink(target, link);
  auto review = wait_for_task(import_transaction_file(state, node.address(), link));
  ASSERT_TRUE(review) << review.error();
  const fs::path kept = unbroadcast_folder() / review->file_name;
  // Moving the link itself would leave the folder with an entry whose content depends on a file
  // elsewhere. The kept file must be a regular one with the target's bytes.
  EXPECT_FALSE(fs::is_symlink(kept));
  EXPECT_EQ(read_file_text(kept), burn.dump());
  // symlink_status looks at the link without following it. A plain exists on the path would answer
  // for the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));  // the link is gone
  EXPECT_TRUE(fs::exists(target));                     // its target is not touched
}

TEST_F(SavedCommands, ImportRefusalsLeaveTheSourceWhereItWas) {
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  Json forged = burn;
  forged["signature"] = signed_document(vd::valid_burn(), counterparty, wallet)["signature"];
  const fs::path fifo = folder / "elsewhere" / "pipe.json";
  fs::create_directories(fifo.parent_path());
  // A pipe without a writer would block an ordinary open for reading, so a wrong approach would
  // hang here and not merely fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path sparse = folder / "elsewhere" / "huge.json";
  { std::ofstream(sparse) << ""; }
  // The file must exist before it can be resized, hence the empty write above. It then claims 2^30
  // bytes without their being written, so the size limit is tested without filling the disk.
  fs::resize_file(sparse, std::uintmax_t{1} << 30);
  fs::create_directories(folder / "elsewhere" / "dir.json");

  struct Case {
    fs::path source;
    std::string message;
  };
  // The rows go from name to file type and size, to text, to JSON, to the record and last to the
  // signature. A file named just ".json" has no extension by the path rules, and the 10000
  // brackets are balanced, so depth is the sole reason to refuse them.
  const Case cases[] = {
      {outside("offer.txt", burn.dump()), "Imported transaction must be a JSON file."},
      {outside("offer", burn.dump()), "Imported transaction must be a JSON file."},
      {outside(".json", burn.dump()), "Imported transaction must be a JSON file."},
      {fifo, "Unable to read imported transaction: Not a regular file"},
      {sparse, "Unable to read imported transaction: File too large (os error 27)"},
      {folder / "elsewhere" / "dir.json", "Unable to read imported transaction: Is a directory (os error 21)"},
      {outside("latin.json", "\"caf\xe9\""), "Unable to read imported transaction: stream did not contain valid UTF-8"},
      {outside("deep.json", std::string(10000, '[') + std::string(10000, ']')),
       "Unable to parse imported transaction JSON: "},
      {outside("brace.json", "{"), "Unable to parse imported transaction JSON: "},
      {outside("strings.json", R"({"txtype":"10"})"), "Missing or invalid txtype."},
      {outside("deletion.json", R"({"txtype":113})"), std::string(kUnsupportedImportKindText)},
      {outside("forged.json", forged.dump()), "Burn signature is not valid for " + wallet.wallet.short_address + "."},
  };
  for (const Case& c : cases) {
    const auto imported = wait_for_task(import_transaction_file(state, node.address(), c.source));
    ASSERT_FALSE(imported) << c.source;
    // Only the start of the error is compared, because the parser's own detail follows the fixed
    // sentence in the rows that end with a colon and a blank.
    EXPECT_EQ(imported.error().substr(0, c.message.size()), c.message) << c.source;
    EXPECT_TRUE(fs::exists(fs::symlink_status(c.source))) << c.source;
  }
  // The folder may not have been created at all, so either its absence or its emptiness shows that
  // no refused file left a copy.
  EXPECT_TRUE(!fs::exists(unbroadcast_folder()) || fs::is_empty(unbroadcast_folder()));

  WalletState nobody;
  EXPECT_EQ(wait_for_task(import_transaction_file(nobody, node.address(), outside("b.json", burn.dump()))).error(),
            "No wallet is loaded.");
}

TEST_F(SavedCommands, TheImportCommandAsksForOneJsonFile) {
  testing::StubPrograms stubs;
  testing::ScopedEnvironment display("DISPLAY", ":99");
  const Json burn = signed_document(vd::valid_burn(), wallet, counterparty);
  const fs::path picked = outside("picked.json", burn.dump());
  // The stub takes the place of the real picker: it records its arguments and prints the chosen
  // path, which the command reads as the user's choice.
  stubs.add("zenity", stubs.record_arguments("zenity") + "\necho '" + picked.string() + "'");
  auto review = wait_for_task(import_unbroadcast_transaction(state, node.address()));
  // There are two layers to test: an error in the outer result, and an empty inner value when the
  // user chose nothing.
  ASSERT_TRUE(review && *review) << (review ? "cancelled" : review.error());
  EXPECT_EQ((*review)->txid, burn["hash"]);
  EXPECT_FALSE(fs::exists(picked));
  const auto arguments = stubs.arguments_of("zenity");
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), "--file-filter=Quorvantelis Transaction | *.json"),
            arguments.end());

  // Exit code 1 is an ordinary cancel and gives a success without a review. Exit code 3 below is a
  // failure of the picker and has to come back as an error.
  stubs.add("zenity", "exit 1");
  auto cancelled = wait_for_task(import_unbroadcast_transaction(state, node.address()));
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_FALSE(cancelled->has_value());
  stubs.add("zenity", "exit 3");
  EXPECT_EQ(wait_for_task(import_unbroadcast_transaction(state, node.address())).error(),
            "Unable to open transaction file picker: failed to parse the string returned from implementation");
}

TEST(SameJsonValue, ObjectsInAnyOrderButNumbersOfOneKindOnly) {
  const auto same = [](const char* a, const char* b) { return same_json_value(Json::parse(a), Json::parse(b)); };
  EXPECT_TRUE(same(R"({"a":1,"b":[1,"x"]})", R"({"b":[1,"x"],"a":1})"));
  EXPECT_FALSE(same(R"({"a":1})", R"({"a":1.0})"));
  EXPECT_FALSE(same(R"({"a":1})", R"({"a":"1"})"));
  EXPECT_FALSE(same(R"({"a":1})", R"({"a":1,"b":2})"));
  EXPECT_FALSE(same(R"([1,2])", R"([2,1])"));
  // Both values have the same 64-bit pattern, so a comparison that casts one sign to the other
  // would call them equal. The line after it makes sure that negative numbers still equal
  // themselves.
  EXPECT_FALSE(same("-1", "18446744073709551615"));
  EXPECT_TRUE(same("-1", "-1"));
}

}  // namespace
}  // namespace qv
