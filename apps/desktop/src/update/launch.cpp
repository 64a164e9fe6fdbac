/*
 * Carries a verified download to a running installer. prepare_installer checks the download again,
 * in one of two ways. A plain installer or package is opened and held before its signature is
 * verified through that same handle. A ZIP archive is read into memory, verified, unpacked from
 * those same bytes, and its installer is then held and compared against the archive's entry. The
 * program and arguments for NSIS or msiexec are built from the updater's settings.
 * launch_installer confirms the held file is still unchanged, starts it through the seam or the OS
 * layer, and ends the process at once when the start succeeds.
 */
#include "update/launch.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "os/os.h"
#include "update/minisign.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// Joins already-quoted arguments with single blanks, e.g. {"/P", "/UPDATE"} gives "/P /UPDATE"; no
// quoting is added here.
std::string join(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + args[i];
  return line;
}

// The folders of `relative` below `folder`, made where missing.
Status make_folders(const fs::path& folder, const fs::path& relative) {
  fs::path at = folder;
  // Parts are walked from the top, so a parent is made before its child. An existing directory is
  // passed over; anything else already at that place makes os::create_folder fail, and its error
  // text is returned as is.
  for (const auto& part : relative) {
    at /= part;
    std::error_code ec;
    if (fs::is_directory(at, ec)) continue;
    if (auto made = os::create_folder(at); !made) return made;
  }
  return {};
}

// Shared by check_archive and launch_installer for a file whose content no longer matches what was
// verified.
constexpr const char* changed = "the update changed on disk after its signature check";

// An installer file and what holds it from its check until it has started.
struct HeldInstaller {
  fs::path path;
  os::HeldFile held;
};

// Hashes the pieces read through the handle, so the digest is of what the held handle sees rather
// than of a path opened anew.
Result<Blake2b512Digest> digest_of(const os::HeldFile& file) {
  Blake2b512 hash;
  if (auto read = file.read([&](std::string_view piece) { hash.update(piece); }); !read)
    return std::unexpected(read.error());
  return hash.digest();
}

// What the archive unpacks as `file` in `folder`, as its digest.
std::optional<Blake2b512Digest> unpacked_digest(std::string_view archive, const fs::path& folder,
                                                const fs::path& file) {
  // Stays empty when no entry maps to `file`. read_zip's own status is dropped, so an archive
  // error also leaves it empty, which the caller treats as a mismatch.
  std::optional<Blake2b512Digest> digest;
  (void)read_zip(archive, [&](const ZipEntry& entry) -> Status {
    // Both sides are normalised lexically, so "sub/./a.exe" under the folder matches the found
    // path; a later matching entry overwrites an earlier digest.
    if ((folder / path_from_utf8(entry.name)).lexically_normal() == file.lexically_normal()) {
      Blake2b512 hash;
      hash.update(entry.content);
      digest = hash.digest();
    }
    return {};
  });
  return digest;
}

// An installer or package as downloaded: held first, then checked through what holds it.
Result<HeldInstaller> check_download(const UpdateOffer& offer, const Download& download, const LaunchSeams& seams) {
  // Opening comes first so that the bytes verified below are read through the same handle that is
  // kept until the start.
  auto held = os::HeldFile::open(download.file);
  if (!held) return std::unexpected(held.error());
  auto digest = digest_of(*held);
  if (!digest) return std::unexpected(digest.error());
  // The verifier gets the digest together with a reader that yields the content again through the
  // held file.
  const SignedBytes bytes{*digest, [&file = *held](const SignedBytes::Piece& piece) { return file.read(piece); }};
  if (auto verified = verify_update_signature(bytes, offer.signature, offer.updater.public_key, offer.version.text());
      !verified)
    return std::unexpected(verified.error());
  if (seams.after_check) seams.after_check(download.file);
  return HeldInstaller{download.file, std::move(*held)};
}

