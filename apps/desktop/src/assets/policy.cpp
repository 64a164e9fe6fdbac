/*
 * Builds the content security policy header by joining the directives in order and appending
 * script hashes to script-src unless it is exempt. PagePolicy builds the header for pages without
 * their own hashes once. It builds a fresh one only for a path that the page-hash table lists with
 * hashes.
 */
#include "assets/policy.h"

#include <algorithm>

namespace quorvex {
namespace {

// With no space, find returns npos and substr keeps the whole directive as its name.
std::string_view first_word(std::string_view directive) { return directive.substr(0, directive.find(' ')); }

}  // namespace

std::string csp_header(const std::vector<std::string>& directives, const std::vector<std::string>& exempt,
                       std::span<const CspHash> script_hashes, std::span<const CspHash> page_hashes) {
  std::string out;
  for (const std::string& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
    const std::string_view name = first_word(d);
    // Only script-src gets hashes: "script-src 'self'" becomes "script-src 'self' 'sha256-…'", map
    // hashes first.
    if (name != "script-src" || std::find(exempt.begin(), exempt.end(), name) != exempt.end()) continue;
    for (auto list : {script_hashes, page_hashes})
      for (const CspHash& h : list)
        if (h.kind == CspHash::Kind::script && !h.text.empty()) (out += ' ') += h.text;
  }
  return out;
}

PagePolicy::PagePolicy(std::vector<std::string> directives, std::vector<std::string> hash_exempt,
                       const AssetMap& assets)
    : directives_(std::move(directives)),
      hash_exempt_(std::move(hash_exempt)),
      script_hashes_(assets.script_hashes),
      page_hashes_(assets.page_hashes),
      plain_(csp_header(directives_, hash_exempt_, script_hashes_, {})) {}

std::string PagePolicy::header_for(std::string_view path) const {
  const PageHashes* page = page_hashes_.find(path);
  if (!page || page->hashes.empty()) return plain_;
  return csp_header(directives_, hash_exempt_, script_hashes_, page->hashes);
}

}  // namespace quorvex
