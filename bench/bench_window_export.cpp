// The history export in the real window (WebKitWebDriver under Xvfb) over a large store, and
// what it costs the web process's memory:
//   a wallet's history store laid out on disk as the page's store writes it (index.json and one
//   record file per transaction, the back end's pretty form of the records the sync makes from
//   every kind the decoder fixture holds, sent and received, a loan payment with its linked
//   contract, blocks shared by three transactions, the newest twenty unconfirmed), the wallet
//   opened through the start screen, the sync stopped, History shown, and one CSV export pressed
//   with a stand-in zenity on PATH that answers a save path at once, until its message says
//   "Saved to"; then a second export the same way.
// Counters (MB unless named otherwise), of the WebKitWebProcess:
//   web_before_mb        resident size with History shown, before the export
//   web_peak_mb          its high-water during the export (reset just before the press)
//   web_after_mb         resident size when the message is shown
//   web_settled_mb       resident size 10 s later (the engine's idle collections had their turn)
//   web_second_peak_mb   high-water of a second export right after (reset before it)
//   growth_kb_per_tx     (web_peak_mb - web_before_mb) per stored transaction, in KB
//   export_s             the first export from the press to its message, on the page's clock
//   second_export_s      the same for the second
//   record_kb            the mean size of a record file, in KB
//   csv_bytes, csv_lines the file saved; csv_fnv (low 32 bits of its FNV-1a 64) tells two
//                        builds' files apart (the file, and a picture of the window after the
//                        second export, are kept where QV_BENCH_EXPORT_KEEP names a folder)
// QV_BENCH_WALLET names another build of the wallet to run (an older page, say), so two page
// builds can be measured with one benchmark binary. The counts are the benchmark's argument:
//   build/bench/bench/bench_window_export --benchmark_filter=/5000   (quick)
// Run it on an otherwise quiet machine (or under taskset); the memory figures do not depend on
// the load, the times do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "config/request_codes.hpp"
#include "support/stub_programs.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "window_bench.hpp"

namespace {

namespace fs = std::filesystem;
using qv::Json;
using qv::bench::WindowBench;
using qv::testing::WebDriverSession;
using namespace std::chrono_literals;

constexpr char kWalletKey[] = "benchmark wallet key";
constexpr char kWalletName[] = "Export Bench";
constexpr int kUnconfirmed = 20;

constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done(value), (error) => done({ error: String(error) }));
)JS";

// One record text per payload kind and direction as the sync makes it (JSON.stringify of
// transactionRecordFromRpc, the loan payment with its contract linked), through the page's own
// functions, with "@BLOCK@" where the block goes: the fixture's acting party made the wallet
// (sent), and for kinds with a second party, that party made the wallet instead (received).
constexpr const char* kRecordTemplates = R"JS(
  const [fixture, own] = arguments;
  const bytesOf = (hex) => Array.from({ length: hex.length / 2 }, (_, i) => parseInt(hex.slice(2 * i, 2 * i + 2), 16));
  const acting = "0123456789abcdef0123456789abcdef012345672e02";
  const other = "89abcdef0123456789abcdef0123456789abcdef2e02";
  const contract = fixture.find((entry) => entry.kind === "loan_contract");
  const variants = [];
  for (const entry of fixture) {
    variants.push(entry.bytes.split(acting).join(own));
    if (entry.bytes.includes(other)) variants.push(entry.bytes.split(other).join(own));
  }
  return variants.map((hex) => {
    const bytes = bytesOf(hex);
    const record = transactionRecordFromRpc({ transaction_bytes: bytes, transaction_type: bytes[0], block_height: 1, miner_earnings: [] });
    const linked = {};
    for (const id of linkedTransactionIdsFor(record.transaction)) {
      linked[id] = linkedRecordFromLookup(id, { block_height: 1, transaction: decodeLightweightTransaction(bytesOf(contract.bytes)), transaction_type: 7 });
    }
    if (Object.keys(linked).length > 0) record.linked_transactions = linked;
    record.block = "@BLOCK@";
    return { text: JSON.stringify(record), txtype: record.txtype };
  });
)JS";

