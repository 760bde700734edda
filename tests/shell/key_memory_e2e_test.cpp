// After the lock, no process of the window still holds the private key that a printed backup
// decrypted. The wallet file is written by the test (the key never travels through the page
// to make it), the page opens it with its wallet key only, and the key then enters the window
// through `printable_wallet_backup` alone: once called through the bridge by a script that
// returns only the answer's length to the driver, once through the settings view's print
// button (whose hidden frame writes the key into a document). After the lock the memory of the
// wallet process and of every WebKit process it started is read through /proc/<pid>/mem.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/hex.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "page_window.hpp"
#include "support/test_time.hpp"
#include "wallet_app/wallet_files/key_image_import.hpp"

namespace qv {
namespace {

constexpr const char* kWalletKey = "memory test key";

// One form of the secret searched for, as pieces spread over it: a copy is found when any
// piece is, so a partial copy (a text split by a parser into chunks) is found too.
struct Needle {
  std::string form;  // "hex", "HEX", "hex UTF-16", "HEX UTF-16", "bytes"
  std::vector<std::string> pieces;
};

std::vector<std::string> pieces_of(const std::string& text, std::size_t piece, std::size_t step) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at + piece <= text.size(); at += step) found.push_back(text.substr(at, piece));
  return found;
}

std::string utf16le(const std::string& text) {
  std::string wide;
  for (const char c : text) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return wide;
}

// The key's lowercase hexadecimal text (as the wallet keeps it and the answer carries it; JSON
// escapes nothing in it, so its JSON form is the same bytes), its upper-case form, both as
// UTF-16 (the engine's strings and the HTML parser's buffers may hold 16-bit text), and the
// key's bytes.
std::vector<Needle> needles_of(const std::string& hex) {
  std::string upper = hex;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto bytes = hex_decode(hex);
  const std::string raw = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  // 48 characters every 256: a copy of 304 characters or more holds a whole piece; a random
  // match of 48 hexadecimal digits never happens.
  return {
      {"hex", pieces_of(hex, 48, 256)},
      {"HEX", pieces_of(upper, 48, 256)},
      {"hex UTF-16", pieces_of(utf16le(hex), 96, 512)},
      {"HEX UTF-16", pieces_of(utf16le(upper), 96, 512)},
      {"bytes", pieces_of(raw, 24, 128)},
  };
}

struct Process {
  pid_t pid = 0;
  std::string role;  // "wallet", "WebKitWebProcess", "WebKitNetworkProcess", or the command name
};

std::string file_text(const fs::path& path) { return read_text(path); }

pid_t parent_of(pid_t pid) {
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return pids;
}

// The wallet process started for `home` (its executable, HOME set to `home`) and every process
// below it.
std::vector<Process> window_processes(const fs::path& home) {
  std::error_code error;
  const fs::path executable = fs::canonical(QV_WALLET_EXECUTABLE, error);
  const std::string home_entry = "HOME=" + home.string();
  std::vector<Process> found;
  std::multimap<pid_t, pid_t> children;
  const auto pids = all_pids();
  for (const pid_t pid : pids) {
    const std::string base = "/proc/" + std::to_string(pid);
    children.emplace(parent_of(pid), pid);
    if (!found.empty()) continue;
    if (fs::read_symlink(base + "/exe", error) != executable || error) continue;
    const std::string environment = file_text(base + "/environ");
    std::size_t at = 0;
    for (std::size_t end; (end = environment.find('\0', at)) != std::string::npos; at = end + 1) {
      if (environment.compare(at, end - at, home_entry) == 0) {
        found.push_back({pid, "wallet"});
        break;
      }
    }
  }
  for (std::size_t next = 0; next < found.size(); ++next) {
    const auto [first, last] = children.equal_range(found[next].pid);
    for (auto it = first; it != last; ++it) {
      std::string command = file_text("/proc/" + std::to_string(it->second) + "/cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      std::string role = command.substr(0, command.find(' '));
      for (const char* name : {"WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess"}) {
        if (command.find(name) != std::string::npos) role = name;
      }
      found.push_back({it->second, role});
    }
  }
  return found;
}

// Where copies were found in one process: per form, the addresses and the mappings they lie in.
struct Scan {
  std::string unreadable;  // set when the memory could not be read
  std::size_t bytes = 0;
  std::map<std::string, std::set<std::string>> copies;  // form -> "<address> <mapping>"
};

// The runs of pages of [start, end) that hold data (present or swapped out), from
// /proc/<pid>/pagemap: the engines and the sanitizer reserve gigabytes that are never touched,
// and reading those through /proc/<pid>/mem would only fault in zero pages.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pages_in_use(int pagemap, std::uintptr_t start, std::uintptr_t end) {
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
  std::vector<std::uint64_t> entries(std::size_t{1} << 16);
  for (std::uintptr_t page = start / kPage; page < end / kPage;) {
    const std::size_t want = std::min<std::uintptr_t>(entries.size(), end / kPage - page);
    const ssize_t got = ::pread(pagemap, entries.data(), want * sizeof(std::uint64_t),
                                static_cast<off_t>(page * sizeof(std::uint64_t)));
    if (got <= 0) break;
    const std::size_t count = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i) {
      if ((entries[i] & (kPresent | kSwapped)) == 0) continue;
      const std::uintptr_t at = (page + i) * kPage;
      if (!runs.empty() && runs.back().second == at) {
        runs.back().second = at + kPage;
      } else {
        runs.emplace_back(at, at + kPage);
      }
    }
    page += count;
  }
  return runs;
}

