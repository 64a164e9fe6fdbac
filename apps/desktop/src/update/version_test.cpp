/*
 * Checks parse_version and compare_versions against fixed tables. Each parse case must either
 * succeed with an expected normalised text or fail. A list in ascending precedence is then
 * compared pair by pair in both directions.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(ParseVersion, ReadsSemanticVersionsAndDropsLeadingV) {
  struct Case {
    const char* text;
    const char* normalised;  // null: refused
  };
  // Accepted rows show that several leading lowercase 'v's are dropped. Refused rows include
  // uppercase 'V', a leading zero in a number, empty or '_' identifiers, and a major part that
  // overflows 64 bits.
  const Case cases[] = {
      {"0.2.40", "0.2.40"},
      {"v0.2.40", "0.2.40"},
      {"vv1.0.0", "1.0.0"},
      {"0.2.40-beta.1", "0.2.40-beta.1"},
      {"1.0.0-alpha-1.0+build.007", "1.0.0-alpha-1.0+build.007"},
      {"1.0.0+sha.5114f85", "1.0.0+sha.5114f85"},
      {"V1.0.0", nullptr},
      {"", nullptr},
      {"v", nullptr},
      {"1.0", nullptr},
      {"1.0.0.0", nullptr},
      {"01.0.0", nullptr},
      {"1.0.0-", nullptr},
      {"1.0.0-01", nullptr},
      {"1.0.0-a..b", nullptr},
      {"1.0.0+", nullptr},
      {"1.0.0-a_b", nullptr},
      {" 1.0.0", nullptr},
      {"1.0.x", nullptr},
      {"99999999999999999999.0.0", nullptr},
  };
  for (const Case& c : cases) {
    const auto v = parse_version(c.text);
    if (c.normalised) {
      // ASSERT stops this test on a failed parse, so v->text() is never read from an error result.
      ASSERT_TRUE(v) << c.text << ": " << v.error();
      EXPECT_EQ(v->text(), c.normalised);
    } else {
      EXPECT_FALSE(v) << c.text;
    }
  }
}

TEST(CompareVersions, FollowsSemanticVersionPrecedence) {
  // Each version ranks strictly below the next.
  const char* ordered[] = {
      "0.2.39-alpha",   "0.2.39-alpha.1", "0.2.39-alpha.beta",
      "0.2.39-beta",    "0.2.39-beta.2",  "0.2.39-beta.11",
      "0.2.39-rc.1",    "0.2.39",         "0.2.39+build.1",
      "0.2.39+build.2", "0.2.40-beta.1",  "0.2.40",
      "0.3.0",          "0.10.0",         "1.0.0",
  };
  // Adjacent pairs only: 15 entries give 14 pairs. Checking both directions catches a comparison
  // that is not antisymmetric.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(compare_versions(*b, *a), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
  }
  // The leading 'v' is dropped before comparing, so both parse to the same version.
  EXPECT_EQ(compare_versions(*parse_version("v0.2.39"), *parse_version("0.2.39")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace quorvex
