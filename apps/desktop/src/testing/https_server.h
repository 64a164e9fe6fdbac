#pragma once
// A small HTTPS (or plain HTTP) server on 127.0.0.1 for tests of the update check: a test
// certificate authority made with openssl at start, routes answered from a table, requests
// recorded. A reply can also be a body without end or headers followed by silence.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "testing/fixtures.h"

namespace quorvex::testing {

// A certificate authority and a server certificate for 127.0.0.1 (not for "localhost").
struct TestCertificates {
  std::filesystem::path ca, server_cert, server_key;

  explicit TestCertificates(const std::filesystem::path& folder) {
    ca = folder / "ca.pem";
    server_cert = folder / "server.pem";
    server_key = folder / "server.key";
    const auto p = [&](const char* name) { return (folder / name).string(); };
    const auto ext = folder / "server.ext";
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("ca.key"),
             "-out", ca.string(), "-days", "2", "-subj", "/CN=Quorvex test CA"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", server_key.string(),
             "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    openssl({"x509", "-req", "-in", p("server.csr"), "-CA", ca.string(), "-CAkey", p("ca.key"), "-CAcreateserial",
             "-out", server_cert.string(), "-days", "2", "-extfile", ext.string()});
  }

 private:
  static void openssl(const std::vector<std::string>& args) {
    const auto r = os::run_process("openssl", args);
    if (!r || r->exit_code != 0) throw std::runtime_error("openssl failed: " + (r ? r->err : r.error().text));
  }
};

class HttpsServer {
 public:
  // whole: the body, `times` over, with its length; endless: the body sent over and over until
  // the client goes; stalled: the headers, then nothing until the client goes; dripping: the body
  // with its length, 200 bytes every 100 ms (2,000 bytes a second: a slow line, yet twice the
  // low-speed limit, so that a busy machine does not take it under).
  enum class Body { whole, endless, stalled, dripping };
  struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    Body kind = Body::whole;
    std::vector<std::pair<std::string, std::string>> headers = {};  // e.g. Location
    // How often a whole body is sent: a large one need not be held in memory.
    std::size_t times = 1;
  };
  struct Request {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  // HTTPS with `certs`, or plain HTTP without.
  explicit HttpsServer(const TestCertificates* certs) {
    // A client that gives up mid-handshake must not end the test program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (certs) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certs->server_cert.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(ctx_, certs->server_key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test certificate");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~HttpsServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }

  explicit HttpsServer(const TestCertificates& certs) : HttpsServer(&certs) {}

  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return (ctx_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
  }

  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }

  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      Connection c{fd, ctx_ ? SSL_new(ctx_) : nullptr};
      if (c.ssl) SSL_set_fd(c.ssl, fd);
      if (!c.ssl || SSL_accept(c.ssl) == 1) answer(c);
      if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
      }
      ::close(fd);
    }
  }

  struct Connection {
    int fd;
    SSL* ssl;  // null for plain HTTP
    int read(char* buf, int size) const {
      return ssl ? SSL_read(ssl, buf, size) : static_cast<int>(::recv(fd, buf, static_cast<std::size_t>(size), 0));
    }
    bool write(std::string_view bytes) const {
      while (!bytes.empty()) {
        const int n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                          : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }
    // Until the client closes the connection or the server stops.
    void wait_for_close(const std::atomic<bool>& stop) const {
      char buf[256];
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && read(buf, sizeof buf) <= 0) return;
      }
    }
  };

  void answer(const Connection& c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = c.read(buf, sizeof buf);
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    Request request;
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
      const auto end = head.find("\r\n", at);
      const std::string h = head.substr(at, end - at);
      if (h.empty()) break;
      const auto colon = h.find(':');
      std::string name = h.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers[name] = h.substr(h.find_first_not_of(' ', colon + 1));
      at = end + 2;
    }
    Reply reply{404, "text/plain", "no such route\n"};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (const auto it = routes_.find(request.path); it != routes_.end()) reply = it->second;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) out.append(name).append(": ").append(value).append("\r\n");
    if (reply.status == 204) {
      c.write(out + "\r\n");
      return;
    }
    out += "Content-Type: " + reply.content_type + "\r\n";
    switch (reply.kind) {
      case Body::whole:
        if (!c.write(out + "Content-Length: " + std::to_string(reply.body.size() * reply.times) + "\r\n\r\n")) return;
        for (std::size_t i = 0; i < reply.times && c.write(reply.body); ++i) {
        }
        return;
      case Body::endless: {
        if (!c.write(out + "\r\n")) return;
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += reply.body;
        while (!stop_ && c.write(chunk)) {
        }
        return;
      }
      case Body::stalled:
        if (c.write(out + "Content-Length: 1000\r\n\r\n")) c.wait_for_close(stop_);
        return;
      case Body::dripping: {
        if (!c.write(out + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n")) return;
        // Paced by the clock rather than by each sleep: a turn that comes late on a busy machine is
        // made up at once, so that the rate holds over every second.
        auto next = std::chrono::steady_clock::now();
        for (std::string_view rest = reply.body; !rest.empty() && !stop_;
             rest.remove_prefix(std::min<std::size_t>(rest.size(), 200))) {
          if (!c.write(rest.substr(0, 200))) return;
          next += std::chrono::milliseconds(100);
          std::this_thread::sleep_until(next);
        }
        return;
      }
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<Request> requests_;
};

}  // namespace quorvex::testing
