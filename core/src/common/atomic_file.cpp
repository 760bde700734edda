/*
 * Offers two ways to publish finished content under a name: one replaces whatever holds the name,
 * the other leaves an existing holder alone. Both let TemporaryFile do the writing, publish its
 * name with one system call and then sync the folder. The TemporaryFile object owns the name on
 * disk until release() or a move, so early returns clean up too.
 */
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/os_error.hpp"

namespace qv {
namespace {

mode_t current_umask() {
  // umask can only be read by setting it; restore at once. Creation uses the value only
  // for new files, so the short window is harmless.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A temporary file beside `path`, written and flushed. Removed again on any failure.
class TemporaryFile {
 public:
  static Result<TemporaryFile> write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                     mode_t mode) {
    std::filesystem::path directory = path.parent_path();
    // A bare file name has no parent path; the current folder then stands in. The temporary file
    // must share the target's folder because rename() and link() cannot cross file systems.
    if (directory.empty()) directory = ".";
    std::string file_name(".");
    file_name.append(path.filename().string()).append(".tmp-XXXXXX");
    std::string name = (directory / file_name).string();
    // mkstemp() overwrites the six X characters in place, so `name` holds the real name
    // afterwards: "data.json" becomes ".data.json.tmp-" plus six characters.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(last_os_error_text());
    // Takes charge of the name before the first write, so each failure below unlinks the file.
    TemporaryFile file(name);
    Status written = write_all(fd, bytes, mode);
    // The descriptor is closed even after a failed write, but a close error is reported only when
    // no earlier error exists.
    if (::close(fd) != 0 && written) written = fail(last_os_error_text());
    if (!written) return tl::unexpected(written.error());
    return file;
  }

  // A moved-from string has unspecified content, so it is cleared explicitly; otherwise the
  // source's destructor could unlink the file the new owner still needs.
  TemporaryFile(TemporaryFile&& other) noexcept : name_(std::move(other.name_)) { other.name_.clear(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  const std::string& name() const { return name_; }
  // The file now lives under another name (or was linked); the temporary name is done.
  void release() { name_.clear(); }

 private:
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}

  static Status write_all(int fd, std::span<const std::uint8_t> bytes, mode_t mode) {
    // mkstemp() creates the file readable and writable by the owner only. fchmod() sets the wanted
    // bits exactly, without the umask.
    if (::fchmod(fd, mode) != 0) return fail(last_os_error_text());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + offset, bytes.size() - offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error_text());
      }
      // write() may accept only part of the bytes; the loop goes on from the first unwritten one.
      offset += static_cast<std::size_t>(n);
    }
    // Must succeed before the file gets its final name, or a crash could leave that name on
    // incomplete content.
    if (::fsync(fd) != 0) return fail(last_os_error_text());
    return {};
  }

  std::string name_;
};

// Flushes the folder entry that rename() or link() changed. This is best effort: the target is
// already in place, so a failure here is not reported.
void sync_directory(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             std::optional<mode_t> mode) {
  // With a umask of 022 this gives 0644.
  mode_t file_mode = 0666 & ~current_umask();
  if (mode) {
    file_mode = *mode;
  } else {
    struct stat existing {};
    // Keeps the permission, set-id and sticky bits and drops the file type bits of st_mode.
    if (::stat(path.c_str(), &existing) == 0) file_mode = existing.st_mode & 07777;
  }
  auto temporary = TemporaryFile::write(path, bytes, file_mode);
  if (!temporary) return tl::unexpected(temporary.error());
  // The error text is built before the destructor of `temporary` runs, so its unlink() cannot
  // change the errno reported.
  if (::rename(temporary->name().c_str(), path.c_str()) != 0) return fail(last_os_error_text());
  temporary->release();
  sync_directory(path);
  return {};
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view text, std::optional<mode_t> mode) {
  return write_file_atomically(path, as_bytes(text), mode);
}

Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             mode_t mode) {
  auto temporary = TemporaryFile::write(path, bytes, mode);
  if (!temporary) return tl::unexpected(temporary.error());
  // link() fails with EEXIST instead of replacing, which rename() would do.
  if (::link(temporary->name().c_str(), path.c_str()) != 0) {
    // The temporary file is still owned here, so its destructor removes it on this path as well.
    if (errno == EEXIST) return CreateOutcome::already_exists;
    return fail(last_os_error_text());
  }
  sync_directory(path);
  return CreateOutcome::created;  // the temporary name is unlinked by its destructor
}

Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  return create_file_atomically(path, as_bytes(text), mode);
}

}  // namespace qv