// Presses the export of `format` and notes on the page's clock when, and with what text, its
// message line first shows a result (success or error style).
constexpr const char* kPressExport = R"JS(
  const line = document.querySelector("[data-history-export-message]");
  window.__qvExport = { start: performance.now(), end: 0, text: "" };
  const observer = new MutationObserver(() => {
    if (!line.classList.contains("success") && !line.classList.contains("error")) return;
    observer.disconnect();
    window.__qvExport.end = performance.now();
    window.__qvExport.text = line.textContent;
  });
  observer.observe(line, { attributes: true, childList: true, characterData: true, subtree: true });
  document.querySelector("[data-history-export-open]").click();
  document.querySelector(`[data-history-export-format='${arguments[0]}']`).click();
)JS";

std::string txid_of(int n) {
  std::string hex(64, '0');
  for (int at = 63, rest = n; rest > 0; --at, rest /= 16) hex[at] = "0123456789abcdef"[rest % 16];
  return hex;
}

std::string record_file_name(int n) {
  std::string digits = std::to_string(n);
  return std::string(8 - digits.size(), '0') + digits + ".json";
}

// The back end's stored form of a document the page sends (write_store's pretty text).
std::string stored_form(const std::string& text) {
  if (auto quick = qv::quick_pretty_json(text)) return *quick;
  return qv::to_pretty_json(qv::parse_json_document(text).value());
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Lays out `count` transactions in `folder` (the wallet's history folder), oldest first;
// answers the bytes of the record files.
std::size_t lay_out_store(const fs::path& folder, int count, const Json& templates) {
  std::vector<std::pair<std::string, std::string>> pieces;  // the record's text around its block
  std::vector<int> types;
  for (const auto& entry : templates) {
    const std::string text = stored_form(entry["text"].get<std::string>());
    const auto at = text.find("\"@BLOCK@\"");
    pieces.emplace_back(text.substr(0, at), text.substr(at + 9));
    types.push_back(entry["txtype"].get<int>());
  }
  Json ordered = Json::array();
  Json files = Json::object();
  Json kinds = Json::object();
  Json by_kind = Json::object();
  std::size_t bytes = 0;
  for (int n = 1; n <= count; ++n) {
    const std::size_t kind = static_cast<std::size_t>(n) % pieces.size();
    const std::string block = n > count - kUnconfirmed ? "null" : std::to_string(100 + n / 3);
    const std::string record = pieces[kind].first + block + pieces[kind].second;
    write_file(folder / record_file_name(n), record);
    bytes += record.size();
    const std::string txid = txid_of(n);
    ordered.push_back(txid);
    files[txid] = record_file_name(n);
    kinds[txid] = types[kind];
    by_kind[std::to_string(types[kind])].push_back(txid);
  }
  Json index = Json::object();
  index["next_id"] = count + 1;
  index["ordered_txids"] = std::move(ordered);
  index["txid_to_file"] = std::move(files);
  index["txid_to_type"] = std::move(kinds);
  index["type_to_txids"] = std::move(by_kind);
  index["address_history_synced_at"] = "2026-01-01T00:00:00.000Z";
  index["updated_at"] = "2026-01-01T00:00:00.000Z";
  write_file(folder / "index.json", qv::to_pretty_json(index));
  return bytes;
}

pid_t web_process(pid_t wallet) {
  for (const auto& process : qv::bench::descendants(wallet)) {
    if (process.name.rfind("WebKitWebProces", 0) == 0) return process.pid;
  }
  return 0;
}

double megabytes(pid_t pid, const char* field) { return qv::bench::status_kilobytes(pid, field) / 1024.0; }

// Makes the process's resident high-water its present size, so VmHWM tells the peak from now.
void reset_high_water(pid_t pid) {
  const int file = ::open(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), O_WRONLY);
  if (file < 0) return;
  (void)!::write(file, "5", 1);
  ::close(file);
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

fs::path wallet_executable() {
  const char* other = std::getenv("QV_BENCH_WALLET");
  return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(QV_WALLET_EXECUTABLE);
}

// A wallet made through the bridge of a first window, its history folder (made by an index
// write through the bridge) and the record texts of the page's own sync.
struct PreparedWallet {
  fs::path history;
  Json templates;
  std::string error;
};

PreparedWallet prepare_wallet(WindowBench& bench) {
  PreparedWallet prepared;
  auto session = bench.start();
  if (!session) return {{}, {}, session.error()};
  auto& window = **session;
  auto created = window.execute_async(
      kInvoke, Json::array({"create_wallet", {{"network", "testnet"}, {"walletName", kWalletName}, {"walletKey", kWalletKey}}}));
  if (!created || !created->is_object() || created->contains("error")) {
    return {{}, {}, "create_wallet failed: " + (created ? created->dump() : created.error())};
  }
  auto active = window.execute_async(kInvoke, Json::array({"active_wallet", Json::object()}));
  if (!active || !active->contains("short_address_hex")) return {{}, {}, "no active wallet"};
  auto written = window.execute_async(kInvoke, Json::array({"write_local_transaction_index", {{"indexJson", "{}"}}}));
  if (!written || (written->is_object() && written->contains("error"))) return {{}, {}, "the index was not written"};
  const Json fixture = Json::parse(qv::testing::read_file_text(fs::path(QV_TEST_DATA_DIR) / "page_decoder/payloads.json"));
  auto templates = window.execute(kRecordTemplates, Json::array({fixture, (*active)["short_address_hex"]}));
  if (!templates || !templates->is_array() || templates->empty()) {
    return {{}, {}, "no record templates: " + (templates ? templates->dump() : templates.error())};
  }
  prepared.templates = std::move(*templates);
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(bench.home() / "gui-wallets", error)) {
    if (entry.is_directory() && entry.path().extension() == ".address_transactions") prepared.history = entry.path();
  }
  if (prepared.history.empty()) prepared.error = "the history folder was not made";
  return prepared;
}

// Opens the wallet through the start screen's load form, as a user would.
std::string open_wallet(WebDriverSession& window) {
  (void)window.execute("document.querySelector(\"[data-start-mode='load']\").click();");
  if (!window.wait_for("return [...document.querySelector('[data-wallet-list]').options].some((o) => o.value !== '');", true,
                       30s)) {
    return "the wallet list stayed empty";
  }
  (void)window.execute(R"JS(
    const list = document.querySelector("[data-wallet-list]");
    list.value = [...list.options].find((o) => o.value !== "").value;
    list.dispatchEvent(new Event("change", { bubbles: true }));
    document.querySelector("[data-load-wallet-key]").value = arguments[0];
    document.querySelector("[data-load-wallet-form]").requestSubmit();
  )JS",
                       Json::array({kWalletKey}));
  if (!window.wait_for("return document.body.classList.contains('wallet-open') && registrationRegistered === true;", true,
                       60s)) {
    return "the wallet did not open registered";
  }
  return "";
}

