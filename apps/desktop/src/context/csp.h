#pragma once
// The content security policy of the embedded page and the origin arithmetic it is built from.
// Serving adds the scripts' hashes (assets/policy.h).

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// The deployment origins the page may connect to.
struct ConnectOrigins {
  std::string backend;  // hosted backend, e.g. "https://abc.example.co"
  std::string relay;    // relay service, HTTPS form
  std::string site;     // the product's web site
};

// "scheme://host" of a URL, with the port only when it is not the scheme's default; lowercased
// scheme and host, no path or trailing slash. Empty when the text is not an absolute URL.
std::string origin_of(std::string_view url);

// The same origin with http turned into ws and https into wss.
std::string websocket_origin(std::string_view origin);

// The ten directives in their order; connect-src lists the given origins.
std::vector<std::string> csp_directives(const ConnectOrigins& origins);

}  // namespace quorvex
