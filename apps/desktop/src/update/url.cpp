#include "update/url.h"

#include <algorithm>
#include <charconv>

namespace quorvex {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

Result<Url> parse_url(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0]))
    return std::unexpected("relative URL without a base");
  Url url;
  for (char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::unexpected("relative URL without a base");
    url.scheme += lower(c);
  }
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::unexpected("URL without an authority");
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::unexpected("invalid IPv6 address");
    if (!after.empty()) port = after.substr(1);
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return std::unexpected("invalid IPv6 address");
  } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return std::unexpected("empty host");
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      if (!(c == ':' && authority.front() == '[')) return std::unexpected("invalid domain character");
    }
    url.host += lower(c);
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value > 65535)
      return std::unexpected("invalid port number");
    url.port = value;
  }
  return url;
}

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

Status check_feed_endpoint(std::string_view text) {
  const auto url = parse_url(text);
  const bool secure = url && (url->scheme == "https" || (url->scheme == "http" && is_loopback_host(url->host)));
  if (!secure) return std::unexpected("The configured updater endpoint must use a secure protocol like `https`.");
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
