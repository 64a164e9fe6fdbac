#pragma once
// Text helpers shared by the host: lossy UTF-8, Unicode white space, lowercase hex.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// `bytes` as valid UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` (valid UTF-8) without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

// `text` (valid UTF-8) split at runs of Unicode white space, without empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// Two lowercase hexadecimal digits per byte.
std::string hex_lower(std::span<const unsigned char> bytes);

// `text` with ASCII letters in lower case (schemes and host names).
std::string ascii_lower(std::string_view text);

// Standard base64 with padding (libsodium's encoder).
std::string base64_encode(std::string_view bytes);

// How deep arrays and objects nest in JSON text (brackets inside strings not counted). Checked
// before parsing, so that a deep value is refused rather than followed down the stack.
std::size_t json_nesting_depth(std::string_view text);

// Paths from and to UTF-8 text, the same on every system.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace quorvex
