#pragma once
// What a downloaded update is (a ZIP archive, an NSIS installer or a Windows Installer package)
// and the command line that installs it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quorvex {

enum class InstallerKind { zip, nsis, msi, unknown };
enum class InstallMode { passive, basic_ui, quiet };

// Decided from the leading bytes only.
InstallerKind installer_kind(std::string_view bytes);

// One argument by the Windows command-line rules: a quote escaped with a backslash (the
// backslashes before it doubled); wrapped in quotes when empty or holding a blank, tab or slash.
std::string quote_installer_arg(std::string_view arg);

// One argument as the value of a Windows Installer property inside LAUNCHAPPARGS="...".
std::string escape_msi_property(std::string_view arg);

// NSIS: the mode switch, /UPDATE, and with a relaunch /R (not in basic UI), /ARGS and the
// passed-on arguments.
std::vector<std::string> nsis_arguments(InstallMode mode, bool relaunch, const std::vector<std::string>& passed_on);

// msiexec: /i, the quoted package, the mode switch, /promptrestart, and with a relaunch
// AUTOLAUNCHAPP=True and LAUNCHAPPARGS="<passed-on arguments>".
std::vector<std::string> msi_arguments(const std::filesystem::path& package, InstallMode mode, bool relaunch,
                                       const std::vector<std::string>& passed_on);

// %SYSTEMROOT%\System32\msiexec.exe, or the bare name when SYSTEMROOT is unset.
std::filesystem::path msiexec_path(const std::optional<std::string>& system_root);

struct ZipEntry {
  std::string name;  // relative, '/' between its parts; a folder's ends with '/'
  std::string content;
};

// Reads a ZIP archive's entries (stored or deflated) in the order of its central directory, each
// whole in turn, and hands them to `each`, whose error ends the reading. Entries whose names
// would leave the folder they are unpacked into are refused, as is anything the archive's own
// records do not bear out.
Status read_zip(std::string_view archive, const std::function<Status(const ZipEntry&)>& each);

// The first file directly in `folder`, in listing order, whose extension is exactly "exe" or
// "msi"; nothing when there is none.
std::optional<std::filesystem::path> find_installer(const std::filesystem::path& folder);

}  // namespace quorvex
