/*
 * Computes SHA-256 with a one-shot CNG hash, opening and closing the provider on each call and
 * throwing std::runtime_error on failure.
 */
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "crypto/sha256.h"

namespace quorvex {

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
    throw std::runtime_error("SHA-256 is not available");
  const NTSTATUS status =
      BCryptHash(alg, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                 static_cast<ULONG>(bytes.size()), digest.data(), static_cast<ULONG>(digest.size()));
  // The provider is closed before status is checked, so a failed hash does not leave the handle
  // open.
  BCryptCloseAlgorithmProvider(alg, 0);
  if (status != 0) throw std::runtime_error("SHA-256 failed");
  return digest;
}

}  // namespace quorvex
