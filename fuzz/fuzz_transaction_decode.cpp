// Arbitrary payloads into the transaction decoder: it must answer a document or an error
// text, never crash, and every document it answers must be writable as JSON text (which
// holds the decoder's UTF-8 rule to the JSON library's).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wallet_app/transaction_decode/transaction_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::Result<qv::Json> decoded = qv::decode_transaction_json(std::span<const std::uint8_t>(data, size));
  if (decoded) {
    if (!decoded->is_object() || decoded->empty()) std::abort();
    (void)decoded->dump();  // throws, and so fails the run, on text the library refuses
  } else if (decoded.error().empty()) {
    std::abort();
  }
  return 0;
}
