#pragma once
// The updater's one use of the network: a GET that answers the status and the whole body. An
// interface, so tests can answer from memory; libcurl implements it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace quorvex {

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // A transport failure (name, connection, TLS, reading the body) answers the error's text.
  virtual Result<HttpResponse> get(const std::string& url, const std::string& accept) = 0;
};

struct HttpSettings {
  std::string user_agent;
  // Certificate authorities to trust instead of the system's; certificate and host-name checks
  // stay on either way.
  std::optional<std::filesystem::path> ca_file;
};

// The libcurl client (TLS through OpenSSL on Linux, Schannel on Windows).
std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings);

// "Not Found" for 404, ...; "<unknown status code>" when the status has no standard phrase.
std::string reason_phrase(long status);

}  // namespace quorvex
