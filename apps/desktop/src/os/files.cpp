#include <system_error>

#include "base/text.h"
#include "os/os.h"

namespace quorvex::os {

Result<bool> write_file_whole(const std::filesystem::path& path, std::string_view bytes, IfExists if_exists,
                              unsigned mode) {
  const std::string random = random_bytes(6);
  auto temporary = path;
  temporary += ".new-" + hex_lower(std::span(reinterpret_cast<const unsigned char*>(random.data()), random.size()));
  auto file = NewFile::create(temporary, mode);
  if (!file) return std::unexpected(file.error());
  // Bytes that may not have reached the disk are never put in place, and a failed write leaves no
  // file behind, not even an empty one: a full disk fails the write, but quotas and network homes
  // may fail only the flush or the close.
  const auto failed = [&](const std::string& text) -> Result<bool> {
    (void)file->close();
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return std::unexpected(text);
  };
  if (auto written = file->write(bytes); !written) return failed(written.error());
  if (auto flushed = file->flush(); !flushed) return failed(flushed.error());
  if (auto closed = file->close(); !closed) return failed(closed.error());
  auto moved = move_file(temporary, path, if_exists);
  if (!moved || !*moved) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
  }
  return moved;
}

}  // namespace quorvex::os
