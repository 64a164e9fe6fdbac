#pragma once
// Answers the web view's requests for the embedded page from the asset map.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_map.h"

namespace quorvex {

struct AppContext;

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the header `name` (compared without letter case), or null.
  const std::string* header(std::string_view name) const;
};

// Percent-decodes `s`; a '%' not followed by two hex digits stays as it is. Bytes, not text.
std::string percent_decode(std::string_view s);

// The asset key candidates a request path normalises to: one trailing slash dropped, decoded,
// one leading slash dropped; empty stands for "index.html".
std::string normalize_request_path(std::string_view url_path);

// The whole decompressed content of one Brotli stream, or nothing when it is not a valid one.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

// The same for a stream whose decompressed length is known: decoded in one pass straight into a
// buffer of exactly `size` bytes; nothing when the stream is invalid or not exactly that long.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t size);

// The content type sent for a file, by its extension.
std::string_view content_type_for(std::string_view path);

// The entry a request path resolves to: the path, then with ".html", then with "/index.html",
// and finally "/index.html". Null only when the map holds no index page.
const AssetEntry* resolve_asset(const AssetMap& map, std::string_view url_path);

// The full answer to a request path: status, content type, for HTML the security policy, and body.
AssetResponse serve_asset(const AppContext& context, std::string_view url_path);

}  // namespace quorvex
