// One wallet process per data folder.
//
// A process locks each of its data folders through a lock file in it
// (`.quorvantelis-wallet.lock`, created when missing, mode 0600) with flock(LOCK_EX |
// LOCK_NB). The file is never removed, renamed or rewritten: the lock belongs to the open
// file, so the kernel drops it when the process ends in any way (a crash, SIGKILL) and a
// stale lock cannot exist. The descriptor is close-on-exec, so the programs the wallet starts
// (dialogs, the browser) never hold it.
//
// A folder this user cannot write in (a read-only mount, an installed program's folder) can
// hold no new lock file, and nothing in it can be replaced by this process either: its lock
// is then taken, opened for reading only, on the lock file already there, else on the
// folder's carrier (the settings file for the settings folder, the folder itself by default).
// A carrier that does not exist leaves the folder unlocked: there is nothing in it to share.
// Every other process on that folder meets the same lock, so a second one is still refused.
//
// Folders are locked in the order given, each created first when missing (mode 0700, as
// `create_private_folders`). One that is the same folder as an earlier one (a second name for
// it, a link) is recognised by its identity before anything in it is opened, and is locked
// once. No descriptor of a locked file is closed before the lock ends: on a file system that
// emulates flock with POSIX locks (NFS), closing any descriptor of the file would drop it.
// Nothing waits: a folder that another process holds refuses at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kDataLockFileName = ".quorvantelis-wallet.lock";

// A folder to lock, and what carries its lock where the folder cannot hold a lock file.
struct DataFolder {
  DataFolder(std::filesystem::path folder, std::filesystem::path carrier = {})  // NOLINT: a folder alone converts
      : folder(std::move(folder)), carrier(std::move(carrier)) {}
  std::filesystem::path folder;
  std::filesystem::path carrier;  // empty: the folder itself
};

struct DataLockRefusal {
  enum class Reason {
    already_open,  // another process holds the folder's lock
    cannot_lock,   // the lock file cannot be made or locked (a link, no permission, no locks)
  };
  Reason reason;
  std::filesystem::path folder;
  // The sentence for the user, ending in a period:
  //   "Quorvantelis Wallet is already open with the data in <folder>."
  //   "Unable to lock the wallet data in <folder>: <os error text>."
  //   "Unable to lock the wallet data in <folder>: its lock file .quorvantelis-wallet.lock is
  //    a symbolic link."
  std::string text;
};

class DataLock {
 public:
  // Locks every folder of `folders`, or none: on a refusal the locks taken so far are dropped.
  static tl::expected<DataLock, DataLockRefusal> take(const std::vector<DataFolder>& folders);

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
