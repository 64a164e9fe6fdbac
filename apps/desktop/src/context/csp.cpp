/*
 * Derives the content security policy text. origin_of reduces a URL to its scheme, host and any
 * non-default port, and websocket_origin maps an origin to its ws or wss form. csp_directives then
 * assembles the ten directives, with connect-src built from those origins.
 */
#include "context/csp.h"

#include "base/text.h"

namespace quorvex {
namespace {

// Only http, https, ws and wss have known defaults. For any other scheme an explicit port is
// always kept.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  const std::string scheme = ascii_lower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host = rest, port;
  // A ':' separates a port only when no ']' follows it. A bracketed IPv6 host without a port is
  // therefore kept whole.
  if (const auto colon = rest.rfind(':');
      colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return {};
  std::string origin = scheme + "://" + ascii_lower(host);
  if (!port.empty() && port != default_port(scheme)) origin += ":" + std::string(port);
  return origin;
}

std::string websocket_origin(std::string_view origin) {
  if (origin.starts_with("https://")) return "wss://" + std::string(origin.substr(8));
  if (origin.starts_with("http://")) return "ws://" + std::string(origin.substr(7));
  return std::string(origin);
}

std::vector<std::string> csp_directives(const ConnectOrigins& o) {
  // Our IPC travels through the web engine's script message channel, which has no address of
  // its own, so connect-src names only 'self', the ipc: scheme and the services.
  std::string connect = "connect-src 'self' ipc:";
  for (const std::string& source : {o.backend, o.relay, websocket_origin(o.relay), o.site}) connect += " " + source;
  return {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data: blob: https:",
      "font-src 'self' data:",
      std::move(connect),
      "object-src 'none'",
      "base-uri 'self'",
      "form-action 'none'",
      "frame-src 'none'",
  };
}

}  // namespace quorvex
