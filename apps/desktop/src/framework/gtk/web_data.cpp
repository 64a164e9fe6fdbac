#include "framework/gtk/web_data.h"

#include <cstdio>

#include "base/text.h"

namespace quorvex::gtk {

std::optional<std::string> cannot_take_files(const std::filesystem::path& folder, std::uintmax_t needed) {
  const std::string name = utf8_from_path(folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return name + ": " + ec.message();
  // A file is written, not only made: a full file system still makes empty files.
  const CharPtr unique(g_uuid_string_random());
  const ObjectPtr<GFile> probe(g_file_new_for_path((folder / (std::string(".write-test-") + unique.get())).c_str()));
  GError* raw = nullptr;
  ObjectPtr<GFileOutputStream> out(g_file_create(probe.get(), G_FILE_CREATE_PRIVATE, nullptr, &raw));
  if (out) {
    const std::string block(4096, '\0');
    if (g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), block.data(), block.size(), nullptr, nullptr, &raw))
      g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, &raw);
    out.reset();
    g_file_delete(probe.get(), nullptr, nullptr);
  }
  if (const ErrorPtr error(raw); error) return name + ": " + error->message;
  const auto space = std::filesystem::space(folder, ec);
  if (!ec && space.available < needed) return name + ": only " + std::to_string(space.available / 1024) + " KiB free";
  return std::nullopt;
}

WebData decide_web_data(const std::string& identifier) {
  WebData web;
  web.data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  web.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  const auto data_refused = cannot_take_files(web.data_dir, web_data_free_space);
  const auto cache_refused = cannot_take_files(web.cache_dir, web_data_free_space);
  // Mesa maps its shader cache's index from the cache folder: on a full disk the web process ends
  // with SIGBUS at its first shader, and again at every reload.
  if (cache_refused) g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
  web.in_memory = data_refused.has_value();
  if (data_refused)
    web.note =
        "the page's storage is kept in memory until the program ends, as a folder cannot take files: " + *data_refused +
        (cache_refused ? "; " + *cache_refused : "");
  else if (cache_refused)
    web.note = "the GL shader cache is off until the program ends, as a folder cannot take files: " + *cache_refused;
  return web;
}

ObjectPtr<WebKitWebsiteDataManager> make_data_manager(const WebData& data) {
  if (!data.note.empty()) {
    std::fprintf(stderr, "%s\n", data.note.c_str());
    std::fflush(stderr);
  }
  if (data.in_memory) return ObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  return ObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.data_dir.c_str(),
                   "base-cache-directory", data.cache_dir.c_str(), nullptr)));
}

}  // namespace quorvex::gtk
