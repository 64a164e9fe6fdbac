#pragma once
// The page's web build on disk, which the tests compare with what the host embedded.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvex::test {

inline std::filesystem::path dist_dir() { return QUORVEX_TEST_DIST_DIR; }

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of the build as its asset key ("/" + relative path).
inline std::vector<std::string> dist_keys() {
  std::vector<std::string> keys;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist_dir()))
    if (e.is_regular_file()) keys.push_back("/" + std::filesystem::relative(e.path(), dist_dir()).generic_string());
  return keys;
}

}  // namespace quorvex::test
