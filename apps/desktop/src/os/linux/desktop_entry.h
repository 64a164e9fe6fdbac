#pragma once
// The XDG autostart entry that starts the program at login.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::os {

// The key that marks an entry this program wrote, which it may remove again.
inline constexpr const char* desktop_entry_mark = "X-Quorvex-Managed";

// One argument of an Exec key: quoted when it holds a reserved character, with '"', '`', '$' and
// '\' escaped inside the quotes and '%' doubled; then escaped once more as a desktop-file string.
std::string desktop_exec_arg(std::string_view arg);

// The whole entry: type, name, the Exec line of `executable` and `args`, the enabled key and the
// mark of this program's entries.
std::string desktop_entry(std::string_view name, const std::filesystem::path& executable,
                          const std::vector<std::string>& args);

}  // namespace quorvex::os
