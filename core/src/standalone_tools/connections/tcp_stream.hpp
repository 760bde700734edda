// A blocking TCP connection whose every wait has a deadline.
//
// The socket is non-blocking underneath and each wait is a poll() with the time left, so a
// node that stops answering, or an address that swallows connection attempts, can never hold
// the caller past its limit. Writes use MSG_NOSIGNAL: a peer that has gone away gives an
// error text, never SIGPIPE. Failures from the system read "<text> (os error N)".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "standalone_tools/connections/socket_address.hpp"

namespace qv {

struct IoError {
  enum class Kind { timed_out, closed, failed };
  Kind kind;
  std::string text;  // the system's text for `failed`, "early eof" for `closed`
};

template <typename T>
using IoResult = tl::expected<T, IoError>;

class TcpStream {
 public:
  using Clock = std::chrono::steady_clock;

  TcpStream() = default;
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream();

  static IoResult<TcpStream> connect(const SocketAddress& address, Clock::duration limit);
  // Wraps an accepted or connected descriptor (made non-blocking here); the stream owns it.
  static TcpStream adopt(int descriptor);

  // Writes every byte before `deadline`; "write zero" when the connection takes none.
  IoResult<void> write_all(std::span<const std::uint8_t> bytes, Clock::time_point deadline);
  // One read of at most `buffer.size()` bytes; 0 means the peer closed the connection.
  IoResult<std::size_t> read_some(std::span<std::uint8_t> buffer, Clock::time_point deadline);
  // Fills `buffer` completely; a close before that is `closed` ("early eof").
  IoResult<void> read_exact(std::span<std::uint8_t> buffer, Clock::time_point deadline);

  int descriptor() const { return descriptor_; }
  void close();

 private:
  explicit TcpStream(int descriptor) : descriptor_(descriptor) {}
  IoResult<void> wait_for(short events, Clock::time_point deadline);

  int descriptor_ = -1;
};

}  // namespace qv
