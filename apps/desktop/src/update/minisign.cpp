/*
 * Reads minisign public-key and signature files and checks an update download against them with
 * libsodium. verify_update_signature decodes both settings from base64, parses each file into
 * fixed-width fields, runs verify_minisign, and then compares any version named in the trusted
 * comment with the offered one. verify_minisign first checks the data signature. A pre-hashed
 * signature is checked over the BLAKE2b-512 digest held in SignedBytes, and a legacy one over the
 * bytes streamed through its reader. It then checks the global signature over the signature bytes
 * and the trusted comment. Each failure ends the check with its own text.
 */
#include "update/minisign.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "update/version.h"

namespace quorvex {
namespace {

// Every structural fault inside a key or signature file reports this one text, including base64
// that will not decode and a decoded length that is wrong.
constexpr std::string_view malformed = "Invalid encoding in minisign data";

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// libsodium only says no; this says why, in the words the decoder's users know.
std::string base64_fault(std::string_view text) {
  // At most two trailing '=' count as padding; for example, "YQ==" gives length 2 and padding 2.
  std::size_t length = text.size(), padding = 0;
  while (length > 0 && text[length - 1] == '=' && padding < 2) --length, ++padding;
  // This runs only after libsodium rejected the text, so the checks name the first rule broken, in
  // order. A '=' found before the end reports padding, as "YQ=a" does; any other symbol outside
  // the alphabet is named by its byte value and offset.
  if (const std::size_t bad = text.substr(0, length).find_first_not_of(base64_alphabet); bad != std::string_view::npos)
    return text[bad] == '=' ? std::string("Invalid padding")
                            : "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[bad])) + ", offset " +
                                  std::to_string(bad) + ".";
  // One symbol left in a group carries six bits, less than a byte, so "Y" ends here.
  if (length % 4 == 1) return "Invalid input length";
  // For example, "YQ" (2 + 0) and "YWJj=" (4 + 1) do not fill a four-symbol group.
  if ((length + padding) % 4 != 0) return "Invalid padding";
  // Bits of the last symbol beyond the last whole byte are not zero, so two texts would decode alike.
  return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[length - 1])) + ", offset " +
         std::to_string(length - 1) + ".";
}

// Strict UTF-8 check: n is the number of continuation bytes the lead byte announces, and 4 marks a
// lead that is never valid.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    // Rejects invalid leads, the overlong leads C0 and C1, leads above F4, and sequences that run
    // past the end; for ASCII the length test can never fire.
    if (n == 4 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4) || i + n >= s.size() + (n ? 0 : 1)) return false;
    // Keeps the payload bits of the lead byte: 0x3F >> n gives 0x1F, 0x0F or 0x07 for two-, three-
    // and four-byte forms.
    std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, UTF-16 surrogates, and code points above
    // 0x10FFFF.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// The lines of a file, each without its line end.
