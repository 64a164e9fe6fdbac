#pragma once
// Keys and signatures made by the real minisign tool, for tests of the signature check; and the
// same made here, where the tool cannot run (under wine).

#include <sodium.h>

#include <array>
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

// A key pair made with libsodium, signing as minisign does by default (over the BLAKE2b-512 digest
// of the bytes).
class SodiumMinisign {
 public:
  SodiumMinisign() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public-key file as base64: the form of the updater's public-key setting.
  std::string public_key() const {
    return base64_encode("untrusted comment: test key\n" + base64_encode("Ed" + bytes(key_id_) + bytes(public_key_)) +
                         "\n");
  }

  // The signature file of `data` as base64: the form of a feed's `signature`.
  std::string sign(std::string_view data, const std::string& trusted_comment) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> signature{}, global{};
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    const std::string signed_comment = bytes(signature) + trusted_comment;
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), secret_key_.data());
    return base64_encode("untrusted comment: test signature\n" +
                         base64_encode("ED" + bytes(key_id_) + bytes(signature)) +
                         "\ntrusted comment: " + trusted_comment + "\n" + base64_encode(bytes(global)) + "\n");
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace quorvex::testing
