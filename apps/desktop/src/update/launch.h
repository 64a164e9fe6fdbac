#pragma once
// The hand-over to the installer: the download checked once more as it lies on disk, unpacked when
// it is an archive, and started through the system's shell; a started installer ends this program.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/updater.h"

namespace quorvex {

struct PreparedInstaller {
  std::filesystem::path program;  // the installer, or msiexec.exe for a Windows Installer package
  std::vector<std::string> arguments;
};

// Starts `program` with the joined arguments; the OS layer's installer start by default.
using InstallerStart = std::function<Status(const std::filesystem::path& program, const std::string& arguments)>;

// Unpacks a ZIP archive into the existing `folder`; the system's error text when a folder or file
// cannot be made there.
Status unpack_zip(std::string_view archive, const std::filesystem::path& folder);

// Verifies the download's file again, unpacks it in its folder when it is a ZIP archive, and
// builds the command line.
Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, const Download& download);

// prepare_installer, then the start; when the installer has started the process ends with exit
// code 0 and this never returns, leaving the download's folder to the installer. Otherwise answers
// the error.
Status launch_installer(const UpdateOffer& offer, Download& download, const InstallerStart& start = {});

}  // namespace quorvex
