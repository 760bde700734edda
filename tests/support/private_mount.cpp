/*
 * Gives the calling process a tmpfs of its own in new user and mount namespaces, and can make it
 * read-only or fill it up to a chosen number of free pages, so that writes fail on demand. The
 * helpers report failure by their return value and a text in why. run_on_private_tmpfs instead
 * ends the process with an exit code, which the predicate from exit_code_into decodes.
 */
#include "support/private_mount.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace qv::testing {

namespace {

constexpr std::size_t kPage = 4096;

bool write_proc_file(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  // The stream buffers, so a refusal by the kernel shows in its state only after the flush.
  file.flush();
  return static_cast<bool>(file);
}

// Reads errno, so it has to be called before a close or any other call can change it.
std::string reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

bool mount_private_tmpfs(const std::filesystem::path& folder, std::size_t bytes, std::string& why) {
  // Both ids are read before unshare, because in the new user namespace they have no mapping yet
  // and would read as the overflow id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // A mount namespace made with a user namespace only receives mounts from outside: nothing
  // mounted in it propagates back, whatever the propagation of "/".
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    why = reason("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    return false;
  }
  // The order matters: without privilege the kernel accepts gid_map only after setgroups is
  // denied. For user 1000 the map is "0 1000 1", which makes that one user root inside.
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    why = "cannot map the user into its namespace";
    return false;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = reason("mount tmpfs");
    return false;
  }
  return true;
}

bool remount_read_only(const std::filesystem::path& folder, std::string& why) {
  // A remount replaces the mount's flags, so the two from the first mount are named again to keep
  // them.
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    why = reason("remount read-only");
    return false;
  }
  return true;
}

int fill_file_system(const std::filesystem::path& folder, std::size_t pages, std::string& why) {
  const std::string path = (folder / "filler").string();
  const int filler = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (filler < 0) {
    why = reason("open filler");
    return -1;
  }
  const std::vector<char> page(kPage, 'f');
  for (;;) {
    const ssize_t written = ::write(filler, page.data(), page.size());
    // Only a full page goes on; a short write means the space has run out, just as ENOSPC does.
    if (written == static_cast<ssize_t>(page.size())) continue;
    if (written < 0 && errno != ENOSPC) {
      why = reason("write filler");
      ::close(filler);
      return -1;
    }
    break;
  }
  // Whole pages only: a partly written last page is given back too.
  struct stat info {};
  // A filler of 10000 bytes is cut to 8192, two whole pages.
  if (::fstat(filler, &info) != 0 || ::ftruncate(filler, info.st_size / kPage * kPage) != 0) {
    why = reason("trim filler");
    ::close(filler);
    return -1;
  }
  if (!free_pages(filler, pages, why)) {
    ::close(filler);
    return -1;
  }
  // The descriptor stays open, as free_pages needs it to shrink the file further.
  return filler;
}

bool free_pages(int filler, std::size_t pages, std::string& why) {
  struct stat info {};
  if (::fstat(filler, &info) != 0) {
    why = reason("fstat filler");
    return false;
  }
  // Three pages are 12288 bytes, cut from the end of the filler.
  const off_t freed = static_cast<off_t>(pages * kPage);
  if (info.st_size < freed) {
    why = "the filler holds fewer pages than asked to free";
    return false;
  }
  if (::ftruncate(filler, info.st_size - freed) != 0) {
    why = reason("shrink filler");
    return false;
  }
  return true;
}

void run_on_private_tmpfs(std::size_t bytes,
                          const std::function<std::string(const std::filesystem::path&)>& scenario) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::string why;
  if (!mount_private_tmpfs(folder, bytes, why)) {
    std::fprintf(stderr, "no private tmpfs: %s\n", why.c_str());
    std::_Exit(kNoPrivateMount);
  }
  const std::string problems = scenario(folder);
  if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
  std::fflush(stderr);
  // _Exit runs no exit handlers or destructors, so the fixtures' leftovers vanish only with the
  // mount.
  std::_Exit(problems.empty() ? 0 : 1);
}

// The predicate keeps a reference, so code must outlive it.
std::function<bool(int)> exit_code_into(int& code) {
  return [&code](int status) {
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 0 || code == kNoPrivateMount;
  };
}

}  // namespace qv::testing