std::vector<std::string_view> lines_of(std::string_view text) {
  // A final line end adds no empty line: "a\n" gives one line, "a\n\n" gives two, and empty text
  // gives none. A CR before each LF is dropped, so CRLF files parse the same way.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Base64 inside a minisign file: any fault there is a malformed file.
Result<std::string> inner_base64(std::string_view text, std::size_t size) {
  // The exact size check lets callers copy fixed-width fields straight out of the result.
  auto bytes = decode_base64(text);
  if (!bytes || bytes->size() != size) return std::unexpected(std::string(malformed));
  return bytes;
}

// The base64 text of a setting, decoded and read as text.
Result<std::string> decode_setting(std::string_view base64) {
  // A base64 error passes through with its own text; for example, a space gives "Invalid symbol
  // 32, offset 3.".
  auto bytes = decode_base64(base64);
  if (!bytes) return std::unexpected(bytes.error());
  // The decoded file must be UTF-8; this message is used for the key setting as well as for the
  // signature.
  if (!is_utf8(*bytes))
    return std::unexpected("The signature " + std::string(base64) +
                           " could not be decoded, please check if it is a valid base64 string. The signature must be "
                           "the contents of the signature file written by the packaging step, as a string.");
  return bytes;
}

// Ed25519 over the bytes themselves, read piece by piece: the check crypto_sign_verify_detached
// makes, which would need a download of up to a gigabyte whole in memory. The signature is R and S;
// it holds when S is below the group's order, R is a point of the group other than its neutral
// element, and [S]B - [h]A encodes to R exactly, h being SHA-512 over R, the key A and the bytes.
Status verify_legacy(const std::array<std::uint8_t, 64>& signature, const SignedBytes& data,
                     const std::array<std::uint8_t, 32>& public_key) {
  const std::uint8_t* r = signature.data();
  const std::uint8_t* s = signature.data() + 32;
  const Status failed = std::unexpected("The signature verification failed");
  // The reduction is modulo the group order, so S comes back unchanged only when it is already
  // below that order; S plus the order would reduce to S and fail the comparison.
  std::array<std::uint8_t, 64> wide{};  // S as a 64-byte number: it reduces to itself only below the order
  std::copy_n(s, 32, wide.begin());
  std::array<std::uint8_t, 32> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  // Both checks reject before any data is read.
  if (sodium_memcmp(reduced.data(), s, reduced.size()) != 0 || crypto_core_ed25519_is_valid_point(r) != 1)
    return failed;

  // h is SHA-512 over R, then A, then every piece of the data in order, so the reader must yield
  // exactly the bytes that were signed.
  crypto_hash_sha512_state state{};
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r, 32);
  crypto_hash_sha512_update(&state, public_key.data(), public_key.size());
  // A reader error is returned as it is, not as the verification-failure text.
  if (auto read = data.read([&](std::string_view piece) {
        crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
      });
      !read)
    return read;
  std::array<std::uint8_t, 64> hash{};
  crypto_hash_sha512_final(&state, hash.data());
  std::array<std::uint8_t, 32> h{};
  // The 64-byte hash is reduced to a scalar modulo the group order.
  crypto_core_ed25519_scalar_reduce(h.data(), hash.data());

  // Both products fail for a zero scalar or a point outside the group, the key's too.
  std::array<std::uint8_t, 32> sb{}, ha{}, check{};
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0 ||
      crypto_scalarmult_ed25519_noclamp(ha.data(), h.data(), public_key.data()) != 0 ||
      crypto_core_ed25519_sub(check.data(), sb.data(), ha.data()) != 0 ||
      sodium_memcmp(check.data(), r, check.size()) != 0)
    return failed;
  return {};
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Copies exactly N bytes from the start of the view; callers cut their views from buffers whose
  // length inner_base64 has already checked.
  std::copy_n(bytes.begin(), N, out.begin());
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // A negative result means libsodium cannot be used at all.
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium failed to start"));
  // Leaves room for every whole group plus three spare bytes; for example, 8 symbols get 9 bytes.
  // resize trims the buffer afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  // With no ignore set and no end pointer, the whole text must be valid base64 in the original
  // variant, padding included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected(base64_fault(text));
  out.resize(size);
  return out;
}

Blake2b512::Blake2b512() {
  // A constructor has no result to carry an error, so it throws.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  // With no key and the 64-byte maximum output, this is plain BLAKE2b-512.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void Blake2b512::update(std::string_view piece) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

Blake2b512Digest Blake2b512::digest() {
  Blake2b512Digest out{};
  crypto_generichash_final(&state_, out.data(), out.size());
  return out;
}

SignedBytes signed_bytes(std::string_view data) {
  // The digest is taken over all of the data at once. The reader lambda keeps only a view, so the
  // data must outlive the returned SignedBytes and every call to read.
  Blake2b512 hash;
  hash.update(data);
  return {hash.digest(), [data](const SignedBytes::Piece& piece) -> Status {
            piece(data);
            return {};
          }};
}

Result<MinisignKey> parse_minisign_key(std::string_view text) {
  const auto lines = lines_of(text);
  // A key file is exactly a comment line and a key line. The key line decodes to 42 bytes: "Ed",
  // an 8-byte key id and the 32-byte public key.
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:")) return std::unexpected(std::string(malformed));
  auto bytes = inner_base64(lines[1], 42);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->substr(0, 2) != "Ed") return std::unexpected(std::string(malformed));
  MinisignKey key;
  // Bytes 2 to 9 are the key id and bytes 10 to 41 are the public key.
  copy_into(key.key_id, std::string_view(*bytes).substr(2));
  copy_into(key.public_key, std::string_view(*bytes).substr(10));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  const auto lines = lines_of(text);
  // The trusted-comment prefix must include its space, so "trusted comment:c" is refused.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted_prefix))
    return std::unexpected(std::string(malformed));
  // The signature line decodes to 74 bytes: two algorithm bytes, the 8-byte key id and the 64-byte
  // signature. The global line decodes to exactly 64 bytes.
  auto signature = inner_base64(lines[1], 74);
  if (!signature) return std::unexpected(signature.error());
  auto global = inner_base64(lines[3], 64);
  if (!global) return std::unexpected(global.error());
  MinisignSignature out;
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::unexpected(std::string(malformed));
  out.prehashed = algorithm == "ED";
  copy_into(out.key_id, std::string_view(*signature).substr(2));
  copy_into(out.signature, std::string_view(*signature).substr(10));
  // The trusted comment is stored without its prefix, and this text is what the global signature
  // covers after the signature bytes.
  out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_into(out.global_signature, *global);
  return out;
}

