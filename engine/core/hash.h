// Content hashes.
#ifndef ORVANE_ENGINE_CORE_HASH_H_
#define ORVANE_ENGINE_CORE_HASH_H_

#include <string>
#include <string_view>

namespace orvane {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits (asset ids, sync content hashes).
std::string Sha256Hex(std::string_view bytes);

// Incremental form for streamed input.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(std::string_view bytes);
  // Ends the hash; the object must not be updated afterwards.
  std::string FinishHex();

 private:
  void* ctx_;  // EVP_MD_CTX, kept out of this header
};

}  // namespace orvane

#endif  // ORVANE_ENGINE_CORE_HASH_H_
