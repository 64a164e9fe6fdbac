#pragma once
// The end of the program on a failure it cannot go on from.

#include <string_view>

namespace quorvex {

// Writes `message` and a line end to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace quorvex
