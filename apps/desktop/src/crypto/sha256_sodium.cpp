/*
 * Computes SHA-256 with libsodium's one-shot hash into a zeroed 32-byte array returned by value.
 */
#include <sodium.h>

#include "crypto/sha256.h"

namespace quorvex {

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

}  // namespace quorvex