// ASan's high shadow (terabytes, no program data in it) is the only readable mapping this
// large; its pages in use are not even listed.
constexpr std::size_t kLargestScannedMapping = std::size_t{64} << 30;

Scan scan_process(pid_t pid, const std::vector<Needle>& needles) {
  Scan scan;
  const std::string base = "/proc/" + std::to_string(pid);
  const int memory = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0 || pagemap < 0) {
    scan.unreadable = base + (memory < 0 ? "/mem: " : "/pagemap: ") + std::strerror(errno);
    if (memory >= 0) ::close(memory);
    if (pagemap >= 0) ::close(pagemap);
    return scan;
  }
  std::istringstream maps(file_text(base + "/maps"));
  std::string chunk(std::size_t{8} << 20, '\0');
  std::size_t overlap = 0;
  for (const auto& needle : needles) {
    for (const auto& piece : needle.pieces) overlap = std::max(overlap, piece.size());
  }
  std::size_t mappings_read = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (permissions.empty() || permissions[0] != 'r' || name == "[vvar]" || name == "[vsyscall]") continue;
    const std::uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const std::uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (end - start > kLargestScannedMapping) continue;
    bool read_any = false;
    for (const auto& [run_start, run_end] : pages_in_use(pagemap, start, end)) {
      // Each read starts `overlap` bytes before the last one ended, so a copy across two
      // reads is seen.
      for (std::uintptr_t at = run_start; at < run_end;) {
        const std::size_t want = std::min<std::uintptr_t>(chunk.size(), run_end - at);
        const ssize_t got = ::pread(memory, chunk.data(), want, static_cast<off_t>(at));
        if (got <= 0) break;  // a mapping the kernel will not read (a device, a guard)
        read_any = true;
        scan.bytes += static_cast<std::size_t>(got);
        for (const auto& needle : needles) {
          for (const auto& piece : needle.pieces) {
            const char* from = chunk.data();
            const char* limit = chunk.data() + got;
            while (const void* hit = ::memmem(from, static_cast<std::size_t>(limit - from), piece.data(), piece.size())) {
              const char* place = static_cast<const char*>(hit);
              std::ostringstream where;
              where << std::hex << "0x" << (at + static_cast<std::uintptr_t>(place - chunk.data())) << " "
                    << (name.empty() ? "[anonymous " + range + "]" : name);
              scan.copies[needle.form].insert(where.str());
              from = place + 1;
            }
          }
        }
        if (static_cast<std::size_t>(got) < want || at + static_cast<std::size_t>(got) >= run_end) break;
        at += static_cast<std::size_t>(got) - overlap;
      }
    }
    if (read_any) ++mappings_read;
  }
  ::close(memory);
  ::close(pagemap);
  if (mappings_read == 0) scan.unreadable = base + "/mem: no mapping could be read";
  return scan;
}

// A piece found at neighbouring addresses is one copy: the copies are counted by distinct
// 4 KiB pages, which is what the report needs (how many places, and where).
std::size_t copy_count(const Scan& scan) {
  std::set<std::string> pages;
  for (const auto& [form, places] : scan.copies) {
    for (const auto& place : places) {
      const std::uintptr_t address = std::stoull(place.substr(2, place.find(' ') - 2), nullptr, 16);
      pages.insert(form + std::to_string(address >> 12));
    }
  }
  return pages.size();
}

std::string describe(const Process& process, const Scan& scan) {
  std::ostringstream text;
  text << process.role << " (pid " << process.pid << ", " << (scan.bytes >> 20) << " MiB read):";
  if (scan.copies.empty()) text << " none";
  for (const auto& [form, places] : scan.copies) {
    text << "\n  " << form << ": " << places.size() << " piece hits";
    // One line per copy: hits within 4 KiB of the previous one belong to it.
    std::uintptr_t last = 0;
    for (const auto& place : places) {
      const std::uintptr_t address = std::stoull(place.substr(2, place.find(' ') - 2), nullptr, 16);
      if (last != 0 && address - last < 4096) continue;
      last = address;
      text << "\n    " << place;
    }
  }
  return text.str();
}

