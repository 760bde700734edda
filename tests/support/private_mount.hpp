// Small file systems for the tests of writes that fail: a tmpfs of a chosen size, or one that
// is read-only, mounted in a private user and mount namespace of the calling process, so that
// nothing outside the process sees it and no privilege is needed where the kernel allows
// unprivileged namespaces. Meant for a death-test child (one thread, `threadsafe` style), which
// is the only process that sees the mount and takes it with it when it ends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::testing {

// The exit code of a child that could not enter a namespace or mount: the caller skips.
inline constexpr int kNoPrivateMount = 77;

// Enters the namespaces and mounts a tmpfs of `bytes` at `folder` (an existing folder). Answers
// false, with the reason in `why`, where the system allows none of it.
bool mount_private_tmpfs(const std::filesystem::path& folder, std::size_t bytes, std::string& why);

// Makes the tmpfs at `folder` read-only; false (reason in `why`) when it cannot.
bool remount_read_only(const std::filesystem::path& folder, std::string& why);

// Fills the file system of `folder` with a file of its own until a write fails with ENOSPC,
// then frees `pages` pages of 4096 bytes. Answers the filler's descriptor (the caller closes
// it; `free_pages` frees more), or -1 with the reason in `why`.
int fill_file_system(const std::filesystem::path& folder, std::size_t pages, std::string& why);
bool free_pages(int filler, std::size_t pages, std::string& why);

// Runs `scenario` in a death-test child with a private tmpfs of `bytes` in place of the
// temporary folder (`temporary_directory_path()`, which the scenario is handed; its fixtures
// land there), and exits with 0 when the scenario answers no problems, kNoPrivateMount when no
// mount could be made, and 1 otherwise (the problems on standard error). Nothing is made
// outside the child's namespace, and the mount goes with the child.
[[noreturn]] void run_on_private_tmpfs(std::size_t bytes,
                                       const std::function<std::string(const std::filesystem::path&)>& scenario);

// The exit predicate for EXPECT_EXIT around run_on_private_tmpfs: keeps the child's exit code
// in `code` (-1 when it did not exit) and accepts 0 and kNoPrivateMount, which the test then
// turns into a skip:
//   EXPECT_EXIT(run_on_private_tmpfs(...), exit_code_into(code), "");
//   if (code == kNoPrivateMount) GTEST_SKIP() << kNoPrivateMountReason;
std::function<bool(int)> exit_code_into(int& code);
inline constexpr const char* kNoPrivateMountReason =
    "this system allows no private user and mount namespace with a tmpfs (unshare(2) refused)";

}  // namespace qv::testing
