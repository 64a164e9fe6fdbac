#include "update/launch.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "os/os.h"
#include "update/minisign.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

std::string join(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + args[i];
  return line;
}

// The folders of `relative` below `folder`, made where missing.
Status make_folders(const fs::path& folder, const fs::path& relative) {
  fs::path at = folder;
  for (const auto& part : relative) {
    at /= part;
    std::error_code ec;
    if (fs::is_directory(at, ec)) continue;
    if (auto made = os::create_folder(at); !made) return made;
  }
  return {};
}

// The installer file of the download: the file itself, or the first installer in its archive,
// unpacked beside it.
Result<fs::path> installer_file(const Download& download) {
  switch (download.kind) {
    case InstallerKind::zip: {
      auto archive = read_whole_file(download.file);
      if (!archive) return std::unexpected(archive.error());
      // Out of the way, so that only the archive's own files are listed.
      std::error_code ec;
      fs::remove(download.file, ec);
      if (auto unpacked = unpack_zip(*archive, download.folder.path()); !unpacked)
        return std::unexpected(unpacked.error());
      auto found = find_installer(download.folder.path());
      if (!found) return std::unexpected("binary for the current target not found in the archive");
      return *found;
    }
    case InstallerKind::nsis:
    case InstallerKind::msi:
      return download.file;
    case InstallerKind::unknown:
      break;
  }
  return std::unexpected("invalid updater binary format");
}

}  // namespace

Status unpack_zip(std::string_view archive, const fs::path& folder) {
  return read_zip(archive, [&](const ZipEntry& entry) -> Status {
    const fs::path name = path_from_utf8(entry.name);
    if (entry.name.back() == '/') return make_folders(folder, name);
    if (auto made = make_folders(folder, name.parent_path()); !made) return made;
    auto file = os::NewFile::create(folder / name);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(entry.content); !written) return written;
    return file->close();
  });
}

Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, const Download& download) {
  const Updater& u = offer.updater;
  auto bytes = read_signed_file(download.file);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto verified = verify_update_signature(*bytes, offer.signature, u.public_key, offer.version.text()); !verified)
    return std::unexpected(verified.error());
  auto installer = installer_file(download);
  if (!installer) return std::unexpected(installer.error());

  const std::vector<std::string> passed_on(u.start_args.begin() + (u.start_args.empty() ? 0 : 1), u.start_args.end());
  PreparedInstaller prepared{*installer, {}};
  if (installer->extension() == ".msi") {
    prepared.program = msiexec_path(os::env("SYSTEMROOT"));
    prepared.arguments = msi_arguments(*installer, u.install_mode, u.relaunch, passed_on);
  } else {
    prepared.arguments = nsis_arguments(u.install_mode, u.relaunch, passed_on);
  }
  return prepared;
}

Status launch_installer(const UpdateOffer& offer, Download& download, const InstallerStart& start) {
  auto prepared = prepare_installer(offer, download);
  if (!prepared) return std::unexpected(prepared.error());
  const std::string arguments = join(prepared->arguments);
  auto started = start ? start(prepared->program, arguments) : os::start_installer(prepared->program, arguments);
  // Nothing will read the folder then; a later cycle downloads the update again.
  if (!started) return std::unexpected(started.error());
  // The installer replaces this program's files: end at once, without the event loop's exit.
  download.folder.keep();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace quorvex
