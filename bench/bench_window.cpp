// The real window under Xvfb, driven through WebKitWebDriver, against a fake node on loopback:
//   start-up:  from the process start to the start screen's wallet list shown (the "Load
//              Existing Wallet" choice made as soon as the page could take it)
//                                                                     target: median <= 1.3 s
//   scripts:   the page's 30 scripts parsed and run, DOMContentLoaded handlers included, in
//              the web view itself, timed by marks around each script (the benchmark's own
//              build of the wallet)                                   target: median <= 60 ms
//   memory:    resident size of the wallet process and of each WebKit process below it, with
//              a wallet created and open on the dashboard    targets: <= 170 MB, <= 260 MB
//   form:      one transfer broadcast from the button press to the node's answer in the form's
//              message line, key prompt answered at once              target: median <= 15 ms
// Times inside the page come from the page's own clock, so the driver's overhead is left out.
// Every start-up is a new process; the CPU time of the wallet and its WebKit processes is
// reported beside the wall times, which a loaded machine stretches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/request_codes.hpp"
#include "window_bench.hpp"

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
using qv::Json;
using qv::bench::WindowBench;
using qv::testing::WebDriverSession;

constexpr char kWalletKey[] = "benchmark wallet key";
constexpr char kWalletName[] = "Bench Wallet";

constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done(value), (error) => done({ error: String(error) }));
)JS";

// The page's own timings of its load, from the Navigation and Paint Timing entries
// (ms since the page's time origin, which is also given as ms since the epoch).
constexpr const char* kLoadTimings = R"JS(
  const navigation = performance.getEntriesByType("navigation")[0];
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return {
    origin: performance.timeOrigin,
    responseEnd: navigation.responseEnd,
    domInteractive: navigation.domInteractive,
    domContentLoadedEnd: navigation.domContentLoadedEventEnd,
    loadEnd: navigation.loadEventEnd,
    scripts: document.querySelectorAll("script[src]").length,
    firstPaint: paint ? paint.startTime : 0,
    domContentLoadedStart: navigation.domContentLoadedEventStart,
    marks: performance.getEntriesByType("mark").filter((m) => m.name.startsWith("script-")).map((m) => [m.name, m.startTime]),
  };
)JS";

// Chooses "Load Existing Wallet" and answers once the wallet list holds a wallet and the
// page has drawn it (two animation frames), in ms of the page's clock.
constexpr const char* kShowWalletList = R"JS(
  const done = arguments[arguments.length - 1];
  const list = document.querySelector("[data-wallet-list]");
  const filled = () => [...list.options].some((option) => option.value !== "");
  const start = performance.now();
  new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!filled()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(list, { childList: true });
    document.querySelector("[data-start-mode='load']").click();
  })
    .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
    .then(() => done({ elapsed: performance.now() - start, text: list.options[0].textContent }));
)JS";

double number(const Json& object, const char* key) {
  return object.contains(key) && object[key].is_number() ? object[key].get<double>() : 0.0;
}

// A wallet in the HOME's wallet folder, created through the bridge of a first window.
bool create_wallet_file(WindowBench& bench, std::string& error) {
  auto session = bench.start();
  if (!session) {
    error = session.error();
    return false;
  }
  auto created = (*session)->execute_async(
      kInvoke, Json::array({"create_wallet", {{"network", "testnet"}, {"walletName", kWalletName}, {"walletKey", kWalletKey}}}));
  if (!created || !created->is_object() || created->contains("error")) {
    error = "create_wallet failed: " + (created ? created->dump() : created.error());
    return false;
  }
  return true;
}

// A new wallet process with its start page loaded whole (the 30 scripts run), and the page's
// load timings; nothing when it failed, the benchmark then stopped with the error.
struct StartedWindow {
  std::unique_ptr<WebDriverSession> session;
  Json timings;
};

