// The NTT modulo q with AVX2: sixteen coefficients per register, the same butterflies in the
// same order as the portable code, and every intermediate value reduced to [0, q) as there,
// so both give exactly the same output. Compiled for AVX2 function by function; modq.cpp
// calls it only where the processor has AVX2.
//
// Multiplication by a fixed twiddle factor w uses its companion w' = floor(w 2^16 / q):
// for a < 2^16, a w - floor(a w' / 2^16) q lies in [0, 2q), so one conditional subtraction
// makes it exact. A conditional subtraction of q from r in [0, 2q) is min(r, r - q) on
// unsigned 16-bit lanes (r - q wraps above r when r < q). None of it branches on the values.
//
// Levels with half-blocks of 16 or more coefficients work on whole registers. The last four
// levels (half-blocks of 8, 4, 2, 1) work on 32 coefficients at a time: two registers are
// rearranged so that one holds every first half and the other every matching second half,
// the butterflies run on the pair, and the same rearrangement, its own inverse, puts them back.
#include "ntt_tables.hpp"

#if FNDSA_AVX2_PATH

#include <immintrin.h>

#include <array>

#define FNDSA_AVX2 __attribute__((target("avx2")))

namespace fndsa::detail::avx2 {
namespace {

// floor(w 2^16 / q), the companion of a twiddle factor.
constexpr std::uint16_t companion(std::uint32_t w) { return static_cast<std::uint16_t>((w << 16) / kQ); }

constexpr std::uint32_t kTwoToThe16ModQ = (1u << 16) % kQ;

// The last four levels of the forward (and the first four of the inverse) transform. For
// half-block length 8 >> level and chunk c of 32 coefficients, the factors in the lanes of
// the register of first halves as rearranged below.
struct ChunkFactors {
  alignas(32) std::uint16_t w[4][kN / 32][16];
  alignas(32) std::uint16_t w_companion[4][kN / 32][16];
};

// For every lane of the register of first halves (level: half-blocks of 8 >> level), the
// index of its coefficient within the 32 of a chunk. Mirrors split() below.
constexpr std::array<std::uint8_t, 16> first_half_indices(int level) {
  std::array<std::uint8_t, 16> index{};
  for (int lane = 0; lane < 16; ++lane) {
    const int half = lane / 8;   // 128-bit half of the register
    const int within = lane % 8;  // lane within it
    int p = 0;
    switch (level) {
      case 0:  // 8: low halves of A then B
        p = half * 16 + within;
        break;
      case 1:  // 4: low 64 bits of each 128-bit half of A, then of B
        p = (within / 4) * 16 + half * 8 + within % 4;
        break;
      case 2:  // 2: even 32-bit words of A and B, alternating
        p = ((within / 2) % 2) * 16 + half * 8 + (within / 4) * 4 + within % 2;
        break;
      default:  // 1: even 16-bit words of A and B, alternating
        p = (within % 2) * 16 + half * 8 + (within / 2) * 2;
        break;
    }
    index[static_cast<std::size_t>(lane)] = static_cast<std::uint8_t>(p);
  }
  return index;
}

constexpr ChunkFactors make_chunk_factors(const std::uint16_t* zeta) {
  ChunkFactors t{};
  for (int level = 0; level < 4; ++level) {
    const std::size_t len = 8u >> level;
    const auto index = first_half_indices(level);
    for (std::size_t chunk = 0; chunk < kN / 32; ++chunk) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        const std::size_t p = chunk * 32 + index[lane];
        const std::uint32_t w = zeta[kN / (2 * len) + p / (2 * len)];
        t.w[level][chunk][lane] = static_cast<std::uint16_t>(w);
        t.w_companion[level][chunk][lane] = companion(w);
      }
    }
  }
  return t;
}

constexpr ChunkFactors kForwardChunks = make_chunk_factors(kNttTables.zeta);
constexpr ChunkFactors kInverseChunks = make_chunk_factors(kNttTables.zeta_inverse);

