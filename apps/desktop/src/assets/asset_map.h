#pragma once
// The embedded web build: a perfect-hash table of Brotli-compressed files, the script hashes the
// content security policy needs, and a per-page table of further hashes. The tables are constant
// data generated at build time; nothing is built when the program starts.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvex {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The entry index a key maps to in a hash-and-displace table, given its displacements and size.
// Shared by the generator and the lookup so both agree bit for bit.
std::uint32_t phf_index(std::uint64_t hash_key, std::span<const Displacement> displacements, std::size_t entry_count,
                        std::string_view key);

// A perfect-hash map from a path to an entry that carries that path.
template <typename Entry>
struct PhfMap {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;

  // The entry whose path equals `key` exactly, or null.
  const Entry* find(std::string_view key) const {
    if (entries.empty() || displacements.empty()) return nullptr;
    const Entry& e = entries[phf_index(hash_key, displacements, entries.size(), key)];
    return e.path == key ? &e : nullptr;
  }
};

struct AssetEntry {
  std::string_view path;                  // "/" + the file's path in the web build
  std::span<const unsigned char> brotli;  // one complete Brotli stream
  std::size_t size = 0;                   // its decompressed length, so serving allocates once
};

struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view text;  // "'sha256-<base64>'", ready for a CSP directive
};

struct PageHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

struct AssetMap {
  PhfMap<AssetEntry> assets;
  std::span<const CspHash> script_hashes;  // ascending byte order
  PhfMap<PageHashes> page_hashes;
};

// The map of the web build compiled into this program (generated source).
AssetMap asset_map();

}  // namespace quorvex
