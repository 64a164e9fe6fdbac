/*
 * Opens URIs, files and folders with the desktop's default handler through GIO. shell_open keeps a
 * target that has a scheme and turns anything else into a file URI before launching it. open_path
 * sends a real folder, not a link to one, straight to its handler, and gives everything else to
 * shell_open.
 */
#include <gio/gio.h>

#include <memory>

#include "os/os.h"

namespace quorvex::os {
namespace {

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct GFree {
  void operator()(gchar* s) const { g_free(s); }
};

Status launch_uri(const char* uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return {};
  // When no GError is set, the text names the URI instead.
  std::unique_ptr<GError, ErrorFree> error(raw);
  return std::unexpected(error ? std::string(error->message) : std::string("cannot open ") + uri);
}

// A URI as it is, anything else as a path (relative to the working folder).
std::string uri_for(const std::string& target) {
  std::unique_ptr<gchar, GFree> scheme(g_uri_parse_scheme(target.c_str()));
  if (scheme) return target;
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_commandline_arg(target.c_str()));
  std::unique_ptr<gchar, GFree> uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : target;
}

}  // namespace

Status shell_open(const std::string& target) {
  if (target.empty()) return std::unexpected("nothing to open");
  return launch_uri(uri_for(target).c_str());
}

bool is_plain_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not a plain folder; errors read
  // as not a folder.
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
}

// A folder goes to the handler of folders, the file manager.
Status open_path(const std::filesystem::path& path) {
  if (!is_plain_folder(path)) return shell_open(path.string());
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  std::unique_ptr<gchar, GFree> uri(g_file_get_uri(file.get()));
  return launch_uri(uri.get());
}

}  // namespace quorvex::os