FNDSA_AVX2 inline __m256i q_vector() { return _mm256_set1_epi16(static_cast<short>(kQ)); }

// r in [0, 2q) to [0, q).
FNDSA_AVX2 inline __m256i reduce_once(__m256i r) { return _mm256_min_epu16(r, _mm256_sub_epi16(r, q_vector())); }

FNDSA_AVX2 inline __m256i add_mod(__m256i a, __m256i b) { return reduce_once(_mm256_add_epi16(a, b)); }

FNDSA_AVX2 inline __m256i sub_mod(__m256i a, __m256i b) {
  return reduce_once(_mm256_add_epi16(_mm256_sub_epi16(a, b), q_vector()));
}

// a w mod q for a in [0, q) and a fixed w with its companion.
FNDSA_AVX2 inline __m256i mul_fixed(__m256i a, __m256i w, __m256i w_companion) {
  const __m256i quotient = _mm256_mulhi_epu16(a, w_companion);
  const __m256i r = _mm256_sub_epi16(_mm256_mullo_epi16(a, w), _mm256_mullo_epi16(quotient, q_vector()));
  return reduce_once(r);
}

FNDSA_AVX2 inline __m256i load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
FNDSA_AVX2 inline void store(std::uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Rearranges two registers of coefficients (a chunk of 32) so that x holds the first and y
// the second halves of the blocks of level `level` (half-blocks of 8 >> level); applied to
// (x, y) it gives the chunk back.
template <int level>
FNDSA_AVX2 inline void split(__m256i a, __m256i b, __m256i& x, __m256i& y) {
  if constexpr (level == 0) {
    x = _mm256_permute2x128_si256(a, b, 0x20);
    y = _mm256_permute2x128_si256(a, b, 0x31);
  } else if constexpr (level == 1) {
    x = _mm256_unpacklo_epi64(a, b);
    y = _mm256_unpackhi_epi64(a, b);
  } else if constexpr (level == 2) {
    x = _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
    y = _mm256_blend_epi32(_mm256_srli_epi64(a, 32), b, 0xAA);
  } else {
    x = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
    y = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
  }
}

template <int level>
FNDSA_AVX2 inline void forward_chunk_level(__m256i& a, __m256i& b, std::size_t chunk) {
  __m256i x, y;
  split<level>(a, b, x, y);
  const __m256i t = mul_fixed(y, load(kForwardChunks.w[level][chunk]), load(kForwardChunks.w_companion[level][chunk]));
  split<level>(add_mod(x, t), sub_mod(x, t), a, b);
}

template <int level>
FNDSA_AVX2 inline void inverse_chunk_level(__m256i& a, __m256i& b, std::size_t chunk) {
  __m256i x, y;
  split<level>(a, b, x, y);
  const __m256i d = mul_fixed(sub_mod(x, y), load(kInverseChunks.w[level][chunk]),
                              load(kInverseChunks.w_companion[level][chunk]));
  split<level>(add_mod(x, y), d, a, b);
}

}  // namespace

FNDSA_AVX2 void ntt(std::uint16_t* a) {
  std::size_t k = 1;
  for (std::size_t len = kN / 2; len >= 16; len >>= 1) {
    for (std::size_t start = 0; start < kN; start += 2 * len) {
      const std::uint32_t zeta = kNttTables.zeta[k++];
      const __m256i w = _mm256_set1_epi16(static_cast<short>(zeta));
      const __m256i w_companion = _mm256_set1_epi16(static_cast<short>(companion(zeta)));
      for (std::size_t j = start; j < start + len; j += 16) {
        const __m256i x = load(a + j);
        const __m256i t = mul_fixed(load(a + j + len), w, w_companion);
        store(a + j + len, sub_mod(x, t));
        store(a + j, add_mod(x, t));
      }
    }
  }
  for (std::size_t chunk = 0; chunk < kN / 32; ++chunk) {
    __m256i lo = load(a + 32 * chunk);
    __m256i hi = load(a + 32 * chunk + 16);
    forward_chunk_level<0>(lo, hi, chunk);
    forward_chunk_level<1>(lo, hi, chunk);
    forward_chunk_level<2>(lo, hi, chunk);
    forward_chunk_level<3>(lo, hi, chunk);
    store(a + 32 * chunk, lo);
    store(a + 32 * chunk + 16, hi);
  }
}

