// The libcurl client against a real server on the loopback (testing/feed_server.mjs, started by
// testing/with_feed_server.sh with a certificate authority that only this test trusts): plain HTTP
// and HTTPS, through the same updater calls the program makes, with the texts a user reads when a
// request fails. Built and run on Linux and, cross-built, under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "update/http.h"
#include "update/updater.h"

namespace quorvex {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is unset: run this program through with_feed_server.sh");
  return value;
}

std::string http_url(const std::string& path) { return env("QUORVEX_FEED_HTTP") + path; }

// The server's certificate names localhost, not 127.0.0.1.
std::string https_url(const std::string& path, const std::string& host = "localhost") {
  return "https://" + host + ":" + env("QUORVEX_FEED_HTTPS_PORT") + path;
}

std::unique_ptr<HttpClient> client(const char* ca_variable = "QUORVEX_FEED_CA") {
  return make_http_client({"quorvex-updater/0.2.39", std::filesystem::path(env(ca_variable))});
}

Updater updater(const std::string& endpoint) {
  Updater u;
  u.endpoints = {endpoint};
  u.current_version = *parse_version("0.2.39");
  u.target = "windows";
  u.arch = "x86_64";
  u.bundle_type = "nsis";
  return u;
}

using Url = std::string (*)(const std::string&);
struct Scheme {
  const char* name;
  Url url;
};
const Scheme schemes[] = {{"http", http_url}, {"https", [](const std::string& p) { return https_url(p); }}};

TEST(HttpClient, SendsItsHeadersAndAnswersStatusAndWholeBody) {
  for (const Scheme& s : schemes) {
    const auto echo = client()->get(s.url("/echo"), "application/json");
    ASSERT_TRUE(echo) << s.name << ": " << echo.error();
    EXPECT_EQ(echo->status, 200) << s.name;
    const auto sent = nlohmann::json::parse(echo->body);
    EXPECT_EQ(sent["method"], "GET") << s.name;
    EXPECT_EQ(sent["accept"], "application/json") << s.name;
    EXPECT_EQ(sent["userAgent"], "quorvex-updater/0.2.39") << s.name;

    const auto bytes = client()->get(s.url("/bytes"), "application/octet-stream");
    ASSERT_TRUE(bytes) << s.name << ": " << bytes.error();
    ASSERT_EQ(bytes->body.size(), 256u * 1024) << s.name;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes->body.size(); ++i)
      if (static_cast<unsigned char>(bytes->body[i]) != (i * 31) % 251) ++wrong;
    EXPECT_EQ(wrong, 0u) << s.name;

    const auto missing = client()->get(s.url("/missing.json"), "application/json");
    ASSERT_TRUE(missing) << s.name << ": a status is an answer, not a transport error";
    EXPECT_EQ(missing->status, 404) << s.name;
  }
}

TEST(HttpClient, FeedCheckAndDownloadThroughTheClient) {
  for (const Scheme& s : schemes) {
    for (const char* path : {"/latest.json", "/moved.json"}) {
      const auto offer = check_update_feed(*client(), updater(s.url(path)));
      ASSERT_TRUE(offer) << s.name << path << ": " << offer.error();
      ASSERT_TRUE(offer->has_value()) << s.name << path;
      EXPECT_EQ((*offer)->version.text(), "0.2.40") << s.name << path;
      EXPECT_EQ((*offer)->notes, "over the loopback") << s.name << path;
    }
    const auto none = check_update_feed(*client(), updater(s.url("/none.json")));
    ASSERT_TRUE(none) << s.name << ": " << none.error();
    EXPECT_FALSE(none->has_value()) << s.name;

    const auto missing = check_update_feed(*client(), updater(s.url("/missing.json")));
    ASSERT_FALSE(missing) << s.name;
    EXPECT_EQ(missing.error(), "Could not fetch a valid release JSON from the remote") << s.name;

    const UpdateOffer offer{*parse_version("0.2.40"), std::nullopt, std::nullopt,
                            s.url("/missing.exe"),    "c2ln",       updater(s.url("/latest.json"))};
    const auto download = download_update(*client(), offer);
    ASSERT_FALSE(download) << s.name;
    EXPECT_EQ(download.error(), "`Download request failed with status: 404 Not Found`") << s.name;
  }
}

TEST(HttpClient, RefusedConnection) {
  const std::string url = "http://127.0.0.1:1/latest.json";  // nothing listens on port 1
  const auto offer = check_update_feed(*client(), updater(url));
  ASSERT_FALSE(offer);
  const std::string prefix =
      "error sending request for url (" + url + "): Failed to connect to 127.0.0.1 port 1 after ";
  const std::string suffix = " ms: Couldn't connect to server";
  EXPECT_TRUE(offer.error().starts_with(prefix) && offer.error().ends_with(suffix)) << offer.error();
}

// Certificate and host checks stay on with the authority from the settings: another authority and
// a host the certificate does not name both fail, each with its TLS library's words.
TEST(HttpClient, HttpsChecksTheCertificateAndTheHost) {
  struct Case {
    const char* name;
    std::string url;
    const char* ca_variable;
    std::string reason;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"another authority", https_url("/latest.json"), "QUORVEX_FEED_OTHER_CA",
       "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_PARTIAL_CHAIN"},
      {"another host", https_url("/latest.json", "127.0.0.1"), "QUORVEX_FEED_CA",
       "schannel: CertGetNameString() failed to match connection hostname (127.0.0.1) against server certificate "
       "names"},
  };
#else
  const Case cases[] = {
      {"another authority", https_url("/latest.json"), "QUORVEX_FEED_OTHER_CA",
       "SSL certificate problem: unable to get local issuer certificate"},
      {"another host", https_url("/latest.json", "127.0.0.1"), "QUORVEX_FEED_CA",
       "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
  };
#endif
  for (const Case& c : cases) {
    const auto offer = check_update_feed(*client(c.ca_variable), updater(c.url));
    ASSERT_FALSE(offer) << c.name;
    EXPECT_EQ(offer.error(), "error sending request for url (" + c.url + "): " + c.reason) << c.name;
  }
#ifndef _WIN32
  // The system's authorities do not know the test authority. (wine's Schannel accepts any chain
  // when it checks against the system's store itself, so this runs on Linux only.)
  const auto system = check_update_feed(*make_http_client({"quorvex-updater/0.2.39", std::nullopt}),
                                        updater(https_url("/latest.json")));
  ASSERT_FALSE(system);
  EXPECT_NE(system.error().find("SSL certificate problem"), std::string::npos) << system.error();
#endif
}

}  // namespace
}  // namespace quorvex
