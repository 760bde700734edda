// Keys and signatures do not depend on the rounding mode the calling thread happens to have:
// another library in the process may change it at any time.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "../../fndsa/src/common.hpp"
#include "fndsa/fndsa.hpp"
#include "vectors.hpp"

namespace {

using qv::test::fndsa_vectors;

struct Mode {
  int mode;
  const char* name;
};
constexpr Mode kModes[] = {
    {FE_TONEAREST, "to nearest"}, {FE_DOWNWARD, "downward"}, {FE_UPWARD, "upward"}, {FE_TOWARDZERO, "toward zero"}};

// Sets a rounding mode for one scope of the test.
class ScopedMode {
 public:
  // The destructor goes back to FE_TONEAREST, not to the mode found on entry, so these scopes must
  // not be nested. fesetround acts on the calling thread.
  explicit ScopedMode(int mode) { std::fesetround(mode); }
  ~ScopedMode() { std::fesetround(FE_TONEAREST); }
};

TEST(FndsaRounding, EverythingWorksUnderEveryModeAndLeavesTheModeAlone) {
  const auto& v = fndsa_vectors();  // parsed under the default mode
  const std::vector<std::uint8_t> message(32, 0x6d);
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const ScopedMode scoped(m.mode);

    fndsa::KeyPair pair;
    ASSERT_FALSE(fndsa::generate_keypair(pair).has_value());
    // The library must hand back the caller's mode, not the default one. Checking after key
    // generation and again after signing shows which call changed it.
    EXPECT_EQ(std::fegetround(), m.mode);
    std::vector<std::uint8_t> own(fndsa::kSignatureSize);
    ASSERT_FALSE(fndsa::sign(pair.signing_key, message, own).has_value());
    EXPECT_TRUE(fndsa::verify(pair.verifying_key, message, own));

    for (std::size_t k = 0; k < v.keys.size(); ++k) {
      std::vector<std::uint8_t> signature(fndsa::kSignatureSize), recovered(fndsa::kVerifyingKeySize);
      // Signatures are random, so they can't be compared with stored bytes; verifying them is the
      // test. The recovered public key below is deterministic and is compared byte for byte.
      const auto error = fndsa::sign(v.keys[k].signing_key, message, signature);
      ASSERT_FALSE(error.has_value()) << "key " << k << ": " << fndsa::error_text(*error);
      EXPECT_EQ(std::fegetround(), m.mode);
      EXPECT_TRUE(fndsa::verify(v.keys[k].verifying_key, message, signature)) << "key " << k;
      ASSERT_FALSE(fndsa::public_key_from_signing_key(v.keys[k].signing_key, recovered).has_value());
      EXPECT_EQ(recovered, v.keys[k].verifying_key) << "key " << k;
    }
    for (const auto& sig : v.signatures) {
      EXPECT_TRUE(fndsa::verify(v.keys[sig.key].verifying_key, sig.message, sig.signature));
    }
    for (const auto& reject : v.rejects) {
      EXPECT_FALSE(fndsa::verify(v.keys[reject.key].verifying_key, reject.message, reject.signature)) << reject.why;
    }
  }
}

TEST(FndsaRounding, IntegerRoundingIsToNearestEvenInEveryMode) {
  struct Case {
    double x;
    std::int64_t nearest;
  };
  // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Near 2^40 the same
  // rule takes ...777.5 to ...778. The sums with hexadecimal constants are exact in a double, so
  // no mode can alter the inputs. A conversion that followed the current mode would turn 2.4999999
  // into 3 under FE_UPWARD and -3.7 into -3 under FE_TOWARDZERO.
  const Case cases[] = {
      {0.0, 0},     {0.5, 0},          {1.5, 2},   {2.5, 2},   {-0.5, 0},  {-1.5, -2}, {-2.5, -2},
      {2.4999999, 2}, {2.5000001, 3},  {-3.7, -4}, {-3.2, -3}, {12289.0, 12289},
      {0x1p52 + 1, 4503599627370497}, {-(0x1p40 + 0.5), -1099511627776}, {0x1p40 + 1.5, 1099511627778},
  };
  for (const Mode& m : kModes) {
    const ScopedMode scoped(m.mode);
    for (const Case& c : cases) {
      EXPECT_EQ(fndsa::detail::round_to_integer(c.x), c.nearest) << m.name << ", x = " << c.x;
    }
  }
}

}  // namespace
