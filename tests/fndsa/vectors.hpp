// The known-answer vectors of FN-DSA-512 (tests/data/fn-dsa-512.json), decoded once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::test {

struct VectorKey {
  std::vector<std::uint8_t> signing_key, verifying_key;
};

struct VectorSignature {
  std::size_t key;
  std::vector<std::uint8_t> message, signature;
  std::uint64_t squared_norm;
};

struct VectorReject {
  std::size_t key;
  std::vector<std::uint8_t> message, signature;
  std::string why;
};

struct Vectors {
  std::vector<VectorKey> keys;
  std::vector<VectorSignature> signatures;
  std::vector<VectorReject> rejects;
  nlohmann::json details;
};

const Vectors& fndsa_vectors();

// Hexadecimal text to bytes; the test fails on bad input.
std::vector<std::uint8_t> unhex(const std::string& text);

}  // namespace qv::test
