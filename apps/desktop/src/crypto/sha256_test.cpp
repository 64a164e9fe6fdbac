/*
 * Checks sha256 against well-known digests of the empty string and abc. It also checks that an
 * embedded zero byte changes the digest.
 */
#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace quorvex {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(hex_lower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_lower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(sha256(std::string_view("a\0b", 3)), sha256("ab")) << "a zero byte is part of the input";
}

}  // namespace
}  // namespace quorvex
