/*
 * Tests asset serving against the web build on disk: fallback to the index page with its policy,
 * file bytes and types, percent-encoded names, path normalisation, hostile paths, rejection of bad
 * Brotli, and how the CSP is composed. The asset map and policy are built once in function-local
 * statics and shared by most tests. Tests that need different hash tables build their own map and
 * policy.
 */
#include "assets/serve.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/test_dist.h"

namespace quorvex {
namespace {

// The base directives of the policy; script-src receives the hashes, and style-src is exempted in
// policy() so it stays as written.
const std::vector<std::string> directives = {"default-src 'self'", "script-src 'self'",
                                             "style-src 'self' 'unsafe-inline'"};

const AssetMap& assets() {
  static const AssetMap map = asset_map();
  return map;
}

const PagePolicy& policy() {
  // Passes "style-src" as the exempt list; the test at 397 shows that exempt directives get no
  // hashes.
  static const PagePolicy p(directives, {"style-src"}, assets());
  return p;
}

AssetResponse serve(std::string_view path) { return serve_asset(assets(), policy(), path); }

// The raw file on disk, which the decompressed body must equal byte for byte.
std::string index_html() { return test::read_file(test::dist_dir() / "index.html"); }

// The key of the first route chunk whose file name holds "[id]".
std::string bracket_chunk() {
  // Returns an empty key when the build has no such chunk, and the callers assert on that.
  for (const std::string& key : test::dist_keys())
    if (key.find("[id]") != std::string::npos) return key;
  return {};
}

TEST(Serve, PathsThatNameNoFileAnswerTheIndexPageWithThePolicy) {
  // Each of these reaches "/index.html" either directly (for example "/index" plus ".html", or
  // "/index.html/" without its slash) or through the final fallback, including a missing ".js"
  // file.
  for (std::string_view path : {"/", "", "/index.html", "/index.html/", "/index", "/settings", "/settings/",
                                "/alert/0b6f8a52-1c1e-4b53-9a55-1a2b3c4d5e6f", "/item/42",
                                "/assets/assets/missing.0123456789abcdef0123456789abcdef.png", "/no/such/file.js"}) {
    const AssetResponse r = serve(path);
    EXPECT_EQ(r.status, 200) << path;
    ASSERT_NE(r.header("Content-Type"), nullptr);
    EXPECT_EQ(*r.header("Content-Type"), "text/html") << path;
    // EXPECT_TRUE on == keeps a failure from printing the whole page.
    EXPECT_TRUE(r.body == index_html()) << path;
    // The lower-case name checks that header lookup ignores letter case.
    ASSERT_NE(r.header("content-security-policy"), nullptr) << path;
    EXPECT_EQ(*r.header("Content-Security-Policy"), policy().header_for("/index.html"));
  }
}

TEST(Serve, FilesAnswerTheirOwnBytesAndTypeWithoutAPolicy) {
  struct Case {
    std::string path;
    std::string type;
  } cases[] = {{"/favicon.ico", "image/vnd.microsoft.icon"},
               {"/metadata.json", "application/json"},
               {"/metadata.json/", "application/json"},
               {"/metadata", "text/html"}};
  for (const auto& c : cases) {
    const AssetResponse r = serve(c.path);
    EXPECT_EQ(*r.header("Content-Type"), c.type) << c.path;
    if (c.type != "text/html") {
      EXPECT_EQ(r.header("Content-Security-Policy"), nullptr) << c.path;
      // The normalised path, without its leading slash, is also the file's path relative to the
      // build directory.
      EXPECT_TRUE(r.body == test::read_file(test::dist_dir() / normalize_request_path(c.path))) << c.path;
    }
  }
}

TEST(Serve, RouteChunkWithBracketsIsFoundPlainAndPercentEncoded) {
  const std::string key = bracket_chunk();
  ASSERT_FALSE(key.empty()) << "the build has no [id] chunk";
  std::string encoded;
  // Writes '[' as "%5B" and ']' as "%5d", so both upper- and lower-case hex digits get decoded.
  for (char c : key) encoded += c == '[' ? "%5B" : c == ']' ? "%5d" : std::string(1, c);
  const std::string expected = test::read_file(test::dist_dir() / key.substr(1));
  for (const std::string& path : {key, encoded}) {
    const AssetResponse r = serve(path);
    EXPECT_EQ(*r.header("Content-Type"), "text/javascript") << path;
    EXPECT_TRUE(r.body == expected) << path;
  }
}

TEST(Serve, PolicyKeepsStyleSourceAsWrittenAndAddsScriptHashes) {
  const std::string csp = *serve("/").header("Content-Security-Policy");
  // The exempt directive keeps its written form and stays last.
  EXPECT_TRUE(csp.ends_with("; style-src 'self' 'unsafe-inline'")) << csp;
  const auto script = csp.find("script-src 'self' 'sha256-");
  ASSERT_NE(script, std::string::npos) << csp;
  const std::string directive = csp.substr(script, csp.find(';', script) - script);
  for (const CspHash& h : assets().script_hashes) EXPECT_NE(directive.find(h.text), std::string::npos) << h.text;
  // The policy relies on hashes, not nonces.
  EXPECT_EQ(csp.find("nonce"), std::string::npos);
}

TEST(Serve, NormalizesRequestPaths) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"///", "/"},  // only one slash is dropped at each end
      {"/index.html/", "index.html"},
      {"/a%20b", "a b"},
      {"/%5Bid%5D", "[id]"},
      {"/100%", "100%"},
      {"/%zz%4", "%zz%4"},
      {"/%2F", "/"},
      {"/%C3%A9", "\xC3\xA9"},
      {"/%FF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_request_path(c.in), c.out) << c.in;
}

TEST(Serve, BadInputAnswersTheIndexPageAndNeverCrashes) {
  // A path of about a million bytes.
  const std::string long_path = "/" + std::string(1 << 20, 'a');
  // The explicit length 17 keeps the embedded NUL, so the key is not cut short at "/favicon.ico".
  const std::string nul_path = std::string("/favicon.ico\0.png", 17);
  for (const std::string& path : {std::string("%"), std::string("/%"), std::string("/%E"), std::string("/%ED%A0%80"),
                                  std::string("/\xFF\xFE"), long_path, nul_path, std::string("/%00"),
                                  std::string("/../../etc/passwd"), std::string("/%2e%2e/%2e%2e/etc/passwd")}) {
    const AssetResponse r = serve(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(*r.header("Content-Type"), "text/html");
  }
}

TEST(Serve, CorruptBrotliIsRejectedNotDecodedToGarbage) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00, 0x01};
  EXPECT_FALSE(brotli_decompress(junk));
  const AssetEntry* index = assets().assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  // The first half of a valid stream ends while the decoder still wants input, which must be
  // rejected.
  const auto truncated = index->brotli.first(index->brotli.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated));
}

