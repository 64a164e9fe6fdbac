#pragma once
// The hand-over to the installer: the download checked once more, unpacked when it is an archive,
// and started through the system's shell from the bytes checked; a started installer ends this
// program.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/os.h"
#include "update/updater.h"

namespace quorvex {

struct PreparedInstaller {
  std::filesystem::path program;  // the installer, or msiexec.exe for a Windows Installer package
  std::vector<std::string> arguments;
  os::HeldFile held;  // the installer's file, held from its check until it has started
};

// Starts `program` with the joined arguments; the OS layer's installer start by default.
using InstallerStart = std::function<Status(const std::filesystem::path& program, const std::string& arguments)>;

// What tests put in place of the system: the start, and a step run right after each check of
// the file that is to be started (where a test swaps that file).
struct LaunchSeams {
  InstallerStart start = {};  // empty: the OS layer's installer start
  std::function<void(const std::filesystem::path& checked)> after_check = {};
};

// Unpacks a ZIP archive into the existing `folder`; the system's error text when a folder or file
// cannot be made there.
Status unpack_zip(std::string_view archive, const std::filesystem::path& folder);

// Verifies the download again and builds the command line: an installer or package is held open
// before its check and stays held; an archive is read once, checked, and unpacked in its folder
// from the bytes checked, and the installer unpacked is held and must hold what the archive does.
Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, const Download& download,
                                            const LaunchSeams& seams = {});

// prepare_installer, then the start; when the installer has started the process ends with exit
// code 0 and this never returns, leaving the download's folder to the installer. Otherwise answers
// the error.
Status launch_installer(const UpdateOffer& offer, Download& download, const LaunchSeams& seams = {});

}  // namespace quorvex
