/*
 * Resolves the update marker's full path inside the application data folder.
 */
#include "update/hidden_marker.h"

namespace quorvex {

std::optional<std::filesystem::path> hidden_marker_path(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / hidden_marker_name;
}

}  // namespace quorvex
