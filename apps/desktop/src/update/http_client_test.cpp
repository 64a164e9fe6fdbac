// The libcurl client against a real server on the loopback (testing/feed_server.mjs, started by
// testing/with_feed_server.sh with a certificate authority that only this test trusts): plain HTTP
// and HTTPS, through the same updater calls the program makes, with the texts a user reads when a
// request fails. Built and run on Linux and, cross-built, under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <tuple>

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

std::unique_ptr<HttpClient> client(const char* ca_variable = "QUORVEX_FEED_CA", HttpLimits limits = {}) {
  return make_http_client({"quorvex-updater/0.2.39", std::filesystem::path(env(ca_variable)), limits});
}

// The whole answer, as a caller that wants every body would read it.
struct Answer {
  long status = 0;
  std::string body;
};
std::expected<Answer, HttpError> fetch(HttpClient& http, const std::string& url, const std::string& accept) {
  struct Collect : HttpReceiver {
    bool status(long) override { return true; }
    Status body(std::string_view piece) override {
      text += piece;
      return {};
    }
    std::string text;
  } collect;
  const auto status = http.get(url, accept, collect, std::chrono::minutes(1));
  if (!status) return std::unexpected(status.error());
  return Answer{*status, std::move(collect.text)};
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
    const auto echo = fetch(*client(), s.url("/echo"), "application/json");
    ASSERT_TRUE(echo) << s.name << ": " << echo.error().text;
    EXPECT_EQ(echo->status, 200) << s.name;
    const auto sent = nlohmann::json::parse(echo->body);
    EXPECT_EQ(sent["method"], "GET") << s.name;
    EXPECT_EQ(sent["accept"], "application/json") << s.name;
    EXPECT_EQ(sent["userAgent"], "quorvex-updater/0.2.39") << s.name;

    const auto bytes = fetch(*client(), s.url("/bytes"), "application/octet-stream");
    ASSERT_TRUE(bytes) << s.name << ": " << bytes.error().text;
    ASSERT_EQ(bytes->body.size(), 256u * 1024) << s.name;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes->body.size(); ++i)
      if (static_cast<unsigned char>(bytes->body[i]) != (i * 31) % 251) ++wrong;
    EXPECT_EQ(wrong, 0u) << s.name;

    const auto missing = fetch(*client(), s.url("/missing.json"), "application/json");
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

// Everything the updater fetches keeps to https, plain http only to this computer: the download
// URL and every redirect of the feed and of the download, judged as libcurl reads them.
TEST(HttpClient, EveryHopOfTheFeedAndTheDownloadKeepsToHttps) {
  const std::string insecure =
      " must use a secure protocol like `https` (plain `http` only to 127.0.0.1, ::1 or localhost)";
  const auto refused_hop = [&](const std::string& from, const std::string& to) {
    return "error following redirect for url (" + from + "): the redirect to " + to + insecure;
  };
  struct Case {
    const char* name;
    std::string url;
    std::string error;  // empty: followed to the feed, or for a download to its signature check
  };
  const std::string elsewhere = https_url("/redirect?to=http://example.com/latest.json");
  const std::string via_userinfo = https_url("/redirect?to=http://127.0.0.1@example.com/latest.json");
  const std::string from_loopback = http_url("/redirect?to=http://example.com/latest.json");
  const std::string twice = https_url("/redirect?to=" + http_url("/redirect?to=http://localhost.example.com/"));
  const Case cases[] = {
      {"https to https, relative", https_url("/redirect?to=/moved.json"), ""},
      {"https to plain http on this computer", https_url("/redirect?to=" + http_url("/latest.json")), ""},
      {"https to plain http elsewhere", elsewhere, refused_hop(elsewhere, "http://example.com/latest.json")},
      {"a loopback name only as userinfo", via_userinfo,
       refused_hop(via_userinfo, "http://127.0.0.1@example.com/latest.json")},
      {"plain http on this computer to plain http elsewhere", from_loopback,
       refused_hop(from_loopback, "http://example.com/latest.json")},
      {"the second hop", twice,
       refused_hop(http_url("/redirect?to=http://localhost.example.com/"), "http://localhost.example.com/")},
      {"plain http elsewhere at once", "http://example.com/q.exe",
       "error sending request for url (http://example.com/q.exe): the URL" + insecure},
      {"without end", https_url("/loop"),
       "error following redirect for url (" + https_url("/loop") + "): too many redirects"},
  };
  for (const Case& c : cases) {
    const auto offer = check_update_feed(*client(), updater(c.url));
    EXPECT_EQ(offer ? "" : offer.error(), c.error) << c.name << ": feed";
    const UpdateOffer download{*parse_version("0.2.40"),          std::nullopt, std::nullopt, c.url, "c2ln",
                               updater(https_url("/latest.json"))};
    const auto bytes = download_update(*client(), download);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error(), c.error.empty() ? "Invalid encoding in minisign data" : c.error) << c.name << ": download";
  }
}

