/*
 * Opens the path once and checks the open descriptor, not the path, so the file checked is the one
 * read even if the path is replaced meanwhile. The size from fstat is a first guess for the
 * buffer. The read loop finds the real end and applies the limit again.
 */
#include "common/user_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"

namespace qv {

Result<std::vector<std::uint8_t>> read_user_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(last_os_error_text());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(last_os_error_text());
  if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail("Not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > limit) return fail(os_error_text(EFBIG));

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t offset = 0;
  for (;;) {
    if (offset == bytes.size()) {
      // The file may have grown since fstat; read on until the end, within the limit.
      if (bytes.size() >= limit) {
        // With the buffer full at the limit, one spare byte tells a file of exactly that size from
        // a longer one.
        std::uint8_t probe = 0;
        const ssize_t extra = ::read(fd, &probe, 1);
        if (extra > 0) return fail(os_error_text(EFBIG));
        break;
      }
      // A 10-byte file grows its buffer to 65546 here, reads 0 and is cut back to 10.
      bytes.resize(std::min(limit, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd, bytes.data() + offset, bytes.size() - offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (n == 0) break;
    offset += static_cast<std::size_t>(n);
  }
  bytes.resize(offset);
  return bytes;
}

}  // namespace qv
