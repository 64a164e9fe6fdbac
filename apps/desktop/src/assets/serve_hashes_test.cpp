// Recomputes every script's SHA-256 from the web build and checks the policy lists it.
#include <gtest/gtest.h>
#include <sodium.h>

#include "assets/serve.h"
#include "assets/test_dist.h"
#include "context/app_context.h"

namespace quorvex {
namespace {

// Forms the CSP source token: the SHA-256 digest in padded standard base64 inside "'sha256-...'".
// The buffer size counts the NUL that sodium writes.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(ServeHashes, PolicyOfTheIndexPageListsTheDigestOfEveryScriptFile) {
  // sodium_init returns 0, or 1 when already initialised; a negative value means hashing cannot be
  // used.
  ASSERT_GE(sodium_init(), 0);
  const AppContext context = app_context(asset_map());
  const std::string csp = *serve_asset(context.assets, context.policy, "/").header("Content-Security-Policy");
  // Cuts out only the script-src directive, from its name up to the next ';', so a hash appearing
  // in another directive does not count.
  const std::string script_src =
      csp.substr(csp.find("script-src"), csp.find(';', csp.find("script-src")) - csp.find("script-src"));
  std::size_t scripts = 0;
  for (const std::string& key : test::dist_keys()) {
    if (!key.ends_with(".js")) continue;
    ++scripts;
    const std::string source = sha256_source(test::read_file(test::dist_dir() / key.substr(1)));
    // The leading space makes the match start at a whole token.
    EXPECT_NE(script_src.find(" " + source), std::string::npos) << key << " " << source;
  }
  EXPECT_GE(scripts, 14u) << "module runtime, shared and entry bundles and eleven route chunks";
  // Equal counts mean the map records no hash beyond those of the build's script files.
  EXPECT_EQ(context.assets.script_hashes.size(), scripts);
}

}  // namespace
}  // namespace quorvex
