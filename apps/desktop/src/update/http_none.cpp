#include "update/http.h"

namespace quorvex {

// This build has no HTTP stack: the update check is made only by builds with libcurl.
std::unique_ptr<HttpClient> make_http_client(const HttpSettings&) { return nullptr; }

}  // namespace quorvex
