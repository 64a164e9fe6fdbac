/*
 * Keeps named secrets as files sealed with the Windows data protection calls, one file per name in
 * a given folder, plus a source of random bytes. secret_store seals the value, writes it through
 * write_file_whole and, when nothing was written, reads back and returns the value already on
 * disk, so callers use whatever the file holds. secret_lookup tells a missing file (no value)
 * apart from a file that cannot be unsealed (an empty value).
 */
#include <windows.h>
#include <bcrypt.h>
#include <dpapi.h>

#include <stdexcept>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

std::filesystem::path secret_file(const std::filesystem::path& folder, const std::string& name) {
  // The file name is the secret's name with ".dpapi" appended, so "key" is kept as "key.dpapi"
  // inside `folder`.
  return folder / win32::widen(name + ".dpapi");
}

}  // namespace

Result<std::optional<std::string>> secret_lookup(const std::filesystem::path& folder, const std::string& name) {
  const auto file = secret_file(folder, name);
  std::error_code ec;
  // Only a clean "does not exist" answers no value; when the existence check itself errors, the
  // read below runs and reports that error instead.
  if (!std::filesystem::exists(file, ec) && !ec) return std::optional<std::string>{};
  // A file that is there but cannot be read is not a missing secret: that would make a second one.
  std::string sealed;
  if (auto read = read_file(file, [&](std::string_view piece) { sealed += piece; }); !read)
    return std::unexpected(read.error());
  DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
  DATA_BLOB output{};
  // Nobody can open it again; the caller replaces it like a damaged secret.
  if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::optional<std::string>(std::string());
  std::string value(reinterpret_cast<char*>(output.pbData), output.cbData);
  // The unsealed bytes are wiped before the buffer goes back to the system, so only `value` still
  // holds the secret.
  SecureZeroMemory(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return std::optional<std::string>(std::move(value));
}

bool secret_kept(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  // Any error from the check counts as not kept.
  return std::filesystem::exists(secret_file(folder, name), ec);
}

Result<std::string> secret_store(const std::filesystem::path& folder, const std::string& name, const std::string& value,
                                 IfExists if_exists) {
  DATA_BLOB input{static_cast<DWORD>(value.size()), reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
  DATA_BLOB output{};
  // The flag keeps the call from prompting the user, so it either seals or fails.
  if (!CryptProtectData(&input, L"Quorvex", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::unexpected(win32::error_text(GetLastError()));
  const std::string sealed(reinterpret_cast<char*>(output.pbData), output.cbData);
  LocalFree(output.pbData);
  std::error_code ec;
  // A failure here is not returned: the write below fails on a missing folder and reports that.
  std::filesystem::create_directories(folder, ec);
  auto written = write_file_whole(secret_file(folder, name), sealed, if_exists);
  if (!written) return std::unexpected(written.error());
  // True means this value was written and is the one now stored.
  if (*written) return value;
  auto theirs = secret_lookup(folder, name);
  if (!theirs) return std::unexpected(theirs.error());
  // Nothing was written, so the secret on disk wins; a missing, empty or unsealable one cannot be
  // returned and is an error.
  if (!*theirs || (*theirs)->empty()) return std::unexpected("cannot read " + name);
  return **theirs;
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    throw std::runtime_error("no random numbers");
  return out;
}

}  // namespace quorvex::os
