/*
 * Writes Windows command lines by quoting each argument so that the standard parser splits it back
 * unchanged, then joining the program and its arguments with spaces.
 */
#include "base/command_line.h"

namespace quorvex {

std::string quote_windows_arg(std::string_view arg, std::string_view quote_when) {
  const bool quote = arg.empty() || arg.find_first_of(quote_when) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  // Backslashes are counted and held back until the next character shows whether they need
  // doubling.
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Before a quote, n backslashes become 2n+1 so the quote stays literal: a\"b becomes a\\\"b.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled only when a closing quote follows, so they do not escape it.
  out.append(quote ? backslashes * 2 : backslashes, '\\');
  if (quote) out += '"';
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_windows_arg(program);
  for (const auto& a : args) {
    line += ' ';
    line += quote_windows_arg(a);
  }
  return line;
}

}  // namespace quorvex
