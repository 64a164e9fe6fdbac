/*
 * Table-driven tests of the text helpers: lossy UTF-8 repair, white-space trimming and splitting,
 * lowercase hex and padded base64, each compared against literal output.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Each byte that cannot start or extend a valid prefix is its own maximal subsequence, so the
// overlong pair, the surrogate and the above-range input give one replacement per byte. A prefix
// that was valid up to its end collapses into one replacement.
TEST(Text, Utf8LossyReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // euro sign, valid
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte emoji, valid
      {"a\x80z", "a\xEF\xBF\xBDz"},              // stray continuation byte
      {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated sequence is one replacement
      {"\xE2\x82z", "\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // The length-aware std::string keeps the zero byte, so the last case checks that NUL passes
  // through unchanged.
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

// Only the ends are trimmed, so the double space inside survives; all-white-space input and empty
// input both give an empty view.
TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  {\"a\":1}\r\n", "{\"a\":1}"},
      {"\xC2\xA0name\xE3\x80\x80", "name"},  // no-break space, ideographic space
      {"\xE2\x80\x8Bzero width\xE2\x80\x8B", "\xE2\x80\x8Bzero width\xE2\x80\x8B"},  // U+200B is not white space
      {"inner  space", "inner  space"},
      {"\t\v\f\r\n \xC2\x85", ""},
      {"", ""},
      {"quorvex:", "quorvex:"},
      {"\xE2\x80\xA9x\xE2\x80\xAF", "x"},  // paragraph separator, narrow no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Text, SplitsAtRunsOfWhiteSpace) {
  // CR LF breaks, runs of spaces and the no-break space all separate tokens. Leading and trailing
  // runs add no empty pieces.
  const auto tokens = split_white_space(
      "\r\nHKEY_LOCAL_MACHINE\\X\r\n    MachineGuid    REG_SZ    abc\xC2\xA0"
      "def\r\n\r\n");
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"HKEY_LOCAL_MACHINE\\X", "MachineGuid", "REG_SZ", "abc", "def"}));
  EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(Text, HexLower) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_lower(bytes), "000fa0ff");
  EXPECT_EQ(hex_lower({}), "");
}

TEST(Text, Base64) {
  // Padding follows length mod 3: one byte gets ==, two get =, three get none. Zero and high bytes
  // encode like any other.
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace quorvex
