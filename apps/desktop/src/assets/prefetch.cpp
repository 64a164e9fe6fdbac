#include "assets/prefetch.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "assets/serve.h"

namespace quorvex {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[i]) != word[i]) return false;
  return true;
}

// Where `needle` (lower case) starts in `text`, letter case ignored.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
    if (starts_with_word(text.substr(i), needle)) return i;
  return std::string_view::npos;
}

struct Tag {
  std::string name;                // lower case
  std::optional<std::string> src;  // the value as written
  std::size_t end = 0;             // just past the closing '>', or the text's end
};

// The start tag at html[at] == '<': its name and src attribute. Quoted values may hold '>'.
Tag read_tag(std::string_view html, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') tag.name += lower(html[i++]);
  while (i < html.size() && html[i] != '>') {
    if (is_space(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    std::string name;
    while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
      name += lower(html[i++]);
    while (i < html.size() && is_space(html[i])) ++i;
    std::string value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        const std::size_t close = std::min(html.find(quote, i), html.size());
        value = html.substr(i, close - i);
        i = close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') value += html[i++];
      }
    }
    if (name == "src" && !tag.src) tag.src = std::move(value);
  }
  tag.end = std::min(i + 1, html.size());
  return tag;
}

// The asset key a script's src names on the page's own origin, or nothing for another origin.
std::optional<std::string> key_of(std::string_view src) {
  src = src.substr(0, src.find_first_of("?#"));
  while (!src.empty() && is_space(src.front())) src.remove_prefix(1);
  while (!src.empty() && is_space(src.back())) src.remove_suffix(1);
  if (src.empty() || src.starts_with("//") || src.find(':') < src.find('/')) return std::nullopt;
  std::string key = percent_decode(src);
  if (!key.starts_with('/')) key.insert(0, "/");
  return key;
}

}  // namespace

std::vector<std::string> page_script_keys(std::string_view html) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at).starts_with("<!--")) {
      at = html.find("-->", at + 4);
      if (at == std::string_view::npos) break;
      at += 3;
      continue;
    }
    const Tag tag = read_tag(html, at);
    at = tag.end;
    if (tag.name != "script") continue;
    if (tag.src)
      if (auto key = key_of(*tag.src); key && std::find(keys.begin(), keys.end(), *key) == keys.end())
        keys.push_back(std::move(*key));
    // A script's text is not markup: a "<script" inside it starts nothing.
    at = find_ignoring_case(html, "</script", at);
  }
  return keys;
}

struct ScriptPrefetch::State {
  enum class Stage { pending, ready, gone };
  struct Slot {
    explicit Slot(const AssetEntry* e) : entry(e) {}
    const AssetEntry* entry;
    Stage stage = Stage::pending;
    std::optional<std::string> body;  // when ready; nothing when it did not decompress
    std::optional<Ready> waiting;     // a request that came while pending
  };

  mutable std::mutex mutex;
  std::vector<Slot> slots;  // fixed once started; only their stage and contents change

  Slot* slot_for(const AssetEntry& entry) {
    for (Slot& s : slots)
      if (s.entry == &entry) return &s;
    return nullptr;
  }

  // Decompresses each slot in order and hands it to its waiting request or keeps it.
  void decompress_all() {
    for (Slot& slot : slots) {
      {
        std::lock_guard lock(mutex);
        if (slot.stage != Stage::pending) continue;
      }
      std::optional<std::string> body = brotli_decompress(slot.entry->brotli, slot.entry->size);
      std::optional<Ready> waiting;
      {
        std::lock_guard lock(mutex);
        if (slot.stage != Stage::pending) continue;  // released meanwhile
        if (!slot.waiting) {
          slot.body = std::move(body);
          slot.stage = Stage::ready;
          continue;
        }
        waiting.swap(slot.waiting);
        slot.stage = Stage::gone;
      }
      (*waiting)(std::move(body));
    }
  }
};

ScriptPrefetch::ScriptPrefetch() : state_(std::make_shared<State>()) {}

ScriptPrefetch::~ScriptPrefetch() { release(); }

void ScriptPrefetch::start(const AssetMap& assets, Runner run) {
  const AssetEntry* index = assets.assets.find("/index.html");
  if (!index) return;
  const std::optional<std::string> html = brotli_decompress(index->brotli, index->size);
  if (!html) return;
  std::vector<State::Slot> slots;
  for (const std::string& key : page_script_keys(*html))
    if (const AssetEntry* entry = assets.assets.find(key)) slots.emplace_back(entry);
  if (slots.empty()) return;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->slots.empty()) return;  // started already
    state_->slots = std::move(slots);
  }
  if (!run([state = state_] { state->decompress_all(); })) release();
}

bool ScriptPrefetch::take(const AssetEntry& entry, Ready& ready) {
  std::optional<std::string> body;
  {
    std::lock_guard lock(state_->mutex);
    State::Slot* slot = state_->slot_for(entry);
    if (!slot || slot->stage == State::Stage::gone) return false;
    if (slot->stage == State::Stage::pending) {
      if (slot->waiting) return false;  // a second request for it meanwhile is served as usual
      slot->waiting = std::move(ready);
      return true;
    }
    body = std::move(slot->body);
    slot->body.reset();
    slot->stage = State::Stage::gone;
  }
  ready(std::move(body));
  return true;
}

void ScriptPrefetch::release() {
  std::vector<std::optional<std::string>> dropped;  // freed outside the lock
  std::lock_guard lock(state_->mutex);
  for (State::Slot& slot : state_->slots) {
    if (slot.waiting) continue;
    if (slot.body) dropped.push_back(std::move(slot.body));
    slot.body.reset();
    slot.stage = State::Stage::gone;
  }
}

std::size_t ScriptPrefetch::held_bytes() const {
  std::lock_guard lock(state_->mutex);
  std::size_t bytes = 0;
  for (const State::Slot& slot : state_->slots)
    if (slot.body) bytes += slot.body->capacity();
  return bytes;
}

}  // namespace quorvex
