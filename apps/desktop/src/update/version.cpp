/*
 * Parses version text into three numbers plus pre-release and build identifiers, writes a version
 * back as text, and orders two versions. parse_version strips leading 'v's, cuts the build part at
 * the first '+' and the pre-release part at the first '-' before it, and checks each piece.
 * compare_versions orders by the three numbers, then ranks a release above its pre-releases, then
 * compares pre-release identifiers, and lastly build identifiers.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quorvex {
namespace {

// An empty segment is not a number, so "1..2" fails here.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Checks run in order: digits only, then no leading zero ("00" fails, "0" passes), then a fit in
// 64 bits ("18446744073709551616" makes from_chars report out of range).
Result<std::uint64_t> number(std::string_view s, const char* what) {
  if (!is_digits(s)) return std::unexpected(std::string("invalid ") + what + " version number");
  if (s.size() > 1 && s[0] == '0') return std::unexpected(std::string("leading zero in ") + what + " version number");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size())
    return std::unexpected(std::string("value of ") + what + " version number exceeds u64::MAX");
  return value;
}

// Always returns at least one part: "" gives one empty part and "1.2." gives a trailing empty one,
// which the later checks refuse.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Identifiers compare numerically when both are numbers, numbers rank below other text, and a
// shorter list that is a prefix of a longer one ranks below it.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = is_digits(a[i]), nb = is_digits(b[i]);
    if (na && nb) {
      // Without leading zeros, a longer number is a larger one.
      const std::string_view x = std::string_view(a[i]).substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
      const std::string_view y = std::string_view(b[i]).substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
      if (x.size() != y.size()) return x.size() <=> y.size();
      // At equal length without leading zeros, character order is numeric order.
      if (auto c = x.compare(y); c != 0) return c <=> 0;
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]); c != 0) {
      return c <=> 0;
    }
  }
  // All shared identifiers are equal, so "alpha" ranks below "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i ? "." : "-") + pre[i];
  for (std::size_t i = 0; i < build.size(); ++i) out += (i ? "." : "+") + build[i];
  return out;
}

Result<Version> parse_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  Version v;
  std::string_view core = text;
  std::string_view pre, build;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (build.empty()) return std::unexpected("empty identifier segment in build metadata");
  }
  // Only the first '-' splits, so "1.0.0-rc-1" has the single pre-release identifier "rc-1".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return std::unexpected("empty identifier segment in pre-release identifier");
  }
  const auto parts = split(core, '.');
  if (parts.size() != 3)
    return std::unexpected("unexpected end of input while parsing version: expected major.minor.patch");
  auto major = number(parts[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = number(parts[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = number(parts[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) {
      if (!is_identifier(id)) return std::unexpected("invalid pre-release identifier");
      if (is_digits(id) && id.size() > 1 && id[0] == '0')
        return std::unexpected("invalid leading zero in pre-release identifier");
      v.pre.emplace_back(id);
    }
  }
  if (!build.empty()) {
    // Unlike pre-release identifiers, build identifiers keep leading zeros.
    for (std::string_view id : split(build, '.')) {
      if (!is_identifier(id)) return std::unexpected("invalid build metadata identifier");
      v.build.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A pre-release ranks below its release: 0.2.39-beta.1 is older than 0.2.39.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // Build metadata decides only when all else is equal; 1.0.0+2 ranks below 1.0.0+10 because the
  // numbers are compared.
  return compare_identifiers(a.build, b.build);
}

}  // namespace quorvex
