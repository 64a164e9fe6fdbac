#include "update/launch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "os/os.h"
#include "update/minisign.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

std::string random_suffix() {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : os::random_bytes(6)) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

Result<fs::path> new_temp_folder(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message());
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path folder = base / from_utf8(prefix + random_suffix());
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) return std::unexpected(ec.message());
  }
  return std::unexpected("cannot create a new temporary folder");
}

Status write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("cannot create " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return std::unexpected("cannot write " + path.string());
  return {};
}

std::string join(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + args[i];
  return line;
}

// Writes the download into `folder` and answers the installer file within it.
Result<fs::path> place_installer(const UpdateOffer& offer, std::string_view bytes, const fs::path& folder) {
  const std::string stem = offer.updater.product_name + "-" + offer.version.text() + "-updater-" + random_suffix();
  switch (installer_kind(bytes)) {
    case InstallerKind::zip: {
      if (auto unpacked = unpack_zip(bytes, folder); !unpacked) return std::unexpected(unpacked.error());
      auto found = find_installer(folder);
      if (!found) return std::unexpected("binary for the current target not found in the archive");
      return *found;
    }
    case InstallerKind::nsis:
    case InstallerKind::msi: {
      fs::path file = folder / from_utf8(stem + (installer_kind(bytes) == InstallerKind::nsis ? ".exe" : ".msi"));
      if (auto written = write_file(file, bytes); !written) return std::unexpected(written.error());
      return file;
    }
    case InstallerKind::unknown:
      break;
  }
  return std::unexpected("invalid updater binary format");
}

}  // namespace

Result<PreparedInstaller> prepare_installer(const UpdateOffer& offer, std::string_view bytes) {
  const Updater& u = offer.updater;
  if (auto verified = verify_update_signature(bytes, offer.signature, u.public_key, offer.version.text()); !verified)
    return std::unexpected(verified.error());
  if (installer_kind(bytes) == InstallerKind::unknown) return std::unexpected("invalid updater binary format");

  auto folder = new_temp_folder(u.product_name + "-" + offer.version.text() + "-installer-");
  if (!folder) return std::unexpected(folder.error());
  auto installer = place_installer(offer, bytes, *folder);
  if (!installer) {
    std::error_code ec;
    fs::remove_all(*folder, ec);
    return std::unexpected(installer.error());
  }

  const std::vector<std::string> passed_on(u.start_args.begin() + (u.start_args.empty() ? 0 : 1), u.start_args.end());
  PreparedInstaller prepared{*folder, *installer, {}};
  if (installer->extension() == ".msi") {
    prepared.program = msiexec_path(os::env("SYSTEMROOT"));
    prepared.arguments = msi_arguments(*installer, u.install_mode, u.relaunch, passed_on);
  } else {
    prepared.arguments = nsis_arguments(u.install_mode, u.relaunch, passed_on);
  }
  return prepared;
}

Status launch_installer(const UpdateOffer& offer, std::string_view bytes, const InstallerStart& start) {
  auto prepared = prepare_installer(offer, bytes);
  if (!prepared) return std::unexpected(prepared.error());
  const std::string arguments = join(prepared->arguments);
  auto started = start ? start(prepared->program, arguments) : os::start_installer(prepared->program, arguments);
  if (!started) {
    // Nothing will read the installer now; a later cycle downloads it again.
    std::error_code ec;
    fs::remove_all(prepared->folder, ec);
    return std::unexpected(started.error());
  }
  // The installer replaces this program's files: end at once, without the event loop's exit.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace quorvex
