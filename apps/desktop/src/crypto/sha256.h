#pragma once
// SHA-256 from the system's crypto library (libsodium on Linux, CNG on Windows).

#include <array>
#include <string_view>

namespace quorvex {

std::array<unsigned char, 32> sha256(std::string_view bytes);

}  // namespace quorvex
