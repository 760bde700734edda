#include "common/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/os_error.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMarker = ".qvtmp-";
constexpr std::size_t kDigestDigits = 16;
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporaryNameLength = kTemporaryMarker.size() + kDigestDigits + 1 + kRandomLetters;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Links followed before giving up, as the kernel does for a path.
constexpr int kMostLinksFollowed = 40;

// FNV-1a: the digest only groups a target's temporaries; nothing relies on it being secret.
std::uint64_t name_digest(std::string_view name) {
  std::uint64_t digest = 14695981039346656037ULL;
  for (const char c : name) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 1099511628211ULL;
  }
  return digest;
}

bool is_random_letter(char c) { return kRandomAlphabet.find(c) != std::string_view::npos; }

// A file descriptor closed when the value goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The close result matters for a file just written: report it.
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` is still the very file open as `fd`.
bool name_refers_to(int folder, const std::string& name, int fd) {
  struct stat by_name {}, by_descriptor {};
  return ::fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_descriptor) == 0 &&
         same_file(by_name, by_descriptor);
}

// The temporaries this process's writers hold, by file identity. flock() keeps a writer and a
// clean-up apart whatever process or thread each runs in, on a local file system; where
// flock() is emulated with POSIX record locks (NFS), which belong to the process, a clean-up
// on one thread would take the lock of a file another thread of the same process is writing.
// So a writer also enters its temporary here before it writes a byte, and a clean-up removes
// a file only under the same mutex, after checking that it is not entered. Never destroyed: a
// thread still cleaning when the process ends finds it in place.
class LiveTemporaries {
 public:
  using Identity = std::pair<dev_t, ino_t>;

  // Enters the file open as `fd` unless a clean-up has removed its name `name` in `folder`
  // since it was created; false then.
  bool enter(int folder, const std::string& name, int fd, Identity& identity) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    const std::lock_guard lock(mutex_);
    if (!name_refers_to(folder, name, fd)) return false;
    held_.insert(identity);
    return true;
  }
  // Once the file's temporary name is gone.
  void leave(const Identity& identity) {
    const std::lock_guard lock(mutex_);
    held_.erase(identity);
  }
  // Removes `name` in `folder` if it is still the file open as `candidate` (whose status is
  // `status`) and no writer of this process holds it.
  void remove_if_stale(int folder, const std::string& name, int candidate, const struct stat& status) {
    const std::lock_guard lock(mutex_);
    if (held_.contains({status.st_dev, status.st_ino})) return;
    if (name_refers_to(folder, name, candidate)) ::unlinkat(folder, name.c_str(), 0);
  }

 private:
  std::mutex mutex_;
  std::set<Identity> held_;
};

LiveTemporaries& live_temporaries() {
  static LiveTemporaries* const temporaries = new LiveTemporaries;
  return *temporaries;
}

// Follows symbolic links from `path` to the file they finally name (which need not exist).
Result<fs::path> resolve_links(const fs::path& path) {
  fs::path current = path;
  for (int followed = 0;; ++followed) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    if (followed == kMostLinksFollowed) return fail(os_error_text(ELOOP));
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return fail(last_os_error_text());
    if (static_cast<std::size_t>(length) >= target.size()) return fail(os_error_text(ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(length));
    const fs::path next(target);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
}

struct Location {
  Descriptor folder;
  std::string name;  // the file name inside `folder`
};

Result<Location> open_location(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(os_error_text(EISDIR));
  fs::path folder_path = path.parent_path();
  if (folder_path.empty()) folder_path = ".";
  Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return fail(last_os_error_text());
  return Location{std::move(folder), std::move(name)};
}

// Removes the temporaries in `folder` (of every target) left by writers that died: only
// regular files of this user, only when no live writer holds their lock, never through a
// link. A writer holds its lock (and its entry in `live_temporaries`) from before it writes a
// byte until its temporary name is gone, whichever process or thread it runs in, so a live
// write is never touched; one caught between creating its file and locking it finds the name
// gone and takes another. Best
// effort: a temporary that cannot be checked is left alone. With `depth` above 0 the folders
// in it are cleaned the same way, `depth` levels down, entering no link.
void remove_stale_temporaries_at(int folder, int depth) {
  // Close-on-exec: a program another thread starts meanwhile inherits no folder.
  const int listing_fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  ::rewinddir(listing);
  const uid_t user = ::geteuid();
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!is_temporary_file_name(name)) {
      const bool maybe_folder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
      if (depth > 0 && maybe_folder && name != "." && name != "..") folders.push_back(name);
      continue;
    }
    Descriptor candidate(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!candidate.valid()) continue;
    struct stat status {};
    if (::fstat(candidate.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != user) continue;
    if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a writer is at work on it
    live_temporaries().remove_if_stale(folder, name, candidate.get(), status);
  }
  ::closedir(listing);
  for (const std::string& name : folders) {
    const Descriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (inner.valid()) remove_stale_temporaries_at(inner.get(), depth - 1);
  }
}

std::string random_letters() {
  std::array<unsigned char, kRandomLetters> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t n = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // unreachable on a supported kernel; the exclusive create still guards the name
    }
    filled += static_cast<std::size_t>(n);
  }
  std::string letters;
  for (const unsigned char byte : random) letters += kRandomAlphabet[byte % kRandomAlphabet.size()];
  return letters;
}

// A temporary file beside the target, written and flushed, still open and locked. Removed again
// when the value goes away unless `release` was called.
class TemporaryFile {
 public:
  // `exact_mode` set: the file ends with exactly that mode. Unset: it keeps 0666 less the umask.
  static Result<TemporaryFile> write(const Location& location, std::span<const std::uint8_t> bytes,
                                     std::optional<mode_t> exact_mode) {
    const std::string prefix = temporary_file_name_prefix(location.name);
    // The creation mode is never wider than the asked one; the umask can only narrow it.
    const mode_t creation_mode = exact_mode ? (*exact_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + random_letters();
      Descriptor fd(::openat(location.folder.get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, creation_mode));
      if (!fd.valid()) {
        if (errno == EEXIST) continue;
        return fail(last_os_error_text());
      }
      // Another writer's clean-up may have taken this new file for stale between the create and
      // the lock; if so the name is gone (or going) and a fresh one is made.
      LiveTemporaries::Identity identity;
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
          !live_temporaries().enter(location.folder.get(), name, fd.get(), identity)) {
        continue;
      }
      TemporaryFile file(location.folder.get(), std::move(name), std::move(fd), identity);
      if (auto written = file.write_all(bytes, exact_mode); !written) return tl::unexpected(written.error());
      return file;
    }
    return fail(os_error_text(EEXIST));
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : folder_(other.folder_), name_(std::move(other.name_)), fd_(std::move(other.fd_)), identity_(other.identity_) {
    other.name_.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  // The name goes before the descriptor closes, so the lock covers the file's whole named life.
  ~TemporaryFile() {
    if (name_.empty()) return;
    ::unlinkat(folder_, name_.c_str(), 0);
    live_temporaries().leave(identity_);
  }

  const std::string& name() const { return name_; }
  // The file now lives under another name; the temporary name is done. Closes the file.
  Status release() {
    if (!name_.empty()) live_temporaries().leave(identity_);
    name_.clear();
    if (fd_.close() != 0) return fail(last_os_error_text());
    return {};
  }

 private:
  TemporaryFile(int folder, std::string name, Descriptor fd, LiveTemporaries::Identity identity)
      : folder_(folder), name_(std::move(name)), fd_(std::move(fd)), identity_(identity) {}

  Status write_all(std::span<const std::uint8_t> bytes, std::optional<mode_t> exact_mode) {
    if (exact_mode && ::fchmod(fd_.get(), *exact_mode) != 0) return fail(last_os_error_text());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      const ssize_t n = ::write(fd_.get(), bytes.data() + offset, bytes.size() - offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error_text());
      }
      offset += static_cast<std::size_t>(n);
    }
    if (::fsync(fd_.get()) != 0) return fail(last_os_error_text());
    return {};
  }

  int folder_;
  std::string name_;
  Descriptor fd_;
  LiveTemporaries::Identity identity_;
};

// The new name is only durable once the folder itself is flushed. A file system that cannot
// flush folders at all answers EINVAL; that is no fault of this write.
Status sync_folder(int folder) {
  if (::fsync(folder) != 0 && errno != EINVAL) return fail(last_os_error_text());
  return {};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool is_temporary_file_name(std::string_view file_name) {
  if (file_name.size() != kTemporaryNameLength || !file_name.starts_with(kTemporaryMarker)) return false;
  const std::string_view digest = file_name.substr(kTemporaryMarker.size(), kDigestDigits);
  for (const char c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (file_name[kTemporaryMarker.size() + kDigestDigits] != '-') return false;
  for (const char c : file_name.substr(kTemporaryNameLength - kRandomLetters)) {
    if (!is_random_letter(c)) return false;
  }
  return true;
}

std::string temporary_file_name_prefix(std::string_view target_file_name) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string prefix(kTemporaryMarker);
  const std::uint64_t digest = name_digest(target_file_name);
  for (int shift = 60; shift >= 0; shift -= 4) prefix += kHexDigits[(digest >> shift) & 0xF];
  prefix += '-';
  return prefix;
}

void remove_stale_temporaries(const fs::path& folder, int depth) {
  Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.valid()) remove_stale_temporaries_at(opened.get(), depth);
}

Status write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, std::optional<mode_t> mode) {
  const auto target = resolve_links(path);
  if (!target) return tl::unexpected(target.error());
  auto location = open_location(*target);
  if (!location) return tl::unexpected(location.error());
  const int folder = location->folder.get();
  if (!mode) {
    struct stat existing {};
    if (::fstatat(folder, location->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) mode = existing.st_mode & 07777;
  }
  remove_stale_temporaries_at(folder, 0);
  auto temporary = TemporaryFile::write(*location, bytes, mode);
  if (!temporary) return tl::unexpected(temporary.error());
  if (::renameat(folder, temporary->name().c_str(), folder, location->name.c_str()) != 0) {
    return fail(last_os_error_text());
  }
  if (auto closed = temporary->release(); !closed) return closed;
  return sync_folder(folder);
}

Status write_file_atomically(const fs::path& path, std::string_view text, std::optional<mode_t> mode) {
  return write_file_atomically(path, as_bytes(text), mode);
}

Result<CreateOutcome> create_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  auto location = open_location(path);
  if (!location) return tl::unexpected(location.error());
  const int folder = location->folder.get();
  remove_stale_temporaries_at(folder, 0);
  auto temporary = TemporaryFile::write(*location, bytes, mode);
  if (!temporary) return tl::unexpected(temporary.error());
  // linkat() fails with EEXIST instead of replacing, which renameat() would do.
  if (::linkat(folder, temporary->name().c_str(), folder, location->name.c_str(), 0) != 0) {
    if (errno == EEXIST) return CreateOutcome::already_exists;
    return fail(last_os_error_text());
  }
  // The temporary name is removed by the destructor, after which the folder is flushed.
  { auto done = std::move(*temporary); }
  if (auto synced = sync_folder(folder); !synced) return tl::unexpected(synced.error());
  return CreateOutcome::created;
}

Result<CreateOutcome> create_file_atomically(const fs::path& path, std::string_view text, mode_t mode) {
  return create_file_atomically(path, as_bytes(text), mode);
}

}  // namespace qv
