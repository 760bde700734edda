// Key generation.
//
// f and g are drawn coefficient by coefficient from a discrete Gaussian of
// sigma = 1.17 sqrt(q / 1024), each polynomial again until its coefficient sum is odd (an
// even resultant could never be coprime with the other). A pair is kept only if
//   ||f||^2 + ||g||^2 < 16823,
//   f is invertible mod q (then h = g / f mod q is the public key),
//   the caller's filter accepts the verifying key,
//   the Gram-Schmidt companion (q f* / (f f* + g g*), q g* / (f f* + g g*)) has squared
//   norm below 1.17^2 q,
//   NTRUSolve finds F, G within [-127, 127].
// Every test is a function of (f, g) alone, so their order does not change which pairs are
// accepted; the cheap ones come first and NTRUSolve, by far the most expensive, last.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common.hpp"
#include "fft.hpp"
#include "modq.hpp"
#include "ntru_solve.hpp"
#include "random.hpp"
#include "signing_key.hpp"

namespace fndsa {
namespace detail {
namespace {

// Candidates (f, g) drawn before giving up. Without a filter about 1.5 are needed, under a
// filter passing one key in 256 about 400; a million fail only for a filter that passes
// almost nothing (or a broken random source).
constexpr std::uint32_t kMaxCandidates = 1u << 20;

// Magnitude table of D_{Z, sigma}: threshold[i] = 2^15 P(|z| <= i) for i in [0, 17), so a
// uniform 15-bit u gives |z| = (number of thresholds <= u) and one more bit the sign. This
// 16 bits per coefficient is the precision the key distribution is defined with;
// magnitudes above 17 have probability below 2^-16.
struct CoefficientTable {
  static constexpr int kCount = 17;
  std::int16_t threshold[kCount];

  CoefficientTable() {
    const long double sigma = 1.17L * std::sqrt(12289.0L / 1024.0L);
    long double weight[32];
    long double total = 0;
    for (int i = 0; i < 32; ++i) {
      // Both signs of a non-zero magnitude.
      weight[i] = (i == 0 ? 1 : 2) * std::exp(-static_cast<long double>(i * i) / (2 * sigma * sigma));
      total += weight[i];
    }
    long double cumulative = 0;
    for (int i = 0; i < kCount; ++i) {
      cumulative += weight[i];
      const long double scaled = std::round(cumulative / total * 32768.0L);
      threshold[i] = scaled >= 32767.0L ? std::int16_t{32767} : static_cast<std::int16_t>(scaled);
    }
  }
};

const CoefficientTable& coefficient_table() {
  static const CoefficientTable table;
  return table;
}

// One polynomial with an odd coefficient sum. Every threshold is compared for every
// coefficient, without a branch, so the time does not depend on the values. The magnitude
// of one coefficient is counted in a register, thresholds held locally: the compiler keeps
// them out of memory (the output may alias anything), and sanitiser builds check far fewer
// accesses than a pass over the whole polynomial per threshold.
void sample_small(RandomSource& random, std::int8_t* out) {
  const CoefficientTable& table = coefficient_table();
  std::array<int, CoefficientTable::kCount> thresholds;
  for (int t = 0; t < CoefficientTable::kCount; ++t) thresholds[t] = table.threshold[t];
  SecretArray<std::uint16_t, kN> y;
  // Half of all draws have an odd sum; 256 failures in a row mean a broken generator.
  for (int attempt = 0; attempt < 256; ++attempt) {
    random.fill(reinterpret_cast<std::uint8_t*>(y.data()), sizeof(std::uint16_t) * kN);
    int sum = 0;
    for (std::size_t j = 0; j < kN; ++j) {
      const int u = y[j] >> 1;
      int magnitude = 0;
      for (const int threshold : thresholds) magnitude += u >= threshold;
      const int negative = -static_cast<int>(y[j] & 1);
      out[j] = static_cast<std::int8_t>((magnitude ^ negative) - negative);
      sum += magnitude;
    }
    // The sign of a coefficient does not change its parity.
    if (sum & 1) return;
  }
  throw Failure{Error::internal};
}

// A key search shared by one or more workers.
//
// Every candidate that the filter accepts takes the next ticket; the key is the accepted
// candidate with the lowest ticket that also passes the remaining tests. Tickets are taken
// in the order in which candidates reach the filter, and that order does not depend on the
// candidates' values (sampling, the division and the filter take the same time for every
// value), so the tickets form a sequence of independent filtered candidates and the key is
// the first full key pair of that sequence: distributed exactly as one key pair drawn until
// the filter accepts it, whatever the number of workers. A worker stops as soon as a lower
// ticket holds a key, also in the middle of NTRUSolve; one that still holds a lower ticket
// finishes it, since it might win.
class Search {
 public:
  Search(KeyPair& out, const KeyFilter& accept) : out_(out), accept_(accept) {}

