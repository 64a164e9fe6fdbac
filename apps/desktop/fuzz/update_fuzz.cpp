// Feeds arbitrary bytes through the update feed's reading, minisign's parsing, URLs as the updater
// reads them and the installer hand-over's ZIP reader; the first byte picks which. Every input
// answers a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/feed.h"
#include "update/installer.h"
#include "update/minisign.h"
#include "update/url.h"
#include "update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace quorvex;
  switch (data[0] % 5) {
    case 0: {
      const auto json = decode_feed_body(input);
      if (!json) break;
      const auto record = read_feed_record(*json);
      if (record) {
        (void)compare_versions(record->version, *parse_version("0.2.39"));
        (void)choose_platform(*record, {"windows-x86_64-nsis", "windows-x86_64"});
      }
      break;
    }
    case 1: {
      if (const auto sig = parse_minisign_signature(input)) (void)signed_version(sig->trusted_comment);
      (void)parse_minisign_key(input);
      break;
    }
    case 2: {
      // The signature as the feed carries it, against the development key.
      static const std::string key =
          "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTNEMzU1RTBBNTdCRjNERApSV1RkODN1bDRGWFRFd0JYcE81QXppcnVR"
          "ZEkydGdZVVhlNWprcHc1N0x1a1p2K3BYVTlsdjR2UAo=";
      (void)verify_update_signature("payload", input, key, "0.2.40");
      break;
    }
    case 3: {
      (void)parse_version(input);
      if (const auto url = Url::parse(input)) (void)is_secure(*url);
      (void)check_feed_endpoint(input);
      (void)is_rfc3339(input);
      // As a redirect's Location.
      static const auto base = Url::parse("https://quorvex.app/dl/latest.json");
      if (const auto next = base->resolve(input)) (void)next->text();
      break;
    }
    default: {
      // Signed bytes only reach it, but it must hold against any.
      std::size_t total = 0;
      (void)read_zip(input, [&](const ZipEntry& entry) -> Status {
        total += entry.name.size() + entry.content.size();
        return {};
      });
      break;
    }
  }
  return 0;
}
