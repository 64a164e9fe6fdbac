#pragma once
// The hand-over to the installer: the download checked once more, written out by its kind, and
// started through the system's shell; a started installer ends this program.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/updater.h"

namespace quorvex {

struct PreparedInstaller {
  std::filesystem::path folder;   // the new temporary folder, left for the installer
  std::filesystem::path program;  // the installer, or msiexec.exe for a Windows Installer package
  std::vector<std::string> arguments;
};

// Starts `program` with the joined arguments; the OS layer's installer start by default.
using InstallerStart = std::function<Status(const std::filesystem::path& program, const std::string& arguments)>;

// Verifies `bytes`, writes them to a new temporary folder (unpacked when a ZIP archive) and
// builds the command line. The folder is removed again when this fails.
Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, std::string_view bytes);

// prepare_installer, then the start; when the installer has started the process ends with exit
// code 0 and this never returns. Otherwise answers the error.
Status launch_installer(const UpdateOffer& offer, std::string_view bytes, const InstallerStart& start = {});

}  // namespace quorvex
