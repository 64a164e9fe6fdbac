#pragma once
// Semantic versions (2.0.0) as the update feed and the signature's trusted comment write them.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quorvex {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers

  // The normalised form: "1.2.3-pre.1+build".
  std::string text() const;
  bool operator==(const Version&) const = default;
};

// Parses `text` after dropping any leading letters 'v'; the error names what is wrong.
Result<Version> parse_version(std::string_view text);

// Precedence: major, minor, patch, then the pre-release (a version without one ranks above the
// same version with one), then the build metadata as the last tie-break.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace quorvex