Status verify_minisign(const SignedBytes& data, const MinisignKey& key, const MinisignSignature& signature) {
  if (sodium_init() < 0) return std::unexpected("The signature verification failed");
  // A key id mismatch is reported separately from a failed signature, and before any hashing.
  if (key.key_id != signature.key_id)
    return std::unexpected("The signature was created with a different key than the one provided");
  // The pre-hashed form signs the digest computed up front, so the reader is never called.
  if (signature.prehashed) {
    if (crypto_sign_verify_detached(signature.signature.data(), data.digest.data(), data.digest.size(),
                                    key.public_key.data()) != 0)
      return std::unexpected("The signature verification failed");
  } else if (auto verified = verify_legacy(signature.signature, data, key.public_key); !verified) {
    return verified;
  }
  // The global message is the 64 signature bytes followed by the trusted comment, so neither can
  // be swapped. It is checked only after the data signature holds.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.public_key.data()) != 0)
    return std::unexpected("The signature verification failed");
  return {};
}

std::optional<std::string> signed_version(std::string_view comment) {
  constexpr std::string_view prefix = "version:";
  // Scans tab-separated fields from left to right; for example, "timestamp:1\tversion:v0.2.40"
  // skips the first field and returns "0.2.40".
  for (;;) {
    const auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    if (field.starts_with(prefix)) {
      field.remove_prefix(prefix.size());
      while (!field.empty() && field.front() == 'v') field.remove_prefix(1);
      // A field of just "version:" yields an empty string, not nullopt.
      return std::string(field);
    }
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

Status verify_update_signature(std::string_view data, std::string_view signature_base64,
                               std::string_view public_key_base64, std::string_view offered_version) {
  // This overload needs the whole download in memory, because signed_bytes hashes it in one go.
  return verify_update_signature(signed_bytes(data), signature_base64, public_key_base64, offered_version);
}

Status verify_update_signature(const SignedBytes& data, std::string_view signature_base64,
                               std::string_view public_key_base64, std::string_view offered_version) {
  // The key is checked first, then the signature; the first failure ends the check with its own
  // text.
  auto key_text = decode_setting(public_key_base64);
  if (!key_text) return std::unexpected(key_text.error());
  auto key = parse_minisign_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto signature_text = decode_setting(signature_base64);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return std::unexpected(signature.error());
  if (auto status = verify_minisign(data, *key, *signature); !status) return status;

  const auto signed_text = signed_version(signature->trusted_comment);
  // A trusted comment with no version field passes on the signatures alone.
  if (!signed_text) return {};
  const auto a = parse_version(*signed_text);
  const auto b = parse_version(offered_version);
  // When both texts parse, the parsed versions are compared. Otherwise the signed text, with
  // leading 'v's stripped, must equal the offered text exactly; so a signed "v0.2.40" matches an
  // offered "0.2.40".
  const bool same = a && b ? *a == *b : *signed_text == offered_version;
  if (!same)
    return std::unexpected("The update was signed for version " + *signed_text +
                           " but the update endpoint announced version " + std::string(offered_version) +
                           ". The endpoint response may have been tampered with to force installing a different "
                           "release.");
  return {};
}

}  // namespace quorvex
