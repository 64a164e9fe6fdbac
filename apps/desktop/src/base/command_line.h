#pragma once
// Windows command lines: how one argument is written so that the C runtime's and
// CommandLineToArgvW's parsing gives it back unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// `arg` quoted when it is empty or holds one of `quote_when` (white space by default); backslashes
// that precede a quote (or the closing quote) are doubled and quotes are escaped.
std::string quote_windows_arg(std::string_view arg, std::string_view quote_when = " \t\n\v");

// The program and its arguments joined into one command line.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace quorvex