struct ExportRun {
  double seconds = 0;
  std::string message;
};

// One CSV export from the press to its message (the bound is generous: 20,000 records took
// some 40 s on a loaded machine).
ExportRun export_csv(WebDriverSession& window) {
  (void)window.execute(kPressExport, Json::array({"csv"}));
  (void)window.wait_for("return window.__qvExport.end > 0;", true, 600s);
  auto result = window.execute("return window.__qvExport;");
  if (!result || !result->is_object()) return {};
  return {((*result)["end"].get<double>() - (*result)["start"].get<double>()) / 1000.0,
          (*result)["text"].get<std::string>()};
}

// A window with the wallet open over a store of `count` laid-out transactions, the sync
// stopped once the page knows the chain's height (which decides the rows' status), History
// shown; `error` says what failed.
struct OpenHistory {
  WindowBench bench{wallet_executable()};
  std::optional<qv::testing::ScopedEnvironment> path;
  std::unique_ptr<WebDriverSession> session;
  fs::path saved;
  std::size_t record_bytes = 0;
  pid_t wallet = 0;
  pid_t web = 0;
  std::string error;

  explicit OpenHistory(int count) { error = open(count); }

 private:
  std::string open(int count) {
    auto& node = bench.node();
    node.set_reply_text(static_cast<std::uint8_t>(qv::kRequestRegistrationStatus), "1");
    node.set_reply(static_cast<std::uint8_t>(qv::kRequestPagedAddressHistory), qv::testing::Bytes(4, 0));
    node.set_reply(static_cast<std::uint8_t>(qv::kRequestLatestAddressTransactions), qv::testing::Bytes(4, 0));
    qv::testing::Bytes height = {0x40, 0x42, 0x0f, 0x00};  // 1,000,000
    node.set_reply(static_cast<std::uint8_t>(qv::kRequestBlockHeight), height);
    PreparedWallet prepared = prepare_wallet(bench);
    if (!prepared.error.empty()) return prepared.error;
    record_bytes = lay_out_store(prepared.history, count, prepared.templates);

    // The save dialog: a stand-in zenity answers the export's path at once.
    const fs::path stubs = bench.home() / "stubs";
    fs::create_directories(stubs);
    saved = bench.home() / "exported-history.csv";
    write_file(stubs / "zenity", "#!/bin/sh\necho '" + saved.string() + "'\n");
    fs::permissions(stubs / "zenity", fs::perms::owner_all);
    path.emplace("PATH", stubs.string() + ":" + std::getenv("PATH"));

    auto started = bench.start();
    if (!started) return started.error();
    session = std::move(*started);
    auto& window = *session;
    if (std::string failed = open_wallet(window); !failed.empty()) return failed;
    if (!window.wait_for("return latestKnownBlockHeight;", 1000000, 60s)) return "the page never learnt the block height";
    (void)window.execute_async("const done = arguments[0]; stopBackgroundTransactionSync().then(() => done(true));");
    (void)window.execute("document.querySelector(\".nav-item[data-view='history']\").click();");
    if (!window.wait_for("return document.querySelector('[data-history-count]').textContent.startsWith('Showing 1-');",
                         true, 120s)) {
      const auto shown = window.execute("return document.querySelector('[data-history-count]').textContent;");
      return "History did not show its first page: " + (shown ? shown->dump() : shown.error());
    }
    std::this_thread::sleep_for(5s);
    wallet = bench.wallet_pid();
    web = wallet != 0 ? web_process(wallet) : 0;
    return web == 0 ? "web process not found" : "";
  }
};

