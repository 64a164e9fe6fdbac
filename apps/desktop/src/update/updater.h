#pragma once
// One update cycle's view of the self-updater: its settings (the Updater), the feed check that
// answers an offer, and the download of the offered installer with its signature checked.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "context/app_context.h"
#include "update/download.h"
#include "update/http.h"
#include "update/installer.h"
#include "update/version.h"

namespace quorvex {

struct Updater {
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of a minisign public-key file
  InstallMode install_mode = InstallMode::passive;
  std::string product_name;
  Version current_version;
  std::string target;                   // "windows", "linux"
  std::string arch;                     // "x86_64", ...
  std::string bundle_type;              // the installer kind this program was packaged as; "unknown" when none
  std::vector<std::string> start_args;  // the program's own path first
  bool relaunch = true;
  std::filesystem::path extract_path;  // the executable's folder
  // Far above any real feed or installer; a body past them is refused as it arrives.
  std::uint64_t feed_limit = std::uint64_t{1} << 20;
  std::uint64_t download_limit = std::uint64_t{1} << 30;
  // The longest a request may take, however steadily its answer comes: a feed is small, and an
  // hour brings an installer of 100 MiB over a line of 30 kB a second.
  std::chrono::milliseconds feed_deadline{std::chrono::minutes(1)};
  std::chrono::milliseconds download_deadline{std::chrono::hours(1)};
};

struct UpdateOffer {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  Updater updater;
};

// Every feed URL of the settings must be https (plain http only on a loopback host); start-up
// refuses other settings with this error.
Status check_updater_settings(const UpdaterSettings& settings);

// From the context's updater settings, the executable's path (or why it cannot be read) and the
// program's arguments.
Result<Updater> build_updater(const AppContext& context, const Result<std::filesystem::path>& executable,
                              std::vector<std::string> start_args);
// The same from this process.
Result<Updater> build_updater(const AppContext& context);

// The feed's platform keys for this program, most specific first.
std::vector<std::string> platform_keys(const Updater& updater);

// Asks each feed URL in order, each within the feed deadline; nothing when the feed has no newer
// version. A body past the feed limit, or one that stops coming, ends the check at once.
Result<std::optional<UpdateOffer>> check_update_feed(HttpClient& http, const Updater& updater);

// The offered installer, written to a new temporary folder as it arrives (up to the download
// limit, within the download deadline) and answered once its signature verifies over the bytes
// written.
Result<Download> download_update(HttpClient& http, const UpdateOffer& offer);

// `bytes` written as download_update writes a download, unchecked: a hand-over of bytes at hand.
Result<Download> save_download(const UpdateOffer& offer, std::string_view bytes);

// "1 MiB", "1 GiB", "1000 bytes": a limit as the error texts give it.
std::string size_text(std::uint64_t bytes);

}  // namespace quorvex
