/*
 * Builds the Updater from the application's settings and the running executable, then checks feed
 * endpoints in order for a newer release for this platform. It streams the chosen download to disk
 * and verifies its minisign signature against the public key and the offered version. The
 * receivers enforce size limits piece by piece as the HTTP client delivers the body. The platform
 * strings come from compile-time checks and form the keys looked up in the feed record.
 */
#include "update/updater.h"

#include "os/os.h"
#include "update/download.h"
#include "update/feed.h"
#include "update/minisign.h"
#include "update/url.h"

namespace quorvex {
namespace {

#ifdef _WIN32
constexpr const char* this_target = "windows";
constexpr const char* this_bundle = "nsis";
#else
constexpr const char* this_target = "linux";
// With bundle "unknown", platform_keys offers only the bare target-arch key.
constexpr const char* this_bundle = "unknown";
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* this_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* this_arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr const char* this_arch = "i686";
#else
constexpr const char* this_arch = "unknown";
#endif

InstallMode install_mode(const std::string& setting) {
  if (setting == "basicUi") return InstallMode::basic_ui;
  if (setting == "quiet") return InstallMode::quiet;
  // Any other setting, including an empty one, gives passive.
  return InstallMode::passive;
}

bool success(long status) { return status >= 200 && status <= 299; }

DownloadWriter download_writer(const UpdateOffer& offer) {
  // Example: product name X at version 0.2.40 gives the writer name "X-0.2.40".
  return DownloadWriter(offer.updater.product_name + "-" + offer.version.text());
}

// A body of `have` bytes so far takes `piece` only within `limit`.
Status within_limit(const std::string& url, const std::string& what, std::uint64_t have, std::string_view piece,
                    std::uint64_t limit) {
  // Subtracting avoids the overflow that adding to `have` could cause. It relies on `have` never
  // exceeding `limit`, which holds because every accepted piece stayed within it. Example: limit
  // 10, have 8, a piece of 3: 3 > 2 fails.
  if (piece.size() > limit - have)
    return std::unexpected(body_error(url, what + " is larger than " + size_text(limit)));
  return {};
}

// A feed's body, kept whole up to the feed limit.
class FeedReceiver : public HttpReceiver {
 public:
  FeedReceiver(const std::string& url, std::uint64_t limit) : url_(url), limit_(limit) {}
  // A 204 is refused so no body is read; the caller treats 204 as "no update".
  bool status(long status) override { return success(status) && status != 204; }
  Status body(std::string_view piece) override {
    if (auto within = within_limit(url_, "the update feed", body_.size(), piece, limit_); !within) return within;
    body_ += piece;
    return {};
  }
  const std::string& text() const { return body_; }

 private:
  // Held by reference, so the receiver must not outlive the URL string it was given.
  const std::string& url_;
  std::uint64_t limit_;
  std::string body_;
};

// A download, written to disk as it arrives up to the download limit.
class DownloadReceiver : public HttpReceiver {
 public:
  DownloadReceiver(const UpdateOffer& offer, DownloadWriter& writer) : offer_(offer), writer_(writer) {}
  bool status(long status) override { return success(status); }
  Status body(std::string_view piece) override {
    // The limit is measured against the bytes the writer has already taken.
    const std::uint64_t limit = offer_.updater.download_limit;
    if (auto within = within_limit(offer_.url, "the download", writer_.size(), piece, limit); !within) return within;
    return writer_.write(piece);
  }

