// Preloaded into the program and into the bare window by the start-up benchmark: times every
// request of a custom scheme from the call of the handler the process registered for it until the
// process has answered it (finished it with a response, a stream or an error), whichever thread
// answers and however long the answer waits in between. Each answer appends one line,
// "<microseconds> <path>", to the file QUORVEX_BENCH_SCHEME_LOG.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Handler {
  WebKitURISchemeRequestCallback callback;
  gpointer data;
  GDestroyNotify destroy;
};

struct Asked {
  long long at_ns;
  std::string path;
};

std::mutex mutex;
std::unordered_map<WebKitURISchemeRequest*, Asked> asked;

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("QUORVEX_BENCH_SCHEME_LOG");
    return path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  return fd;
}

void ask(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<Handler*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  {
    std::lock_guard lock(mutex);
    asked[request] = {now_ns(), path ? path : ""};
  }
  handler->callback(request, handler->data);
}

// Called once the real answer has been handed over.
void answered(WebKitURISchemeRequest* request) {
  const long long at = now_ns();
  Asked a;
  {
    std::lock_guard lock(mutex);
    const auto it = asked.find(request);
    if (it == asked.end()) return;
    a = std::move(it->second);
    asked.erase(it);
  }
  if (log_fd() < 0) return;
  char line[2048];
  const int n = std::snprintf(line, sizeof line, "%lld %s\n", (at - a.at_ns) / 1000, a.path.c_str());
  if (n > 0) (void)!write(log_fd(), line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

template <typename Real>
Real real(const char* name) {
  return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                       WebKitURISchemeRequestCallback callback, gpointer data,
                                                       GDestroyNotify destroy) {
  using Real = void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify);
  static const auto registered = real<Real>("webkit_web_context_register_uri_scheme");
  registered(context, scheme, ask, new Handler{callback, data, destroy}, [](gpointer p) {
    const auto* handler = static_cast<Handler*>(p);
    if (handler->destroy) handler->destroy(handler->data);
    delete handler;
  });
}

extern "C" void webkit_uri_scheme_request_finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                                                 const gchar* type) {
  using Real = void (*)(WebKitURISchemeRequest*, GInputStream*, gint64, const gchar*);
  static const auto finish = real<Real>("webkit_uri_scheme_request_finish");
  finish(request, stream, length, type);
  answered(request);
}

extern "C" void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                               WebKitURISchemeResponse* response) {
  using Real = void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  static const auto finish = real<Real>("webkit_uri_scheme_request_finish_with_response");
  finish(request, response);
  answered(request);
}

extern "C" void webkit_uri_scheme_request_finish_error(WebKitURISchemeRequest* request, GError* error) {
  using Real = void (*)(WebKitURISchemeRequest*, GError*);
  static const auto finish = real<Real>("webkit_uri_scheme_request_finish_error");
  finish(request, error);
  answered(request);
}
