#pragma once
// An update on disk: written to a new temporary folder as it arrives (never held whole in
// memory), named for its kind once its leading bytes are known, hashed on the way for the
// signature check, and read back when a check needs the bytes themselves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/os.h"
#include "update/installer.h"
#include "update/minisign.h"

namespace quorvex {

// A new folder in the system's temporary folder, removed with all it holds when this goes,
// unless kept.
class TempFolder {
 public:
  // "<prefix><12 random hexadecimal digits>"; the system's error text when it cannot be made.
  static Result<TempFolder> create(const std::string& prefix);
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  // Left in place: the installer reads from it after this program has ended.
  void keep() { kept_ = true; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool kept_ = false;
};

// A downloaded update: the file, its kind by its leading bytes, and the digest of what was written.
struct Download {
  TempFolder folder;
  std::filesystem::path file;
  InstallerKind kind;
  Blake2b512Digest digest;
};

// Writes an update piece by piece into "<stem>-installer-<random>", as the file
// "<stem>-updater-<random>" with the extension of its kind (.exe, .msi or .zip).
class DownloadWriter {
 public:
  explicit DownloadWriter(std::string stem) : stem_(std::move(stem)) {}
  // The system's error text when the folder or the file cannot be made or written.
  Status write(std::string_view piece);
  std::uint64_t size() const { return size_; }
  // Closes the file and answers the download.
  Result<Download> finish();

 private:
  Status open();

  std::string stem_;
  std::string leading_;  // the first bytes, until the file exists
  std::optional<TempFolder> folder_;
  std::optional<os::NewFile> file_;
  std::filesystem::path path_;
  InstallerKind kind_ = InstallerKind::unknown;
  Blake2b512 hash_;
  std::uint64_t size_ = 0;
};

// The bytes of `file` for a signature check: their digest, and the file read again in pieces only
// when a legacy signature asks for it.
SignedBytes signed_file(const std::filesystem::path& file, const Blake2b512Digest& digest);

// The whole file.
Result<std::string> read_whole_file(const std::filesystem::path& file);

}  // namespace quorvex
