#pragma once
// The scripts the page loads at start, decompressed ahead of the web view's requests: the web
// process takes far longer to start than the decompression, so each request finds its answer in
// memory instead of waiting for a worker and then for the main loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_map.h"

namespace quorvex {

// The asset keys of the scripts an HTML page loads: the `src` of each script element, in document
// order, made absolute and percent-decoded; scripts of other origins and elements in comments are
// left out.
std::vector<std::string> page_script_keys(std::string_view html);

class ScriptPrefetch {
 public:
  // Gets a script's decompressed content, or nothing when it did not decompress.
  using Ready = std::move_only_function<void(std::optional<std::string> body)>;
  // Runs `work` on another thread; false when it cannot.
  using Runner = std::move_only_function<bool(std::move_only_function<void()> work)>;

  ScriptPrefetch();
  ~ScriptPrefetch();
  ScriptPrefetch(const ScriptPrefetch&) = delete;
  ScriptPrefetch& operator=(const ScriptPrefetch&) = delete;

  // Holds the scripts that `assets`' index page loads and hands their decompression to `run`.
  // Nothing is held when the map has no index page or `run` refuses the work.
  void start(const AssetMap& assets, Runner run);

  // Hands out the content held for `entry`, once: `ready` gets it at once when it is decompressed,
  // or from the decompressing thread when it is done. False, with `ready` left alone, when
  // nothing is held for it (not a start-up script, already handed out, or released): serve it as
  // usual then.
  bool take(const AssetEntry& entry, Ready& ready);

  // Drops every content not yet handed out. A request already waiting for its script still gets it.
  void release();

  // The bytes of decompressed content held now.
  std::size_t held_bytes() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quorvex
