/*
 * Computes SipHash with the compression and finalisation round counts given by the caller. absorb
 * xors the keys into four state words and mixes in each full 8-byte little-endian block. It then
 * mixes in a final block that holds the length and the remaining bytes. Each output form xors its
 * own constant into the state and runs the finalisation rounds; the 128-bit form also marks the
 * state during absorb and folds twice.
 */
#include "assets/siphash.h"

#include <bit>

namespace quorvex {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  // One add-rotate-xor round over all four words.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Little-endian load of n ≤ 8 bytes; n = 0 gives 0, which is the tail of a message whose length is
// a multiple of 8.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

// Absorbs the whole message and the length block; leaves the state ready for finalisation.
State absorb(int c_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  // For an 11-byte message, full is 8 and the tail holds 3 bytes.
  const std::size_t full = data.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le(p + i, 8);
    s.v3 ^= m;
    s.rounds(c_rounds);
    s.v0 ^= m;
  }
  // The length goes into the top byte, so only its low 8 bits survive; for 11 bytes this is 0x0B
  // << 56 ORed with the 3 tail bytes.
  const std::uint64_t b = (std::uint64_t{data.size()} << 56) | load_le(p + full, data.size() - full);
  s.v3 ^= b;
  s.rounds(c_rounds);
  s.v0 ^= b;
  return s;
}

}  // namespace

Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  State s = absorb(c_rounds, k0, k1, data, true);
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t h1 = s.fold();
  // The second half continues from the same state after another xor and another run of
  // finalisation rounds.
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  return {h1, s.fold()};
}

std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  State s = absorb(c_rounds, k0, k1, data, false);
  s.v2 ^= 0xff;
  s.rounds(d_rounds);
  return s.fold();
}

}  // namespace quorvex
