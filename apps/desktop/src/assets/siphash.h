#pragma once
// SipHash in its 128-bit output form, with the number of compression and finalisation rounds as
// parameters so the same code serves SipHash-1-3 (the asset tables) and SipHash-2-4 (test vectors).

#include <cstdint>
#include <string_view>

namespace quorvex {

struct Hash128 {
  std::uint64_t h1;  // first 64-bit half of the output
  std::uint64_t h2;  // second 64-bit half
  bool operator==(const Hash128&) const = default;
};

// The 128-bit SipHash-c-d of `data` under the keys (k0, k1).
Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data);

// The 64-bit SipHash-c-d of `data` under the keys (k0, k1).
std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  return siphash128(1, 3, k0, k1, data);
}

}  // namespace quorvex
