// Build-time tool: turns the page's web build folder into the C++ source of the asset map.
//   assetgen <dist folder> <output .cpp>
// Every file becomes one Brotli stream under "/<relative path>", placed in a hash-and-displace
// perfect hash; every script also contributes the SHA-256 source expression the CSP needs.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_map.h"
#include "assets/siphash.h"

namespace fs = std::filesystem;
using quorvex::Displacement;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string compressed;
};

struct Table {
  std::uint64_t hash_key;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> order;  // order[slot] = index of the key placed in that slot
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string brotli(const std::string& in) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// Places one displacement per bucket so every key lands in its own slot; tries new hash keys
// until that succeeds.
Table build_table(const std::vector<std::string>& keys) {
  constexpr std::size_t lambda = 5;
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + lambda - 1) / lambda;
  std::mt19937_64 rng(0x5175'6f72'7665'78ULL);  // fixed seed: the same build gives the same source
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::uint64_t hash_key = attempt == 0 ? 0 : rng();
    struct Hashes {
      std::uint32_t g, f1, f2;
    };
    std::vector<Hashes> hashes;
    for (const auto& k : keys) {
      const auto h = quorvex::siphash13_128(0, hash_key, k);
      hashes.push_back(
          {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)});
    }
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
    std::vector<std::size_t> by_size(bucket_count);
    for (std::size_t i = 0; i < bucket_count; ++i) by_size[i] = i;
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

    Table t{hash_key, std::vector<Displacement>(bucket_count, {0, 0}), std::vector<std::size_t>(n, SIZE_MAX)};
    bool ok = true;
    for (std::size_t b : by_size) {
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          std::vector<std::size_t> slots;
          for (std::size_t i : buckets[b]) {
            const std::uint32_t slot = (d2 + hashes[i].f1 * d1 + hashes[i].f2) % static_cast<std::uint32_t>(n);
            if (t.order[slot] != SIZE_MAX || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
            slots.push_back(slot);
          }
          if (slots.size() != buckets[b].size()) continue;
          for (std::size_t j = 0; j < slots.size(); ++j) t.order[slots[j]] = buckets[b][j];
          t.displacements[b] = {d1, d2};
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (ok) return t;
  }
  throw std::runtime_error("no perfect hash found");
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 40 == 39) out << '\n';
  }
}

void write_displacements(std::ostream& out, const std::vector<Displacement>& ds) {
  for (const auto& d : ds) out << "{" << d.d1 << "u, " << d.d2 << "u},\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: assetgen <dist folder> <output.cpp>\n";
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    const fs::path dist = argv[1];
    if (!fs::is_directory(dist)) throw std::runtime_error(dist.string() + " is not a folder: build the page first");

    std::vector<File> files;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
      if (!e.is_regular_file()) continue;
      File f;
      f.key = "/" + fs::relative(e.path(), dist).generic_string();
      f.bytes = read_file(e.path());
      files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    if (std::none_of(files.begin(), files.end(), [](const File& f) { return f.key == "/index.html"; }))
      throw std::runtime_error("the web build has no index.html");
    for (auto& f : files) f.compressed = brotli(f.bytes);

    std::vector<std::string> script_hashes;
    for (const auto& f : files) {
      const auto ext = fs::path(f.key).extension();
      if (ext == ".js" || ext == ".mjs") script_hashes.push_back(sha256_source(f.bytes));
    }
    std::sort(script_hashes.begin(), script_hashes.end());

    std::vector<std::string> keys;
    for (const auto& f : files) keys.push_back(f.key);
    const Table assets = build_table(keys);
    const Table pages = build_table({"/index.html"});

    std::ostringstream out;
    out << "// Generated by assetgen from the page's web build. Do not edit.\n"
           "#include \"assets/asset_map.h\"\n\nnamespace quorvex {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "// " << files[i].key << ": " << files[i].bytes.size() << " bytes, " << files[i].compressed.size()
          << " compressed\nconstexpr unsigned char asset_" << i << "[] = {\n";
      write_bytes(out, files[i].compressed);
      out << "\n};\n\n";
    }
    out << "constexpr AssetEntry asset_entries[] = {\n";
    for (std::size_t slot : assets.order)
      out << "    {" << cpp_string(files[slot].key) << ", asset_" << slot << ", " << files[slot].bytes.size()
          << "u},\n";
    out << "};\n\nconstexpr Displacement asset_displacements[] = {\n";
    write_displacements(out, assets.displacements);
    out << "};\n\nconstexpr CspHash script_hashes[] = {\n";
    for (const auto& h : script_hashes) out << "    {CspHash::Kind::script, " << cpp_string(h) << "},\n";
    if (script_hashes.empty()) out << "    {CspHash::Kind::script, \"\"},\n";
    out << "};\n\nconstexpr PageHashes page_entries[] = {\n    {\"/index.html\", {}},\n};\n\n"
           "constexpr Displacement page_displacements[] = {\n";
    write_displacements(out, pages.displacements);
    out << "};\n\n}  // namespace\n\nAssetMap asset_map() {\n"
        << "  return {{" << assets.hash_key << "ULL, asset_displacements, asset_entries},\n"
        << "          std::span<const CspHash>(script_hashes, " << script_hashes.size() << "),\n"
        << "          {" << pages.hash_key
        << "ULL, page_displacements, page_entries}};\n}\n\n}  // namespace quorvex\n";

    const fs::path target = argv[2];
    const std::string text = out.str();
    // Leave an unchanged file alone so the build does not recompile it.
    std::error_code ec;
    if (fs::exists(target, ec) && read_file(target) == text) return 0;
    std::ofstream o(target, std::ios::binary);
    o << text;
    if (!o) throw std::runtime_error("cannot write " + target.string());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "assetgen: " << e.what() << "\n";
    return 1;
  }
}
