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
      EXPECT_EQ(checked.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
}

TEST(ParseUrl, NamesWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;  // null: an absolute URL
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", nullptr},
      {"http://[::1]:1/", nullptr},
      {"https://example.com:65535", nullptr},
      {"installer.exe", "relative URL without a base"},
      {"/dl/installer.exe", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://:443/", "empty host"},
      {"https://example.com:99999/", "invalid port number"},
      {"https://example.com:8o/", "invalid port number"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://exa mple.com/", "invalid domain character"},
  };
  for (const Case& c : cases) {
    const auto url = parse_url(c.text);
    if (c.error) {
      ASSERT_FALSE(url) << c.text;
      EXPECT_EQ(url.error(), c.error) << c.text;
    } else {
      EXPECT_TRUE(url) << c.text << ": " << url.error();
    }
  }
}

TEST(FillPlaceholders, EncodedFormsFirstAndTheVersionEscaped) {
  EXPECT_EQ(fill_placeholders("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", "1.0.0+b",
                              "windows", "x86_64", "nsis"),
            "https://h/windows/x86_64/1.0.0%2Bb?b=nsis");
  EXPECT_EQ(fill_placeholders("https://h/%7B%7Btarget%7D%7D-%7B%7Bcurrent_version%7D%7D", "0.2.39", "windows", "x86_64",
                              "nsis"),
            "https://h/windows-0.2.39");
  EXPECT_EQ(fill_placeholders("https://h/dl/latest.json", "0.2.39", "windows", "x86_64", "nsis"),
            "https://h/dl/latest.json");
}

TEST(IsRfc3339, DateTimesWithAnOffset) {
  const char* valid[] = {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z", "2024-05-01T12:00:00.123+02:00",
                         "2024-02-29T23:59:60-11:30", "2024-05-01 12:00:00Z"};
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
    const char* error;  // null: valid
  };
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
      {"flat relative url",
       {{"version", "0.2.40"}, {"url", "a.exe"}, {"signature", "s"}},
       "relative URL without a base"},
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
  const auto entry = choose_platform(*record, {"windows-x86_64-nsis", "windows-x86_64"});
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->url, "https://h/p.exe");
}

TEST(DecodeFeedBody, OnlyJson) {
  EXPECT_TRUE(decode_feed_body(R"({"version":"1.0.0"})"));
  const auto html = decode_feed_body("<!doctype html><html></html>");
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error(), "error decoding response body");
  EXPECT_FALSE(decode_feed_body(""));
}

}  // namespace
}  // namespace quorvex
