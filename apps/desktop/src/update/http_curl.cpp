#include <curl/curl.h>

#include <mutex>

#include "update/http.h"

namespace quorvex {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

class CurlClient : public HttpClient {
 public:
  explicit CurlClient(HttpSettings settings) : settings_(std::move(settings)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Result<HttpResponse> get(const std::string& url, const std::string& accept) override {
    CURL* curl = curl_easy_init();
    if (!curl) return std::unexpected("error sending request for url (" + url + "): cannot start a request");
    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {};
    const std::string accept_header = "Accept: " + accept;
    curl_slist* headers = curl_slist_append(nullptr, accept_header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl takes file names in UTF-8 on Windows too (built with its Unicode option).
    const std::u8string ca_file = settings_.ca_file ? settings_.ca_file->u8string() : std::u8string();
    if (settings_.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, reinterpret_cast<const char*>(ca_file.c_str()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
      return std::unexpected("error sending request for url (" + url +
                             "): " + (error[0] ? error : curl_easy_strerror(rc)));
    return response;
  }

 private:
  HttpSettings settings_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(const HttpSettings& settings) {
  return std::make_unique<CurlClient>(settings);
}

}  // namespace quorvex
