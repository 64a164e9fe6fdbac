#include "assets/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

TEST(SipHash, OneThreeSixtyFourMatchesKnownDigestsUnderZeroKeys) {
  // Digests of SipHash-1-3 with the keys (0, 0), as produced by an independent implementation.
  struct Case {
    std::string input;
    std::uint64_t digest;
  } cases[] = {
      {"", 0xd1fba762150c532cULL},
      {"a", 0x407448d2b89b1813ULL},
      {"/index.html", 0x400c586a6e2df20aULL},
      {"hello world, 16+", 0x300916b55c7531c4ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash64(1, 3, 0, 0, c.input), c.digest) << c.input;
}

TEST(SipHash, TwoFourMatchesReferenceVectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash64(2, 4, k0, k1, ""), 0x726fdb47dd0e0e31ULL);
  std::string fifteen;
  for (char c = 0; c < 15; ++c) fifteen += c;
  EXPECT_EQ(siphash64(2, 4, k0, k1, fifteen), 0xa129ca6149be45e5ULL);
  // 128-bit output of the empty message: bytes a3 81 7f 04 ba 25 a8 e6 6d f6 72 14 c7 55 02 93.
  EXPECT_EQ(siphash128(2, 4, k0, k1, ""), (Hash128{0xe6a825ba047f81a3ULL, 0x930255c71472f66dULL}));
}

TEST(SipHash, EveryLengthAroundTheBlockSizeHashesDifferently) {
  // Catches a tail that drops or reuses bytes: prefixes of one text must all differ.
  std::string text = "/_expo/static/js/web/[id]-0123456789abcdef.js";
  Hash128 previous = siphash13_128(0, 42, "");
  for (std::size_t n = 1; n <= text.size(); ++n) {
    const Hash128 h = siphash13_128(0, 42, std::string_view(text).substr(0, n));
    EXPECT_NE(h, previous) << n;
    previous = h;
  }
}

}  // namespace
}  // namespace quorvex
