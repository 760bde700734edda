#include "wallet_app/commands_network_cache/store_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "common/json_parse.hpp"
#include "common/os_error.hpp"
#include "common/private_folder.hpp"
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

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One pass of quick_pretty_json over the text, iterative so that depth costs no stack. Every
// step answers false (or absent) where the text leaves the plain form, valid JSON or not.
class QuickPretty {
 public:
  explicit QuickPretty(std::string_view text) : text_(text) { out_.reserve(text.size() + text.size() / 4 + 16); }

  std::optional<std::string> run() {
    skip_space();
    for (;;) {
      // A value starts here.
      if (pos_ >= text_.size()) return std::nullopt;
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        // The reader refuses this depth, empty containers included.
        if (open_.size() >= kJsonDepthLimit) return std::nullopt;
        ++pos_;
        skip_space();
        if (at(object ? '}' : ']')) {
          ++pos_;
          out_.append(object ? "{}" : "[]");
        } else {
          open_.push_back(Open{object, keys_.size(), nullptr});
          out_.append(object ? "{\n" : "[\n");
          indent();
          if (object && !key()) return std::nullopt;
          continue;
        }
      } else if (!scalar()) {
        return std::nullopt;
      }
      // A value has ended: close the containers it ends, then on to the next value.
      for (;;) {
        skip_space();
        if (open_.empty()) {
          if (pos_ != text_.size()) return std::nullopt;
          return std::move(out_);
        }
        const bool object = open_.back().object;
        if (at(',')) {
          ++pos_;
          skip_space();
          out_.append(",\n");
          indent();
          if (object && !key()) return std::nullopt;
          break;
        }
        if (!at(object ? '}' : ']')) return std::nullopt;
        ++pos_;
        keys_.resize(open_.back().first_key);
        open_.pop_back();
        out_.push_back('\n');
        indent();
        out_.push_back(object ? '}' : ']');
      }
    }
  }

 private:
  // An open array or object; the keys of an object are keys_[first_key...], and a set of
  // them once there are many.
  struct Open {
    bool object;
    std::size_t first_key;
    std::unique_ptr<std::unordered_set<std::string_view, JsonKeyHash>> key_set;
  };
  static constexpr std::size_t kKeysWithoutSet = 16;

  void skip_space() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void indent() { out_.append(2 * open_.size(), ' '); }

  // Moves over the next whole 8-byte words of string text that hold no quote, backslash,
  // control character or byte above 0x7F.
  void skip_plain_words() {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // A high bit where a byte of v is zero (exact for the question whether one is).
    const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    std::uint64_t word;
    while (pos_ + sizeof word <= text_.size()) {
      std::memcpy(&word, text_.data() + pos_, sizeof word);
      const std::uint64_t special = zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\')) |
                                    ((word - kOnes * 0x20) & ~word & kHighBits) | (word & kHighBits);
      if (special) return;
      pos_ += sizeof word;
    }
  }

  // A string without escapes or control characters, copied with its quotes.
  bool string(std::string_view& content) {
    const std::size_t start = ++pos_;
    bool ascii = true;
    for (; pos_ < text_.size(); ++pos_) {
      skip_plain_words();
      if (pos_ >= text_.size()) break;
      const auto byte = static_cast<unsigned char>(text_[pos_]);
      if (byte == '"') break;
      if (byte == '\\' || byte < 0x20) return false;
      if (byte >= 0x80) ascii = false;
    }
    if (pos_ >= text_.size()) return false;
    content = text_.substr(start, pos_ - start);
    if (!ascii && !is_valid_utf8(content)) return false;
    ++pos_;
    out_.push_back('"');
    out_.append(content);
    out_.push_back('"');
    return true;
  }

  // A key with its colon; false also for a key the object already has (the reader keeps
  // one entry for both, which this pass does not rebuild).
  bool key() {
    std::string_view name;
    if (!at('"') || !string(name)) return false;
    Open& object = open_.back();
    if (object.key_set) {
      if (!object.key_set->insert(name).second) return false;
    } else {
      for (std::size_t i = object.first_key; i < keys_.size(); ++i) {
        if (keys_[i] == name) return false;
      }
      keys_.push_back(name);
      if (keys_.size() - object.first_key == kKeysWithoutSet) {
        object.key_set = std::make_unique<std::unordered_set<std::string_view, JsonKeyHash>>(keys_.begin() + static_cast<std::ptrdiff_t>(object.first_key), keys_.end());
      }
    }
    skip_space();
    if (!at(':')) return false;
    ++pos_;
    skip_space();
    out_.append(": ");
    return true;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    out_.append(word);
    return true;
  }

  // An integer whose text the writer gives back unchanged: no leading zero, no "-0", at
  // most 18 digits (so it fits every integer type of the reader).
  bool integer() {
    const std::size_t start = pos_;
    if (at('-')) ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const std::size_t count = pos_ - digits;
    if (count == 0 || count > 18 || (text_[digits] == '0' && (count > 1 || digits > start))) return false;
    out_.append(text_.substr(start, pos_ - start));
    return true;
  }

  bool scalar() {
    switch (text_[pos_]) {
      case '"': {
        std::string_view content;
        return string(content);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return integer();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string out_;
  std::vector<Open> open_;
  std::vector<std::string_view> keys_;
};

}  // namespace

std::optional<std::string> quick_pretty_json(std::string_view text) { return QuickPretty(text).run(); }

Result<Json> parse_json_document(std::string_view text) {
  if (nesting_exceeds(text, kJsonDepthLimit)) {
    return fail("document nests arrays and objects deeper than " + std::to_string(kJsonDepthLimit) + " levels");
  }
  return parse_json(text);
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

Status create_store_folder(const std::filesystem::path& path) {
  if (auto created = create_private_folders(path); !created) return created;
  // A folder made before its mode was narrowed, or by another program, loses group and other
  // access; a link in its place is left to what it points to.
  const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (folder.get() >= 0 && ::fstat(folder.get(), &info) == 0 && (info.st_mode & 077) != 0) {
    (void)::fchmod(folder.get(), info.st_mode & 07700);
  }
  return {};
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
