#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/text.h"
#include "update/http.h"
#include "update/url.h"

namespace quorvex {
namespace {

constexpr const char* insecure =
    "must use a secure protocol like `https` (plain `http` only to 127.0.0.1, ::1 or localhost)";

// The statuses libcurl itself would follow.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// One request of a GET: its answer is a redirect to follow, or the final answer, which goes to the
// receiver as it arrives.
struct Exchange {
  Exchange(CURL* curl, HttpReceiver& receiver) : curl(curl), receiver(receiver) {}

  CURL* curl;
  HttpReceiver& receiver;
  std::string location;  // the answer's first Location header
  long status = 0;
  bool redirect = false;
  bool delivered = false;  // the status went to the receiver
  bool wanted = false;     // the receiver reads the body
  std::optional<std::string> receiver_error;

  // At the end of the answer's headers; false ends the request (a redirect, or no body wanted).
  bool headers_done() {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;  // an interim answer; the real one follows
    if (is_redirect(status) && !location.empty()) {
      redirect = true;
      return false;
    }
    delivered = true;
    wanted = receiver.status(status);
    return wanted;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* exchange) {
  auto& x = *static_cast<Exchange*>(exchange);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    x.location.clear();
  } else if (trim(line).empty()) {
    if (!x.headers_done()) return 0;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos &&
                                                ascii_lower(line.substr(0, colon)) == "location" &&
                                                x.location.empty()) {
    x.location = std::string(trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* exchange) {
  auto& x = *static_cast<Exchange*>(exchange);
  if (!x.wanted) return 0;
  if (auto taken = x.receiver.body(std::string_view(data, size * count)); !taken) {
    x.receiver_error = taken.error();
    return 0;
  }
  return size * count;
}

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlClient : public HttpClient {
 public:
  explicit CurlClient(HttpSettings settings) : settings_(std::move(settings)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  std::expected<long, HttpError> get(const std::string& url, const std::string& accept, HttpReceiver& receiver,
                                     std::chrono::milliseconds deadline) override {
    const auto sending = [](const std::string& shown, const std::string& why) {
      return std::unexpected(HttpError{"error sending request for url (" + shown + "): " + why});
    };
    const auto following = [](const std::string& shown, const std::string& why) {
      return std::unexpected(HttpError{"error following redirect for url (" + shown + "): " + why});
    };
    auto current = Url::parse(url);
    if (!current) return sending(url, current.error());
    if (!is_secure(*current)) return sending(url, std::string("the URL ") + insecure);

    // What the handle is given lives longer than the handle: libcurl may still write an error
    // while it is cleaned up.
    char error[CURL_ERROR_SIZE] = {};
    const std::string accept_header = "Accept: " + accept;
    const std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, accept_header.c_str()));
    const std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl || !headers) return sending(url, "cannot start a request");
    configure(curl.get(), headers.get(), error);

    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string shown = url;  // the URL as given, then each hop as libcurl reads it
    for (int hops = 0;; ++hops) {
      Exchange x(curl.get(), receiver);
      error[0] = '\0';
      // What is left of the deadline, at least a millisecond: libcurl reads 0 as none.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
      curl_easy_setopt(curl.get(), CURLOPT_CURLU, current->handle());
      curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &x);
      curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &x);
      const CURLcode rc = curl_easy_perform(curl.get());
      if (x.redirect) {
        if (hops == settings_.limits.max_redirects) return following(shown, "too many redirects");
        auto next = current->resolve(x.location);
        if (!next) return following(shown, next.error());
        if (!is_secure(*next)) return following(shown, "the redirect to " + next->text() + " " + insecure);
        current = std::move(next);
        shown = current->text();
        continue;
      }
      if (x.receiver_error) return std::unexpected(HttpError{*x.receiver_error, true});
      if (x.delivered && !x.wanted) return x.status;
      if (rc != CURLE_OK || !x.delivered) {
        const std::string why = rc == CURLE_OK ? "no answer" : error[0] ? error : curl_easy_strerror(rc);
        if (!x.delivered) return sending(shown, why);
        return std::unexpected(HttpError{body_error(shown, why), true});
      }
      return x.status;
    }
  }

 private:
  void configure(CURL* curl, curl_slist* headers, char* error) const {
    const HttpLimits& limits = settings_.limits;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    // Redirects are followed here, hop by hop, so that each hop is judged before it is fetched.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl takes file names in UTF-8 on Windows too (built with its Unicode option).
    if (settings_.ca_file) {
      const std::string ca_file = utf8_from_path(*settings_.ca_file);
      curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());  // copied by libcurl
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // A proxy's own answer is not the server's.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  }

  HttpSettings settings_;
};

}  // namespace

std::string body_error(const std::string& url, const std::string& why) {
  return "error reading response body for url (" + url + "): " + why;
}

std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings) {
  return std::make_unique<CurlClient>(settings);
}

}  // namespace quorvex
