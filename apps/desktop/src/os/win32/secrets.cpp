#include <windows.h>
#include <bcrypt.h>
#include <dpapi.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

std::filesystem::path secret_file(const std::filesystem::path& folder, const std::string& name) {
  return folder / win32::widen(name + ".dpapi");
}

}  // namespace

Result<std::optional<std::string>> secret_lookup(const std::filesystem::path& folder, const std::string& name) {
  std::ifstream in(secret_file(folder, name), std::ios::binary);
  if (!in) return std::optional<std::string>{};
  std::stringstream s;
  s << in.rdbuf();
  const std::string sealed = s.str();
  DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
  DATA_BLOB output{};
  if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::unexpected(win32::error_text(GetLastError()));
  std::string value(reinterpret_cast<char*>(output.pbData), output.cbData);
  SecureZeroMemory(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return std::optional<std::string>(std::move(value));
}

Status secret_store(const std::filesystem::path& folder, const std::string& name, const std::string& value) {
  DATA_BLOB input{static_cast<DWORD>(value.size()), reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
  DATA_BLOB output{};
  if (!CryptProtectData(&input, L"Quorvex", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::unexpected(win32::error_text(GetLastError()));
  const std::string sealed(reinterpret_cast<char*>(output.pbData), output.cbData);
  LocalFree(output.pbData);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(secret_file(folder, name), std::ios::binary | std::ios::trunc);
  out << sealed;
  if (!out.flush()) return std::unexpected("cannot write " + name);
  return {};
}

Status write_private_file(const std::filesystem::path& path, const std::string& bytes) {
  // Files under the user's profile are readable only by that user and the system.
  win32::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_text(GetLastError()));
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    return std::unexpected(win32::error_text(GetLastError()));
  return {};
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    throw std::runtime_error("no random numbers");
  return out;
}

}  // namespace quorvex::os
