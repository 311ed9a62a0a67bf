/*
 * Computes SHA-256 with OpenSSL's EVP interface, either in one call or incrementally through an
 * owned digest context, and writes the digest bytes as lower-case hexadecimal.
 */
#include "engine/core/hash.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace orvane {

namespace {
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// Each byte gives two digits, high nibble first: 0xab becomes "ab".
std::string Hex(const unsigned char* md, unsigned n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}
}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  // There is no error return: if the context cannot be created or initialized, the process aborts.
  if (!ctx_ || EVP_DigestInit_ex(Ctx(ctx_), EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(Ctx(ctx_)); }

void Sha256::Update(std::string_view bytes) {
  EVP_DigestUpdate(Ctx(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::FinishHex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  // OpenSSL sets n to the digest length, 32 bytes for SHA-256, which gives 64 hex digits.
  EVP_DigestFinal_ex(Ctx(ctx_), md, &n);
  return Hex(md, n);
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  return Hex(md, n);
}

}  // namespace orvane
