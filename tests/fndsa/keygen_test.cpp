// Key generation: own keys satisfy the NTRU equation exactly, their public key is g / f,
// the coefficient and norm conditions hold, and a key filter is respected.
#include <gmp.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <cstdint>
#include <vector>

#include "../../fndsa/src/signing_key.hpp"
#include "fndsa/fndsa.hpp"

namespace {

using Poly = std::vector<std::int64_t>;

// Schoolbook product modulo x^512 + 1 over the integers.
Poly multiply(const Poly& a, const Poly& b) {
  Poly out(512, 0);
  for (std::size_t i = 0; i < 512; ++i) {
    for (std::size_t j = 0; j < 512; ++j) {
      if (i + j < 512) {
        out[i + j] += a[i] * b[j];
      } else {
        // x^512 equals -1 in this ring, so terms past degree 511 wrap round with their sign
        // flipped: i = 511 and j = 2 give degree 513, subtracted from coefficient 1.
        out[i + j - 512] -= a[i] * b[j];
      }
    }
  }
  return out;
}

// Widens the coefficients to 64 bits, so the sums of 512 products in multiply cannot overflow.
template <typename Array>
Poly to_poly(const Array& a) {
  return Poly(a.begin(), a.end());
}

// Returns void because the ASSERT macros need it. A fatal failure leaves only this helper, and the
// calling test goes on.
void expect_valid_key(const fndsa::KeyPair& pair) {
  EXPECT_EQ(pair.signing_key[0], 0x59);
  EXPECT_EQ(pair.verifying_key[0], 0x09);
  std::array<std::uint8_t, 897> recovered{};
  // The returned optional carries an error, so an empty one means success.
  ASSERT_FALSE(fndsa::public_key_from_signing_key(pair.signing_key, recovered).has_value());
  EXPECT_EQ(recovered, pair.verifying_key);

  fndsa::detail::DecodedKey key;
  ASSERT_FALSE(fndsa::detail::decode_signing_key(pair.signing_key, key).has_value());
  const Poly f = to_poly(key.f), g = to_poly(key.g), F = to_poly(key.F), G = to_poly(key.G), h = to_poly(key.h);
  // f G - g F = q exactly.
  const Poly fG = multiply(f, G), gF = multiply(g, F);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(fG[i] - gF[i], i == 0 ? 12289 : 0) << "coefficient " << i;
  // h f = g mod q.
  const Poly hf = multiply(h, f);
  // The % operator keeps the dividend's sign; adding q and reducing again gives a residue in
  // 0..12288, so a difference of -1 becomes 12288.
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(((hf[i] - g[i]) % 12289 + 12289) % 12289, 0) << i;
  // Norm and parity of (f, g).
  std::int64_t norm = 0, sum_f = 0, sum_g = 0;
  for (std::size_t i = 0; i < 512; ++i) {
    norm += f[i] * f[i] + g[i] * g[i];
    sum_f += f[i];
    sum_g += g[i];
    // The bound is symmetric: -128 would fit a signed byte but fails here.
    ASSERT_LE(std::abs(F[i]), 127);
    ASSERT_LE(std::abs(G[i]), 127);
  }
  EXPECT_LT(norm, 16823);
  // Compared with 0 rather than 1, since an odd negative sum such as -3 leaves -1.
  EXPECT_NE(sum_f % 2, 0);
  EXPECT_NE(sum_g % 2, 0);
}

TEST(FndsaKeygen, OwnKeysAreValidAndSign) {
  fndsa::KeyPair first, second;
  ASSERT_FALSE(fndsa::generate_keypair(first).has_value());
  ASSERT_FALSE(fndsa::generate_keypair(second).has_value());
  expect_valid_key(first);
  expect_valid_key(second);
  EXPECT_NE(first.verifying_key, second.verifying_key);

  const std::vector<std::uint8_t> message(32, 0x5c);
  std::vector<std::uint8_t> a(666), b(666);
  ASSERT_FALSE(fndsa::sign(first.signing_key, message, a).has_value());
  ASSERT_FALSE(fndsa::sign(first.signing_key, message, b).has_value());
  // Same key and same message, yet the signatures must differ: signing is randomised, and both
  // results have to verify.
  EXPECT_NE(a, b);
  EXPECT_TRUE(fndsa::verify(first.verifying_key, message, a));
  EXPECT_TRUE(fndsa::verify(first.verifying_key, message, b));
  EXPECT_FALSE(fndsa::verify(second.verifying_key, message, a));
}

TEST(FndsaKeygen, FilterSeesCandidatesAndDecides) {
  int calls = 0;
  fndsa::KeyPair pair;
  // About one candidate in 16 passes.
  const auto error = fndsa::generate_keypair(pair, [&](std::span<const std::uint8_t, 897> vk) {
    ++calls;
    return (vk[5] & 0x0F) == 0x03;
  });
  ASSERT_FALSE(error.has_value());
  // The pair handed back must be the candidate the filter accepted, not one it turned down.
  EXPECT_EQ(pair.verifying_key[5] & 0x0F, 0x03);
  // The number of candidates is random, so only the lower bound can be checked.
  EXPECT_GE(calls, 1);
  expect_valid_key(pair);
}

TEST(FndsaKeygen, KeyPairWipesItsSigningKey) {
  // The object lives in a local buffer, so its bytes can still be inspected after the destructor
  // has run.
  alignas(fndsa::KeyPair) unsigned char storage[sizeof(fndsa::KeyPair)];
  auto* pair = new (storage) fndsa::KeyPair;
  ASSERT_FALSE(fndsa::generate_keypair(*pair).has_value());
  const std::uint8_t* bytes = pair->signing_key.data();
  pair->~KeyPair();
  for (std::size_t i = 0; i < fndsa::kSigningKeySize; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace

namespace {

// A second GMP user in the process, with its own allocator that counts.
std::atomic<int> gmp_allocations{0};
// GMP's allocation functions are process-wide and may be called from any thread, hence the atomic
// counter.
void* counting_alloc(std::size_t size) {
  ++gmp_allocations;
  return std::malloc(size);
}
void* counting_realloc(void* block, std::size_t, std::size_t size) {
  ++gmp_allocations;
  return std::realloc(block, size);
}
// Frees are not counted, so the counter only grows and an unchanged value means no allocation took
// place.
void counting_free(void* block, std::size_t) { std::free(block); }

TEST(FndsaKeygen, LeavesOtherGmpUsersAlone) {
  void* (*saved_alloc)(std::size_t);
  void* (*saved_realloc)(void*, std::size_t, std::size_t);
  void (*saved_free)(void*, std::size_t);
  mp_get_memory_functions(&saved_alloc, &saved_realloc, &saved_free);
  mp_set_memory_functions(counting_alloc, counting_realloc, counting_free);

  mpz_t x;
  mpz_init_set_ui(x, 3);
  mpz_pow_ui(x, x, 4000);
  const int before = gmp_allocations;
  // Shows that the counting functions are really in use; without this the equality after key
  // generation would prove nothing.
  ASSERT_GT(before, 0);
  for (int i = 0; i < 3; ++i) {
    fndsa::KeyPair pair;
    ASSERT_FALSE(fndsa::generate_keypair(pair).has_value());
  }
  // Key generation neither allocated through GMP nor replaced the other user's functions.
  EXPECT_EQ(gmp_allocations, before);
  void* (*alloc)(std::size_t);
  void* (*realloc)(void*, std::size_t, std::size_t);
  void (*free)(void*, std::size_t);
  mp_get_memory_functions(&alloc, &realloc, &free);
  EXPECT_EQ(alloc, &counting_alloc);
  EXPECT_EQ(realloc, &counting_realloc);
  EXPECT_EQ(free, &counting_free);
  mpz_mul(x, x, x);
  EXPECT_GT(gmp_allocations, before);
  // x is now 3^8000, in base 3 a one followed by 8000 zeros, so 8001 digits: the earlier value
  // survived key generation intact.
  EXPECT_EQ(mpz_sizeinbase(x, 3), 8001u);
  // Cleared before the saved functions return, so the block is freed by the partner of the
  // allocator that made it.
  mpz_clear(x);
  mp_set_memory_functions(saved_alloc, saved_realloc, saved_free);
}

}  // namespace

namespace {

// Runs four searches with four threads each, and checks after each one that the filter is no
// longer being called.
TEST(FndsaKeygen, ParallelSearchUsesEveryThreadAndStopsWhenItReturns) {
  std::mutex mutex;
  std::set<std::thread::id> callers;
  std::atomic<int> calls{0};
  const auto filter = [&](std::span<const std::uint8_t, 897> vk) {
    ++calls;
    {
      // The filter runs on several search threads at once, and std::set needs a lock for
      // concurrent inserts.
      const std::lock_guard lock(mutex);
      callers.insert(std::this_thread::get_id());
    }
    return (vk[7] & 0x3F) == 0x15;  // one in 64
  };
  for (int round = 0; round < 4; ++round) {
    fndsa::KeyPair pair;
    ASSERT_FALSE(fndsa::generate_keypair_parallel(pair, filter, 4).has_value());
    EXPECT_EQ(pair.verifying_key[7] & 0x3F, 0x15);
    expect_valid_key(pair);
    // Nothing of the search is left to call the filter.
    const int after = calls;
    // Gives a thread still searching time to reach the filter and raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, after);
  }
  // The ids are gathered over all four rounds, and two different ones are enough, because a search
  // may end before every thread has tested a candidate.
  EXPECT_GE(callers.size(), 2u);
}

}  // namespace
