// The judgement of a node's handshake answer on arbitrary bytes: whatever a node sends
// (short, padded, an error text, a key outside the network, a bad signature) must end in a
// success or a failure text, never a crash or a read past the bytes received.
#include <cstddef>
#include <cstdint>
#include <span>

#include "standalone_tools/connections/handshake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)qv::check_handshake_answer(std::span<const std::uint8_t>(data, size));
  return 0;
}
