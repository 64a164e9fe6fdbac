/*
 * Maps a key to its slot with one keyed SipHash-1-3; PhfMap::find checks for empty tables first,
 * since the final modulo needs a nonzero entry count.
 */
#include "assets/asset_map.h"

#include "assets/siphash.h"

namespace quorvex {

std::uint32_t phf_index(std::uint64_t hash_key, std::span<const Displacement> displacements, std::size_t entry_count,
                        std::string_view key) {
  const Hash128 h = siphash13_128(0, hash_key, key);
  const auto g = static_cast<std::uint32_t>(h.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.h1);
  const auto f2 = static_cast<std::uint32_t>(h.h2);
  // The top half of h1 picks the bucket, whose displacement pair then shifts the key's own two
  // words.
  const Displacement d = displacements[g % displacements.size()];
  const std::uint32_t index = d.d2 + f1 * d.d1 + f2;  // wraps in 32 bits by design
  return static_cast<std::uint32_t>(index % entry_count);
}

}  // namespace quorvex
