/*
 * Turns the feed's response body into a FeedRecord and picks the entry for this platform.
 * decode_feed_body parses JSON without throwing. read_feed_record checks the fields in a fixed
 * order and returns the first error text it meets. It fills either the platforms map or the flat
 * url and signature, never both. choose_platform then tries the caller's keys in order. URLs must
 * pass Url::parse. Dates must pass is_rfc3339, which checks the layout and the range of each
 * field, including the number of days in the month.
 */
#include "update/feed.h"

#include "update/url.h"

namespace quorvex {
namespace {

using Json = nlohmann::json;

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string wrong_type(std::string_view field, std::string_view expected) {
  return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected);
}

Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A missing key and a JSON null both count as not given; any other non-string value is an error.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(wrong_type(key, "a string"));
  return it->get<std::string>();
}

Result<std::string> url_field(const Json& value) {
  if (!value.is_string()) return std::unexpected(wrong_type("url", "a string"));
  std::string url = value.get<std::string>();
  // The parse only validates the URL; the text is returned exactly as the feed gave it.
  if (auto parsed = Url::parse(url); !parsed) return std::unexpected(parsed.error());
  return url;
}

Result<PlatformEntry> read_entry(const Json& value) {
  // A platform value that is not an object is reported under the name `platforms`.
  if (!value.is_object()) return std::unexpected(wrong_type("platforms", "a map of objects"));
  const auto url = value.find("url");
  if (url == value.end()) return std::unexpected(missing("url"));
  auto parsed = url_field(*url);
  if (!parsed) return std::unexpected(parsed.error());
  const auto signature = value.find("signature");
  if (signature == value.end()) return std::unexpected(missing("signature"));
  if (!signature->is_string()) return std::unexpected(wrong_type("signature", "a string"));
  return PlatformEntry{*parsed, signature->get<std::string>()};
}

// Reads exactly n decimal digits starting at `at`, and fails if the text is too short or a
// character is not a digit; for example, "2024-05" at 0 with n = 4 gives 2024.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. month must already be between 1 and
  // 12, because it indexes the table.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

Result<Json> decode_feed_body(std::string_view body) {
  // With no callback and exceptions off, malformed text gives a discarded value instead of
  // throwing.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) return std::unexpected("error decoding response body");
  return json;
}

bool is_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // Requires the fixed layout YYYY-MM-DD, then T, t or a space, then HH:MM:SS. The size check
  // comes before any separator is read, and digits checks its own bounds.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return false;
  // The month is checked before days_in_month uses it. A second value of 60 is accepted as a leap
  // second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 || second > 60)
    return false;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    // A fraction needs at least one digit, so "12:00:00.Z" fails here.
    const std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  // An offset is required: text that ends after the seconds or the fraction fails.
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  int off_hour, off_minute;
  // A numeric offset must be exactly ±HH:MM and must end the text, so "+0200" fails the length
  // check.
  return (s[at] == '+' || s[at] == '-') && at + 6 == s.size() && digits(s, at + 1, 2, off_hour) && s[at + 3] == ':' &&
         digits(s, at + 4, 2, off_minute) && off_hour <= 23 && off_minute <= 59;
}

Result<FeedRecord> read_feed_record(const Json& json) {
  if (!json.is_object()) return std::unexpected("invalid type: expected the update record, a JSON object");
  FeedRecord record;
  auto version_it = json.find("version");
  // `name` is used only when `version` is absent, and the error still names `version`.
  if (version_it == json.end()) version_it = json.find("name");
  if (version_it == json.end()) return std::unexpected(missing("version"));
  if (!version_it->is_string()) return std::unexpected(wrong_type("version", "a string"));
  auto version = parse_version(version_it->get<std::string>());
  if (!version) return std::unexpected(version.error());
  record.version = std::move(*version);

  auto notes = optional_string(json, "notes");
  if (!notes) return std::unexpected(notes.error());
  record.notes = std::move(*notes);
  auto pub_date = optional_string(json, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  if (*pub_date && !is_rfc3339(**pub_date))
    return std::unexpected("invalid `pub_date`: " + **pub_date + " is not an RFC 3339 date-time");
  record.pub_date = std::move(*pub_date);

  // A null `platforms` counts as absent, and the flat fields are read instead.
  if (const auto platforms = json.find("platforms"); platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return std::unexpected(wrong_type("platforms", "a map of objects"));
    // Emplacing before the loop means an empty object still counts as given, so no flat url or
    // signature is then required.
    record.platforms.emplace();
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_entry(value);
      if (!entry) return std::unexpected(entry.error());
      record.platforms->emplace(key, std::move(*entry));
    }
    // Once `platforms` is given, any top-level url and signature are neither checked nor kept.
    return record;
  }
  const auto url = json.find("url");
  if (url == json.end() || url->is_null())
    return std::unexpected("the `url` field was not set on the updater response");
  auto parsed = url_field(*url);
  if (!parsed) return std::unexpected(parsed.error());
  const auto signature = json.find("signature");
  if (signature == json.end() || signature->is_null())
    return std::unexpected("the `signature` field was not set on the updater response");
  if (!signature->is_string()) return std::unexpected(wrong_type("signature", "a string"));
  record.flat = {*parsed, signature->get<std::string>()};
  return record;
}

Result<PlatformEntry> choose_platform(const FeedRecord& record, const std::vector<std::string>& keys) {
  // Without `platforms`, the flat entry is returned for any keys, even an empty list.
  if (!record.platforms) return record.flat;
  for (const std::string& key : keys) {
    if (const auto it = record.platforms->find(key); it != record.platforms->end()) return it->second;
  }
  std::string list = "[";
  // Builds the error list, for example keys {"a", "b"} give ["a", "b"].
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  list += "]";
  return std::unexpected("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace quorvex
