// Key and signature encodings; see codec.hpp for the formats.
#include "codec.hpp"

namespace fndsa::detail {

// Packs through a bit accumulator. For 6 bits the limit is 31 and the mask 0x3F, so -1 is stored
// as 63. A false result can leave the first bytes of out already written.
bool encode_small(const std::int8_t* coefficients, std::size_t count, unsigned bits, std::uint8_t* out) {
  const int limit = (1 << (bits - 1)) - 1;
  const std::uint32_t mask = (1u << bits) - 1;
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int value = coefficients[i];
    if (value < -limit || value > limit) return false;
    // Bits already written stay above acc_bits and are shifted out in time. At most 7 bits wait
    // here, so with 8 new ones the pending part is at most 15 bits.
    acc = (acc << bits) | (static_cast<std::uint32_t>(value) & mask);
    acc_bits += bits;
    while (acc_bits >= 8) {
      acc_bits -= 8;
      *out++ = static_cast<std::uint8_t>(acc >> acc_bits);
    }
  }
  // Fills the last partial byte with zero bits on the right. 512 coefficients of 6 bits make
  // exactly 384 bytes and skip this.
  if (acc_bits > 0) *out = static_cast<std::uint8_t>(acc << (8 - acc_bits));
  return true;
}

// Reads count * bits bits without a length check, so the caller must supply enough bytes.
bool decode_small(const std::uint8_t* in, std::size_t count, unsigned bits, std::int8_t* coefficients) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::uint32_t sign = 1u << (bits - 1);
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  std::uint32_t forbidden = 0;
  for (std::size_t i = 0; i < count; ++i) {
    while (acc_bits < bits) {
      acc = (acc << 8) | *in++;
      acc_bits += 8;
    }
    acc_bits -= bits;
    const std::uint32_t field = (acc >> acc_bits) & mask;
    // Constant-time: no branch on the (secret) coefficient values.
    forbidden |= static_cast<std::uint32_t>(field == sign);
    // Sign extension by arithmetic: with 6 bits, field 63 has the sign bit 32 set and gives 63 -
    // 64 = -1, while field 31 stays 31.
    coefficients[i] = static_cast<std::int8_t>(static_cast<std::int32_t>(field) - static_cast<std::int32_t>((field & sign) << 1));
  }
  // The verdict comes after the whole loop, so the coefficients are filled in even when it is
  // false.
  return forbidden == 0;
}

// Four coefficients are 56 bits, exactly 7 bytes. There is no final flush, so any other count
// would lose its last bits.
void encode_modq(const std::uint16_t* coefficients, std::size_t count, std::uint8_t* out) {
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    acc = (acc << 14) | coefficients[i];
    acc_bits += 14;
    while (acc_bits >= 8) {
      acc_bits -= 8;
      *out++ = static_cast<std::uint8_t>(acc >> acc_bits);
    }
  }
}

bool decode_modq(const std::uint8_t* in, std::size_t count, std::uint16_t* coefficients) {
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  bool ok = true;
  for (std::size_t i = 0; i < count; ++i) {
    while (acc_bits < 14) {
      acc = (acc << 8) | *in++;
      acc_bits += 8;
    }
    acc_bits -= 14;
    const std::uint32_t value = (acc >> acc_bits) & 0x3FFF;
    // A value such as 12289 would be a second encoding of 0. It is still stored, so the output is
    // meaningful only when the result is true.
    ok &= value < 12289;
    coefficients[i] = static_cast<std::uint16_t>(value);
  }
  return ok;
}

bool compress(const std::int16_t* s, std::size_t count, std::uint8_t* out, std::size_t out_size) {
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int value = s[i];
    // This bound also protects the accumulator: 2047 >> 7 is 15, so a coefficient takes at most 8
    // + 16 bits, and with 7 bits waiting that is 31 of 32.
    if (value < -2047 || value > 2047) return false;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    // Sign bit and the low 7 bits of the magnitude.
    acc = (acc << 8) | (value < 0 ? 0x80u : 0u) | (magnitude & 0x7F);
    acc_bits += 8;
    // High bits in unary: k zeros then a one.
    const unsigned k = magnitude >> 7;
    // For -300 the magnitude is 2 * 128 + 44: the byte above is 0x80 | 44 = 0xAC, and k = 2
    // appends the bits 001.
    acc = (acc << (k + 1)) | 1u;
    acc_bits += k + 1;
    while (acc_bits >= 8) {
      acc_bits -= 8;
      if (used >= out_size) return false;
      out[used++] = static_cast<std::uint8_t>(acc >> acc_bits);
    }
    acc &= (1u << acc_bits) - 1;
  }
  if (acc_bits > 0) {
    if (used >= out_size) return false;
    out[used++] = static_cast<std::uint8_t>(acc << (8 - acc_bits));
  }
  // The output length is fixed whatever the coefficients; decompress insists on these zeros.
  for (; used < out_size; ++used) out[used] = 0;
  return true;
}

bool decompress(const std::uint8_t* in, std::size_t in_size, std::int16_t* s, std::size_t count) {
  std::uint32_t acc = 0;
  unsigned acc_bits = 0;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // At most 7 bits are left over from the previous coefficient, so one more byte is enough for
    // the head.
    if (acc_bits < 8) {
      if (pos >= in_size) return false;
      acc = (acc << 8) | in[pos++];
      acc_bits += 8;
    }
    const std::uint32_t head = (acc >> (acc_bits - 8)) & 0xFF;
    acc_bits -= 8;
    const bool negative = (head & 0x80) != 0;
    std::uint32_t magnitude = head & 0x7F;
    // Unary high part: count zero bits up to the terminating one.
    unsigned k = 0;
    for (;;) {
      if (acc_bits == 0) {
        if (pos >= in_size) return false;
        acc = (acc << 8) | in[pos++];
        acc_bits = 8;
      }
      --acc_bits;
      if ((acc >> acc_bits) & 1u) break;
      // Fifteen zeros are the most allowed, which caps the magnitude at 15 * 128 + 127 = 2047.
      if (++k > 15) return false;
    }
    magnitude |= k << 7;
    // Zero with the sign bit set would be a second encoding of the same s2.
    if (negative && magnitude == 0) return false;
    s[i] = static_cast<std::int16_t>(negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude));
    acc &= (1u << acc_bits) - 1;
  }
  // The unused low bits of the last byte and every following byte must be zero.
  if ((acc & ((1u << acc_bits) - 1)) != 0) return false;
  for (; pos < in_size; ++pos) {
    if (in[pos] != 0) return false;
  }
  return true;
}

}  // namespace fndsa::detail
