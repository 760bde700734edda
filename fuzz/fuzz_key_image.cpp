// The key-image reader on arbitrary picture bytes, and the cipher's decryption on arbitrary
// container text: both must answer a text or absent, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/base64.hpp"
#include "decryption/images.hpp"
#include "decryption/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto text = qv::decryption::images::decode_image_and_extract_text(qv::base64_encode(bytes))) {
    (void)qv::decryption::text::decrypts(*text, "fuzz wallet key");
  }
  (void)qv::decryption::text::decrypts(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz wallet key");
  return 0;
}
