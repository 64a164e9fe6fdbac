/*
 * Tests the feed parsing and the URL rules it relies on. It covers which endpoints
 * check_feed_endpoint allows, how Url::parse reads awkward text, how redirects resolve, how
 * placeholders are filled, RFC 3339 checks, record rules and body decoding. Most tests run a table
 * of cases in a loop and stream the case text into each failure message, so a failure shows which
 * input broke.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

#include "update/url.h"

namespace quorvex {
namespace {

using Json = nlohmann::json;

TEST(FeedEndpoint, HttpsOrPlainHttpOnALoopbackHost) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://quorvex.app/dl/latest.json", true},
      {"HTTPS://quorvex.app/dl/latest.json", true},
      {"https://quorvex.app:8443/dl/{{target}}/latest.json", true},
      {"http://127.0.0.1:54323/dl/latest.json", true},
      {"http://localhost/dl/latest.json", true},
      {"http://LOCALHOST:80/dl/latest.json", true},
      {"http://[::1]:54323/dl/latest.json", true},
      {"http://quorvex.app/dl/latest.json", false},
      {"http://127.0.0.2/dl/latest.json", false},
      {"http://localhost.quorvex.app/dl/latest.json", false},
      {"http://127.0.0.1.nip.io/dl/latest.json", false},
      {"http://user@quorvex.app/@127.0.0.1", false},
      {"ftp://127.0.0.1/latest.json", false},
      {"/dl/latest.json", false},
      {"https:quorvex.app", false},
  };
  for (const Case& c : cases) {
    const auto checked = check_feed_endpoint(c.url);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.url;
    if (!checked) {
      // Every refusal, whatever its cause, carries this one message.
      EXPECT_EQ(checked.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
}

// The rule judges a URL as libcurl reads it, and the client fetches that very reading: each of
// these is judged by the host libcurl would connect to, or refused with libcurl's own text.
TEST(Url, TrickyUrlsAreJudgedAsLibcurlReadsThem) {
  struct Case {
    const char* text;
    // A case with no `secure` given expects not secure, and a case with no `error` expects a
    // successful parse.
    const char* host;  // as libcurl reads it; null: libcurl refuses the text with `error`
    bool secure = false;
    const char* error = nullptr;
  };
  const Case cases[] = {
      {"https://quorvex.app/dl/latest.json", "quorvex.app", true},
      {"HTTPS://Quorvex.APP/x", "Quorvex.APP", true},
      {"HtTp://127.0.0.1/", "127.0.0.1", true},
      {"http://LOCALHOST:80/x", "LOCALHOST", true},
      // userinfo
      {"http://user:pw@127.0.0.1/", "127.0.0.1", true},
      {"http://localhost@evil.example/", "evil.example"},
      {"http://127.0.0.1:80@evil.example/", "evil.example"},
      // backslashes
      {"http://127.0.0.1\\@evil.example/", "evil.example"},
      {"http:\\\\127.0.0.1\\x", nullptr, false, "Unsupported number of slashes following scheme"},
      {"http:/127.0.0.1/x", "127.0.0.1", true},
      // fragments
      {"http://127.0.0.1#@evil.example/", "127.0.0.1", true},
      {"http://evil.example#@127.0.0.1/", "evil.example"},
      // percent-encoded slashes and dots
      {"http://127.0.0.1%2f@evil.example/", "evil.example"},
      {"http://127.0.0.1%2F.evil.example/", nullptr, false, "Bad hostname"},
      {"http://127%2e0%2e0%2e1/", "127.0.0.1", true},
      // short and other IPv4 forms, all one address to libcurl
      {"http://127.1/", "127.0.0.1", true},
      {"http://0x7f.1/", "127.0.0.1", true},
      {"http://2130706433/", "127.0.0.1", true},
      {"http://0177.0.0.1/", "127.0.0.1", true},
      {"http://127.0.0.2/", "127.0.0.2"},
      // IPv6
      {"http://[::1]:54323/", "[::1]", true},
      {"http://[0:0::1]/", "[::1]", true},
      {"http://[::ffff:127.0.0.1]/", "[::ffff:127.0.0.1]"},
      {"https://[::1/", nullptr, false, "Bad IPv6 address"},
      // trailing dots and look-alikes
      {"http://localhost./", "localhost."},
      {"http://127.0.0.1./", "127.0.0.1."},
      {"http://localhost.quorvex.app/", "localhost.quorvex.app"},
      {"http://127.0.0.1.nip.io/", "127.0.0.1.nip.io"},
      // empty hosts
      {"http://:80/", nullptr, false, "No host part in the URL"},
      {"https://", nullptr, false, "No host part in the URL"},
      {"http:///x", "x"},
      // other schemes, also those this build of libcurl cannot fetch, and no scheme
      {"ftp://127.0.0.1/", "127.0.0.1"},
      {"gopher+x://127.0.0.1/", "127.0.0.1"},
      {"/dl/latest.json", nullptr, false, "Bad scheme"},
      {"https://exa mple.com/", nullptr, false, "Bad hostname"},
      {"https://example.com:99999/", nullptr, false, "Port number was not a decimal number between 0 and 65535"},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.text);
    if (!c.host) {
      // A null host means the parse must fail with exactly libcurl's text.
      ASSERT_FALSE(url) << c.text;
      EXPECT_EQ(url.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(url) << c.text << ": " << url.error();
    EXPECT_EQ(url->host(), c.host) << c.text;
    // The parsed URL's is_secure and check_feed_endpoint on the raw text must both give the
    // expected answer.
    EXPECT_EQ(is_secure(*url), c.secure) << c.text;
    EXPECT_EQ(check_feed_endpoint(c.text).has_value(), c.secure) << c.text;
  }
}

TEST(Url, RedirectsAreReadAgainstTheURLTheyCameFrom) {
  // The base carries a query, and each expected result shows it is dropped on resolve.
  const auto base = Url::parse("https://quorvex.app/dl/latest.json?x=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* location;
    const char* url;
  };
  // A relative name replaces the last path segment. A scheme-relative location keeps https. A
  // space becomes %20. The scheme is lowercased but the host keeps its case.
  const Case cases[] = {
      {"/dl/other.json", "https://quorvex.app/dl/other.json"}, {"other.json", "https://quorvex.app/dl/other.json"},
      {"//127.0.0.1:8080/x", "https://127.0.0.1:8080/x"},      {"http://localhost/y z", "http://localhost/y%20z"},
      {"HTTP://Evil.example/", "http://Evil.example/"},
  };
  for (const Case& c : cases) {
    const auto next = base->resolve(c.location);
    ASSERT_TRUE(next) << c.location << ": " << next.error();
    EXPECT_EQ(next->text(), c.url) << c.location;
  }
  // A bad location gives libcurl's error text, just as a bad URL does in Url::parse.
  EXPECT_EQ(base->resolve("http://[::1/").error(), "Bad IPv6 address");
}

TEST(FillPlaceholders, EncodedFormsFirstAndTheVersionEscaped) {
  // The '+' in the version is percent-encoded as %2B.
  EXPECT_EQ(fill_placeholders("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", "1.0.0+b",
                              "windows", "x86_64", "nsis"),
            "https://h/windows/x86_64/1.0.0%2Bb?b=nsis");
  // Percent-encoded braces (%7B%7B ... %7D%7D) are filled in as well.
  EXPECT_EQ(fill_placeholders("https://h/%7B%7Btarget%7D%7D-%7B%7Bcurrent_version%7D%7D", "0.2.39", "windows", "x86_64",
                              "nsis"),
            "https://h/windows-0.2.39");
  // A URL with no placeholders comes back unchanged.
  EXPECT_EQ(fill_placeholders("https://h/dl/latest.json", "0.2.39", "windows", "x86_64", "nsis"),
            "https://h/dl/latest.json");
}

TEST(IsRfc3339, DateTimesWithAnOffset) {
  // The valid list includes a leap day with a leap second, a negative half-hour offset, lower-case
  // t and z, and a space separator.
  const char* valid[] = {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z", "2024-05-01T12:00:00.123+02:00",
                         "2024-02-29T23:59:60-11:30", "2024-05-01 12:00:00Z"};
  // Invalid cases: no time, no offset, 29 February in a non-leap year, month 13, hour 24, an empty
  // fraction, an offset without a colon, prose, and a trailing space.
  const char* invalid[] = {
      "2024-05-01",           "2024-05-01T12:00:00",   "2023-02-29T00:00:00Z",     "2024-13-01T00:00:00Z",
      "2024-05-01T24:00:00Z", "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0200", "May 1, 2024",
      "2024-05-01T12:00:00Z "};
  for (const char* t : valid) EXPECT_TRUE(is_rfc3339(t)) << t;
  for (const char* t : invalid) EXPECT_FALSE(is_rfc3339(t)) << t;
}

TEST(ReadFeedRecord, AppliesTheRecordRules) {
  const Json entry = {{"url", "https://h/a.exe"}, {"signature", "c2ln"}};
  struct Case {
    const char* name;
    Json json;
    // An empty error string means the case must fail, and its text is not compared.
    const char* error;  // null: valid
  };
  // "bad version" expects failure with any text, because its message comes from parse_version.
  // "flat relative url" expects the text from Url::parse.
  const Case cases[] = {
      {"platforms", {{"version", "0.2.40"}, {"platforms", {{"windows-x86_64", entry}}}}, nullptr},
      {"name for version", {{"name", "v0.2.40"}, {"platforms", {{"windows-x86_64", entry}}}}, nullptr},
      {"flat", {{"version", "0.2.40"}, {"url", "https://h/a.exe"}, {"signature", "c2ln"}}, nullptr},
      {"all optional fields",
       {{"version", "0.2.40"},
        {"notes", "n"},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms", Json::object()},
        {"other", 1}},
       nullptr},
      {"no version", {{"platforms", {{"windows-x86_64", entry}}}}, "missing field `version`"},
      {"version not a string",
       {{"version", 40}, {"url", "https://h/a"}, {"signature", "s"}},
       "invalid type for `version`: expected a string"},
      {"bad version", {{"version", "0.2"}, {"url", "https://h/a"}, {"signature", "s"}}, ""},
      {"bad pub_date",
       {{"version", "0.2.40"}, {"pub_date", "yesterday"}, {"platforms", Json::object()}},
       "invalid `pub_date`: yesterday is not an RFC 3339 date-time"},
      {"flat without url",
       {{"version", "0.2.40"}, {"signature", "s"}},
       "the `url` field was not set on the updater response"},
      {"flat without signature",
       {{"version", "0.2.40"}, {"url", "https://h/a"}},
       "the `signature` field was not set on the updater response"},
      {"flat relative url", {{"version", "0.2.40"}, {"url", "a.exe"}, {"signature", "s"}}, "Bad scheme"},
      {"entry without signature",
       {{"version", "0.2.40"}, {"platforms", {{"k", {{"url", "https://h/a"}}}}}},
       "missing field `signature`"},
      {"entry without url",
       {{"version", "0.2.40"}, {"platforms", {{"k", {{"signature", "s"}}}}}},
       "missing field `url`"},
      {"not an object", Json::array({1, 2}), "invalid type: expected the update record, a JSON object"},
  };
  for (const Case& c : cases) {
    const auto record = read_feed_record(c.json);
    if (!c.error) {
      EXPECT_TRUE(record) << c.name << ": " << record.error();
    } else {
      ASSERT_FALSE(record) << c.name;
      // The text is compared only when a non-empty expected error is given.
      if (*c.error) {
        EXPECT_EQ(record.error(), c.error) << c.name;
      }
    }
  }
}

TEST(ReadFeedRecord, PlatformsWinOverAFlatEntry) {
  const Json json = {{"version", "0.2.40"},
                     {"url", "https://h/flat.exe"},
                     {"signature", "flat"},
                     {"platforms", {{"windows-x86_64", {{"url", "https://h/p.exe"}, {"signature", "p"}}}}}};
  const auto record = read_feed_record(json);
  ASSERT_TRUE(record);
  // The first key is not in the map, so the second is used, and the flat url is ignored.
  const auto entry = choose_platform(*record, {"windows-x86_64-nsis", "windows-x86_64"});
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->url, "https://h/p.exe");
}

TEST(DecodeFeedBody, OnlyJson) {
  EXPECT_TRUE(decode_feed_body(R"({"version":"1.0.0"})"));
  // HTML fails with the fixed message, and an empty body fails as well.
  const auto html = decode_feed_body("<!doctype html><html></html>");
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error(), "error decoding response body");
  EXPECT_FALSE(decode_feed_body(""));
}

}  // namespace
}  // namespace quorvex
