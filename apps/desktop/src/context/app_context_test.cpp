/*
 * Checks the built configuration against literal expectations: identity, the single window record,
 * the policy derived from the build settings, the updater and build settings, the grants and the
 * link scope. It also runs direct cases for glob_match and parse_semver. Every test shares one
 * context, built lazily from the embedded asset map.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "context/csp.h"

namespace quorvex {
namespace {

// A function-local static, so app_context runs once on first use and every test reads the same
// object.
const AppContext& context() {
  static const AppContext c = app_context(asset_map());
  return c;
}

TEST(AppContext, Identity) {
  const Identity& id = context().identity;
  EXPECT_EQ(id.identifier, "com.quorvex.desktop");
  EXPECT_EQ(id.product_name, "Quorvex");
  EXPECT_EQ(id.version, (SemVer{0, 2, 39}));
  EXPECT_EQ(id.version_text, "0.2.39");
  EXPECT_EQ(id.description, "Quorvex for macOS and Windows: your alerts, kept");
  EXPECT_EQ(id.package_name, "quorvex");
  EXPECT_TRUE(id.authors.empty());
}

TEST(AppContext, TheOneWindowRecord) {
  ASSERT_EQ(context().windows.size(), 1u);
  const WindowRecord* w = context().window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title, "Quorvex");
  EXPECT_EQ(w->url, "index.html");
  EXPECT_EQ(std::pair(w->width, w->height), std::pair(1100, 720));
  EXPECT_EQ(std::pair(w->min_width, w->min_height), std::pair(420, 480));
  EXPECT_FALSE(w->visible);
  EXPECT_TRUE(w->accept_first_mouse);
  EXPECT_FALSE(w->background_throttling);
  EXPECT_FALSE(w->center);
  // Lookup is case-sensitive, so Main finds nothing.
  EXPECT_EQ(context().window("Main"), nullptr);
}

TEST(AppContext, PolicyIsBuiltFromTheBuildSettings) {
  const std::string backend = origin_of(build_settings::backend_url);
  const std::string relay = origin_of(build_settings::relay_url);
  const std::string site = origin_of(build_settings::site_url);
  const std::vector<std::string>& directives = context().policy.directives();
  EXPECT_EQ(directives, csp_directives({backend, relay, site}));
  // connect-src sits at index 5 of the ten directives. It lists the backend, the relay, the
  // relay's ws or wss form, then the site.
  ASSERT_EQ(directives.size(), 10u);
  EXPECT_EQ(directives[5],
            "connect-src 'self' ipc: " + backend + " " + relay + " " + websocket_origin(relay) + " " + site);
  EXPECT_EQ(context().policy.hash_exempt(), std::vector<std::string>{"style-src"});
  EXPECT_TRUE(context().host_global);
}

TEST(AppContext, UpdaterAndBuildSettings) {
  const UpdaterSettings& u = context().updater;
  // There is exactly one endpoint. The public key is checked against the build setting and by its
  // length of 152 characters.
  ASSERT_EQ(u.endpoints.size(), 1u);
  EXPECT_TRUE(u.endpoints[0].ends_with("/dl/latest.json"));
  EXPECT_EQ(u.endpoints[0].find("{{"), std::string::npos);
  EXPECT_EQ(u.public_key, build_settings::update_public_key);
  EXPECT_EQ(u.public_key.size(), 152u);
  EXPECT_EQ(u.windows_install_mode, "passive");
  EXPECT_EQ(context().build.dev_url, "http://localhost:8095/");
  EXPECT_EQ(context().build.frontend_dist, "../../mobile/dist");
  EXPECT_EQ(context().build.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(AppContext, GrantsAreForTheMainWindowOnlyAndDenyNothing) {
  const Capability& cap = context().capability;
  std::size_t total = 0;
  for (const GrantGroup& g : cap.allow) total += g.commands.size();
  // There are 12 groups and 97 commands in all; any change to default_grants must update both
  // counts.
  EXPECT_EQ(cap.allow.size(), 12u);
  EXPECT_EQ(total, 97u);
  EXPECT_TRUE(cap.deny.empty());
  EXPECT_TRUE(cap.local_page_only);
  // Refusals come in three kinds: a command missing from its group (set_size, close, hide, dialog
  // open), a group not granted at all (updater, shell), and a label other than main. main2 is
  // refused because the pattern has no star.
  struct Case {
    std::string_view window, group, command;
    bool allowed;
  } cases[] = {
      {"main", "dialog", "message", true},   {"main", "opener", "open_url", true},
      {"main", "autostart", "enable", true}, {"main", "window", "internal_toggle_maximize", true},
      {"main", "window", "set_size", false}, {"main", "window", "close", false},
      {"main", "window", "hide", false},     {"main", "updater", "check", false},
      {"main", "dialog", "open", false},     {"main", "shell", "execute", false},
      {"other", "dialog", "message", false}, {"main2", "tray", "set_tooltip", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cap.allows(c.window, c.group, c.command), c.allowed) << c.window << " " << c.group << " " << c.command;
}

TEST(AppContext, LinkOpeningScope) {
  struct Case {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"https://example.com/x", true},       {"http://example.com", true},   {"claude://code/abc123", true},
      {"mailto:someone@example.com", false}, {"file:///etc/passwd", false},  {"tel:+123", false},
      {"javascript:alert(1)", false},        {"HTTPS://example.com", false}, {"xhttps://a", false},
      {"https:/example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(context().open_url_scope.allows(c.url), c.allowed) << c.url;
}

TEST(AppContext, GlobMatch) {
  // a*c fails on abcd because nothing in the pattern can absorb the d after c. Consecutive stars
  // behave as one, and the empty pattern matches only empty text.
  struct Case {
    std::string_view pattern, text;
    bool match;
  } cases[] = {{"*", "", true},          {"a*", "a", true},     {"a*c", "abbbc", true}, {"a*c", "abcd", false},
               {"*b*", "aaabaaa", true}, {"a**", "abc", true},  {"", "", true},         {"", "a", false},
               {"main", "main", true},   {"main", "mai", false}};
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(AppContext, SemverParsing) {
  // Rejections cover too few or too many parts, a leading zero, a non-digit part, empty text, a v
  // prefix and a pre-release suffix.
  struct Case {
    std::string_view text;
    bool ok;
    SemVer v;
  } cases[] = {{"0.2.39", true, {0, 2, 39}}, {"10.0.1", true, {10, 0, 1}}, {"1.2", false, {}}, {"1.2.3.4", false, {}},
               {"01.2.3", false, {}},        {"1.2.x", false, {}},         {"", false, {}},    {"v1.2.3", false, {}},
               {"1.2.3-beta", false, {}}};
  for (const auto& c : cases) {
    SemVer v;
    EXPECT_EQ(parse_semver(c.text, v), c.ok) << c.text;
    // v is compared only for successful cases, since a failed parse leaves it untouched.
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  // Parts compare as numbers: the minor part 2 < 10, although the text 0.2.39 sorts after 0.10.0.
  EXPECT_LT((SemVer{0, 2, 39}), (SemVer{0, 10, 0}));
}

}  // namespace
}  // namespace quorvex