void BM_HistoryExportMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  OpenHistory open(count);
  if (!open.error.empty()) {
    state.SkipWithError(open.error.c_str());
    return;
  }
  auto& window = *open.session;
  const pid_t web = open.web;
  const pid_t wallet = open.wallet;
  const fs::path& saved = open.saved;
  const std::size_t record_bytes = open.record_bytes;

  ExportRun first, second;
  double before = 0, peak = 0, after = 0, settled = 0, second_peak = 0;
  for (auto _ : state) {
    before = megabytes(web, "VmRSS");
    reset_high_water(web);
    first = export_csv(window);
    after = megabytes(web, "VmRSS");
    peak = megabytes(web, "VmHWM");
    state.SetIterationTime(first.seconds);
  }
  if (first.message.rfind("Saved to ", 0) != 0) {
    state.SkipWithError(("the export did not save: " + first.message).c_str());
    return;
  }
  const std::string csv = qv::testing::read_file_text(saved);
  if (const char* keep = std::getenv("QV_BENCH_EXPORT_KEEP"); keep != nullptr && *keep != '\0') {
    fs::copy_file(saved, fs::path(keep) / ("export-" + std::to_string(count) + ".csv"), fs::copy_options::overwrite_existing);
  }
  std::this_thread::sleep_for(10s);
  settled = megabytes(web, "VmRSS");
  reset_high_water(web);
  second = export_csv(window);
  second_peak = megabytes(web, "VmHWM");
  if (const char* keep = std::getenv("QV_BENCH_EXPORT_KEEP"); keep != nullptr && *keep != '\0') {
    (void)window.save_screenshot(fs::path(keep) / ("export-" + std::to_string(count) + ".png"));
  }

  state.counters["web_before_mb"] = before;
  state.counters["web_peak_mb"] = peak;
  state.counters["web_after_mb"] = after;
  state.counters["web_settled_mb"] = settled;
  state.counters["web_second_peak_mb"] = second_peak;
  state.counters["growth_kb_per_tx"] = (peak - before) * 1024.0 / count;
  state.counters["export_s"] = first.seconds;
  state.counters["second_export_s"] = second.seconds;
  state.counters["ui_rss_mb"] = megabytes(wallet, "VmRSS");
  state.counters["record_kb"] = static_cast<double>(record_bytes) / count / 1024.0;
  state.counters["csv_bytes"] = static_cast<double>(csv.size());
  state.counters["csv_lines"] = static_cast<double>(std::count(csv.begin(), csv.end(), '\n') + 1);
  state.counters["csv_fnv"] = static_cast<double>(fnv1a(csv) & 0xffffffffu);
}
BENCHMARK(BM_HistoryExportMemory)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Bursts in a window like the export's, 5,000 steps one after another from a page script that
// keeps nothing: 0, a record read through the bridge (the export's call); 1, get_app_status;
// 2, a date made by `toLocaleString()`, as the rows' dates were; 3, a date made by the rows'
// own `formatHistoryDate`. The web process's high-water growth per step shows what each leaves
// for the collector.
constexpr const char* kCallBurst = R"JS(
  const [count, kind] = arguments;
  window.__qvBurst = { start: performance.now(), end: 0, error: "" };
  (async () => {
    const invoke = window.__QV__.core.invoke;
    for (let n = 1; n <= count; n += 1) {
      if (kind === 0) await invoke("read_local_transaction_record", { fileName: `${String(n).padStart(8, "0")}.json` });
      else if (kind === 1) await invoke("get_app_status", {});
      else if (kind === 2) new Date((1700000000 + n) * 1000).toLocaleString();
      else formatHistoryDate(1700000000 + n);
    }
  })().then(() => { window.__qvBurst.end = performance.now(); },
            (error) => { window.__qvBurst.error = String(error); window.__qvBurst.end = performance.now(); });
)JS";

