// Start-up of the wallet process: the shared state, the dispatcher and the window.
//
// The process first locks its data folders (platform/data_lock.hpp); a second process on the
// same data says so and ends with status 1 before it reads or writes anything else. Once
// locked, the leftovers of an earlier process's interrupted saves are removed: at once in the
// data folders themselves, and on a thread of low priority once the start page has loaded in
// the wallets' folders below them (every NFT cache entry). Nothing else of the back end runs
// before the page calls a command: no thread, timer or file access starts here besides that
// clean-up and the one thread that builds the application context. Closing the window ends the
// process with status 0 without waiting for running commands or the clean-up.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/os_error.hpp"
#include "config/command_line.hpp"
#include "shell/application_context.hpp"
#include "shell/window_shell.hpp"
#include "platform/data_lock.hpp"
#include "platform/worker_pool.hpp"
#include "shell/start_refusal.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/wallet_state.hpp"

namespace {

struct ContextBuild {
  qv::ApplicationContext context;
  bool failed = false;
};

void* build_context(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    build->context = qv::build_application_context();
  } catch (...) {
    build->failed = true;
  }
  return nullptr;
}

[[noreturn]] void stop(const char* message, const std::string& detail) {
  std::fprintf(stderr, "%s%s%s\n", message, detail.empty() ? "" : ": ", detail.c_str());
  std::exit(101);
}

// The data of this process: the folder of its GUI settings file (the file is replaced on every
// save, so its folder holds the lock file; where that folder cannot be written, the file itself
// carries the lock), then the wallet root with the wallets and their stores, in that order.
// The core settings named by "--config" are only read.
std::vector<qv::DataFolder> data_folders() {
  std::vector<qv::DataFolder> folders;
  if (auto settings = qv::gui_settings_path()) {
    const std::filesystem::path folder = settings->parent_path();
    folders.emplace_back(folder.empty() ? std::filesystem::path(".") : folder, *settings);
  }
  if (auto root = qv::gui_wallet_root()) folders.emplace_back(*root);
  return folders;
}

// The networks' wallet folders (wallet files, and beside each its stores and NFT cache).
std::vector<std::filesystem::path> wallet_folders() {
  std::vector<std::filesystem::path> folders;
  for (const qv::GuiNetwork network : {qv::GuiNetwork::mainnet, qv::GuiNetwork::testnet}) {
    if (auto wallets = qv::app_wallet_dir(network)) folders.push_back(std::move(*wallets));
  }
  return folders;
}

// A process killed during a save leaves the atomic writer's temporary beside its file. With
// the data locked no other wallet can be writing, so those in the data folders and the wallet
// folders themselves go now, before anything writes (a handful of listings). Only the writer's
// own names, never through a link.
void remove_leftover_temporaries(const std::vector<qv::DataFolder>& folders) {
  for (const qv::DataFolder& folder : folders) qv::remove_stale_temporaries(folder.folder);
  for (const std::filesystem::path& wallets : wallet_folders()) qv::remove_stale_temporaries(wallets);
}

// Those deeper down, in the wallet folders' stores and NFT cache entries (two levels below
// each wallet folder: a folder of each entry, 100,000 of them in a large cache), are removed
// on a thread of their own once the window is up, so that the window never waits for the
// walk. The commands may write meanwhile: the writer holds each temporary locked from its
// creation until its name is gone, so the walk takes only those no live writer holds. Every
// write also cleans its own folder first, so nothing relies on when the walk ends.
//
// The thread is detached and owns all it uses (its list of folders; nothing of main's, no
// GTK or WebKit object), so the process may end at any moment of the walk: closing the
// window ends it with the process. It runs at the lowest CPU priority and the lowest disk
// priority of its class, beside the page's own start.
using WalletFolders = std::vector<std::filesystem::path>;

void* remove_deep_leftover_temporaries(void* data) {
  const std::unique_ptr<WalletFolders> folders(static_cast<WalletFolders*>(data));
  const auto thread = static_cast<id_t>(::gettid());
  (void)::setpriority(PRIO_PROCESS, thread, 19);
  constexpr int kWhoProcess = 1, kClassBestEffort = 2, kClassShift = 13, kLowestLevel = 7;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, 0, (kClassBestEffort << kClassShift) | kLowestLevel);
  try {
    for (const std::filesystem::path& wallets : *folders) qv::remove_stale_temporaries(wallets, 2);
  } catch (...) {
    // Best effort (out of memory): the next start tries again.
  }
  return nullptr;
}

void start_deep_clean_up() {
  auto folders = std::make_unique<WalletFolders>(wallet_folders());
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, &remove_deep_leftover_temporaries, folders.get()) == 0) {
    (void)folders.release();  // the thread's now
  }
  pthread_attr_destroy(&attributes);
}

// Locks the data, or tells the user why not (standard error, and a dialog where there is a
// display and a person to close it) and ends the process with status 1.
qv::DataLock lock_data_or_exit(const qv::ShellOptions& options) {
  const std::vector<qv::DataFolder> folders = data_folders();
  auto lock = qv::DataLock::take(folders);
  if (lock) {
    remove_leftover_temporaries(folders);
    return std::move(*lock);
  }
  const bool open = lock.error().reason == qv::DataLockRefusal::Reason::already_open;
  std::fprintf(stderr, "%s\n", lock.error().text.c_str());
  std::fflush(stderr);
  if (!options.automation) {
    qv::show_start_refusal(open ? "Quorvantelis Wallet is already open" : "Quorvantelis Wallet cannot start",
                           lock.error().text, !open);
  }
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The core settings reader takes its path from "--config <path>"; a flag without a path
  // ends the process here, before any thread exists, never inside a command.
  qv::exit_if_config_flag_lacks_path();

  qv::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--automation") options.automation = true;
  }
  if (const char* report = std::getenv("QV_REPORT_FIRST_PAINT"); report != nullptr && std::strcmp(report, "1") == 0) {
    options.report_first_paint = true;
  }
  options.when_start_page_loaded = &start_deep_clean_up;
  // Held until the process ends; the kernel drops it however the process ends.
  const qv::DataLock data_lock = lock_data_or_exit(options);

  qv::WalletState state;
  qv::ShellServices services;
  // Calls that wait on the world outside the process (nodes, name lookups, dialogs,
  // downloads) have a pool of their own, so that however many of them wait, files, keys and
  // settings still find a thread.
  qv::WorkerPool pool;
  qv::WorkerPool outside_pool;
  qv::Dispatcher dispatcher(state, services, pool, outside_pool);

  // The context is built on its own thread with an 8 MiB stack, and complete before the
  // window exists.
  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &build_context, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) stop("unable to create thread with 8MiB stack", qv::os_error_text(error));
  pthread_join(thread, nullptr);
  if (build.failed) stop("the generated application context panicked during creation", "");

  auto ran = qv::run_window_shell(build.context, dispatcher, services, options);
  if (!ran) stop("error while running Quorvantelis Wallet", ran.error());
  // Closing the window ends the process now. Tasks still running (an open file dialog, a
  // request waiting on a silent node, a queue drain in its back-off) and queued requests are
  // dropped, never waited for: the pool's and the state's destructors would wait for them.
  // Every file the commands write is replaced atomically, so none is left half-written.
  std::fflush(nullptr);
  std::_Exit(0);
}
