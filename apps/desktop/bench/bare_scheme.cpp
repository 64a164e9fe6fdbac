/*
 * Answers each request for the app's scheme from the embedded asset map. It unescapes and looks up
 * the path, falling back to the index page, then Brotli-decompresses the entry in one call into a
 * buffer of its recorded size. It hands that buffer to WebKit as a memory stream, with a content
 * type guessed from the path's suffix.
 */
#include "bare_scheme.h"

#include <brotli/decode.h>

#include <string>
#include <string_view>

#include "assets/asset_map.h"
#include "build_settings.h"

namespace {

// The first suffix in table order that ends the path wins; a path matching none is sent as
// application/octet-stream.
const char* content_type(std::string_view path) {
  static constexpr std::pair<std::string_view, const char*> types[] = {{".html", "text/html"},
                                                                       {".js", "text/javascript"},
                                                                       {".png", "image/png"},
                                                                       {".ico", "image/vnd.microsoft.icon"},
                                                                       {".json", "application/json"}};
  for (const auto& [extension, type] : types)
    if (path.ends_with(extension)) return type;
  return "application/octet-stream";
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  // Built once, on the first request, and reused by every later one.
  static const quorvex::AssetMap assets = quorvex::asset_map();
  gchar* path = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  const quorvex::AssetEntry* entry = path ? assets.assets.find(path) : nullptr;
  g_free(path);
  if (!entry) entry = assets.assets.find("/index.html");
  auto* body = static_cast<guint8*>(g_malloc(entry->size));
  std::size_t size = entry->size;
  if (BrotliDecoderDecompress(entry->brotli.size(), entry->brotli.data(), &size, body) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    g_free(body);
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "corrupt asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream frees body with g_free when done, so body must not be freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(entry->path));
  g_object_unref(stream);
}

}  // namespace

void register_bare_scheme(WebKitWebContext* web) {
  const std::string_view origin = quorvex::build_settings::app_origin;
  const std::string scheme(origin.substr(0, origin.find(':')));
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), answer, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), scheme.c_str());
}
