/*
 * Text helpers over byte strings: UTF-8 repair that replaces bad sequences with U+FFFD, trimming
 * and splitting on Unicode white space through a small code-point decoder, hex and base64
 * encoding, ASCII lower-casing, JSON nesting depth, and path conversion through char8_t strings.
 * The functions share no state.
 */
#include "base/text.h"

#include <sodium.h>

#include <algorithm>

namespace quorvex {
namespace {

// U+FFFD encoded as UTF-8.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Decodes the code point at `i` of valid UTF-8 and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  // The length comes from the lead byte alone; continuation bytes are not checked.
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // A sequence cut short by the end of the text reads as U+FFFD with length 1.
  if (i + len > s.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  char32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, len};
}

// The start of the code point that ends just before `end`.
std::size_t start_before(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (excludes overlongs and surrogates).
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes C0, C1 and F5 to FF leave len at 0 and are replaced.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) {
      len = 3;
      // E0 needs a second byte of at least A0 and F0 one of at least 90, which excludes overlong
      // forms. ED stops at 9F, excluding surrogates, and F4 stops at 8F, capping the code point at
      // U+10FFFF.
      lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
    else if (c == 0xED) {
      len = 3;
      hi = 0x9F;
    } else if (c == 0xF0) {
      len = 4;
      lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) {
      len = 4;
      hi = 0x8F;
    }
    if (len == 0) {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t good = 1;  // bytes of the maximal valid prefix
    // Counts the longest valid prefix and stops at the first byte that breaks it.
    while (good < len && i + good < n) {
      const unsigned char b = p[i + good];
      const bool ok = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++good;
    }
    if (good == len) out.append(bytes.substr(i, len));
    else out += replacement;
    i += good;
  }
  return out;
}

bool is_white_space(char32_t c) {
  // The code points with the Unicode White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [cp, len] = decode_at(text, begin);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Walks back one code point at a time from the end.
    const std::size_t start = start_before(text, end);
    if (!is_white_space(decode_at(text, start).first)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  // `token` is npos while the scan is between words.
  std::size_t i = 0, token = std::string_view::npos;
  while (i < text.size()) {
    const auto [cp, len] = decode_at(text, i);
    if (is_white_space(cp)) {
      if (token != std::string_view::npos) out.push_back(text.substr(token, i - token));
      token = std::string_view::npos;
    } else if (token == std::string_view::npos) {
      token = i;
    }
    i += len;
  }
  // A word that runs to the end of the text has no white space to close it.
  if (token != std::string_view::npos) out.push_back(text.substr(token));
  return out;
}

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // The encoded length includes the terminating NUL, which pop_back removes.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Copying the bytes as char8_t makes the path read them as UTF-8.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace quorvex