FNDSA_AVX2 void inverse_ntt(std::uint16_t* a) {
  for (std::size_t chunk = 0; chunk < kN / 32; ++chunk) {
    __m256i lo = load(a + 32 * chunk);
    __m256i hi = load(a + 32 * chunk + 16);
    inverse_chunk_level<3>(lo, hi, chunk);
    inverse_chunk_level<2>(lo, hi, chunk);
    inverse_chunk_level<1>(lo, hi, chunk);
    inverse_chunk_level<0>(lo, hi, chunk);
    store(a + 32 * chunk, lo);
    store(a + 32 * chunk + 16, hi);
  }
  // The division by 512 is folded into the last level: both outputs of each of its
  // butterflies are multiplied by 512^-1 (exact modulo q, so the values are unchanged).
  const std::uint32_t n_inverse = kNttTables.n_inverse;
  for (std::size_t len = 16; len < kN; len <<= 1) {
    const std::size_t blocks = kN / (2 * len);
    const bool last = len == kN / 2;
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(n_inverse));
    const __m256i scale_companion = _mm256_set1_epi16(static_cast<short>(companion(n_inverse)));
    for (std::size_t b = 0; b < blocks; ++b) {
      std::uint32_t zeta_inverse = kNttTables.zeta_inverse[blocks + b];
      if (last) zeta_inverse = mul_mod(zeta_inverse, n_inverse);
      const __m256i w = _mm256_set1_epi16(static_cast<short>(zeta_inverse));
      const __m256i w_companion = _mm256_set1_epi16(static_cast<short>(companion(zeta_inverse)));
      const std::size_t start = b * 2 * len;
      for (std::size_t j = start; j < start + len; j += 16) {
        const __m256i x = load(a + j);
        const __m256i y = load(a + j + len);
        __m256i sum = add_mod(x, y);
        if (last) sum = mul_fixed(sum, scale, scale_companion);
        store(a + j, sum);
        store(a + j + len, mul_fixed(sub_mod(x, y), w, w_companion));
      }
    }
  }
}

// a b mod q for a, b in [0, q): a Montgomery product (a b 2^-16 mod q, in (-q, q)), moved
// into [0, q), then multiplied by 2^16 mod q.
FNDSA_AVX2 void pointwise_mul(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b) {
  // q^-1 mod 2^16.
  constexpr std::uint32_t kQInverse = [] {
    std::uint32_t x = 1;
    for (int i = 0; i < 4; ++i) x = (x * (2 - kQ * x)) & 0xFFFF;
    return x;
  }();
  static_assert(((kQInverse * kQ) & 0xFFFF) == 1);
  const __m256i q = q_vector();
  const __m256i q_inverse = _mm256_set1_epi16(static_cast<short>(kQInverse));
  const __m256i r = _mm256_set1_epi16(static_cast<short>(kTwoToThe16ModQ));
  const __m256i r_companion = _mm256_set1_epi16(static_cast<short>(companion(kTwoToThe16ModQ)));
  for (std::size_t j = 0; j < kN; j += 16) {
    const __m256i x = load(a + j);
    const __m256i y = load(b + j);
    const __m256i m = _mm256_mullo_epi16(_mm256_mullo_epi16(x, y), q_inverse);
    const __m256i montgomery = _mm256_sub_epi16(_mm256_mulhi_epi16(x, y), _mm256_mulhi_epi16(m, q));
    // (-q, q) to [0, q): a negative value read unsigned is above every value plus q.
    const __m256i canonical = _mm256_min_epu16(montgomery, _mm256_add_epi16(montgomery, q));
    store(out + j, mul_fixed(canonical, r, r_companion));
  }
}

}  // namespace fndsa::detail::avx2

#endif
