// One wallet process per data folder.
//
// A process locks each of its data folders through a lock file in it
// (`.quorvantelis-wallet.lock`, created when missing, mode 0600) with flock(LOCK_EX |
// LOCK_NB). The file is never removed, renamed or rewritten: the lock belongs to the open
// file, so the kernel drops it when the process ends in any way (a crash, SIGKILL) and a
// stale lock cannot exist. The descriptor is close-on-exec, so the programs the wallet starts
// (dialogs, the browser) never hold it.
//
// Folders are locked in the order given, each created first when missing (mode 0700, as
// `create_private_folders`); one that is the same folder as an earlier one (a
// second name for it, a link) is locked once. Nothing waits: a folder that another process
// holds refuses at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kDataLockFileName = ".quorvantelis-wallet.lock";

struct DataLockRefusal {
  enum class Reason {
    already_open,  // another process holds the folder's lock
    cannot_lock,   // the lock file cannot be made or locked (read-only, no permission, no locks)
  };
  Reason reason;
  std::filesystem::path folder;
  // The sentence for the user, ending in a period:
  //   "Quorvantelis Wallet is already open with the data in <folder>."
  //   "Unable to lock the wallet data in <folder>: <os error text>."
  std::string text;
};

class DataLock {
 public:
  // Locks every folder of `folders`, or none: on a refusal the locks taken so far are dropped.
  static tl::expected<DataLock, DataLockRefusal> take(const std::vector<std::filesystem::path>& folders);

  DataLock(DataLock&& other) noexcept;
  DataLock& operator=(DataLock&& other) noexcept;
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;
  ~DataLock();

 private:
  DataLock() = default;
  void release() noexcept;

  std::vector<int> descriptors_;
};

}  // namespace qv
