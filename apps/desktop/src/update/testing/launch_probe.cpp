// Hands a signed installer over as the update cycle does:
//   quorvex_launch_probe INSTALLER SIGNATURE_FILE PUBLIC_KEY_FILE VERSION [START ARGUMENTS...]
// The signature and public-key files are minisign's. Ends with exit code 0 when the installer
// started; otherwise prints the error and ends with 1.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "context/app_context.h"
#include "os/os.h"
#include "update/launch.h"
#include "update/testing/base64.h"

int main() {
  using namespace quorvex;
  const auto args = os::program_arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: quorvex_launch_probe INSTALLER SIGNATURE_FILE PUBLIC_KEY_FILE VERSION [ARGS...]\n");
    return 2;
  }
  const auto read = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto updater = build_updater(app_context(AssetMap{}));
  if (!updater) {
    std::fprintf(stderr, "%s\n", updater.error().c_str());
    return 1;
  }
  updater->public_key = testing::base64(read(args[3]));
  updater->start_args.assign(args.begin() + 4, args.end());  // the version stands for the program's own path
  auto version = parse_version(args[4]);
  if (!version) return 2;
  const UpdateOffer offer{*version, std::nullopt, std::nullopt, "https://unused", testing::base64(read(args[2])), *updater};
  const auto launched = launch_installer(offer, read(args[1]));
  std::fprintf(stderr, "%s\n", launched.error().c_str());
  return 1;
}
