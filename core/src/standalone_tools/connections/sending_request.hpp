// The request frame and the reply frame of one node exchange.
//
// Request bytes: the code as one byte, the 3-byte request id (least significant first), and
// the payload the writer lays out from the request's input text. The input is one text of
// fields joined by '|'; the writer checks every field and refuses the input with the
// field's own message (no final period) before anything is written.
//
// Reply frame: 4 header bytes (not examined), a 4-byte little-endian payload length of at
// most 64 MiB, and the payload.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/connections/tcp_stream.hpp"

namespace qv {

inline constexpr std::uint32_t kLargestReplyPayload = 67108864;  // 64 MiB

// Time limits of one exchange. Reads have always had their limit; connecting and writing
// have one too, so an unreachable node cannot hold the request queue.
//
// `read` bounds each read of the handshake answer, and each of the reply's header, length
// and whole payload. A node that sends the answer a byte at a time, each within `read`, would
// still hold the queue for hours: `handshake_answer` bounds the whole answer as well. With
// these the longest exchange is bounded: connect, two writes, 30 s of answer, three reads.
struct ExchangeLimits {
  std::chrono::steady_clock::duration connect = std::chrono::seconds(10);
  std::chrono::steady_clock::duration write = std::chrono::seconds(10);
  std::chrono::steady_clock::duration read = std::chrono::seconds(10);
  std::chrono::steady_clock::duration handshake_answer = std::chrono::seconds(30);
};

// The request bytes for `code`, `request_id` and `input`, or the writer's refusal.
Result<std::vector<std::uint8_t>> build_request_bytes(std::uint64_t code, const RequestId& request_id,
                                                      std::string input);

namespace sending_request {

// Writes the request on a connection whose handshake has succeeded and reads the reply
// payload.
Result<std::vector<std::uint8_t>> request(TcpStream& stream, std::uint64_t code, const RequestId& request_id,
                                          std::string input, const ExchangeLimits& limits = {});

}  // namespace sending_request

}  // namespace qv
