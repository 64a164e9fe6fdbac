#include "update/url.h"

#include <curl/curl.h>

#include "base/text.h"

namespace quorvex {
namespace {

// Schemes this build of libcurl cannot fetch are read all the same, so that every build reads a URL
// alike; the https rule refuses them.
constexpr unsigned flags = CURLU_NON_SUPPORT_SCHEME;

// A part of the URL; empty when it has none (a file URL's host).
std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Control characters and '+' percent-encoded, so a version like 1.0.0+build survives a query.
std::string encode_version(std::string_view version) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : version) {
    if (c < 0x20 || c == 0x7f || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void Url::Free::operator()(Curl_URL* url) const { curl_url_cleanup(url); }

Result<Url> Url::parse(std::string_view text) {
  // libcurl reads up to a NUL; a URL holding one is no URL.
  if (text.find('\0') != std::string_view::npos)
    return std::unexpected(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  CURLU* handle = curl_url();
  if (!handle) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  Url url(handle);
  if (const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, std::string(text).c_str(), flags); rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  if (reference.find('\0') != std::string_view::npos)
    return std::unexpected(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  CURLU* handle = curl_url_dup(handle_.get());
  if (!handle) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  Url url(handle);
  // As libcurl itself follows a Location: a blank in it is encoded, not refused.
  if (const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, std::string(reference).c_str(),
                                        flags | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
      rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  return url;
}

std::string Url::text() const { return part(handle_.get(), CURLUPART_URL); }
std::string Url::scheme() const { return ascii_lower(part(handle_.get(), CURLUPART_SCHEME)); }
std::string Url::host() const { return part(handle_.get(), CURLUPART_HOST); }

bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || ascii_lower(host) == "localhost";
}

bool is_secure(const Url& url) {
  const std::string scheme = url.scheme();
  return scheme == "https" || (scheme == "http" && is_loopback_host(url.host()));
}

Status check_feed_endpoint(std::string_view text) {
  const auto url = Url::parse(text);
  if (!url || !is_secure(*url))
    return std::unexpected("The configured updater endpoint must use a secure protocol like `https`.");
  return {};
}

std::string fill_placeholders(std::string url, std::string_view current_version, std::string_view target,
                              std::string_view arch, std::string_view bundle_type) {
  const std::string version = encode_version(current_version);
  const std::pair<std::string_view, std::string_view> names[] = {
      {"current_version", version}, {"target", target}, {"arch", arch}, {"bundle_type", bundle_type}};
  for (const auto& [name, value] : names) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

}  // namespace quorvex