  // Draws candidates until this search has a key, fails, or runs out of attempts.
  void work() {
    const RoundToNearest rounding;
    try {
      draw();
    } catch (const Failure& failure) {
      fail(failure.error);
    }
  }

  std::optional<Error> result() const {
    if (best_ != kNone) return std::nullopt;
    return error_.value_or(Error::internal);
  }

 private:
  static constexpr std::uint64_t kNone = UINT64_MAX;

  bool done() const { return best_.load(std::memory_order_acquire) != kNone || failed_.load(std::memory_order_acquire); }

  void draw() {
    RandomSource& random = thread_random();
    SecretArray<std::int8_t, kN> f, g, F, G;
    SecretArray<std::uint8_t, kSigningKeySize> signing_key;
    PolyQ h;
    std::array<std::uint8_t, kVerifyingKeySize> verifying_key;
    for (std::uint32_t candidate = 0; candidate < kMaxCandidates; ++candidate) {
      if (done()) return;
      sample_small(random, f.data());
      sample_small(random, g.data());
      if (!small_norm_ok(f.data(), g.data())) continue;
      if (!divide_small(h.data(), g.data(), f.data())) continue;
      encode_verifying_key(h, verifying_key);
      if (accept_ && !accept_(verifying_key)) continue;
      const std::uint64_t ticket = next_ticket_.fetch_add(1);
      const auto beaten = [&] { return best_.load(std::memory_order_acquire) < ticket; };
      if (beaten()) return;
      if (!orthogonal_norm_ok(f.data(), g.data())) continue;
      if (!ntru_solve(f.data(), g.data(), F.data(), G.data(), beaten)) {
        if (beaten()) return;
        continue;
      }
      if (!encode_signing_key(f.data(), g.data(), F.data(), signing_key)) continue;
      const std::lock_guard lock(mutex_);
      if (ticket < best_.load()) {
        out_.signing_key = signing_key;
        out_.verifying_key = verifying_key;
        best_.store(ticket, std::memory_order_release);
      }
      return;
    }
    // Out of attempts: the search fails only when no worker finds a key.
  }

  void fail(Error error) {
    const std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    failed_.store(true, std::memory_order_release);
  }

  KeyPair& out_;
  const KeyFilter& accept_;
  std::atomic<std::uint64_t> next_ticket_{0};
  std::atomic<std::uint64_t> best_{kNone};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards out_ and error_
  std::optional<Error> error_;
};

// The processors this thread may run on (taskset and cgroup limits included).
unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace
}  // namespace detail

std::optional<Error> generate_keypair(KeyPair& out, const KeyFilter& accept) {
  detail::Search search(out, accept);
  search.work();
  return search.result();
}

std::optional<Error> generate_keypair_parallel(KeyPair& out, const KeyFilter& accept, unsigned threads) {
  if (threads == 0) threads = detail::available_processors();
  detail::Search search(out, accept);
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([&search] { search.work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the search is only slower.
  }
  search.work();
  for (auto& helper : helpers) helper.join();
  return search.result();
}

}  // namespace fndsa