TEST(HttpClient, BodiesWithoutEndAreRefusedAtTheirLimits) {
  const std::string feed = https_url("/endless?type=application/json");
  const auto offer = check_update_feed(*client(), updater(feed));
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "error reading response body for url (" + feed + "): the update feed is larger than 1 MiB");

  for (const std::string& url : {https_url("/endless"), http_url("/endless")}) {
    Updater u = updater(https_url("/latest.json"));
    u.download_limit = 3 << 20;
    const UpdateOffer endless{*parse_version("0.2.40"), std::nullopt, std::nullopt, url, "c2ln", u};
    const auto bytes = download_update(*client(), endless);
    ASSERT_FALSE(bytes) << url;
    EXPECT_EQ(bytes.error(), "error reading response body for url (" + url + "): the download is larger than 3 MiB");
  }
}

// A server that sends its headers and then nothing is given up by the low-speed limit, lowered
// here from a minute to two seconds.
TEST(HttpClient, AStalledBodyEndsAtTheLowSpeedLimit) {
  HttpLimits limits;
  limits.low_speed_time = std::chrono::seconds(2);
  const std::string url = https_url("/stall");
  const std::string error = "error reading response body for url (" + url +
                            "): Operation too slow. Less than 1000 bytes/sec transferred the last 2 seconds";
  // A feed body that fails on the way ends the check at once: the next URL is not asked.
  Updater u = updater(url);
  u.endpoints.push_back(https_url("/latest.json"));
  const auto offer = check_update_feed(*client("QUORVEX_FEED_CA", limits), u);
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), error);
  const UpdateOffer stalled{*parse_version("0.2.40"), std::nullopt, std::nullopt, url, "c2ln", updater(url)};
  const auto bytes = download_update(*client("QUORVEX_FEED_CA", limits), stalled);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), error);
}

// A server that sends slowly but over the low-speed limit (its time lowered here to two seconds; libcurl
// samples the speed once a second) is given up at the request's deadline, lowered here from a
// minute to three seconds for the feed and from an hour to four for the download.
TEST(HttpClient, ADripJustOverTheLowSpeedLimitEndsAtTheDeadline) {
  HttpLimits limits;
  limits.low_speed_time = std::chrono::seconds(2);
  const std::string url = https_url("/drip");
  Updater u = updater(url);
  u.feed_deadline = std::chrono::seconds(3);
  u.download_deadline = std::chrono::seconds(4);
  const UpdateOffer dripping{*parse_version("0.2.40"), std::nullopt, std::nullopt, url, "c2ln", u};
  const auto offer = check_update_feed(*client("QUORVEX_FEED_CA", limits), u);
  const auto bytes = download_update(*client("QUORVEX_FEED_CA", limits), dripping);
  const std::string head = "error reading response body for url (" + url + "): Operation timed out after ";
  for (const auto& [name, error, seconds] :
       {std::tuple{"feed", offer ? "" : offer.error(), 3}, std::tuple{"download", bytes ? "" : bytes.error(), 4}}) {
    ASSERT_TRUE(error.starts_with(head) && error.ends_with(" out of 15000 bytes received")) << name << ": " << error;
    EXPECT_EQ(std::stoi(error.substr(head.size())) / 1000, seconds) << name << ": " << error;
  }
}

}  // namespace
}  // namespace quorvex
