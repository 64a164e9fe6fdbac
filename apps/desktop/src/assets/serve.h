#pragma once
// Answers the web view's requests for the embedded page from the asset map.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_map.h"
#include "assets/policy.h"

namespace quorvex {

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

// The answer for `entry` whose decompressed content is `body`: its content type, for HTML the
// page's security policy, and the body; 500 when the body is missing (the entry did not
// decompress), 404 when there is no entry.
AssetResponse asset_answer(const AssetEntry* entry, std::optional<std::string> body, const PagePolicy& policy);

// The full answer to a request path: the entry it resolves to, decompressed and answered.
AssetResponse serve_asset(const AssetMap& assets, const PagePolicy& policy, std::string_view url_path);

}  // namespace quorvex
