/*
 * Streams a downloaded update to disk and hashes it on the way. DownloadWriter::write adds every
 * piece to the hash and the size, and holds the first bytes in memory until there are leading_size
 * of them. open then judges the installer kind from those bytes, creates the temporary folder and
 * the file, and writes out the held bytes. Later pieces go straight to the file. finish closes the
 * file and moves the folder into the Download. TempFolder deletes its folder when destroyed,
 * unless it is kept or has been moved from.
 */
#include "update/download.h"

#include <utility>

#include "base/text.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// Enough to tell every kind apart.
constexpr std::size_t leading_size = 8;

std::string random_suffix() {
  // Six random bytes give twelve lower-case hexadecimal digits.
  const std::string bytes = os::random_bytes(6);
  return hex_lower(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

const char* extension(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::zip:
      return ".zip";
    case InstallerKind::nsis:
      return ".exe";
    case InstallerKind::msi:
      return ".msi";
    case InstallerKind::unknown:
      break;
  }
  // An unknown kind gets no extension.
  return "";
}

}  // namespace

Result<TempFolder> TempFolder::create(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  fs::path folder = base / path_from_utf8(prefix + random_suffix());
  if (auto made = os::create_folder(folder); !made) return std::unexpected(made.error());
  return TempFolder(std::move(folder));
}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())), kept_(other.kept_) {}

TempFolder::~TempFolder() {
  if (path_.empty() || kept_) return;
  std::error_code ec;
  // The error_code overload reports failure through `ec` and does not throw out of the destructor.
  fs::remove_all(path_, ec);
}

Status DownloadWriter::open() {
  kind_ = installer_kind(leading_);
  auto folder = TempFolder::create(stem_ + "-installer-");
  if (!folder) return std::unexpected(folder.error());
  folder_.emplace(std::move(*folder));
  path_ = folder_->path() / path_from_utf8(stem_ + "-updater-" + random_suffix() + extension(kind_));
  auto file = os::NewFile::create(path_);
  if (!file) return std::unexpected(file.error());
  file_.emplace(std::move(*file));
  // Clears leading_ as it is written, so the held bytes reach the file exactly once.
  return file_->write(std::exchange(leading_, std::string()));
}

Status DownloadWriter::write(std::string_view piece) {
  // The hash and the size include pieces that are still held in leading_.
  hash_.update(piece);
  size_ += piece.size();
  if (file_) return file_->write(piece);
  leading_ += piece;
  // For example, pieces of 3 and 4 bytes are held (7 < 8); a next piece of 5 bytes makes 12, which
  // opens the file and writes all 12.
  if (leading_.size() < leading_size) return {};
  return open();
}

Result<Download> DownloadWriter::finish() {
  if (!file_) {
    // A download shorter than leading_size never opened the file, so it is judged here from
    // whatever arrived, which may be nothing.
    if (auto opened = open(); !opened) return std::unexpected(opened.error());
  }
  if (auto closed = file_->close(); !closed) return std::unexpected(closed.error());
  // From here the Download's folder decides whether the files are removed.
  return Download{std::move(*folder_), path_, kind_, hash_.digest()};
}

Result<std::string> read_whole_file(const fs::path& file) {
  std::string bytes;
  if (auto read = os::read_file(file, [&](std::string_view piece) { bytes += piece; }); !read)
    return std::unexpected(read.error());
  return bytes;
}

SignedBytes signed_file(const fs::path& file, const Blake2b512Digest& digest) {
  // The path is captured by value, and the file is read again on each call rather than being held
  // in memory.
  return {digest, [file](const SignedBytes::Piece& piece) { return os::read_file(file, piece); }};
}

}  // namespace quorvex