 private:
  const UpdateOffer& offer_;
  DownloadWriter& writer_;
};

}  // namespace

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20, gib = std::uint64_t{1} << 30;
  // Only exact multiples get a unit. 1048576 gives "1 MiB", 1572864 gives "1572864 bytes" and 0
  // gives "0 bytes".
  if (bytes >= gib && bytes % gib == 0) return std::to_string(bytes / gib) + " GiB";
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Status check_updater_settings(const UpdaterSettings& settings) {
  for (const std::string& endpoint : settings.endpoints) {
    // The first endpoint that fails the check decides the error.
    if (auto checked = check_feed_endpoint(endpoint); !checked) return checked;
  }
  return {};
}

Result<Updater> build_updater(const AppContext& context, const Result<std::filesystem::path>& executable,
                              std::vector<std::string> start_args) {
  const UpdaterSettings& settings = context.updater;
  if (settings.endpoints.empty()) return std::unexpected("Updater does not have any endpoints set.");
  if (!executable) return std::unexpected(executable.error());
  // Rejects an executable path with no folder above it, or whose parent is itself, such as a root.
  if (!executable->has_parent_path() || executable->parent_path() == *executable)
    return std::unexpected("Failed to determine updater package extract path.");
  Updater u;
  u.endpoints = settings.endpoints;
  u.public_key = settings.public_key;
  u.install_mode = install_mode(settings.windows_install_mode);
  u.product_name = context.identity.product_name;
  auto version = parse_version(context.identity.version_text);
  if (!version) return std::unexpected(version.error());
  u.current_version = std::move(*version);
  u.target = this_target;
  u.arch = this_arch;
  u.bundle_type = this_bundle;
  u.start_args = std::move(start_args);
  // The package is extracted beside the running executable.
  u.extract_path = executable->parent_path();
  return u;
}

Result<Updater> build_updater(const AppContext& context) {
  return build_updater(context, os::executable_path(), os::program_arguments());
}

std::vector<std::string> platform_keys(const Updater& u) {
  const std::string base = u.target + "-" + u.arch;
  if (u.bundle_type == "unknown") return {base};
  // The most specific key comes first. Example: windows, x86_64, nsis gives "windows-x86_64-nsis"
  // then "windows-x86_64".
  return {base + "-" + u.bundle_type, base};
}

Result<std::optional<UpdateOffer>> check_update_feed(HttpClient& http, const Updater& u) {
  std::optional<std::string> remembered;
  std::optional<FeedRecord> record;
  for (const std::string& endpoint : u.endpoints) {
    const std::string url = fill_placeholders(endpoint, u.current_version.text(), u.target, u.arch, u.bundle_type);
    // A URL that does not parse ends the whole check, without trying the next endpoint.
    if (auto parsed = Url::parse(url); !parsed) return std::unexpected(parsed.error());
    FeedReceiver receiver(url, u.feed_limit);
    const auto status = http.get(url, "application/json", receiver, u.feed_deadline);
    if (!status) {
      // A body that stops coming ends the check; a request that found no answer tries the next URL.
      if (status.error().in_body) return std::unexpected(status.error().text);
      remembered = status.error().text;
      continue;
    }
    // A 204 ends the check as "no update" at once, skipping the remaining endpoints and the
    // version comparison.
    if (*status == 204) return std::nullopt;
    // A non-2xx status tries the next endpoint without remembering an error. If no endpoint gives
    // a record, the default message is returned.
    if (!success(*status)) continue;
    auto json = decode_feed_body(receiver.text());
    // A body that cannot be decoded ends the check, but a record that cannot be read only moves on
    // to the next endpoint.
    if (!json) return std::unexpected(json.error());
    auto read = read_feed_record(*json);
    if (!read) {
      remembered = read.error();
      continue;
    }
    record = std::move(*read);
    break;
  }
  if (!record) return std::unexpected(remembered.value_or("Could not fetch a valid release JSON from the remote"));
  // An equal version counts as no update.
  if (compare_versions(record->version, u.current_version) <= 0) return std::nullopt;
  auto entry = choose_platform(*record, platform_keys(u));
  if (!entry) return std::unexpected(entry.error());
  return UpdateOffer{record->version, record->notes, record->pub_date, entry->url, entry->signature, u};
}

Result<Download> download_update(HttpClient& http, const UpdateOffer& offer) {
  DownloadWriter writer = download_writer(offer);
  DownloadReceiver receiver(offer, writer);
  const auto status = http.get(offer.url, "application/octet-stream", receiver, offer.updater.download_deadline);
  if (!status) return std::unexpected(status.error().text);
  // Example: 404 gives "`Download request failed with status: 404 Not Found`", backticks included.
  if (!success(*status))
    return std::unexpected("`Download request failed with status: " + std::to_string(*status) + " " +
                           reason_phrase(*status) + "`");
  auto download = writer.finish();
  if (!download) return std::unexpected(download.error());
  // Verification runs on the finished file and its digest, with the offered version as the
  // expected version.
  if (auto verified = verify_update_signature(signed_file(download->file, download->digest), offer.signature,
                                              offer.updater.public_key, offer.version.text());
      !verified)
    return std::unexpected(verified.error());
  return download;
}

Result<Download> save_download(const UpdateOffer& offer, std::string_view bytes) {
  DownloadWriter writer = download_writer(offer);
  // The bytes are written in one piece, with neither the download limit nor a signature check.
  if (auto written = writer.write(bytes); !written) return std::unexpected(written.error());
  return writer.finish();
}

std::string reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      // Any code not listed, including ones in known ranges such as 306, falls through to this
      // text.
      return "<unknown status code>";
  }
}

}  // namespace quorvex
