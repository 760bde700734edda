#include "wallet_app/commands_network_cache/store_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace qv {

namespace {

// Nesting depth of the arrays and objects in `text`, brackets inside strings ignored; stops
// counting once `limit` is passed.
bool nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string reader_description(const std::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Empties the folder open as `folder` (which this call owns and closes), entry by entry,
// never following a link: each entry is opened with O_NOFOLLOW and only a real folder is
// descended.
Status empty_folder(int folder) {
  DIR* listing = ::fdopendir(folder);
  if (listing == nullptr) {
    const int error = errno;
    ::close(folder);
    return fail(os_error_text(error));
  }
  struct CloseListing {
    void operator()(DIR* open_listing) const { ::closedir(open_listing); }
  };
  std::unique_ptr<DIR, CloseListing> owner(listing);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) return fail(last_os_error_text());
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(folder, entry->d_name, 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) return fail(last_os_error_text());
    const int child = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return fail(last_os_error_text());
    if (auto emptied = empty_folder(child); !emptied) return emptied;
    if (::unlinkat(folder, entry->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(last_os_error_text());
  }
}

}  // namespace

Result<Json> parse_json_document(std::string_view text) {
  if (nesting_exceeds(text, kJsonDepthLimit)) {
    return fail("document nests arrays and objects deeper than " + std::to_string(kJsonDepthLimit) + " levels");
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    return fail(reader_description(error));
  }
}

Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO without a writer must not hang the command.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(last_os_error_text());
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(last_os_error_text());
  if (!S_ISREG(info.st_mode)) return fail("Not a regular file.");
  const std::string too_large = "File is larger than " + std::to_string(limit) + " bytes.";
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return fail(too_large);
  // One byte more than the file holds, so that the end is seen without growing the buffer.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file has grown since fstat; read on in steps up to the limit.
      if (bytes.size() > limit) return fail(too_large);
      bytes.resize(bytes.size() + 65536);
    }
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return fail(too_large);
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

Status remove_file_if_exists(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return fail("Unable to remove " + path_display_text(path), last_os_error_text());
}

Status remove_tree_without_following_links(const std::filesystem::path& path) {
  // A link or a plain file in place of the folder goes itself.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return fail(last_os_error_text());
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT) return {};
    return fail(last_os_error_text());
  }
  if (auto emptied = empty_folder(folder); !emptied) return emptied;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail(last_os_error_text());
  return {};
}

Status remove_dir_if_exists(const std::filesystem::path& path) {
  if (auto removed = remove_tree_without_following_links(path); !removed) {
    return fail("Unable to remove " + path_display_text(path), removed.error());
  }
  return {};
}

std::string path_display_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace qv
