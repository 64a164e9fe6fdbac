/*
 * Inspects and prepares downloaded update installers. It sorts a payload by its leading bytes,
 * builds NSIS and msiexec command lines that pass arguments on to the relaunched program, and
 * unpacks Zip archives held in memory. read_zip finds the end-of-central-directory record, walks
 * each central entry with bounds and name checks, and inflates deflated entries through zlib. It
 * hands every entry to a callback, which may stop the walk with an error. find_installer then
 * picks an .exe or .msi from a folder.
 */
#include "update/installer.h"

#include "base/command_line.h"

#include <zlib.h>

#include <cstdint>

namespace quorvex {
namespace {

bool begins(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// Little-endian value of n bytes (at most 4) starting at `at`, built from the highest byte down,
// so bytes 0x34 0x12 with n=2 give 0x1234; callers keep at+n within bytes.
std::uint32_t le(std::string_view bytes, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Relative, without "..", drive letters or backslashes: the entry stays inside the folder.
bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find(':') != std::string_view::npos)
    return false;
  // Checks every '/'-separated segment, the last included, so "a/../b" fails at its second
  // segment; only a whole segment equal to ".." is refused, so "a..b" passes.
  for (std::size_t at = 0; at <= name.size();) {
    const auto end = std::min(name.find('/', at), name.size());
    if (name.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

// Raw deflate (negative window bits, no zlib header) into a buffer allocated at exactly the
// expected size.
Result<std::string> inflate_raw(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(std::string("cannot start decompression"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call: a stream that needs more than `size` bytes runs out of room and never
  // reaches Z_STREAM_END, and one that yields fewer fails the total_out test.
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.total_out == size;
  // Freed before the result is judged, so zlib's state is released on both paths.
  inflateEnd(&z);
  if (!whole) return std::unexpected(std::string("corrupt deflate stream in the archive"));
  return out;
}

}  // namespace

InstallerKind installer_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  // Zip prefixes are tried first; anything matched by no prefix, empty input included, is unknown.
  if (begins(bytes, "PK\x03\x04"sv) || begins(bytes, "PK\x05\x06"sv) || begins(bytes, "PK\x07\x08"sv) ||
      begins(bytes, "PK00PK\x03\x04"sv))
    return InstallerKind::zip;
  if (begins(bytes, "MZ"sv)) return InstallerKind::nsis;
  if (begins(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerKind::msi;
  return InstallerKind::unknown;
}

std::string quote_installer_arg(std::string_view arg) { return quote_windows_arg(arg, " \t/"); }

// Empty gives a quoted empty pair, and a value without space or quote passes unchanged; otherwise
// each quote becomes four and the value is wrapped in doubled quotes, with a "-name=" head left
// outside, so "-k=a b" becomes -k=""a b"" and "a b" becomes ""a b"".
std::string escape_msi_property(std::string_view arg) {
  if (arg.empty()) return R"("""")";
  if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
  std::string escaped;
  for (char c : arg) {
    if (c == '"') escaped += R"("""")";
    else escaped += c;
  }
  const auto equals = escaped.find('=');
  if (escaped.front() == '-' && equals != std::string::npos)
    return escaped.substr(0, equals + 1) + R"("")" + escaped.substr(equals + 1) + R"("")";
  return R"("")" + escaped + R"("")";
}

// Quiet relaunch with ["x"] gives /S /UPDATE /R /ARGS and quoted x; basic_ui omits /R, and without
// relaunch passed_on is ignored.
std::vector<std::string> nsis_arguments(InstallMode mode, bool relaunch, const std::vector<std::string>& passed_on) {
  std::vector<std::string> args;
  if (mode == InstallMode::passive) args.emplace_back("/P");
  if (mode == InstallMode::quiet) args.emplace_back("/S");
  args.emplace_back("/UPDATE");
  if (relaunch) {
    if (mode != InstallMode::basic_ui) args.emplace_back("/R");
    args.emplace_back("/ARGS");
    for (const auto& a : passed_on) args.push_back(quote_installer_arg(a));
  }
  return args;
}

// Any mode other than passive or quiet gets /qb+; on relaunch every escaped argument is joined by
// single spaces inside one quoted LAUNCHAPPARGS value.
std::vector<std::string> msi_arguments(const std::filesystem::path& package, InstallMode mode, bool relaunch,
                                       const std::vector<std::string>& passed_on) {
  const auto u8 = package.u8string();
  std::vector<std::string> args{"/i", "\"" + std::string(u8.begin(), u8.end()) + "\""};
  args.emplace_back(mode == InstallMode::passive ? "/passive" : mode == InstallMode::quiet ? "/quiet" : "/qb+");
  args.emplace_back("/promptrestart");
  if (relaunch) {
    args.emplace_back("AUTOLAUNCHAPP=True");
    std::string value;
    for (std::size_t i = 0; i < passed_on.size(); ++i) value += (i ? " " : "") + escape_msi_property(passed_on[i]);
    args.push_back("LAUNCHAPPARGS=\"" + value + "\"");
  }
  return args;
}

std::filesystem::path msiexec_path(const std::optional<std::string>& system_root) {
  // Without a system root the bare name is left for the process search to resolve.
  if (!system_root) return "msiexec.exe";
  const std::filesystem::path root(std::u8string(system_root->begin(), system_root->end()));
  return root / "System32" / "msiexec.exe";
}

Status read_zip(std::string_view zip, const std::function<Status(const ZipEntry&)>& each) {
  const std::string bad = "invalid Zip archive: ";
  // The end-of-central-directory record: its signature within the last 64 KiB + 22 bytes.
  std::size_t end = std::string_view::npos;
  // Backwards from the last offset where a 22-byte record fits, across at most 0xFFFF more bytes;
  // input shorter than 22 starts at npos and finds nothing, and the i == 0 break keeps the
  // unsigned index from wrapping.
  for (std::size_t i = zip.size() >= 22 ? zip.size() - 22 : std::string_view::npos;
       i != std::string_view::npos && zip.size() - i <= 22 + 0xFFFF; --i) {
    if (le(zip, i, 4) == 0x06054b50) {
      end = i;
      break;
    }
    if (i == 0) break;
  }
  if (end == std::string_view::npos) return std::unexpected(bad + "could not find central directory end");
  const std::uint32_t entries = le(zip, end + 10, 2);
  std::size_t at = le(zip, end + 16, 4);
  for (std::uint32_t n = 0; n < entries; ++n) {
    // The offset test comes first so the subtraction cannot wrap; each central record is at least
    // 46 bytes.
    if (at > zip.size() || zip.size() - at < 46 || le(zip, at, 4) != 0x02014b50)
      return std::unexpected(bad + "invalid central directory");
    const std::size_t method = le(zip, at + 10, 2), packed = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
    const std::size_t name_len = le(zip, at + 28, 2), extra_len = le(zip, at + 30, 2),
                      comment_len = le(zip, at + 32, 2);
    const std::size_t local = le(zip, at + 42, 4);
    if (zip.size() - at - 46 < name_len) return std::unexpected(bad + "invalid central directory");
    ZipEntry entry{std::string(zip.substr(at + 46, name_len)), {}};
    at += 46 + name_len + extra_len + comment_len;
    if (!safe_entry_name(entry.name)) return std::unexpected((bad + "unsafe entry name ").append(entry.name));
    // A name ending in '/' is passed on with empty content.
    if (entry.name.back() != '/') {
      if (local > zip.size() || zip.size() - local < 30 || le(zip, local, 4) != 0x04034b50)
        return std::unexpected(bad + "invalid local header");
      // Uses the local header's own name and extra lengths, which may differ from the central
      // ones.
      const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
      if (data > zip.size() || packed > zip.size() - data)
        return std::unexpected(bad + "entry beyond the archive's end");
      // A stored entry whose two sizes differ falls through to the unsupported-method error.
      if (method == 0 && packed == size) {
        entry.content = std::string(zip.substr(data, packed));
      } else if (method == 8) {
        // Deflate packs at most about 1032 to 1: a larger size is a lie, not a reason to allocate it.
        if (size / 1032 > packed) return std::unexpected(bad + "corrupt deflate stream in the archive");
        auto inflated = inflate_raw(zip.substr(data, packed), size);
        if (!inflated) return std::unexpected(bad + inflated.error());
        entry.content = std::move(*inflated);
      } else {
        return std::unexpected(bad + "unsupported compression method " + std::to_string(method));
      }
    }
    // A callback error ends the walk unchanged; later entries are not read.
    if (auto taken = each(entry); !taken) return taken;
  }
  return {};
}

std::optional<std::filesystem::path> find_installer(const std::filesystem::path& folder) {
  std::error_code ec;
  // A folder that cannot be opened gives an empty walk and so nothing; only the top level is
  // searched and the first match in listing order wins.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const auto ext = entry.path().extension();
    if (ext == ".exe" || ext == ".msi") return entry.path();
  }
  return std::nullopt;
}

}  // namespace quorvex
