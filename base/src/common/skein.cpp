#include "common/skein.hpp"

#include <bit>
#include <cstring>

#include "common/hex.hpp"
#include "common/little_endian.hpp"

namespace qv {
namespace {

using Words = std::array<std::uint64_t, 4>;

// UBI tweak word 1: block type in bits 56 to 61, first-block flag bit 62, final flag bit 63.
constexpr std::uint64_t kTypeConfig = std::uint64_t{4} << 56;
constexpr std::uint64_t kTypeMessage = std::uint64_t{48} << 56;
constexpr std::uint64_t kTypeOutput = std::uint64_t{63} << 56;
constexpr std::uint64_t kFirst = std::uint64_t{1} << 62;
constexpr std::uint64_t kFinal = std::uint64_t{1} << 63;

// Key-schedule parity constant of Threefish (Skein 1.3).
constexpr std::uint64_t kKeyScheduleParity = 0x1BD11BDAA9FC1A22ULL;

// Four Threefish-256 rounds: MIX on the word pairs, with the word permutation (0 3 2 1)
// folded into which pairs the next round mixes.
constexpr void four_rounds(Words& x, int r0, int r1, int r2, int r3, int r4, int r5, int r6, int r7) {
  x[0] += x[1]; x[1] = std::rotl(x[1], r0) ^ x[0]; x[2] += x[3]; x[3] = std::rotl(x[3], r1) ^ x[2];
  x[0] += x[3]; x[3] = std::rotl(x[3], r2) ^ x[0]; x[2] += x[1]; x[1] = std::rotl(x[1], r3) ^ x[2];
  x[0] += x[1]; x[1] = std::rotl(x[1], r4) ^ x[0]; x[2] += x[3]; x[3] = std::rotl(x[3], r5) ^ x[2];
  x[0] += x[3]; x[3] = std::rotl(x[3], r6) ^ x[0]; x[2] += x[1]; x[1] = std::rotl(x[1], r7) ^ x[2];
}

// Adds subkey `s`: key words k[(s+i) mod 5], tweak words t[s mod 3] and t[(s+1) mod 3], and s.
template <unsigned S>
constexpr void inject_subkey(Words& x, const std::uint64_t (&k)[5], const std::uint64_t (&t)[3]) {
  x[0] += k[S % 5];
  x[1] += k[(S + 1) % 5] + t[S % 3];
  x[2] += k[(S + 2) % 5] + t[(S + 1) % 3];
  x[3] += k[(S + 3) % 5] + S;
}

// Eight rounds and the two subkeys that follow them: subkeys S and S + 1.
template <unsigned S>
constexpr void eight_rounds(Words& x, const std::uint64_t (&k)[5], const std::uint64_t (&t)[3]) {
  four_rounds(x, 14, 16, 52, 57, 23, 40, 5, 37);
  inject_subkey<S>(x, k, t);
  four_rounds(x, 25, 33, 46, 12, 58, 22, 32, 32);
  inject_subkey<S + 1>(x, k, t);
}

// One UBI step: chain = Threefish-256(key = chain, tweak, block) XOR block.
constexpr void ubi_block(Words& chain, const Words& block, std::uint64_t tweak0, std::uint64_t tweak1) {
  const std::uint64_t k[5] = {chain[0], chain[1], chain[2], chain[3],
                              kKeyScheduleParity ^ chain[0] ^ chain[1] ^ chain[2] ^ chain[3]};
  const std::uint64_t t[3] = {tweak0, tweak1, tweak0 ^ tweak1};
  Words x = block;
  inject_subkey<0>(x, k, t);
  eight_rounds<1>(x, k, t);
  eight_rounds<3>(x, k, t);
  eight_rounds<5>(x, k, t);
  eight_rounds<7>(x, k, t);
  eight_rounds<9>(x, k, t);
  eight_rounds<11>(x, k, t);
  eight_rounds<13>(x, k, t);
  eight_rounds<15>(x, k, t);
  eight_rounds<17>(x, k, t);
  for (std::size_t i = 0; i < 4; ++i) chain[i] = x[i] ^ block[i];
}

// The chaining value after the configuration block: schema "SHA3" (bytes 'S','H','A','3'),
// version 1, output length 256 bits, no tree parameters. Computed once, at compile time.
constexpr Words configured_chain() {
  Words chain{};
  const Words config = {0x0000000133414853ULL, 256, 0, 0};
  ubi_block(chain, config, 32, kTypeConfig | kFirst | kFinal);
  return chain;
}

constexpr Words kInitialChain = configured_chain();

Words load_block(const std::uint8_t* bytes) {
  Words block;
  for (std::size_t i = 0; i < 4; ++i) block[i] = load_little_endian<std::uint64_t>(bytes + 8 * i);
  return block;
}

}  // namespace

Skein256::Skein256() : chain_(kInitialChain) {}

void Skein256::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  // The last block of the message is processed only by digest(), with the final flag, so a
  // full block stays buffered until more input proves it is not the last.
  if (buffered_ + size > buffer_.size()) {
    if (buffered_ > 0) {
      const std::size_t fill = buffer_.size() - buffered_;
      std::memcpy(buffer_.data() + buffered_, data, fill);
      data += fill;
      size -= fill;
      position_ += buffer_.size();
      ubi_block(chain_, load_block(buffer_.data()), position_, kTypeMessage | (first_block_ ? kFirst : 0));
      first_block_ = false;
      buffered_ = 0;
    }
    while (size > buffer_.size()) {
      position_ += buffer_.size();
      ubi_block(chain_, load_block(data), position_, kTypeMessage | (first_block_ ? kFirst : 0));
      first_block_ = false;
      data += buffer_.size();
      size -= buffer_.size();
    }
  }
  if (size > 0) {
    std::memcpy(buffer_.data() + buffered_, data, size);
    buffered_ += size;
  }
}

void Skein256::update(std::string_view bytes) {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Skein256Digest Skein256::digest() const {
  Words chain = chain_;
  std::array<std::uint8_t, 32> last{};
  std::memcpy(last.data(), buffer_.data(), buffered_);
  ubi_block(chain, load_block(last.data()), position_ + buffered_,
            kTypeMessage | kFinal | (first_block_ ? kFirst : 0));
  // Output stage: one counter block (counter 0) of 8 significant bytes.
  ubi_block(chain, Words{0, 0, 0, 0}, 8, kTypeOutput | kFirst | kFinal);
  Skein256Digest out;
  for (std::size_t i = 0; i < 4; ++i) store_little_endian<std::uint64_t>(out.data() + 8 * i, chain[i]);
  return out;
}

Skein256Digest skein_256_digest(std::span<const std::uint8_t> bytes) {
  Skein256 hasher;
  hasher.update(bytes);
  return hasher.digest();
}

Skein256Digest skein_256_digest(std::string_view bytes) {
  Skein256 hasher;
  hasher.update(bytes);
  return hasher.digest();
}

std::string skein_256_hash_data(std::span<const std::uint8_t> bytes) { return hex_encode(skein_256_digest(bytes)); }

std::string skein_256_hash_data(std::string_view bytes) { return hex_encode(skein_256_digest(bytes)); }

}  // namespace qv
