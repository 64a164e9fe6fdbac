/*
 * Tests the base64 decoder's error texts, the parsing of key and signature files, how a version is
 * found in a trusted comment, and signature checks. The legacy check, which streams the bytes, is
 * held to libsodium's own whole-message check: the data is fed in pieces of varying size and each
 * part of the signature is tampered with in turn. Settings texts that are not base64 or not UTF-8
 * must fail with the decoder's messages.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quorvex {
namespace {

using namespace std::string_literals;

TEST(DecodeBase64, StandardAlphabetWithPaddingAndTheDecodersTexts) {
  struct Case {
    const char* text;
    std::string bytes;  // when no error
    const char* error;
  };
  // Each case gives either the expected bytes or the exact error text. The failures cover each
  // branch of base64_fault: a stray '=', a one-symbol group, an unfilled group, a bad symbol, and
  // nonzero trailing bits.
  const Case cases[] = {
      {"", "", nullptr},
      {"YQ==", "a", nullptr},
      {"YWI=", "ab", nullptr},
      {"YWJj", "abc", nullptr},
      {"+/8=", "\xfb\xff"s, nullptr},
      {"YQ", "", "Invalid padding"},
      {"YWJj=", "", "Invalid padding"},
      {"YQ=a", "", "Invalid padding"},
      {"Y", "", "Invalid input length"},
      {"YW-j", "", "Invalid symbol 45, offset 2."},
      {"YWJj\n", "", "Invalid symbol 10, offset 4."},
      {"YR==", "", "Invalid last symbol 82, offset 1."},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_base64(c.text);
    if (c.error) {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
      EXPECT_EQ(*decoded, c.bytes) << c.text;
    }
  }
}

// A real key line and signature lines (from minisign), so that only the fault under test differs.
constexpr const char* key_line = "RWTd83ul4FXTEwBXpO5AziruQdI2tgYUXe5jkpw57LukZv+pXU9lv4vP";
constexpr const char* sig_line =
    "RUTd83ul4FXTEzmPwsmeOc4ozVTOvpJxGN0iMnussiu6Aysqu6HHGYOvcLrkYccTeoOyTBipxAiSPZjTAbSuc3F0ScfIN29MYwM=";
constexpr const char* global_line =
    "82jZ2eDqGRBkucOOoRspQkLTzC4hvKksHEbIitSZwF3Jce/qCvzjwkfkI87ZvgXOdjDkFufWaOE9VvTxAG4YBA==";

// The key file ends in LF and the signature file in CRLF, so lines_of must strip the CR for the
// four lines to be found.
TEST(ParseMinisign, ReadsKeyAndSignatureFiles) {
  const auto key = parse_minisign_key("untrusted comment: minisign public key 13D355E0A57BF3DD\n"s + key_line + "\n");
  ASSERT_TRUE(key) << key.error();
  // The key id bytes run in the reverse order of the hex digits shown in the comment line.
  EXPECT_EQ(key->key_id, (std::array<std::uint8_t, 8>{0xdd, 0xf3, 0x7b, 0xa5, 0xe0, 0x55, 0xd3, 0x13}));

  const auto sig = parse_minisign_signature("untrusted comment: signature\r\n"s + sig_line +
                                            "\r\ntrusted comment: version:0.2.40\r\n" + global_line + "\r\n");
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(sig->prehashed);
  EXPECT_EQ(sig->key_id, key->key_id);
  EXPECT_EQ(sig->trusted_comment, "version:0.2.40");
}

TEST(ParseMinisign, MalformedFiles) {
  const std::string u = "untrusted comment: x\n";
  const std::string t = "trusted comment: c\n";
  // Each key text breaks one rule: no lines, one line, three lines, a wrong first line, a short
  // payload, a payload without "Ed", or a symbol outside the alphabet. The last one still reports
  // the malformed text, not the base64 one.
  const std::string keys[] = {
      "",
      key_line,
      u,
      u + key_line + "\nextra\n",
      "comment: x\n"s + key_line,
      u + "RWTd83ul4FXTEwBXpO5AziruQdI2tgYUXe5jkpw57LukZv+pXU9lv4v=",  // a byte short
      u + "QWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXowMTIzNDU2Nzg5QUJDREVG",  // 42 bytes, not "Ed"
      u + "RWTd83ul4FXTEwBXpO5AziruQdI2tgYUXe5jkpw57LukZv+pXU9lv4v!",
  };
  for (const std::string& k : keys) {
    const auto parsed = parse_minisign_key(k);
    ASSERT_FALSE(parsed) << k;
    EXPECT_EQ(parsed.error(), "Invalid encoding in minisign data") << k;
  }
  // Each signature text breaks one rule: three lines, an untrusted third line, the prefix without
  // its space, a short signature line, a short global line, an unknown algorithm, or a fifth line.
  const std::string sigs[] = {
      "",
      u + sig_line + "\n" + t,
      u + sig_line + "\n" + "untrusted comment: c\n" + global_line,
      u + sig_line + "\n" + "trusted comment:c\n" + global_line,
      u + "RUTd83ul4FXTEzmP\n" + t + global_line,
      u + sig_line + "\n" + t + "82jZ2eDqGRBk\n",
      u + "WFjd83ul4FXTEzmPwsmeOc4ozVTOvpJxGN0iMnussiu6Aysqu6HHGYOvcLrkYccTeoOyTBipxAiSPZjTAbSuc3F0ScfIN29MYwM=\n" + t +
          global_line,  // algorithm "Xc"
      u + sig_line + "\n" + t + global_line + "\nmore\n",
  };
  for (const std::string& s : sigs) {
    const auto parsed = parse_minisign_signature(s);
    ASSERT_FALSE(parsed) << s;
    EXPECT_EQ(parsed.error(), "Invalid encoding in minisign data") << s;
  }
}

TEST(SignedVersion, TheFirstVersionFieldOfTheTrustedComment) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  };
  // The cases pin down that leading 'v's are stripped, the first version field wins, the prefix
  // must begin a field and match in case, and an empty version is returned as an empty string.
  const Case cases[] = {
      {"version:0.2.40", "0.2.40"},
      {"timestamp:1\tversion:v0.2.40\tfile:q.exe", "0.2.40"},
      {"version:0.2.40\tversion:0.2.41", "0.2.40"},
      {"timestamp:1\tfile:q.exe", std::nullopt},
      {"my version:0.2.40", std::nullopt},
      {"Version:0.2.40", std::nullopt},
      {"version:", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
}

// The bytes of a legacy signature are read in pieces of `size`.
SignedBytes in_pieces(const std::string& data, std::size_t size) {
  // The lambda keeps a reference to data, which must outlive the result. Pieces are at most size
  // bytes and the last may be shorter; empty data yields no pieces.
  return {signed_bytes(data).digest, [&data, size](const SignedBytes::Piece& piece) -> Status {
            for (std::size_t at = 0; at < data.size(); at += size) piece(std::string_view(data).substr(at, size));
            return {};
          }};
}

// A legacy signature is checked over the bytes as they are read; it must answer as libsodium's own
// check over the bytes whole, for sound signatures and for each of their parts tampered with.
TEST(VerifyMinisign, LegacySignaturesAnswerAsTheWholeCheck) {
  // Fresh key pairs are made on each run: key signs every case, and other is used only to check
  // the "another key" case.
  ASSERT_GE(sodium_init(), 0);
  MinisignKey key, other;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{}, other_secret{};
  crypto_sign_keypair(key.public_key.data(), secret.data());
  crypto_sign_keypair(other.public_key.data(), other_secret.data());

  // At 64 KiB, these 300000 bytes make four full pieces and a last piece of 37856, so hashing
  // crosses piece boundaries.
  std::string large(300 * 1000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 31) % 251);
  using Signature = std::array<std::uint8_t, 64>;
  // The group's order, little-endian.
  constexpr std::array<std::uint8_t, 32> order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  struct Case {
    const char* name;
    std::string signed_text, checked_text;
    // The 1 MiB default exceeds every text here, so cases that omit the piece size read in one
    // piece. holds defaults to false, which is the expectation for every tampered case.
    std::size_t piece = 1 << 20;
    std::function<void(Signature&)> tamper = {};
    const MinisignKey* checked_key = nullptr;  // the signing key when null
    bool holds = false;
  };
  const Case cases[] = {
      {"empty", "", "", 1, {}, nullptr, true},
      {"a byte", "a", "a", 1, {}, nullptr, true},
      {"large, in one piece", large, large, large.size(), {}, nullptr, true},
      {"large, in pieces of 7", large, large, 7, {}, nullptr, true},
      {"large, in pieces of 64 KiB", large, large, 64 << 10, {}, nullptr, true},
      {"another last byte", large, large.substr(0, large.size() - 1) + "!"},
      {"a byte less", large, large.substr(0, large.size() - 1)},
      {"a byte more", "a", "ab"},
      {"R changed", "a", "a", 1, [](Signature& s) { s[0] ^= 1; }},
      {"S changed", "a", "a", 1, [](Signature& s) { s[40] ^= 1; }},
      {"S plus the order", "a", "a", 1,
       [&](Signature& s) {
         // Adds the order to S, little-endian with carry. The scalar is the same modulo the order
         // but no longer below it, so the equation still holds and only the range check can refuse
         // it.
         unsigned carry = 0;
         for (std::size_t i = 0; i < order.size(); ++i) {
           carry += s[32 + i] + order[i];
           s[32 + i] = static_cast<std::uint8_t>(carry);
           carry >>= 8;
         }
       }},
      {"S zero", "a", "a", 1, [](Signature& s) { std::fill(s.begin() + 32, s.end(), 0); }},
      {"R the neutral element", "a", "a", 1,
       [](Signature& s) {
         // Sets R to the encoding of the neutral element: a one byte followed by zeros.
         std::fill(s.begin(), s.begin() + 32, 0);
         s[0] = 1;
       }},
      // [S]B - [h]A is then the neutral element itself: only the check of R refuses it.
      {"R the neutral element with S = h·a", "a", "a", 1,
       [&](Signature& s) {
         std::fill(s.begin(), s.begin() + 32, 0);
         s[0] = 1;
         std::array<std::uint8_t, 64> a{}, hash{};
         // The first 32 bytes of secret are the seed. Hashing it and clamping the result as
         // Ed25519 does yields the secret scalar behind the public key.
         crypto_hash_sha512(a.data(), secret.data(), 32);  // the scalar, from the key's seed
         a[0] &= 248;
         a[31] = static_cast<std::uint8_t>((a[31] & 127) | 64);
         // The upper half is cleared so that the reduction sees only the clamped 32-byte scalar.
         std::fill(a.begin() + 32, a.end(), 0);
         std::array<std::uint8_t, 32> reduced_a{}, h{};
         crypto_core_ed25519_scalar_reduce(reduced_a.data(), a.data());
         crypto_hash_sha512_state state{};
         crypto_hash_sha512_init(&state);
         // h must use the new R, because R is hashed first; then S = h·a makes [S]B equal [h]A.
         crypto_hash_sha512_update(&state, s.data(), 32);
         crypto_hash_sha512_update(&state, key.public_key.data(), key.public_key.size());
         crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>("a"), 1);
         crypto_hash_sha512_final(&state, hash.data());
         crypto_core_ed25519_scalar_reduce(h.data(), hash.data());
         crypto_core_ed25519_scalar_mul(s.data() + 32, h.data(), reduced_a.data());
       }},
      {"R of order two", "a", "a", 1,
       [](Signature& s) {
         std::fill(s.begin(), s.begin() + 32, 0xff);
         s[0] = 0xec;
         s[31] = 0x7f;
       }},
      {"another key", "a", "a", 1, {}, &other},
  };
  // Each case signs signed_text, tampers with the signature, and only then signs the global
  // message over the tampered bytes. This way only the data signature can decide the result.
  for (const Case& c : cases) {
    MinisignSignature signature;
    crypto_sign_detached(signature.signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(c.signed_text.data()), c.signed_text.size(),
                         secret.data());
    if (c.tamper) c.tamper(signature.signature);
    signature.trusted_comment = "version:0.2.40";
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trusted_comment;
    crypto_sign_detached(signature.global_signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global.data()), global.size(), secret.data());
    const MinisignKey& checked_key = c.checked_key ? *c.checked_key : key;

    // The reference answer is libsodium's own check over checked_text as a whole.
    const bool whole = crypto_sign_verify_detached(signature.signature.data(),
                                                   reinterpret_cast<const unsigned char*>(c.checked_text.data()),
                                                   c.checked_text.size(), checked_key.public_key.data()) == 0;
    const auto verified = verify_minisign(in_pieces(c.checked_text, c.piece), checked_key, signature);
    EXPECT_EQ(whole, c.holds) << c.name << ": libsodium's own check";
    // The streamed check must agree with the reference in every case, and failures must use the
    // one failure text.
    EXPECT_EQ(verified.has_value(), whole) << c.name;
    if (!verified) {
      EXPECT_EQ(verified.error(), "The signature verification failed") << c.name;
    }
  }

  // The reader's own error ends the check with its text.
  MinisignSignature signature;
  // A default signature is not pre-hashed, so verify_minisign takes the legacy path and calls the
  // reader, whose error must come back unchanged.
  crypto_sign_detached(signature.signature.data(), nullptr, nullptr, 0, secret.data());
  const SignedBytes unreadable{signed_bytes("").digest,
                               [](const SignedBytes::Piece&) -> Status { return std::unexpected("cannot read"); }};
  EXPECT_EQ(verify_minisign(unreadable, key, signature).error(), "cannot read");
}

TEST(VerifyUpdateSignature, SettingsTextsThatAreNotBase64OrNotText) {
  // The space in "not base64!" is symbol 32 at offset 3; the key fails before the signature is
  // looked at.
  const auto bad_key = verify_update_signature("data", "c2ln", "not base64!", "0.2.40");
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error(), "Invalid symbol 32, offset 3.");
  // "//79" is valid base64 whose bytes are not UTF-8. The key argument is decoded first, so it
  // fails with decode_setting's message, which names the signature for either argument.
  const auto not_text = verify_update_signature("data", "//79", "//79", "0.2.40");
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error(),
            "The signature //79 could not be decoded, please check if it is a valid base64 string. The signature must "
            "be the contents of the signature file written by the packaging step, as a string.");
}

}  // namespace
}  // namespace quorvex
