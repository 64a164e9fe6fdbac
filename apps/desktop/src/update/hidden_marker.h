#pragma once
// The start-hidden marker: an empty file an update leaves so that the next start stays in the tray.

#include <filesystem>
#include <optional>

#include "framework/framework.h"

namespace quorvex {

inline constexpr const char* hidden_marker_name = "stay-hidden-after-update";

// The application data folder joined with the marker's name; nothing when that folder cannot be
// resolved. Only computes the path.
std::optional<std::filesystem::path> hidden_marker_path(App& app);

}  // namespace quorvex
