/*
 * Opens, reads and writes a non-blocking TCP socket with a deadline on each wait. Sending and
 * receiving try the socket first and go to wait_for() only when it would block, then try again.
 * The stream owns its descriptor: a move hands it over and leaves -1 behind, which close() takes
 * as nothing to close. Failures come back as an IoError whose kind separates a timeout, a close by
 * the peer and a system error.
 */
#include "standalone_tools/connections/tcp_stream.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/os_error.hpp"

namespace qv {

namespace {

IoError os_failure(int error_number) { return IoError{IoError::Kind::failed, os_error_text(error_number)}; }

int milliseconds_until(TcpStream::Clock::time_point deadline) {
  // Rounded up, because rounding down would turn the last 0.4 ms into a zero timeout and end the
  // wait early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TcpStream::Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

}  // namespace

TcpStream::TcpStream(TcpStream&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak when overwritten.
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() { close(); }

void TcpStream::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

TcpStream TcpStream::adopt(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL, 0);
  // Without O_NONBLOCK, send() and recv() would block inside the system and the deadline would not
  // be consulted.
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  return TcpStream(descriptor);
}

IoResult<void> TcpStream::wait_for(short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{descriptor_, events, 0};
    const int ready = ::poll(&entry, 1, milliseconds_until(deadline));
    // An error or hang-up also makes poll() return a positive count; the caller's next system call
    // on the socket reports what happened.
    if (ready > 0) return {};
    if (ready == 0) return tl::unexpected(IoError{IoError::Kind::timed_out, "timed out"});
    // After a signal the loop polls again with the time left until the same deadline, so
    // interruptions do not lengthen the wait.
    if (errno != EINTR) return tl::unexpected(os_failure(errno));
  }
}

IoResult<TcpStream> TcpStream::connect(const SocketAddress& address, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  sockaddr_storage storage;
  const socklen_t length = address.to_sockaddr(storage);
  const int descriptor =
      ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) return tl::unexpected(os_failure(errno));
  // From here the stream owns the descriptor, so each early return below closes it.
  TcpStream stream(descriptor);
  const int one = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    // An interrupted connect() carries on in the background, so it is waited for like one in
    // progress and not started again.
    if (errno != EINPROGRESS && errno != EINTR) return tl::unexpected(os_failure(errno));
    auto ready = stream.wait_for(POLLOUT, deadline);
    if (!ready) return tl::unexpected(ready.error());
    int error = 0;
    socklen_t error_length = sizeof error;
    // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) {
      return tl::unexpected(os_failure(errno));
    }
    if (error != 0) return tl::unexpected(os_failure(error));
  }
  return stream;
}

IoResult<void> TcpStream::write_all(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::send(descriptor_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) return tl::unexpected(IoError{IoError::Kind::failed, "write zero"});
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return tl::unexpected(os_failure(errno));
    auto ready = wait_for(POLLOUT, deadline);
    if (!ready) return ready;
  }
  return {};
}

IoResult<std::size_t> TcpStream::read_some(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  for (;;) {
    const ssize_t count = ::recv(descriptor_, buffer.data(), buffer.size(), 0);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return tl::unexpected(os_failure(errno));
    auto ready = wait_for(POLLIN, deadline);
    if (!ready) return tl::unexpected(ready.error());
  }
}

IoResult<void> TcpStream::read_exact(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto count = read_some(buffer.subspan(filled), deadline);
    if (!count) return tl::unexpected(count.error());
    // The loop never passes an empty buffer, so a count of 0 here can only mean that the peer
    // closed the connection.
    if (*count == 0) return tl::unexpected(IoError{IoError::Kind::closed, "early eof"});
    filled += *count;
  }
  return {};
}

}  // namespace qv
