/*
 * Tests page_script_keys on hand-written markup and on the built index page, and tests
 * ScriptPrefetch's hand-off. Each start-up script is answered once with the bytes the usual
 * serving path gives. A request made before decompression waits for the worker. Release drops
 * unclaimed content yet still answers a waiting request. Nothing is held when the map lacks an
 * index page or the runner refuses.
 */
#include "assets/prefetch.h"

#include <gtest/gtest.h>

#include <thread>

#include "assets/serve.h"
#include "assets/test_dist.h"

namespace quorvex {
namespace {

const AssetMap& assets() {
  static const AssetMap map = asset_map();
  return map;
}

const PagePolicy& policy() {
  // A minimal policy; the held and usual answers below use the same one, so their headers can be
  // compared.
  static const PagePolicy p({"default-src 'self'", "script-src 'self'"}, {}, assets());
  return p;
}

// The entries of the scripts the built index page loads.
std::vector<const AssetEntry*> startup_entries() {
  // In document order, so index 1 is the common bundle and index 2 the entry bundle, as the build
  // test checks.
  std::vector<const AssetEntry*> entries;
  for (const std::string& key : page_script_keys(test::read_file(test::dist_dir() / "index.html")))
    entries.push_back(assets().assets.find(key));
  return entries;
}

// Work handed to the prefetch, run when the test says.
struct HeldWork {
  std::move_only_function<void()> work;
  // Keeps the decompression instead of running it, so a test can ask before scripts are ready and
  // run the work later on any thread.
  ScriptPrefetch::Runner runner() {
    return [this](std::move_only_function<void()> w) {
      work = std::move(w);
      return true;
    };
  }
};

// Decompresses inside start on the calling thread, so every slot is ready before the first take.
ScriptPrefetch::Runner run_inline() {
  return [](std::move_only_function<void()> work) {
    work();
    return true;
  };
}

// A request's view of take(): whether it was held, and the body once it came.
struct Asked {
  bool held = false;
  bool answered = false;
  std::optional<std::string> body;
};

void ask(ScriptPrefetch& prefetch, const AssetEntry& entry, Asked& asked) {
  // Captures asked by reference, so asked must outlive any deferred answer; take moves this
  // callable only when it keeps it waiting.
  ScriptPrefetch::Ready ready = [&asked](std::optional<std::string> body) {
    asked.body = std::move(body);
    asked.answered = true;
  };
  asked.held = prefetch.take(entry, ready);
}

TEST(PrefetchScripts, TheBuiltIndexPageLoadsItsThreeBundlesInOrder) {
  const auto keys = page_script_keys(test::read_file(test::dist_dir() / "index.html"));
  // Matched by prefix only, since the rest of each bundle name comes from the build.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NE(keys[0].find("/__expo-metro-runtime-"), std::string::npos) << keys[0];
  EXPECT_NE(keys[1].find("/__common-"), std::string::npos) << keys[1];
  EXPECT_NE(keys[2].find("/entry-"), std::string::npos) << keys[2];
  for (const std::string& key : keys) EXPECT_NE(assets().assets.find(key), nullptr) << key;
}

TEST(PrefetchScripts, ScriptKeysOfAPage) {
  // Each case pins one reading rule: names in any case, unquoted values, query and fragment cut
  // off, percent-decoding, only src, '>' inside quotes, repeats kept once, other origins and data
  // URLs dropped, comments and script text skipped, and text cut off mid-tag.
  struct Case {
    std::string_view html;
    std::vector<std::string> keys;
  } cases[] = {
      {R"(<script src="/a.js" defer></script>)", {"/a.js"}},
      {R"(<SCRIPT defer SRC='/b.js'></SCRIPT>)", {"/b.js"}},
      {R"(<script src=c.js></script>)", {"/c.js"}},
      {R"(<script type="module" src="/d.js?v=1#top"></script>)", {"/d.js"}},
      {R"(<script src="/%5Bid%5D-1.js"></script>)", {"/[id]-1.js"}},
      {R"(<script data-src="/x.js" src="/e.js"></script>)", {"/e.js"}},
      {R"(<script title="a > b" src="/f.js"></script>)", {"/f.js"}},
      {R"(<script src="/g.js"></script><script src="/g.js"></script><script src="/h.js"></script>)",
       {"/g.js", "/h.js"}},
      // Not ours, not a script element, or not markup at all.
      {R"(<script src="https://cdn.example/a.js"></script><script src="//cdn.example/b.js"></script>)", {}},
      {R"(<script src="data:text/javascript,1"></script><script src=""></script><script>1</script>)", {}},
      {R"(<img src="/i.png"><link href="/j.js"><scripts src="/k.js">)", {}},
      {R"(<!-- <script src="/l.js"></script> --><script src="/m.js"></script>)", {"/m.js"}},
      {R"(<script>document.write("<script src='/n.js'>")</script><script src="/o.js"></script>)", {"/o.js"}},
      {R"(<script src="/p.js)", {"/p.js"}},
      {R"(<script src=)", {}},
      {"<!-- never closed <script src=\"/q.js\">", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_script_keys(c.html), c.keys) << c.html;
}

TEST(PrefetchScripts, HeldScriptsAreAnsweredAsTheUsualPathAnswersThemAndThenLetGo) {
  ScriptPrefetch prefetch;
  prefetch.start(assets(), run_inline());
  const auto entries = startup_entries();
  ASSERT_EQ(entries.size(), 3u);
  std::size_t sizes = 0;
  for (const AssetEntry* e : entries) sizes += e->size;
  // At least, not equal: held_bytes counts string capacity, which may exceed the decompressed
  // size.
  EXPECT_GE(prefetch.held_bytes(), sizes);

  for (const AssetEntry* entry : entries) {
    Asked asked;
    ask(prefetch, *entry, asked);
    ASSERT_TRUE(asked.held && asked.answered) << entry->path;
    // The held body turned into a response must match what serve_asset gives for the same path in
    // status, headers and body.
    const AssetResponse held = asset_answer(entry, std::move(asked.body), policy());
    const AssetResponse usual = serve_asset(assets(), policy(), entry->path);
    EXPECT_EQ(held.status, usual.status);
    EXPECT_EQ(held.headers, usual.headers);
    EXPECT_TRUE(held.body == usual.body) << entry->path;
    EXPECT_TRUE(held.body == test::read_file(test::dist_dir() / entry->path.substr(1))) << entry->path;

    Asked again;  // handed out once: a reload is served as usual
    ask(prefetch, *entry, again);
    EXPECT_FALSE(again.held || again.answered) << entry->path;
  }
  // Each take moved its body out and marked the slot gone, so nothing remains.
  EXPECT_EQ(prefetch.held_bytes(), 0u);
}

TEST(PrefetchScripts, ARequestBeforeItsScriptIsReadyGetsItWhenItIs) {
  ScriptPrefetch prefetch;
  HeldWork held;
  prefetch.start(assets(), held.runner());
  // start handed its work over without running it, so all slots exist but are still pending.
  ASSERT_TRUE(held.work);
  const AssetEntry& shared = *startup_entries()[1];
  Asked first, second;
  ask(prefetch, shared, first);
  EXPECT_TRUE(first.held);
  EXPECT_FALSE(first.answered);
  ask(prefetch, shared, second);  // a second request meanwhile is served as usual
  EXPECT_FALSE(second.held || second.answered);

  // The first request is answered from the worker thread; join makes its writes to first visible
  // here.
  std::thread worker(std::move(held.work));
  worker.join();
  ASSERT_TRUE(first.answered);
  ASSERT_TRUE(first.body);
  EXPECT_TRUE(*first.body == test::read_file(test::dist_dir() / shared.path.substr(1)));
  // The others wait in memory until asked for or released.
  EXPECT_GT(prefetch.held_bytes(), 0u);
  prefetch.release();
  EXPECT_EQ(prefetch.held_bytes(), 0u);
}

TEST(PrefetchScripts, ReleaseLetsGoOfWhatWasNotAskedForButAnswersWhatWaits) {
  const auto entries = startup_entries();
  {  // released after the decompression
    ScriptPrefetch prefetch;
    prefetch.start(assets(), run_inline());
    // After run_inline every slot is ready, so release drops all three bodies and marks them gone.
    prefetch.release();
    EXPECT_EQ(prefetch.held_bytes(), 0u);
    for (const AssetEntry* entry : entries) {
      Asked asked;
      ask(prefetch, *entry, asked);
      EXPECT_FALSE(asked.held || asked.answered) << entry->path;
    }
  }
  {  // released while one request waits: it still gets its script, the others are not kept
    ScriptPrefetch prefetch;
    HeldWork held;
    prefetch.start(assets(), held.runner());
    Asked waiting;
    // entries[2] is still pending, so this request is parked in its slot.
    ask(prefetch, *entries[2], waiting);
    // Release skips the slot with a waiting request, leaving entries[2] pending while the other
    // two become gone and the worker passes them by.
    prefetch.release();
    held.work();
    ASSERT_TRUE(waiting.answered && waiting.body);
    EXPECT_EQ(waiting.body->size(), entries[2]->size);
    EXPECT_EQ(prefetch.held_bytes(), 0u);
    Asked later;
    ask(prefetch, *entries[1], later);
    // entries[1] was released before it was decompressed, so nothing is handed out for it.
    EXPECT_FALSE(later.held);
  }
}

TEST(PrefetchScripts, NothingIsHeldWhenItCannotBe) {
  const AssetEntry& shared = *startup_entries()[1];
  struct Case {
    const char* what;
    AssetMap map;
    bool runs;
  } cases[] = {
      {"a map without an index page", AssetMap{}, true},
      {"a runner that cannot run", assets(), false},
  };
  for (auto& c : cases) {
    ScriptPrefetch prefetch;
    prefetch.start(c.map, [runs = c.runs](std::move_only_function<void()> work) {
      if (runs) work();
      return runs;
    });
    Asked asked;
    ask(prefetch, shared, asked);
    EXPECT_FALSE(asked.held || asked.answered) << c.what;
    EXPECT_EQ(prefetch.held_bytes(), 0u) << c.what;
  }
  ScriptPrefetch prefetch;  // a file that is not a start-up script
  prefetch.start(assets(), run_inline());
  Asked icon;
  // The favicon is in the map but has no slot, so take finds nothing and returns false.
  ask(prefetch, *assets().assets.find("/favicon.ico"), icon);
  EXPECT_FALSE(icon.held);
}

}  // namespace
}  // namespace quorvex
