#pragma once
// The update feed: a JSON record naming the offered version and, per platform, where its installer
// lies and the installer's signature.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/version.h"

namespace quorvex {

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct FeedRecord {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  PlatformEntry flat;  // top-level url and signature, used when there is no `platforms`
};

// The body as JSON; "error decoding response body" when it is none.
Result<nlohmann::json> decode_feed_body(std::string_view body);

// The record's rules: `version` (or `name`) required, `pub_date` an RFC 3339 date-time, every
// platform entry with an absolute `url` and a `signature`, a flat `url` and `signature` when there
// is no `platforms`.
Result<FeedRecord> read_feed_record(const nlohmann::json& json);

// The entry of the first key the record has, in order; a record without `platforms` answers its
// flat entry for any key.
Result<PlatformEntry> choose_platform(const FeedRecord& record, const std::vector<std::string>& keys);

// "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.5+02:00", ...
bool is_rfc3339(std::string_view text);

}  // namespace quorvex
