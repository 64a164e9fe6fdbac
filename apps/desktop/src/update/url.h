#pragma once
// The little of URLs the updater needs: is a text an absolute URL, which scheme and host it names,
// and may the update feed be fetched from it.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvex {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address without its brackets
  std::optional<unsigned> port;
};

// Reads an absolute URL with an authority ("scheme://host[:port]/..."); the error says what is wrong.
Result<Url> parse_url(std::string_view text);

// 127.0.0.1, ::1 and localhost: hosts that never leave this computer.
bool is_loopback_host(std::string_view host);

// The feed must be fetched over https; plain http only from a loopback host, which browsers also
// treat as a secure context.
Status check_feed_endpoint(std::string_view url);

// Fills the feed URL's placeholders ({{current_version}}, {{target}}, {{arch}}, {{bundle_type}}),
// first in their percent-encoded forms, then plain.
std::string fill_placeholders(std::string url, std::string_view current_version, std::string_view target,
                              std::string_view arch, std::string_view bundle_type);

}  // namespace quorvex
