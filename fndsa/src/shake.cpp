// SHAKE256 wrapper. The algorithm object is fetched once per process; OpenSSL 3.0 squeezes
// an XOF only once per input, so callers ask for all the output they need at once.
#include "shake.hpp"

#include <openssl/evp.h>

#include "common.hpp"

namespace fndsa::detail {
namespace {

const EVP_MD* shake256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHAKE256", nullptr);
  if (!md) throw Failure{Error::internal};
  return md;
}

EVP_MD_CTX* ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

Shake256::Shake256() : context_(EVP_MD_CTX_new()) {
  if (!context_) throw Failure{Error::internal};
  reset();
}

Shake256::~Shake256() { EVP_MD_CTX_free(ctx(context_)); }

void Shake256::reset() {
  if (EVP_DigestInit_ex(ctx(context_), shake256(), nullptr) != 1) throw Failure{Error::internal};
}

void Shake256::absorb(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  if (EVP_DigestUpdate(ctx(context_), data.data(), data.size()) != 1) throw Failure{Error::internal};
}

void Shake256::squeeze(std::span<std::uint8_t> out) {
  if (EVP_DigestFinalXOF(ctx(context_), out.data(), out.size()) != 1) throw Failure{Error::internal};
}

}  // namespace fndsa::detail
