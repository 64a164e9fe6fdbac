/*
 * Checks the policy text for sample origins. It also runs origin_of on URLs with mixed case,
 * paths, default and other ports, userinfo and malformed input, and checks the ws/wss mapping.
 */
#include "context/csp.h"

#include <gtest/gtest.h>

#include "assets/policy.h"

namespace quorvex {
namespace {

TEST(Csp, PolicyTextForDeploymentOrigins) {
  const auto directives =
      csp_directives({"https://abcdefgh.backend.example", "https://relay.example.com", "https://www.example.com"});
  // With style-src exempt and the other two arguments empty, the header is the ten directives
  // joined by '; ' in order. The relay appears twice in connect-src, as https and as wss.
  EXPECT_EQ(csp_header(directives, {"style-src"}, {}, {}),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https:; font-src 'self' data:; "
            "connect-src 'self' ipc: https://abcdefgh.backend.example https://relay.example.com "
            "wss://relay.example.com https://www.example.com; "
            "object-src 'none'; base-uri 'self'; form-action 'none'; frame-src 'none'");
}

TEST(Csp, OriginOfUrls) {
  struct Case {
    std::string_view url, origin;
  } cases[] = {
      {"https://abc.supabase.example", "https://abc.supabase.example"},
      {"https://abc.example/", "https://abc.example"},
      {"HTTPS://API.Example.com/v1/?x=1#y", "https://api.example.com"},
      {"https://api.example.com:443/", "https://api.example.com"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      // A stand-in on another port keeps it: without the port the engine would refuse the connection.
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321"},
      {"https://user:pw@host.example/x", "https://host.example"},
      {"not a url", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(Csp, WebSocketOriginFollowsTheRelayScheme) {
  EXPECT_EQ(websocket_origin("https://relay.example.com"), "wss://relay.example.com");
  EXPECT_EQ(websocket_origin("http://127.0.0.1:54322"), "ws://127.0.0.1:54322");
}

}  // namespace
}  // namespace quorvex
