/*
 * Serves the embedded page's files for a request path. The path is normalised by dropping a
 * trailing slash, percent-decoding, repairing UTF-8 and dropping a leading slash. It is then
 * looked up in the asset map with fallbacks that end at the index page, and its Brotli bytes are
 * decompressed to the recorded length. The result becomes a response with a content type chosen by
 * extension and, for HTML only, the page's Content-Security-Policy. serve_asset runs
 * resolve_asset, brotli_decompress and asset_answer in that order, and asset_answer tells a
 * missing entry (404) apart from one that fails to decompress (500).
 */
#include "assets/serve.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.h"

namespace quorvex {
namespace {

// Returns -1 for a non-hex character, which makes percent_decode copy the whole escape literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four-iterator std::equal also compares lengths, so "a" and "ab" differ; the cast to unsigned
// char keeps negative chars out of std::tolower.
bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Linear scan over the headers in insertion order, so when a name appears twice the first one
// wins.
const std::string* AssetResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return &v;
  return nullptr;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the '%': for "/100%" the '%' sits at index 4 of 5, so 6 < 5 fails
    // and it is copied as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For example "%5B" gives 5*16+11 = 91, '['. The decoded byte can be anything, including
        // NUL or '/', which is why "%2F" turns into a slash.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string normalize_request_path(std::string_view url_path) {
  // Only one slash is dropped, and before decoding, so an encoded "%2F" at the end survives as a
  // real slash ("/%2F" becomes "/").
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  // Invalid UTF-8 after decoding becomes U+FFFD, so "%FF" yields EF BF BD rather than a lone byte.
  std::string path = utf8_lossy(percent_decode(url_path));
  if (path.starts_with('/')) path.erase(0, 1);
  // Both "" and "/" end up empty here and name the index page.
  if (path.empty()) path = "index.html";
  return path;
}

// Streaming decode for an unknown output length: each pass fills the 64 KiB buffer and appends
// what was written.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::array<uint8_t, 64 * 1024> buffer;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  BrotliDecoderResult result;
  do {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    // NEEDS_MORE_OUTPUT means the buffer filled up, so the loop runs again with a fresh one. A
    // truncated stream returns NEEDS_MORE_INPUT, which ends the loop and fails below.
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // The decoder is destroyed before the result is checked, so it is released on the failure paths
  // too.
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after a complete stream also count as failure.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t size) {
  std::string out;
  bool ok = false;
  // No zero fill: the decoder writes every byte that is kept.
  out.resize_and_overwrite(size, [&](char* data, std::size_t n) {
    std::size_t decoded = n;
    // On entry `decoded` holds the capacity and on return the count written. A stream longer than
    // n cannot fit and fails, and a shorter one leaves decoded < n and is rejected.
    ok = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded, reinterpret_cast<uint8_t*>(data)) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         decoded == n;
    return ok ? n : 0;
  });
  if (!ok) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},       {".htm", "text/html"},
      {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"},
      {".map", "application/json"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".svg", "image/svg+xml"},
      {".webp", "image/webp"},      {".ico", "image/vnd.microsoft.icon"},
      {".ttf", "font/ttf"},         {".otf", "font/otf"},
      {".woff", "font/woff"},       {".woff2", "font/woff2"},
      {".txt", "text/plain"},       {".wasm", "application/wasm"},
  };
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // An extension counts only when the last dot comes after the last slash: "/dir.v2/file" has
  // none, and "/a.JS" matches ".js" regardless of letter case. The extension includes the dot.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view ext = path.substr(dot);
    for (const auto& [e, type] : types)
      if (iequals(e, ext)) return type;
  }
  return "application/octet-stream";
}

const AssetEntry* resolve_asset(const AssetMap& map, std::string_view url_path) {
  // Map keys start with '/', which normalisation removed. `stem` is the length each suffix is
  // appended to.
  std::string key = "/" + normalize_request_path(url_path);
  const std::size_t stem = key.size();
  // For example "/settings/" tries "/settings", then "/settings.html", then
  // "/settings/index.html".
  for (std::string_view suffix : {"", ".html", "/index.html"}) {
    // Cutting back to the stem keeps one suffix from piling onto the previous one.
    key.resize(stem);
    key += suffix;
    if (const AssetEntry* e = map.assets.find(key)) return e;
  }
  // Any path that names no file, such as a client-side route or a missing file, gets the index
  // page.
  return map.assets.find("/index.html");
}

AssetResponse asset_answer(const AssetEntry* entry, std::optional<std::string> body, const PagePolicy& policy) {
  AssetResponse r;
  if (!entry || !body) {
    // A missing entry gives 404 whatever the body is; an entry without a body gives 500.
    r.status = entry ? 500 : 404;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.body = entry ? "asset is corrupt" : "not found";
    return r;
  }
  const std::string_view type = content_type_for(entry->path);
  r.headers.emplace_back("Content-Type", std::string(type));
  // The policy is asked per path, so a page can carry hashes of its own; other content types get
  // no policy header.
  if (type == "text/html") r.headers.emplace_back("Content-Security-Policy", policy.header_for(entry->path));
  r.body = std::move(*body);
  return r;
}

AssetResponse serve_asset(const AssetMap& assets, const PagePolicy& policy, std::string_view url_path) {
  const AssetEntry* entry = resolve_asset(assets, url_path);
  std::optional<std::string> body;
  // Decompressing against the recorded size makes a stream of any other length fail, which becomes
  // the 500 answer.
  if (entry) body = brotli_decompress(entry->brotli, entry->size);
  return asset_answer(entry, std::move(body), policy);
}

}  // namespace quorvex
