/*
 * Produces the text of an XDG autostart entry whose Exec line runs the executable with its
 * arguments. Each argument is quoted and escaped by the Exec rules, then escaped again as a
 * desktop-file string value.
 */
#include "os/linux/desktop_entry.h"

namespace quorvex::os {

std::string desktop_exec_arg(std::string_view arg) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  // For example, "a b" holds a reserved space and becomes "\"a b\"". "50%" needs no quotes and
  // becomes "50%%".
  const bool needs_quotes = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  for (char c : arg) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (needs_quotes) quoted = '"' + quoted + '"';
  // The key's value is itself a string value, where a backslash escapes.
  std::string value;
  for (char c : quoted) {
    // For example, a\b first becomes "a\\b" inside quotes; this pass doubles each backslash to
    // "a\\\\b" in the file.
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string desktop_entry(std::string_view name, const std::filesystem::path& executable,
                          const std::vector<std::string>& args) {
  std::string exec = desktop_exec_arg(executable.string());
  for (const std::string& a : args) exec += ' ' + desktop_exec_arg(a);
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  // A newline would end the Name key early, so it is written as a space.
  for (char c : name) out += (c == '\n' ? ' ' : c);
  out += "\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n" + desktop_entry_mark + "=true\n";
  return out;
}

}  // namespace quorvex::os