// An archive: read once, checked, and unpacked from the bytes checked; its installer is then held
// and must hold what the archive does.
Result<HeldInstaller> check_archive(const UpdateOffer& offer, const Download& download, const LaunchSeams& seams) {
  // The whole archive stays in memory. Verifying and unpacking both use these bytes, so a change
  // made on disk after this read never reaches the unpacked files.
  auto archive = read_whole_file(download.file);
  if (!archive) return std::unexpected(archive.error());
  if (auto verified =
          verify_update_signature(*archive, offer.signature, offer.updater.public_key, offer.version.text());
      !verified)
    return std::unexpected(verified.error());
  if (seams.after_check) seams.after_check(download.file);
  // Out of the way, so that only the archive's own files are listed.
  std::error_code ec;
  // A failed removal is ignored; the archive would then stay in the folder beside its entries.
  fs::remove(download.file, ec);
  const fs::path& folder = download.folder.path();
  if (auto unpacked = unpack_zip(*archive, folder); !unpacked) return std::unexpected(unpacked.error());
  const auto found = find_installer(folder);
  if (!found) return std::unexpected("binary for the current target not found in the archive");
  auto held = os::HeldFile::open(*found);
  if (!held) return std::unexpected(held.error());
  const auto digest = digest_of(*held);
  if (!digest) return std::unexpected(digest.error());
  // The held installer must hash like its entry in the verified archive. A swap between unpacking
  // and holding fails here, and so does an entry that cannot be found again.
  if (*digest != unpacked_digest(*archive, folder, *found)) return std::unexpected(changed);
  // A second call for an archive: one after the archive's check and one after its installer's.
  if (seams.after_check) seams.after_check(*found);
  return HeldInstaller{*found, std::move(*held)};
}

}  // namespace

Status unpack_zip(std::string_view archive, const fs::path& folder) {
  return read_zip(archive, [&](const ZipEntry& entry) -> Status {
    const fs::path name = path_from_utf8(entry.name);
    // A name ending in '/' is a folder entry; read_zip has already refused names that would leave
    // `folder`.
    if (entry.name.back() == '/') return make_folders(folder, name);
    if (auto made = make_folders(folder, name.parent_path()); !made) return made;
    auto file = os::NewFile::create(folder / name);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(entry.content); !written) return written;
    // The close's own status becomes the entry's result, so a failing close ends the unpacking.
    return file->close();
  });
}

Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, const Download& download,
                                            const LaunchSeams& seams) {
  const Updater& u = offer.updater;
  // The check runs before the kind is rejected, so an unknown download is still verified and held,
  // and only then refused with the format error.
  auto installer = download.kind == InstallerKind::zip ? check_archive(offer, download, seams)
                                                       : check_download(offer, download, seams);
  if (!installer) return std::unexpected(installer.error());
  if (download.kind == InstallerKind::unknown) return std::unexpected("invalid updater binary format");

  // The first start argument is dropped. For example, {"/opt/quorvex/quorvex", "--hidden", "two
  // words"} passes on "--hidden" and "two words", and an empty list stays empty.
  const std::vector<std::string> passed_on(u.start_args.begin() + (u.start_args.empty() ? 0 : 1), u.start_args.end());
  // The program defaults to the installer's own path, and the hold moves into the result so the
  // file stays held until the start.
  PreparedInstaller prepared{installer->path, {}, std::move(installer->held)};
  // The extension decides, not the download's kind: an archive that unpacks a .msi goes through
  // msiexec just like a downloaded package.
  if (installer->path.extension() == ".msi") {
    prepared.program = msiexec_path(os::env("SYSTEMROOT"));
    prepared.arguments = msi_arguments(installer->path, u.install_mode, u.relaunch, passed_on);
  } else {
    prepared.arguments = nsis_arguments(u.install_mode, u.relaunch, passed_on);
  }
  return prepared;
}

Status launch_installer(const UpdateOffer& offer, Download& download, const LaunchSeams& seams) {
  auto prepared = prepare_installer(offer, download, seams);
  if (!prepared) return std::unexpected(prepared.error());
  // One more check of the hold right before starting, so a change after the checks in
  // prepare_installer ends in the same error.
  if (!prepared->held.unchanged()) return std::unexpected(changed);
  const std::string arguments = join(prepared->arguments);
  auto started =
      seams.start ? seams.start(prepared->program, arguments) : os::start_installer(prepared->program, arguments);
  // Nothing will read the folder then; a later cycle downloads the update again.
  if (!started) return std::unexpected(started.error());
  // The installer replaces this program's files: end at once, without the event loop's exit.
  download.folder.keep();
  // std::_Exit runs no destructors or atexit handlers and need not flush C streams, so pending
  // output is flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace quorvex
