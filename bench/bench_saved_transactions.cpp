// The folder of unbroadcast transactions on real files in a temporary folder:
//   listing 1,000 saved transactions of mixed kinds, the swap and loan offers among them
//   rebuilt and hashed by their reviews                                (target: at most 100 ms)
//   the same listing after 100 saves were killed, their temporaries removed first
//   importing one swap offer and co-signing it, the node's signature check excluded: the file
//   read and checked, kept in the folder, read and checked again, signed, rewritten
//   atomically                                                          (target: at most 8 ms)
// The machine these run on is shared: read the CPU column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "blocks/burn.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "common/atomic_file.hpp"
#include "common/json.hpp"
#include "config/settings_location.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "saved_transactions/document_rules.hpp"
#include "wallet_app/commands_transactions/composition/composition_clock.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallets/wallet.hpp"

namespace {

namespace fs = std::filesystem;

// One fixed time for the records, the composition clock and the document checks, so results do not
// depend on the day of the run.
constexpr std::uint32_t kNow = 1700000000;
// 666 repeats of "ab" make 1,332 hexadecimal digits, the text of 666 bytes. Only the listings use
// it; the co-signing benchmark makes its signatures with wallet keys.
const std::string kSignature = [] {
  std::string text;
  for (int i = 0; i < 666; ++i) text += "ab";
  return text;
}();

// A settings file whose unbroadcast folder is inside a fresh temporary folder.
struct BenchFolder {
  BenchFolder() {
    root = fs::temp_directory_path() / ("qv-bench-saved-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, since extra files would upset
    // the counts checked below.
    fs::remove_all(root);
    fs::create_directories(root);
    // The stream is a temporary, closed at the end of this statement, so the settings are complete
    // on disk before the path is set.
    std::ofstream(root / "settings.ini") << qv::gui_settings_template(root.string(), "203.0.113.7", "pw")
                                         << "\n[GUI]\nREQUIRE_KEY_BEFORE_SIGNING = false\n";
    qv::set_settings_path(root / "settings.ini");
  }
  ~BenchFolder() { fs::remove_all(root); }
  // Has to be the folder that the settings lead the store to, because the benchmarks place, delete
  // and count files here directly.
  fs::path unbroadcast() const { return root / "unbroadcast"; }
  fs::path root;
};

// Pads to 40 digits: 7 becomes 39 zeros, "7" and the suffix. Callers use n and n + 1 to get two
// different parties.
std::string address(int n) {
  std::string body = std::to_string(n);
  body.insert(0, 40 - body.size(), '0');
  return body + ".vqzt";
}

// Works for any record type that has a hash() and is accepted by flat_signed_fields. Signatures
// are left to the caller, as their key names and number differ by kind.
template <class Record>
qv::Json flat(const Record& record) {
  qv::Json json = qv::flat_signed_fields(record);
  json["hash"] = record.hash();
  return json;
}

// The remainder picks the kind, so 1,000 calls give 250 of each. The number also goes into
// addresses and amounts, which keeps records of one kind distinct.
qv::Json saved_transaction(int n) {
  switch (n % 4) {
    case 0: {
      const auto swap = qv::UnsignedSwapTransaction::create(6, kNow, kNow + 3600, "VQZT           ", 0, 100 + n,
                                                            "abc            ", 0, 7, address(n), address(n + 1), 0, 0,
                                                            100000000, 100000000);
      qv::Json json = flat(swap);
      json["signature1"] = kSignature;
      // A swap offer with one signature given and the second still open, unlike the loan below,
      // which has both.
      json["signature2"] = "";
      return json;
    }
    case 1: {
      const auto loan = qv::UnsignedLoanContractTransaction::create(
          7, kNow, "VQZT           ", 1000 + n, address(n), "art_12               ", 5, address(n + 1), "w", 3, 400 + n,
          1, 0, 300000000);
      qv::Json json = flat(loan);
      json["signature1"] = kSignature;
      json["signature2"] = kSignature;
      return json;
    }
    case 2: {
      const auto transfer = qv::UnsignedTransferTransaction::create(2, kNow, 5 + n, "VQZT           ", 0, address(n),
                                                                    address(n + 1), 100000);
      qv::Json json = flat(transfer);
      // The saved transfer carries its time under both names.
      json["timestamp"] = json["time"];
      json["signature"] = kSignature;
      return json;
    }
    default: {
      const auto burn = qv::UnsignedBurnTransaction::create(10, kNow, address(n), "abc            ", 0, 9 + n, 10000);
      qv::Json json = flat(burn);
      json["signature"] = kSignature;
      return json;
    }
  }
}

// Saves the 1,000 transactions of the listings.
bool save_thousand(benchmark::State& state) {
  for (int n = 0; n < 1000; ++n) {
    if (!qv::save_json_unbroadcast_transaction(saved_transaction(n), std::nullopt)) {
      // SkipWithError only marks the run as failed and does not leave the function, so the false
      // result is what makes the callers return.
      state.SkipWithError("saving a transaction failed");
      return false;
    }
  }
  return true;
}

void BM_ListThousandSavedTransactions(benchmark::State& state) {
  // Comes before the saving because its constructor sets the settings path that the saves depend
  // on. Its destructor removes the folder on every way out.
  BenchFolder folder;
  if (!save_thousand(state)) return;
  qv::WalletState wallet;
  (void)wallet.set_active(qv::testing::node_test_wallet());
  for (auto _ : state) {
    auto items = qv::list_unbroadcast_transactions(wallet);
    // A listing that dropped files would look faster, so the count is checked each time.
    if (!items || items->size() != 1000) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_ListThousandSavedTransactions)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same listing when 100 saves were cut short since the last one: it removes their
// temporaries (made again, untimed, before each run) before it reads the folder.
void BM_ListThousandSavedTransactionsAfterKilledSaves(benchmark::State& state) {
  BenchFolder folder;
  if (!save_thousand(state)) return;
  const std::string half_written = saved_transaction(0).dump(2).substr(0, 2000);
  qv::WalletState wallet;
  (void)wallet.set_active(qv::testing::node_test_wallet());
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < 100; ++n) {
      // The temporaries get names "cut0" to "cut99" through the same prefix function that belongs
      // to the atomic writer, so that the listing can recognize them as its leftovers.
      const std::string hash = "cut" + std::to_string(n);
      std::ofstream(folder.unbroadcast() / (qv::temporary_file_name_prefix(hash + ".json") + "Killed")) << half_written;
    }
    state.ResumeTiming();
    auto items = qv::list_unbroadcast_transactions(wallet);
    if (!items || items->size() != 1000) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(items);
  }
  // The listing could return 1,000 items and still leave temporaries behind, so the files
  // themselves are counted: without the removal there would be 1,100.
  if (std::distance(fs::directory_iterator(folder.unbroadcast()), fs::directory_iterator()) != 1000) {
    state.SkipWithError("temporaries were left");
  }
}
BENCHMARK(BM_ListThousandSavedTransactionsAfterKilledSaves)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportAndCoSignOneOffer(benchmark::State& state) {
  BenchFolder folder;
  // Holds the composition time at kNow for as long as this object lives, which has to cover the
  // whole loop.
  const qv::ScopedCompositionClock clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); });
  const qv::ActiveWallet maker = qv::testing::node_test_wallet();
  // The maker signs the offer during setup. The counterparty is the active wallet and adds the
  // second signature in the timed part, so the swap has to name both addresses.
  const qv::ActiveWallet counterparty = qv::testing::second_node_test_wallet();
  const auto swap = qv::UnsignedSwapTransaction::create(6, kNow, kNow + 3600, "VQZT           ", 0, 500,
                                                        "abc            ", 0, 7, maker.wallet.short_address,
                                                        counterparty.wallet.short_address, 0, 3, 100000000, 100000000);
  qv::Json offer = flat(swap);
  offer["signature1"] = swap.hash_and_sign(maker.wallet.private_key.view()).value();
  offer["signature2"] = "";
  const std::string offer_text = qv::to_pretty_json(offer);
  const fs::path source = folder.root / "offer.json";
  // Must equal the name under which the import keeps the offer, as the loop deletes that file
  // before each round.
  const std::string name = swap.hash() + ".json";

  qv::WalletState wallet;
  (void)wallet.set_active(counterparty);
  // Every check of the command but the node's answer on each signature.
  const qv::DocumentValidator without_node = [](const qv::Json& document) -> qv::Task<qv::Result<std::string>> {
    const qv::DocumentContext context{kNow, [] { return qv::Result<std::string_view>("VQZT           "); }};
    auto checked = qv::check_transaction_document(document, context);
    if (!checked) co_return qv::fail(checked.error());
    // Each signer's address is checked locally, and the first failure ends the validation with its
    // error. On success the answer is the transaction's hash.
    for (const auto& signer : checked->signers) {
      if (auto address = qv::checked_signer_address(signer); !address) co_return qv::fail(address.error());
    }
    co_return checked->hash;
  };
  for (auto _ : state) {
    state.PauseTiming();
    // Removes the co-signed file of the previous round, so every import starts without one. In the
    // first round there is nothing to remove, which is not an error.
    fs::remove(folder.unbroadcast() / name);
    // Restores the offer with one signature. The stream closes within the statement, so the file
    // is complete before timing resumes.
    std::ofstream(source) << offer_text;
    state.ResumeTiming();
    auto imported = qv::wait_for_task(qv::import_checked_transaction_file(wallet, without_node, source));
    if (!imported) {
      // Leaves the loop because the next step reads the file name and transaction id from the
      // import's result.
      state.SkipWithError(imported.error().c_str());
      break;
    }
    auto signed_review =
        qv::wait_for_task(qv::cosign_checked_transaction(wallet, std::nullopt, without_node, imported->file_name,
                                                     imported->txid.value_or("")));
    // A successful call is not enough: a review can come back with another status, and only
    // "ready" shows that co-signing finished the offer.
    if (!signed_review || signed_review->status != "ready") {
      state.SkipWithError(signed_review ? "not ready after co-signing" : signed_review.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ImportAndCoSignOneOffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
