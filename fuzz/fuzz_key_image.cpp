// The key-image reader on arbitrary picture bytes, and the cipher's decryption on arbitrary
// container text: both must answer a text or absent, never crash or read out of bounds.
// The PNG codec's own reader must never answer other than libpng: whatever it reads,
// libpng reads to the same pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/picture.hpp"
#include "common/base64.hpp"
#include "decryption/images.hpp"
#include "decryption/text.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto plain = qv::keyimage::detail::decode_plain_png(bytes)) {
    const auto by_libpng = qv::keyimage::detail::decode_png_with_libpng(bytes);
    qv::fuzzing::check(by_libpng && by_libpng->width == plain->width && by_libpng->height == plain->height &&
                       by_libpng->pixels == plain->pixels);
  }
  if (const auto text = qv::decryption::images::decode_image_and_extract_text(qv::base64_encode(bytes))) {
    (void)qv::decryption::text::decrypts(*text, "fuzz wallet key");
  }
  (void)qv::decryption::text::decrypts(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz wallet key");
  return 0;
}