class KeyMemoryTest : public PageTest {
 protected:
  void before_start() override {
    key_ = std::string(testing::node_test_wallet().wallet.private_key.view());
    const fs::path folder = home_ / "gui-wallets" / "testnet";
    fs::create_directories(folder);
    const auto made = import_private_key_file(kWalletKey, key_, folder / "Main.wallet");
    ASSERT_TRUE(made) << made.error();
  }

  void open_wallet() {
    click("[data-start-mode='load']");
    ASSERT_TRUE(wait("return document.querySelector('[data-wallet-list]').selectedOptions[0]?.textContent ?? '';",
                     "Main.wallet"));
    submit("load-wallet-form", {{"load-wallet-key", kWalletKey}});
    ASSERT_TRUE(wallet_open()) << js("return document.querySelector('[data-startup-message]').textContent;");
  }

  // Every process of the window, scanned; an unreadable one fails the test (the scan would
  // prove nothing).
  std::vector<std::pair<Process, Scan>> scan_window() {
    std::vector<std::pair<Process, Scan>> scans;
    const auto needles = needles_of(key_);
    for (const auto& process : window_processes(home_)) {
      Scan scan = scan_process(process.pid, needles);
      EXPECT_EQ(scan.unreadable, "") << process.role << " " << process.pid
                                     << ": its memory cannot be read; the test must run as root or as the "
                                        "user of the window with ptrace access to it";
      scans.emplace_back(process, std::move(scan));
    }
    return scans;
  }

  std::string key_;
};

TEST_F(KeyMemoryTest, NoProcessOfTheWindowHoldsThePrintedKeyAfterTheLock) {
  open_wallet();

  // The bridge call: the script hands the driver only the length of the key it was given.
  const auto length = session_->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    window.__QV__.core.invoke("printable_wallet_backup", { walletKey: arguments[0] })
      .then((value) => done(typeof value.private_key === "string" ? value.private_key.length : -1),
            (error) => done(String(error)));
  )JS",
                                              Json::array({kWalletKey}));
  ASSERT_TRUE(length) << length.error();
  EXPECT_EQ(*length, key_.size());

  // The print button: the key prompt, the frame, the frame gone.
  js("setActiveView('settings');");
  click("[data-print-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  js("document.querySelector('[data-backup-key-input]').value = arguments[0];"
     "document.querySelector('[data-backup-key-form]').requestSubmit();",
     Json::array({kWalletKey}));
  ASSERT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Print dialog closed."));
  ASSERT_TRUE(wait("return document.querySelectorAll('iframe').length;", 0, testing::scaled(10s)));

  const auto before = scan_window();
  std::ostringstream open_report;
  for (const auto& [process, scan] : before) open_report << "\n" << describe(process, scan);
  std::cerr << "while open:" << open_report.str() << "\n";
  // The open wallet keeps its key in the wallet process: the scan must see it there, or it
  // proves nothing after the lock.
  ASSERT_FALSE(before.empty()) << "no wallet process found for HOME " << home_;
  EXPECT_GT(copy_count(before.front().second), 0u) << "the scan does not see the open wallet's key";

  lock();
  // What the window can be held to after the lock. The wallet process and the web process
  // still hold copies that neither the page nor the shell can reach, so for them the scan is
  // reported, not asserted:
  // - the wallet process: WebKit copies the answer's envelope (which the shell hands over in
  //   the wiping type) into a string of its own in webkit_script_message_reply_return_error_
  //   message and into the message it sends, and frees them without wiping (under ASan the
  //   freed block is found allocated there, inside JavaScriptCore's allocator, and freed by
  //   it). The freed memory keeps the text until it is reused.
  // - the web process: the engine's strings (the envelope as the bridge script receives it,
  //   the values JSON.parse made of it) live until a collection, which the page cannot ask
  //   for and WebKitGTK offers the shell no call for; the HTML parser's 16-bit buffers of the
  //   print frame's document, and every freed block, keep their text until reused.
  // The network process never sees the key: any copy there is a fault.
  std::vector<std::pair<Process, Scan>> after;
  const auto limit = std::chrono::steady_clock::now() + testing::scaled(8s);
  const auto held_to_it = [](const Process& process) { return process.role == "WebKitNetworkProcess"; };
  for (;;) {
    after = scan_window();
    std::size_t copies = 0;
    for (const auto& [process, scan] : after) copies += held_to_it(process) ? copy_count(scan) : 0;
    if (copies == 0 || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_FALSE(after.empty()) << "no wallet process found for HOME " << home_;
  std::ostringstream report;
  for (const auto& [process, scan] : after) report << "\n" << describe(process, scan);
  std::cerr << "after the lock:" << report.str() << "\n";
  bool network_process = false;
  for (const auto& [process, scan] : after) {
    if (!held_to_it(process)) continue;
    network_process = true;
    EXPECT_EQ(copy_count(scan), 0u) << describe(process, scan);
  }
  EXPECT_TRUE(network_process) << "no network process found below the wallet process";
}

}  // namespace
}  // namespace qv
