#pragma once
// Test helpers: environment changes undone at scope end, and the fixture companion program copied
// under a chosen name into a temporary folder.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <cstdlib>
#endif

#include "os/os.h"

namespace quorvex::testing {

inline void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wname(name.begin(), name.end());
  if (value) {
    const std::filesystem::path wide = std::filesystem::path(std::u8string(value->begin(), value->end()));
    SetEnvironmentVariableW(wname.c_str(), wide.c_str());
  } else {
    SetEnvironmentVariableW(wname.c_str(), nullptr);
  }
#else
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
#endif
}

// Sets variables for one scope and restores what was there before.
class ScopedEnv {
 public:
  ScopedEnv& set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) saved_[name] = os::env(name);
    set_env(name, value);
    return *this;
  }
  // A value as the system holds it, which need not be valid Unicode (bytes on Linux, UTF-16 on
  // Windows).
  ScopedEnv& set_raw(const std::string& name, const std::filesystem::path::string_type& value) {
    if (!saved_.count(name)) saved_[name] = os::env(name);
#ifdef _WIN32
    SetEnvironmentVariableW(std::wstring(name.begin(), name.end()).c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
    return *this;
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) set_env(name, value);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("quorvex-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes `folder` the current folder for one scope.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

#ifdef QUORVEX_COMPANION_FIXTURE
// Copies the fixture program to `folder` as the program `name` (with ".exe" on Windows). Only test
// programs built beside the fixture program know where it is.
inline std::filesystem::path install_fixture(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  const auto target = folder / os::program_file_name(name);
  std::filesystem::copy_file(QUORVEX_COMPANION_FIXTURE, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}
#endif

inline std::string hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The argument lists the fixture recorded, one per run.
inline std::vector<std::vector<std::string>> recorded_runs(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> args;
    std::stringstream s(line);
    std::string arg;
    while (std::getline(s, arg, '\x1f')) args.push_back(arg);
    runs.push_back(args);
  }
  return runs;
}

// A PATH made of `folder` alone, so bare names find only the fixtures put there.
inline std::string path_of(const std::filesystem::path& folder) {
  const auto u8 = folder.u8string();
  return std::string(u8.begin(), u8.end());
}

// A test path written with slashes, in the system's own form.
inline std::filesystem::path path_from_test(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).make_preferred();
}

inline std::string utf8_of(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// How many threads this process runs.
inline std::size_t thread_count() {
  std::size_t n = 0;
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snapshot);
#else
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
#endif
  return n;
}

// Whether the process `pid` is still running (an ended one not yet reaped counts as ended).
inline bool process_running(long pid) {
#ifdef _WIN32
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.size() <= close + 2 || line[close + 2] != 'Z';
#endif
}

}  // namespace quorvex::testing