TEST(Serve, KnownLengthDecompressionAcceptsOnlyTheExactLength) {
  const AssetEntry* index = assets().assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  // With the recorded size the one-pass decode must reproduce the file exactly.
  const auto whole = brotli_decompress(index->brotli, index->size);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(*whole == index_html());
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00, 0x01};
  struct Case {
    const char* what;
    std::span<const unsigned char> bytes;
    std::size_t size;
  } cases[] = {
      {"one byte short", index->brotli, index->size - 1},
      {"one byte long", index->brotli, index->size + 1},
      {"no room", index->brotli, 0},
      {"truncated stream", index->brotli.first(index->brotli.size() / 2), index->size},
      {"not a stream", junk, index->size},
  };
  // Each case must fail: a wrong length, zero room for non-empty content, a cut stream or
  // non-Brotli bytes.
  for (const auto& c : cases) EXPECT_FALSE(brotli_decompress(c.bytes, c.size)) << c.what;
}

TEST(Serve, HashesGoToScriptSourceOnlyAndExemptDirectivesStayAsWritten) {
  // Placeholder hash texts that only check placement and order: the shared script hashes come
  // first, then the page's own.
  const CspHash scripts[] = {{CspHash::Kind::script, "'sha256-A'"}, {CspHash::Kind::script, "'sha256-B'"}};
  const CspHash page[] = {{CspHash::Kind::script, "'sha256-P'"}};
  EXPECT_EQ(csp_header(directives, {"style-src"}, scripts, page),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-P'; "
            "style-src 'self' 'unsafe-inline'");
  // Exempting script-src drops every hash, the page's own included.
  EXPECT_EQ(csp_header(directives, {"script-src"}, scripts, page),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'");
}

TEST(Serve, PageWithHashesOfItsOwnGetsThemInItsPolicy) {
  static constexpr CspHash own[] = {{CspHash::Kind::script, "'sha256-own'"}};
  static constexpr PageHashes pages[] = {{"/index.html", own}};
  static constexpr Displacement single[] = {{0, 0}};
  AssetMap map = asset_map();
  // Replaces the map's page table with one that lists only "/index.html" and its own hash.
  map.page_hashes = {0, single, pages};
  const PagePolicy p(directives, {"style-src"}, map);
  EXPECT_NE(p.header_for("/index.html").find(" 'sha256-own'"), std::string::npos);
  // Other pages lack that page's hash but still carry the build-wide script hashes.
  EXPECT_EQ(p.header_for("/other.html").find("'sha256-own'"), std::string::npos);
  EXPECT_NE(p.header_for("/other.html").find(std::string(" ") + std::string(map.script_hashes[0].text)),
            std::string::npos);
  // Serving "/" reaches the index page's own hashes too.
  EXPECT_NE(serve_asset(map, p, "/").header("Content-Security-Policy")->find(" 'sha256-own'"), std::string::npos);
}

TEST(Serve, AnswerForAnEntryAndItsBody) {
  const AssetEntry* script = assets().assets.find(bracket_chunk());
  ASSERT_NE(script, nullptr);
  // The body is echoed unchanged, and the type comes from the entry's path alone.
  const AssetResponse ok = asset_answer(script, "x", policy());
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "x");
  EXPECT_EQ(*ok.header("Content-Type"), "text/javascript");
  const AssetResponse corrupt = asset_answer(script, std::nullopt, policy());
  EXPECT_EQ(corrupt.status, 500);
  EXPECT_EQ(corrupt.body, "asset is corrupt");
  // A null entry gives 404 even without a body.
  EXPECT_EQ(asset_answer(nullptr, std::nullopt, policy()).status, 404);
}

TEST(Serve, ContentTypesByExtension) {
  struct Case {
    std::string_view path, type;
  } cases[] = {{"/a.html", "text/html"},
               {"/a.JS", "text/javascript"},
               {"/a.png", "image/png"},
               {"/x.json", "application/json"},
               {"/dir.v2/file", "application/octet-stream"},
               {"/noext", "application/octet-stream"},
               {"/f.woff2", "font/woff2"}};
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace quorvex
