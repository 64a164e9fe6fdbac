#pragma once
// URLs as libcurl reads them (its URL API), so that the https rule judges exactly what is fetched:
// the HTTP client fetches the very handle the rule looked at.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct Curl_URL;  // libcurl's CURLU

namespace quorvex {

class Url {
 public:
  // An absolute URL; the error is libcurl's text ("Bad scheme", "No host part in the URL", ...).
  static Result<Url> parse(std::string_view text);

  // `reference` (absolute, or relative as a Location header may be) read against this URL.
  Result<Url> resolve(std::string_view reference) const;

  std::string text() const;    // as libcurl writes it back
  std::string scheme() const;  // lower case
  std::string host() const;    // as libcurl connects to it: IPv4 forms normalised, IPv6 in brackets
  Curl_URL* handle() const { return handle_.get(); }

 private:
  struct Free {
    void operator()(Curl_URL* url) const;
  };
  explicit Url(Curl_URL* handle) : handle_(handle) {}
  std::unique_ptr<Curl_URL, Free> handle_;
};

// 127.0.0.1, ::1 and localhost: hosts that never leave this computer.
bool is_loopback_host(std::string_view host);

// The rule for everything the updater fetches, redirects included: https, or plain http only to
// a loopback host, which browsers also treat as a secure context.
bool is_secure(const Url& url);

// The rule on a configured feed URL, with the text start-up stops with.
Status check_feed_endpoint(std::string_view url);

// Fills the feed URL's placeholders ({{current_version}}, {{target}}, {{arch}}, {{bundle_type}}),
// first in their percent-encoded forms, then plain.
std::string fill_placeholders(std::string url, std::string_view current_version, std::string_view target,
                              std::string_view arch, std::string_view bundle_type);

}  // namespace quorvex
