#pragma once
// The host's whole configuration, fixed at build time: identity, the window record, the page's
// security policy, the framework grants, the updater settings and the embedded assets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_map.h"
#include "assets/policy.h"

namespace quorvex {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const SemVer&) const = default;
};

struct Identity {
  std::string identifier;
  std::string product_name;
  SemVer version;
  std::string version_text;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
};

struct WindowRecord {
  std::string label;
  std::string title;
  std::string url;  // page inside the embedded assets
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool accept_first_mouse = false;
  bool background_throttling = true;
  bool resizable = true;
  bool center = false;
};

struct GrantGroup {
  std::string name;
  std::vector<std::string> commands;
};

// Which framework commands the page may call, for which windows.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // window-label patterns
  bool local_page_only = true;
  std::vector<GrantGroup> allow;
  std::vector<std::string> deny;

  // Whether `command` of `group` is granted to the window `label`.
  bool allows(std::string_view label, std::string_view group, std::string_view command) const;
};

// URL patterns in which '*' stands for any text.
struct UrlScope {
  std::vector<std::string> allow;
  bool allows(std::string_view url) const;
};

struct BuildConfig {
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> icons;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of a minisign public-key file
  std::string windows_install_mode;
};

struct AppContext {
  Identity identity;
  std::vector<WindowRecord> windows;
  PagePolicy policy;         // the page's security policy: directives in order, those without hashes
  bool host_global = false;  // place __HOST__ in the page
  BuildConfig build;
  UpdaterSettings updater;
  Capability capability;
  UrlScope open_url_scope;
  AssetMap assets;

  const WindowRecord* window(std::string_view label) const;
};

// Builds the context from the embedded asset map; has no failure of its own.
AppContext app_context(const AssetMap& assets);

// Whether `text` matches `pattern`, where '*' matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// "major.minor.patch" with plain decimal numbers; false for anything else.
bool parse_semver(std::string_view text, SemVer& out);

}  // namespace quorvex
