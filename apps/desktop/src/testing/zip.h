/*
 * Builds a whole ZIP archive in memory as one byte string, for tests that need an archive to read.
 * Each entry's local header and data are appended to `out` in order, while a matching
 * central-directory record is collected in a second buffer. After the last entry, the central
 * directory is appended, followed by the end record that points back to it. Deflated entries are
 * compressed by zlib in a single call, and stored entries are copied as they are. Every size and
 * offset is written in 2 or 4 bytes, so nothing in the ZIP64 forms is produced.
 */
#pragma once
// Writes small ZIP archives for tests, with stored or deflated entries.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::testing {

struct ZipEntry {
  std::string name;
  std::string content;
  bool deflate = false;
};

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  // Appends the low `bytes` bytes of `v`, least significant first, as ZIP fields are
  // little-endian; for example, v = 0x1234 with bytes = 2 appends 0x34 and then 0x12.
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string out, central;
  for (const ZipEntry& e : entries) {
    std::string data = e.content;
    if (e.deflate) {
      // The buffer is made larger than compressBound so that one deflate call with Z_FINISH can
      // hold all of the output; after the call it is trimmed to total_out.
      data.assign(compressBound(static_cast<uLong>(e.content.size())) + 16, '\0');
      z_stream z{};
      // Negative window bits make zlib write a raw deflate stream with no zlib header or trailer,
      // which is the form ZIP method 8 holds.
      deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.content.data()));
      z.avail_in = static_cast<uInt>(e.content.size());
      z.next_out = reinterpret_cast<Bytef*>(data.data());
      z.avail_out = static_cast<uInt>(data.size());
      deflate(&z, Z_FINISH);
      data.resize(z.total_out);
      deflateEnd(&z);
    }
    // The CRC is taken over the uncompressed content, because a reader checks it after inflating.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    // Records where this entry's local header starts, so that its central record can point to it.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t method = e.deflate ? 8 : 0;
    put(out, 0x04034b50, 4);
    // Version needed is 20, with no flags, then the method, a zero time and date, the CRC, both
    // sizes, the name length and no extra field.
    put(out, 20, 2), put(out, 0, 2), put(out, method, 2), put(out, 0, 4), put(out, crc, 4);
    put(out, static_cast<std::uint32_t>(data.size()), 4), put(out, static_cast<std::uint32_t>(e.content.size()), 4);
    put(out, static_cast<std::uint32_t>(e.name.size()), 2), put(out, 0, 2);
    out += e.name + data;
    put(central, 0x02014b50, 4);
    // The central record repeats the local fields, adding a "version made by" value ahead of them.
    put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, method, 2), put(central, 0, 4);
    put(central, crc, 4), put(central, static_cast<std::uint32_t>(data.size()), 4);
    put(central, static_cast<std::uint32_t>(e.content.size()), 4),
        put(central, static_cast<std::uint32_t>(e.name.size()), 2);
    // Extra-field, comment, disk-number and both attribute fields are all zero, followed by the
    // local header's offset.
    put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 4);
    put(central, offset, 4);
    central += e.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put(out, 0x06054b50, 4);
  // End record: both disk numbers are zero, and the entry count appears twice, once for this disk
  // and once in total.
  put(out, 0, 2), put(out, 0, 2), put(out, static_cast<std::uint32_t>(entries.size()), 2);
  put(out, static_cast<std::uint32_t>(entries.size()), 2), put(out, static_cast<std::uint32_t>(central.size()), 4);
  put(out, central_offset, 4), put(out, 0, 2);
  return out;
}

}  // namespace quorvex::testing