void BM_PageBurstMemory(benchmark::State& state) {
  constexpr int kCalls = 5000;
  const int kind = static_cast<int>(state.range(0));
  OpenHistory open(kCalls);
  if (!open.error.empty()) {
    state.SkipWithError(open.error.c_str());
    return;
  }
  auto& window = *open.session;
  double before = 0, peak = 0, seconds = 0;
  for (auto _ : state) {
    before = megabytes(open.web, "VmRSS");
    reset_high_water(open.web);
    if (auto begun = window.execute(kCallBurst, Json::array({kCalls, kind})); !begun) {
      state.SkipWithError(("the calls did not begin: " + begun.error()).c_str());
      return;
    }
    (void)window.wait_for("return window.__qvBurst.end > 0;", true, 600s);
    peak = megabytes(open.web, "VmHWM");
    auto burst = window.execute("return [window.__qvBurst.end - window.__qvBurst.start, window.__qvBurst.error];");
    if (!burst || !burst->is_array() || (*burst)[1] != "") {
      state.SkipWithError(("the calls failed: " + (burst ? burst->dump() : burst.error())).c_str());
      return;
    }
    seconds = (*burst)[0].get<double>() / 1000.0;
    state.SetIterationTime(seconds);
  }
  state.counters["web_before_mb"] = before;
  state.counters["web_peak_mb"] = peak;
  state.counters["growth_kb_per_step"] = (peak - before) * 1024.0 / kCalls;
  state.counters["steps_per_s"] = kCalls / seconds;
}
BENCHMARK(BM_PageBurstMemory)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
