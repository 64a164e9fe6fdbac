#pragma once
// The updater's one use of the network: a GET whose answer is handed on as it arrives, so that a
// body is never held whole unless its reader wants it. An interface, so tests can answer from
// memory; libcurl implements it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvex {

// Receives the final answer of a GET, after its redirects.
class HttpReceiver {
 public:
  virtual ~HttpReceiver() = default;
  // The status, once the answer's headers are in. False: the body is not wanted and the request
  // ends without it.
  virtual bool status(long status) = 0;
  // The next piece of the body. An error ends the request with exactly that error.
  virtual Status body(std::string_view piece) = 0;
};

struct HttpError {
  std::string text;
  bool in_body = false;  // it came after the final status, while the body was read
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url` with the header Accept, following redirects; every URL fetched, the first and each
  // hop, must pass is_secure (update/url.h). The whole request, its redirects included, ends at
  // `deadline` however steadily its answer comes. Answers the final status, or how the request
  // failed: "error sending request for url (<url>): ..." before an answer, "error following
  // redirect for url (<url>): ..." for a refused or endless redirect, "error reading response
  // body for url (<url>): ..." when the body stops coming or the deadline passes while it comes,
  // or the receiver's own error.
  virtual std::expected<long, HttpError> get(const std::string& url, const std::string& accept, HttpReceiver& receiver,
                                             std::chrono::milliseconds deadline) = 0;
};

// How long a request may take to connect and how slow it may become: a line that stalls ends
// the request, a slow one still gets through (each request's caller sets its total time).
struct HttpLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  long low_speed_bytes = 1000;  // per second, on average over low_speed_time
  std::chrono::seconds low_speed_time{60};
  int max_redirects = 10;
};

struct HttpSettings {
  std::string user_agent;
  // Certificate authorities to trust instead of the system's; certificate and host-name checks
  // stay on either way.
  std::optional<std::filesystem::path> ca_file;
  HttpLimits limits = {};
};

// "error reading response body for url (<url>): <why>": a body that stops coming or is refused.
std::string body_error(const std::string& url, const std::string& why);

// The libcurl client (TLS through OpenSSL on Linux, Schannel on Windows).
std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings);

// "Not Found" for 404, ...; "<unknown status code>" when the status has no standard phrase.
std::string reason_phrase(long status);

}  // namespace quorvex
