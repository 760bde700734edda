#include "common/ripemd160.hpp"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>

namespace qv {
namespace {

// OpenSSL 3.0 releases before 3.0.7 keep RIPEMD-160 only in the legacy provider; later ones
// have it in the default provider as well. Fetch it once from the default library context
// and fall back to a private context with the legacy provider, so the process-wide provider
// set of other OpenSSL users is left alone.
const EVP_MD* fetch_ripemd160() {
  if (EVP_MD* md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr)) return md;
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  if (context != nullptr && OSSL_PROVIDER_load(context, "legacy") != nullptr &&
      OSSL_PROVIDER_load(context, "default") != nullptr) {
    if (EVP_MD* md = EVP_MD_fetch(context, "RIPEMD160", nullptr)) return md;
  }
  // Without a digest no address can be derived; the build requires OpenSSL 3, so this only
  // happens on a broken installation.
  std::fputs("RIPEMD-160 is not available from OpenSSL\n", stderr);
  std::abort();
}

}  // namespace

Ripemd160Digest ripemd160_hash_bytes(std::span<const std::uint8_t> bytes) {
  static const EVP_MD* const md = fetch_ripemd160();
  Ripemd160Digest out{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr) != 1 || length != out.size()) {
    std::fputs("RIPEMD-160 digest failed\n", stderr);
    std::abort();
  }
  return out;
}

}  // namespace qv
