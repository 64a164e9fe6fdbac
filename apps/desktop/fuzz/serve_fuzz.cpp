// Feeds arbitrary request paths through decoding, lookup and serving, and the same bytes as a page
// whose script tags name the start-up scripts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/prefetch.h"
#include "assets/serve.h"
#include "base/text.h"
#include "context/app_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvex::AppContext context = quorvex::app_context(quorvex::asset_map());
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const quorvex::AssetResponse r = quorvex::serve_asset(context.assets, context.policy, path);
  if (r.status != 200) __builtin_trap();  // every path answers a file or the index page
  quorvex::utf8_lossy(path);
  for (const std::string& key : quorvex::page_script_keys(path))
    if (!key.starts_with('/')) __builtin_trap();  // every key is a path on the page's own origin
  return 0;
}
