#pragma once
// The system's text for an error number, as every failure of the Linux layer words it.

#include <cstring>
#include <string>

namespace quorvex::os::linux_errors {

// "Permission denied (os error 13)".
inline std::string error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace quorvex::os::linux_errors
