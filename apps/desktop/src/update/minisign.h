#pragma once
// Minisign public keys and signatures (Ed25519; pre-hashed with BLAKE2b-512 or legacy), and the
// check of an update's signature against the built-in key.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvex {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": over the BLAKE2b-512 digest; "Ed": over the bytes
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature and trusted comment
};

// Standard alphabet with padding, as minisign writes it (libsodium's decoder); errors read
// "Invalid symbol 45, offset 3.", "Invalid padding", ...
Result<std::string> decode_base64(std::string_view text);

using Blake2b512Digest = std::array<std::uint8_t, 64>;

// BLAKE2b-512 over bytes given piece by piece: what a pre-hashed signature signs.
class Blake2b512 {
 public:
  Blake2b512();
  void update(std::string_view piece);
  Blake2b512Digest digest();

 private:
  crypto_generichash_state state_{};
};

// The bytes a signature is checked over: their digest, and a way to read the bytes themselves
// again in order, piece by piece, taken only for a legacy signature (which signs them whole); an
// error there is the reader's own.
struct SignedBytes {
  using Piece = std::function<void(std::string_view)>;
  Blake2b512Digest digest;
  std::function<Status(const Piece&)> read;
};
SignedBytes signed_bytes(std::string_view data);

// The texts of a public-key file (comment line, key line) and of a signature file (untrusted
// comment, signature, trusted comment, global signature); "Invalid encoding in minisign data"
// for anything else.
Result<MinisignKey> parse_minisign_key(std::string_view text);
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Both signatures over `data`, made with `key`.
Status verify_minisign(const SignedBytes& data, const MinisignKey& key, const MinisignSignature& signature);

// The version a trusted comment names in its first tab-separated field beginning "version:",
// without leading letters 'v'; empty when there is none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// The whole check of a download: the key and the signature as base64 of their files, the
// signature over `data`, and a signed version that must be the offered one.
Status verify_update_signature(const SignedBytes& data, std::string_view signature_base64,
                               std::string_view public_key_base64, std::string_view offered_version);
Status verify_update_signature(std::string_view data, std::string_view signature_base64,
                               std::string_view public_key_base64, std::string_view offered_version);

}  // namespace quorvex
