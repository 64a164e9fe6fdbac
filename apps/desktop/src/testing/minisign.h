#pragma once
// Keys and signatures made by the real minisign tool, for tests of the signature check.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "os/os.h"

namespace quorvex::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A key pair without a password in `folder`.
class MinisignKeys {
 public:
  MinisignKeys(const std::filesystem::path& folder, const std::string& name)
      : public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
    std::filesystem::create_directories(folder);
    run({"-G", "-W", "-p", public_file_.string(), "-s", secret_file_.string()});
  }

  // The public-key file as base64: the form of the updater's public-key setting.
  std::string public_key() const { return base64_encode(read_file(public_file_)); }

  // The signature file of `data` as base64: the form of a feed's `signature`. An empty trusted
  // comment lets minisign write its own (timestamp and file name).
  std::string sign(std::string_view data, const std::string& trusted_comment = "", bool legacy = false) const {
    const auto folder = secret_file_.parent_path();
    const auto file = folder / "signed.bin", signature = folder / "signed.bin.minisig";
    write_file(file, data);
    std::vector<std::string> args{"-S", "-s", secret_file_.string(), "-m", file.string(), "-x", signature.string()};
    if (!trusted_comment.empty()) args.insert(args.end(), {"-t", trusted_comment});
    if (legacy) args.push_back("-l");
    run(args);
    return base64_encode(read_file(signature));
  }

 private:
  static void run(const std::vector<std::string>& args) {
    const auto r = os::run_process("minisign", args);
    if (!r || r->exit_code != 0) throw std::runtime_error("minisign failed: " + (r ? r->err + r->out : r.error().text));
  }
  std::filesystem::path public_file_, secret_file_;
};

}  // namespace quorvex::testing
