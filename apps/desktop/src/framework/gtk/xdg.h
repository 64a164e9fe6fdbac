#pragma once
// The XDG base folders as the program uses them. A relative value is invalid and is ignored, by
// every library of the process alike; the runtime folder holds private files only when it is
// private itself.

#include <filesystem>

#include "base/result.h"

namespace quorvex::gtk {

// Removes from the environment the XDG folder variables that are not absolute paths, and the
// relative entries of the folder lists, so that GLib, WebKit and Mesa fall back to their defaults
// under home. Runs before any other thread does, and before GLib looks the folders up.
void forget_relative_xdg_folders();

// `dir` when it is a folder of this user's own with mode 0700 (not a link): nobody else can put a
// file there or read one. Why not otherwise.
Result<std::filesystem::path> private_folder(const std::filesystem::path& dir);

// $XDG_RUNTIME_DIR when it is set, absolute and a private_folder; why not otherwise.
Result<std::filesystem::path> private_runtime_dir();

}  // namespace quorvex::gtk
