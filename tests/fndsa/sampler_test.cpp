// The integer Gaussian sampler against the published known answers (centre, sigma', the
// exact random bytes consumed, the output), and its statistics on fresh randomness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../fndsa/src/sampler.hpp"
#include "vectors.hpp"

namespace {

// Hands out a fixed byte string and fails the test if the sampler wants more.
class FixedBytes final : public fndsa::detail::RandomSource {
 public:
  explicit FixedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Bytes handed to the base class less those still unread in its window. With one byte handed out
  // and not yet read this is 1 - (1 - 0) = 0; once position_ is 1 it is 1.
  std::size_t consumed() const { return handed_ - (size_ - position_); }

 protected:
  // Offers a window of a single byte, so the count is exact and a request beyond the string throws
  // at once instead of returning made-up data.
  void refill() override {
    if (handed_ >= bytes_.size()) throw std::runtime_error("sampler read past its known bytes");
    // Points into bytes_, which must therefore not be resized while the sampler is reading.
    buffer_ = bytes_.data() + handed_;
    size_ = 1;
    position_ = 0;
    handed_ += 1;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  // Number of bytes offered so far, and also the index of the next one.
  std::size_t handed_ = 0;
};

TEST(FndsaSampler, KnownAnswers) {
  struct Case {
    double mu, sigma;
    const char* bytes;
    int z;
  };
  // Each string holds exactly the bytes its case uses up. A rejected candidate makes the sampler
  // draw again, so lengths differ: centre -28.99 takes 11 bytes, the first case 22.
  const Case cases[] = {
      {-91.90471153063714, 1.7037990414754918, "0fc5442ff043d66e91d1eacac64ea5450a22941edc6c", -92},
      {-8.322564895434937, 1.7037990414754918, "f4da0f8d8444d1a77265c2ef6f98bbbb4bee7db8d9b3", -8},
      {-19.096516109216804, 1.7035823083824078, "db47f6d7fb9b19f25c36d6b9334d477a8bc0be68145d", -20},
      {-11.335543982423326, 1.7035823083824078,
       "ae41b4f5209665c74d00dcc1a8168a7bb516b3190cb42c1ded26cd52aed770eca7dd334e0547bcc3c163ce0b", -12},
      {7.9386734193997555, 1.6984647769450156, "31054166c1012780c603ae9b833cec73f2f41ca5807cc89c92158834632f9b1555", 8},
      {-28.990850086867255, 1.6984647769450156, "737e9d68a50a06dbbc6477", -30},
      {-9.071257914091655, 1.6980782114808988, "a98ddd14bf0bf22061d632", -10},
      {-43.88754568839566, 1.6980782114808988, "3cbf6818a68f7ab9991514", -41},
      // The Bernoulli trial of the second iteration reads two bytes.
      {-58.17435547946095, 1.7010983419195522, "6f8633f5bfa5d26848668e3d5ddd46958e97630410587c", -61},
      {-43.58664906684732, 1.7010983419195522, "272bc6c25f5c5ee53f83c43a361fbc7cc91dc783e20a", -46},
      {-34.70565203313315, 1.7009387219711465, "45443c59574c2c3b07e2e1d9071e6d133dbe32754b0a", -34},
      {-44.36009577368896, 1.7009387219711465,
       "6ac116ed60c258e2cbaeab728c4823e6da36e18d08da5d0cc104e21cc7fd1f5ca8d9dbb675266c928448059e", -44},
      {-21.783037079346236, 1.6958406126012802, "68163bc1e2cbf3e18e7426", -23},
      {-39.68827784633828, 1.6958406126012802, "d6a1b51d76222a705a0259", -40},
      {-18.488607061056847, 1.6955259305261838, "f0523bfaa8a394bf4ea5c10f842366fde286d6a30803", -22},
      {-48.39610939101591, 1.6955259305261838, "87bd87e63374cee62127fc6931104aab64f136a0485b", -50},
  };
  for (const auto& c : cases) {
    const auto bytes = qv::test::unhex(c.bytes);
    FixedBytes random(bytes);
    // sample_z takes the reciprocal of the deviation, not the deviation itself.
    EXPECT_EQ(fndsa::detail::sample_z(random, c.mu, 1.0 / c.sigma), c.z) << "mu " << c.mu;
    // The right integer from the wrong number of bytes is still a failure, since later draws from
    // the same stream would then be shifted.
    EXPECT_EQ(random.consumed(), bytes.size()) << "mu " << c.mu;
  }
}

TEST(FndsaSampler, MeanAndVarianceMatchTheDiscreteGaussian) {
  struct Case {
    double mu, sigma;
  };
  for (const Case c : {Case{0.0, 1.2778336969128336}, Case{-17.25, 1.5}, Case{3.7, 1.8205}}) {
    // This randomness is not seeded, so results vary between runs and the bounds below must leave
    // room for chance.
    auto& random = fndsa::detail::thread_random();
    const int count = 40000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < count; ++i) {
      const double z = fndsa::detail::sample_z(random, c.mu, 1.0 / c.sigma);
      sum += z;
      sum2 += z * z;
    }
    // Exact moments of D_{Z, mu, sigma} by summation.
    double weight = 0, mean = 0, second = 0;
    // Forty integers either side is more than 21 deviations even for sigma 1.8205, so the tail
    // left out is far below double precision. The cast truncates toward zero, so -17.25 gives the
    // range -57 to 23.
    for (int z = static_cast<int>(c.mu) - 40; z <= static_cast<int>(c.mu) + 40; ++z) {
      // The constant factor of the density is left out because dividing by weight cancels it.
      const double w = std::exp(-(z - c.mu) * (z - c.mu) / (2 * c.sigma * c.sigma));
      weight += w;
      mean += w * z;
      second += w * z * z;
    }
    // The mean has to be normalised first, as the variance on the next line uses it.
    mean /= weight;
    const double variance = second / weight - mean * mean;
    const double sample_mean = sum / count;
    const double sample_variance = sum2 / count - sample_mean * sample_mean;
    // Five standard errors.
    EXPECT_NEAR(sample_mean, mean, 5 * std::sqrt(variance / count)) << c.mu;
    // For a nearly normal distribution the standard error of the variance is variance * sqrt(2 /
    // count). With sigma 1.5 the tolerance is about 5 * 2.25 * 0.0071 = 0.08, against 0.0375 for
    // the mean.
    EXPECT_NEAR(sample_variance, variance, 5 * variance * std::sqrt(2.0 / count)) << c.mu;
  }
}

}  // namespace
