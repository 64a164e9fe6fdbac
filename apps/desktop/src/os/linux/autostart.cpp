#include <fstream>

#include "os/linux/desktop_entry.h"
#include "os/os.h"

namespace quorvex::os {
namespace {

namespace fs = std::filesystem;

Result<fs::path> entry_path(const std::string& name) {
  auto config = roaming_app_data();
  if (!config) return std::unexpected(config.error());
  return *config / "autostart" / (name + ".desktop");
}

}  // namespace

Result<bool> autostart_enabled(const std::string& name) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  const fs::file_status st = fs::status(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected("cannot read " + path->string() + ": " + ec.message());
  return fs::is_regular_file(st);
}

Status autostart_enable(const std::string& name, const fs::path& executable, const std::vector<std::string>& args) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + path->parent_path().string() + ": " + ec.message());
  // Written beside and renamed, so a reader never sees half an entry.
  const fs::path temp = path->string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << desktop_entry(name, executable, args);
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return std::unexpected("cannot write " + temp.string());
    }
  }
  fs::rename(temp, *path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected("cannot write " + path->string() + ": " + ec.message());
  }
  return {};
}

Status autostart_disable(const std::string& name) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected("cannot remove " + path->string() + ": " + ec.message());
  return {};
}

}  // namespace quorvex::os
