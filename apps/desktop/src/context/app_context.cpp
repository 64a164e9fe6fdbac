/*
 * Builds the host's fixed configuration. app_context fills in the identity, one hidden main
 * window, the page policy derived from build-time origins, the updater settings and a capability
 * granting the listed command groups to the window labelled main, then adds the asset map.
 * Capability::allows and UrlScope::allows both rest on glob_match, where only '*' is special and
 * bytes compare case-sensitively. parse_semver turns the version constant into numbers that
 * compare field by field.
 */
#include "context/app_context.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "build_settings.h"
#include "context/csp.h"

namespace quorvex {
namespace {

// Identity::version_text and the parsed Identity::version both come from this one constant, so
// they agree.
constexpr std::string_view version_text = "0.2.39";

// Returns a fresh list on each call. Group and command names are matched exactly by
// Capability::allows, so any command absent here is refused.
std::vector<GrantGroup> default_grants() {
  return {
      {"app",
       {"bundle_type", "identifier", "name", "framework_version", "version", "register_listener", "remove_listener",
        "supports_multiple_windows"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"dialog", {"message"}},
      {"opener", {"open_url"}},
  };
}

}  // namespace

// The label must match some window pattern before any group is examined. The first group whose
// name equals `group` then decides alone. Example: ("main", "window", "set_size") passes the
// window check, but set_size is not in the window group, so the result is false.
bool Capability::allows(std::string_view label, std::string_view group, std::string_view command) const {
  const bool window_ok =
      std::any_of(windows.begin(), windows.end(), [&](const std::string& p) { return glob_match(p, label); });
  if (!window_ok) return false;
  for (const GrantGroup& g : allow)
    if (g.name == group) return std::find(g.commands.begin(), g.commands.end(), command) != g.commands.end();
  return false;
}

bool UrlScope::allows(std::string_view url) const {
  return std::any_of(allow.begin(), allow.end(), [&](const std::string& p) { return glob_match(p, url); });
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // A '*' records itself as the backtrack point and first tries to match nothing. A later '*'
    // replaces the earlier point.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // After a mismatch, the last star absorbs one more text character and matching resumes just
      // past it. For a*c against abbbc, the star takes b, then bb, then bbb until c lines up.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool parse_semver(std::string_view text, SemVer& out) {
  std::uint64_t parts[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    // Each part must begin with a digit, which rejects signs, empty parts and a leading v. A lone
    // 0 is allowed, but 01 is not.
    if (p == end || *p < '0' || *p > '9') return false;
    if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return false;  // no leading zeros
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    // from_chars fails when a part overflows 64 bits.
    if (ec != std::errc{}) return false;
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return false;
      ++p;
    }
  }
  // Trailing text such as -beta or a fourth part fails the parse. out is written only on success.
  if (p != end) return false;
  out = {parts[0], parts[1], parts[2]};
  return true;
}

// Exact, case-sensitive match; the first record with the label wins. The pointer stays valid only
// while windows is unchanged.
const WindowRecord* AppContext::window(std::string_view label) const {
  for (const WindowRecord& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppContext app_context(const AssetMap& assets) {
  AppContext c;
  c.identity.identifier = "com.quorvex.desktop";
  c.identity.product_name = "Quorvex";
  c.identity.version_text = std::string(version_text);
  parse_semver(version_text, c.identity.version);
  c.identity.description = "Quorvex for macOS and Windows: your alerts, kept";
  c.identity.package_name = "quorvex";

  WindowRecord main;
  main.label = "main";
  main.title = "Quorvex";
  main.url = "index.html";
  main.width = 1100;
  main.height = 720;
  main.min_width = 420;
  main.min_height = 480;
  main.visible = false;
  main.accept_first_mouse = true;
  main.background_throttling = false;
  c.windows.push_back(std::move(main));

  c.policy = PagePolicy(csp_directives({origin_of(build_settings::backend_url), origin_of(build_settings::relay_url),
                                        origin_of(build_settings::site_url)}),
                        {"style-src"}, assets);
  c.host_global = true;

  c.build.dev_url = "http://localhost:8095/";
  c.build.frontend_dist = "../../mobile/dist";
  c.build.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

  c.updater.endpoints.assign(std::begin(build_settings::update_endpoints), std::end(build_settings::update_endpoints));
  c.updater.public_key = std::string(build_settings::update_public_key);
  c.updater.windows_install_mode = "passive";

  c.capability.identifier = "default";
  // The pattern has no '*', so only the exact label main is granted; main2 is not.
  c.capability.windows = {"main"};
  c.capability.local_page_only = true;
  c.capability.allow = default_grants();
  c.open_url_scope.allow = {"https://*", "http://*", "claude://*"};

  c.assets = assets;
  return c;
}

}  // namespace quorvex
