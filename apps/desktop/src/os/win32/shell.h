#pragma once
// The Windows shell's two ways of showing a folder, named here so that tests can stand in for them.

#include <filesystem>
#include <functional>

#include "base/result.h"

namespace quorvex::os::win32 {

using FolderCall = std::function<Status(const std::filesystem::path&)>;

// Shows `folder` in a file-manager window: `open_folder` (the shell's open-folder call), or
// `explore` (its explore verb) only when that call fails.
Status show_folder(const std::filesystem::path& folder, const FolderCall& open_folder, const FolderCall& explore);

// The shell's open-folder call: a file-manager window showing `folder`.
Status open_folder_window(const std::filesystem::path& folder);
// The shell's explore verb on `folder`.
Status explore_folder(const std::filesystem::path& folder);

}  // namespace quorvex::os::win32
