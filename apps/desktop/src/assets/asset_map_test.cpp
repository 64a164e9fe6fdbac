/*
 * Checks the generated asset map against the built web files. Each file is found under its own key
 * on a distinct entry and decompresses to the same bytes. Keys that only nearly match are refused.
 * The page-hash table holds just the index page, and the script hashes are sorted and shaped for a
 * CSP directive.
 */
#include "assets/asset_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "assets/serve.h"
#include "assets/test_dist.h"

namespace quorvex {
namespace {

TEST(AssetMap, EveryFileOfTheBuildIsEmbeddedAndLandsOnItsOwnEntry) {
  const AssetMap map = asset_map();
  const auto keys = test::dist_keys();
  // Equal counts plus a distinct entry for every key mean no file is missing and no two keys share
  // a slot.
  ASSERT_EQ(map.assets.entries.size(), keys.size());
  std::set<const AssetEntry*> seen;
  for (const std::string& key : keys) {
    const AssetEntry* e = map.assets.find(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->path, key);
    EXPECT_TRUE(seen.insert(e).second) << key << " shares an entry";
    const auto body = brotli_decompress(e->brotli);
    ASSERT_TRUE(body) << key;
    // substr(1) drops the leading slash, so the key becomes a path relative to the build
    // directory.
    EXPECT_TRUE(*body == test::read_file(test::dist_dir() / key.substr(1))) << key;
    EXPECT_EQ(e->size, body->size()) << key;
  }
}

TEST(AssetMap, KeysThatDifferFromAPathAreNotFound) {
  const AssetMap map = asset_map();
  for (const AssetEntry& e : map.assets.entries) {
    std::string upper(e.path);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Paths with no letters stay the same when upper-cased and would rightly be found, so they are
    // skipped.
    if (upper != e.path) {
      EXPECT_EQ(map.assets.find(upper), nullptr) << upper;
    }
    EXPECT_EQ(map.assets.find(std::string(e.path) + "x"), nullptr);
    EXPECT_EQ(map.assets.find(e.path.substr(1)), nullptr) << "without the leading slash";
  }
  EXPECT_EQ(map.assets.find(""), nullptr);
}

TEST(AssetMap, PageHashTableHoldsOnlyTheIndexPageWithNoHashes) {
  const AssetMap map = asset_map();
  ASSERT_EQ(map.page_hashes.entries.size(), 1u);
  ASSERT_EQ(map.page_hashes.displacements.size(), 1u);
  // With one entry and a zero displacement pair every key lands on slot 0, so only find's path
  // comparison refuses other keys.
  EXPECT_EQ(map.page_hashes.displacements[0].d1, 0u);
  EXPECT_EQ(map.page_hashes.displacements[0].d2, 0u);
  const PageHashes* index = map.page_hashes.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->hashes.empty());
  EXPECT_EQ(map.page_hashes.find("/other.html"), nullptr);
}

TEST(AssetMap, ScriptHashListIsSortedAndWellFormed) {
  const AssetMap map = asset_map();
  ASSERT_FALSE(map.script_hashes.empty());
  for (std::size_t i = 0; i < map.script_hashes.size(); ++i) {
    const CspHash& h = map.script_hashes[i];
    EXPECT_EQ(h.kind, CspHash::Kind::script);
    // 53 characters: the 8 of the opening quote and sha256- prefix, 44 base64 characters of a
    // 32-byte digest, and the closing quote.
    EXPECT_EQ(h.text.size(), 53u) << h.text;
    EXPECT_TRUE(h.text.starts_with("'sha256-")) << h.text;
    EXPECT_TRUE(h.text.ends_with("='")) << h.text;
    if (i) {
      // Strictly increasing, so a duplicate hash fails too.
      EXPECT_LT(map.script_hashes[i - 1].text, h.text);
    }
  }
}

TEST(PhfIndex, ASingleEntryTableAlwaysAnswersSlotZero) {
  const Displacement none[] = {{0, 0}};
  // Any index modulo an entry count of 1 is 0, whatever the key hashes to.
  for (std::string_view key : {"", "/index.html", "anything at all"}) EXPECT_EQ(phf_index(12345, none, 1, key), 0u);
}

}  // namespace
}  // namespace quorvex
