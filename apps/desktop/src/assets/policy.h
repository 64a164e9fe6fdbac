#pragma once
// The content security policy that serving sends with an HTML answer: the application's directives,
// with the embedded scripts' hashes and the page's own added to script-src.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_map.h"

namespace quorvex {

// The policy header for a page: `directives` joined by "; ", with `script_hashes` and then
// `page_hashes` appended to script-src. Directives named in `exempt` (by their first word) are
// sent exactly as written.
std::string csp_header(const std::vector<std::string>& directives, const std::vector<std::string>& exempt,
                       std::span<const CspHash> script_hashes, std::span<const CspHash> page_hashes);

// The policy the application gives (its directives in order and the directives that get no
// hashes), completed for the pages of one asset map.
class PagePolicy {
 public:
  PagePolicy() = default;
  PagePolicy(std::vector<std::string> directives, std::vector<std::string> hash_exempt, const AssetMap& assets);

  const std::vector<std::string>& directives() const { return directives_; }
  const std::vector<std::string>& hash_exempt() const { return hash_exempt_; }

  // The header sent with the HTML page at `path`: the map's script hashes and the page's own.
  std::string header_for(std::string_view path) const;

 private:
  std::vector<std::string> directives_;
  std::vector<std::string> hash_exempt_;
  std::span<const CspHash> script_hashes_;
  PhfMap<PageHashes> page_hashes_;
  std::string plain_;  // the header of a page without hashes of its own, built once
};

}  // namespace quorvex
