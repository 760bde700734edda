// The FFT's fixed roots: every entry is e^(i pi brv9(k) / 512) rounded correctly, including
// the entries where rounding a long double cos or sin to double goes the wrong way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace roots {
#include "../../fndsa/src/fft_roots.inc"
}

namespace {

TEST(FndsaFftRoots, EveryEntryIsTheNearestDouble) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (std::uint32_t k = 0; k < 512; ++k) {
    std::uint32_t r = 0;
    for (int i = 0; i < 9; ++i) r |= ((k >> i) & 1u) << (8 - i);
    const long double angle = pi * r / 512.0L;
    // Within half an ulp, give or take the long double's own error.
    for (const auto& [entry, exact] : {std::pair{roots::kRootRe[k], std::cos(angle)}, std::pair{roots::kRootIm[k], std::sin(angle)}}) {
      const long double half_ulp = (std::nextafter(std::fabs(entry), 2.0) - std::fabs(entry)) / 2.0L;
      EXPECT_LE(std::fabs(entry - exact), half_ulp + 1e-19L) << "k = " << k;
    }
  }
  // cos(pi brv9(350) / 512) = sin(pi brv9(351) / 512) = 0.0674439195636640578979..., just above
  // the midpoint 0.0674439195636640578812... of two doubles; the long double value lies below.
  EXPECT_EQ(roots::kRootRe[350], 0x1.1440134d709b3p-4);
  EXPECT_EQ(roots::kRootIm[351], 0x1.1440134d709b3p-4);
  EXPECT_EQ(roots::kRootRe[0], 1.0);
  EXPECT_EQ(roots::kRootIm[0], 0.0);
  EXPECT_EQ(roots::kRootRe[1], 0.0);  // cos(pi / 2)
  EXPECT_EQ(roots::kRootIm[1], 1.0);
}

}  // namespace