std::optional<StartedWindow> start_window(WindowBench& bench, benchmark::State& state) {
  auto session = bench.start();
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return std::nullopt;
  }
  auto timings = (*session)->execute(kLoadTimings);
  if (!timings || number(*timings, "domContentLoadedEnd") <= 0 || number(*timings, "scripts") != 30) {
    state.SkipWithError(("the start page did not load whole: " + (timings ? timings->dump() : timings.error())).c_str());
    return std::nullopt;
  }
  return StartedWindow{std::move(*session), std::move(*timings)};
}

void BM_StartupToWalletList(benchmark::State& state) {
  WindowBench bench;
  std::string error;
  if (!create_wallet_file(bench, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> totals, readies, lists, cpus;
  for (auto _ : state) {
    auto window = start_window(bench, state);
    if (!window) break;
    const Json& timings = window->timings;
    auto shown = window->session->execute_async(kShowWalletList);
    const pid_t wallet = bench.wallet_pid();
    if (!shown || !shown->is_object() || !(*shown)["text"].is_string() ||
        !(*shown)["text"].get<std::string>().starts_with(kWalletName)) {
      state.SkipWithError(("wallet list not shown: " + (shown ? shown->dump() : shown.error())).c_str());
      break;
    }
    // The page could take the choice once its scripts had run and it had painted.
    const double ready_in_page = std::max(number(timings, "domContentLoadedEnd"), number(timings, "firstPaint"));
    readies.push_back(number(timings, "origin") + ready_in_page - bench.started_epoch_ms());
    lists.push_back(number(*shown, "elapsed"));
    totals.push_back(readies.back() + lists.back());
    cpus.push_back(wallet != 0 ? qv::bench::tree_cpu_ms(wallet) : 0);
    state.SetIterationTime(totals.back() / 1000.0);
  }
  state.counters["median_ms"] = median(totals);
  state.counters["ready_ms"] = median(readies);
  state.counters["list_ms"] = median(lists);
  // CPU of the wallet and its WebKit processes from start to the list shown (driver included).
  state.counters["cpu_ms"] = median(cpus);
}
BENCHMARK(BM_StartupToWalletList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The scripts' time in the web view, from the benchmark's build of the wallet whose scripts
// carry a mark before their first statement and after their last:
//   median_ms  from the first script's start to the end of the DOMContentLoaded handlers: the
//              parse and run of scripts 2 to 30 and the handlers, with whatever WebKit does in
//              between (it paints the page once before the scripts are through);
//   run_ms     the 30 scripts' own run (each from its start mark to its end mark) and the
//              handlers, without parse, fetch or paint;
//   page_ms    from the end of the document's response to the end of the handlers: the above
//              plus the parse of the rest of the document, the style sheet, the fonts and the
//              script files fetched from the embedded store.
// The page's clock counts whole milliseconds, so one run's sums are rough; the medians are not.
void BM_PageScriptsInitialise(benchmark::State& state) {
  WindowBench bench(QV_MARKED_WALLET_EXECUTABLE);
  std::vector<double> spans, runs, pages;
  for (auto _ : state) {
    auto window = start_window(bench, state);
    if (!window) break;
    const Json& timings = window->timings;
    // Marks of equal times come in any order, so the starts and ends are paired by script.
    std::map<std::string, double> starts, ends;
    for (const auto& mark : timings.value("marks", Json::array())) {
      const std::string name = mark[0].get<std::string>();
      const double at = mark[1].get<double>();
      if (name.starts_with("script-start ")) starts[name.substr(13)] = at;
      if (name.starts_with("script-end ")) ends[name.substr(11)] = at;
    }
    double first_start = starts.empty() ? 0 : starts.begin()->second, run = 0;
    std::size_t ended = 0;
    for (const auto& [script, start] : starts) {
      first_start = std::min(first_start, start);
      if (auto end = ends.find(script); end != ends.end()) {
        run += end->second - start;
        ++ended;
      }
    }
    if (ended != 30) {
      state.SkipWithError(("not every script ran to its end mark: " + timings.dump()).c_str());
      break;
    }
    const double handlers = number(timings, "domContentLoadedEnd") - number(timings, "domContentLoadedStart");
    spans.push_back(number(timings, "domContentLoadedEnd") - first_start);
    runs.push_back(run + handlers);
    pages.push_back(number(timings, "domContentLoadedEnd") - number(timings, "responseEnd"));
    state.SetIterationTime(spans.back() / 1000.0);
  }
  state.counters["median_ms"] = median(spans);
  state.counters["run_ms"] = median(runs);
  state.counters["page_ms"] = median(pages);
}
BENCHMARK(BM_PageScriptsInitialise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// A window with a wallet created through the start screen's form and the dashboard filled
// from the node; the dashboard shows the wallet registered.
struct OpenWallet {
  WindowBench bench;
  std::unique_ptr<WebDriverSession> session;
  std::string error;

  OpenWallet() {
    bench.node().set_reply_text(static_cast<std::uint8_t>(qv::kRequestRegistrationStatus), "1");
    auto started = bench.start();
    if (!started) {
      error = started.error();
      return;
    }
    session = std::move(*started);
    (void)session->execute(R"JS(
      document.querySelector("[data-start-mode='create']").click();
      document.querySelector("[data-wallet-name]").value = arguments[0];
      document.querySelector("[data-wallet-key]").value = arguments[1];
      document.querySelector("[data-wallet-key-confirm]").value = arguments[1];
      document.querySelector("[data-create-wallet-form]").requestSubmit();
    )JS",
                           Json::array({kWalletName, kWalletKey}));
    if (!session->wait_for("return document.body.classList.contains('wallet-open');", true, std::chrono::seconds(30))) {
      error = "the wallet did not open";
    }
  }
};

// Resident sizes once the dashboard has settled (its first lookups answered), in MB.
void BM_MemoryWithWalletOpen(benchmark::State& state) {
  OpenWallet open;
  if (!open.error.empty()) {
    state.SkipWithError(open.error.c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const pid_t wallet = open.bench.wallet_pid();
  if (wallet == 0) {
    state.SkipWithError("wallet process not found");
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(0.001);
  }
  constexpr double kPerMb = 1024.0;
  // Resident size, its peak, and the part not backed by files (heaps, caches, buffers).
  const auto report = [&](const std::string& kind, pid_t pid) {
    state.counters[kind + "_rss_mb"] = qv::bench::status_kilobytes(pid, "VmRSS") / kPerMb;
    state.counters[kind + "_peak_mb"] = qv::bench::status_kilobytes(pid, "VmHWM") / kPerMb;
    state.counters[kind + "_anon_mb"] = qv::bench::status_kilobytes(pid, "RssAnon") / kPerMb;
  };
  report("ui", wallet);
  for (const auto& process : qv::bench::descendants(wallet)) {
    // WebKitWebProcess and WebKitNetworkProcess (names cut at 15 characters).
    if (process.name.rfind("WebKit", 0) != 0) continue;
    report(process.name.find("Web", 6) != std::string::npos ? "web" : "network", process.pid);
  }
}
BENCHMARK(BM_MemoryWithWalletOpen)->UseManualTime()->Iterations(1);

// One transfer broadcast through the page: fields filled as typing would, the button pressed,
// the key prompt answered as soon as it opens, until the node's answer is the form's message.
constexpr const char* kBroadcastTransfer = R"JS(
  const done = arguments[arguments.length - 1];
  const [fields, key] = arguments;
  for (const [name, value] of Object.entries(fields)) {
    const field = document.querySelector(`[data-${name}]`);
    field.value = value;
    field.dispatchEvent(new Event(field.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
  }
  const prompt = document.querySelector("[data-backup-key-modal]");
  const line = document.querySelector("[data-transfer-message]");
  const answered = () => line.classList.contains("success") || line.classList.contains("error");
  const promptWatch = new MutationObserver(() => {
    if (prompt.classList.contains("hidden")) return;
    promptWatch.disconnect();
    document.querySelector("[data-backup-key-input]").value = key;
    document.querySelector("[data-backup-key-form]").requestSubmit();
  });
  promptWatch.observe(prompt, { attributes: true, attributeFilter: ["class"] });
  const start = performance.now();
  new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!answered()) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(line, { attributes: true, childList: true, characterData: true, subtree: true });
    document.querySelector("[data-transfer-broadcast]").click();
  }).then((end) => done({ elapsed: end - start, text: line.textContent, ok: line.classList.contains("success") }));
)JS";

// Waits until the node has had no request for `quiet`, so that the scheduler's spacing after
// an earlier exchange (50 ms before a foreground request) is over before the timed part.
void wait_until_node_quiet(qv::testing::FakeNode& node, std::chrono::milliseconds quiet) {
  std::size_t seen = node.requests().size();
  auto calm_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - calm_since < quiet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t now = node.requests().size();
    if (now != seen) {
      seen = now;
      calm_since = std::chrono::steady_clock::now();
    }
  }
}

void BM_TransferSubmitToNodeAnswer(benchmark::State& state) {
  OpenWallet open;
  if (!open.error.empty()) {
    state.SkipWithError(open.error.c_str());
    return;
  }
  auto& node = open.bench.node();
  node.set_reply_text(8, "accepted");
  const Json balances = Json::array({{{"asset", "VQZT"}, {"nft_series", 0}, {"balance", "100000000000000"}}});
  (void)open.session->execute(
      "registrationRegistered = true; activeWalletBalances = arguments[0]; openTransactionType('Transfer');",
      Json::array({balances}));
  if (!open.session->wait_for(
          "return [...document.querySelector('[data-transfer-asset]').options].some((o) => o.value !== '');", true,
          std::chrono::seconds(30))) {
    state.SkipWithError("the transfer form has no asset");
    return;
  }
  const Json fields = {{"transfer-asset", "VQZT|0"}, {"transfer-receiver", std::string(40, 'a') + ".vqzt"},
                       {"transfer-amount", "0.001"}};
  const pid_t wallet = open.bench.wallet_pid();
  std::vector<double> times, cpus;
  std::size_t broadcasts = 0, exchanges = 0;
  for (auto _ : state) {
    wait_until_node_quiet(node, std::chrono::milliseconds(150));
    const std::size_t before = node.requests().size();
    const double cpu_before = qv::bench::tree_cpu_ms(wallet);
    auto sent = open.session->execute_async(kBroadcastTransfer, Json::array({fields, kWalletKey}));
    if (!sent || !sent->is_object() || (*sent)["ok"] != true) {
      state.SkipWithError(("transfer not broadcast: " + (sent ? sent->dump() : sent.error())).c_str());
      break;
    }
    cpus.push_back(qv::bench::tree_cpu_ms(wallet) - cpu_before);
    const auto requests = node.requests();
    exchanges += requests.size() - before;
    for (std::size_t i = before; i < requests.size(); ++i) broadcasts += requests[i].code == 8 ? 1 : 0;
    times.push_back(number(*sent, "elapsed"));
    state.SetIterationTime(times.back() / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["median_ms"] = median(times);
  // CPU of the wallet and WebKit processes per broadcast (whole ticks of 10 ms, so the mean),
  // the driver's round trip included.
  double cpu_sum = 0;
  for (const double cpu : cpus) cpu_sum += cpu;
  state.counters["cpu_ms"] = cpu_sum / n;
  state.counters["exchanges"] = static_cast<double>(exchanges) / n;
  state.counters["broadcasts"] = static_cast<double>(broadcasts) / n;
}
BENCHMARK(BM_TransferSubmitToNodeAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
