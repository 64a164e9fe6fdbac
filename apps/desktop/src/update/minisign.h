#pragma once
// Minisign public keys and signatures (Ed25519; pre-hashed with BLAKE2b-512 or legacy), and the
// check of an update's signature against the built-in key.

#include <array>
#include <cstdint>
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

// Standard alphabet with padding; errors read "Invalid symbol 45, offset 3.", "Invalid padding", ...
Result<std::string> decode_base64(std::string_view text);

// The texts of a public-key file (comment line, key line) and of a signature file (untrusted
// comment, signature, trusted comment, global signature); "Invalid encoding in minisign data"
// for anything else.
Result<MinisignKey> parse_minisign_key(std::string_view text);
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Both signatures over `data`, made with `key`.
Status verify_minisign(std::string_view data, const MinisignKey& key, const MinisignSignature& signature);

// The version a trusted comment names in its first tab-separated field beginning "version:",
// without leading letters 'v'; empty when there is none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// The whole check of a download: the key and the signature as base64 of their files, the
// signature over `data`, and a signed version that must be the offered one.
Status verify_update_signature(std::string_view data, std::string_view signature_base64,
                               std::string_view public_key_base64, std::string_view offered_version);

}  // namespace quorvex
