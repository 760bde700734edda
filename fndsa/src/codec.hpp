// Encodings of keys and signatures. All bit packing is most-significant-bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fndsa::detail {

// Signed coefficients of `bits` bits each (two's complement, 6 or 8). The value
// -2^(bits-1) is not representable: encoding refuses it, and decoding refuses its pattern.
bool encode_small(const std::int8_t* coefficients, std::size_t count, unsigned bits, std::uint8_t* out);
bool decode_small(const std::uint8_t* in, std::size_t count, unsigned bits, std::int8_t* coefficients);

// Coefficients in [0, q), 14 bits each; `count` must be a multiple of 4.
void encode_modq(const std::uint16_t* coefficients, std::size_t count, std::uint8_t* out);
// False if some coefficient is q or more.
bool decode_modq(const std::uint8_t* in, std::size_t count, std::uint16_t* coefficients);

// Compressed s2: per coefficient a sign bit, the low 7 bits of |s|, then |s| >> 7 in unary
// (that many 0 bits and a 1). Fills `out` (out_size bytes) and pads with zeros; false if a
// coefficient exceeds 2047 in magnitude or the result does not fit.
bool compress(const std::int16_t* s, std::size_t count, std::uint8_t* out, std::size_t out_size);
// Strict inverse: refuses magnitudes above 2047, "minus zero", running out of input, and
// any non-zero bit after the last coefficient.
bool decompress(const std::uint8_t* in, std::size_t in_size, std::int16_t* s, std::size_t count);

}  // namespace fndsa::detail
