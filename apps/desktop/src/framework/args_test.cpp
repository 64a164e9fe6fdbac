/*
 * Checks the typed argument decoders against the exact rejection texts the page receives. Every
 * call carries the same command name, so each expected text shares one prefix. A table of cases
 * drives arg_u32 across the edges of its range and through every kind of wrong JSON value. One
 * test pins how a bytes payload is rejected, and a last test samples the string, boolean and
 * optional-string decoders.
 */
#include "framework/args.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Every call is named set_open_count, which is why all expected errors name that command; `bytes`
// marks the call as carrying raw bytes instead of an argument object.
Invoke call_with(Json args, bool bytes = false) {
  Invoke c;
  c.name = "set_open_count";
  c.args = std::move(args);
  c.bytes_payload = bytes;
  return c;
}

// 0 and 4294967295 pass, while -1 and 4294967296 (one past the top) fail as an invalid value
// rather than an invalid type. Non-integers fail as an invalid type, worded by describe_json. Key
// lookup is case-sensitive, so `Count` counts as missing `count`.
TEST(Args, UnsignedThirtyTwoBitCounts) {
  const std::string prefix = "invalid args `count` for command `set_open_count`: ";
  struct Case {
    Json args;
    std::optional<std::uint32_t> value;
    std::string error;
  } cases[] = {
      {{{"count", 0}}, 0u, ""},
      {{{"count", 42}}, 42u, ""},
      {{{"count", 4294967295u}}, 4294967295u, ""},
      {{{"count", -1}}, std::nullopt, prefix + "invalid value: integer `-1`, expected u32"},
      {{{"count", 4294967296u}}, std::nullopt, prefix + "invalid value: integer `4294967296`, expected u32"},
      {{{"count", 1.5}}, std::nullopt, prefix + "invalid type: floating point `1.5`, expected u32"},
      {{{"count", "3"}}, std::nullopt, prefix + "invalid type: string \"3\", expected u32"},
      {{{"count", nullptr}}, std::nullopt, prefix + "invalid type: null, expected u32"},
      {{{"count", true}}, std::nullopt, prefix + "invalid type: boolean `true`, expected u32"},
      {{{"count", Json::array()}}, std::nullopt, prefix + "invalid type: sequence, expected u32"},
      {Json::object(), std::nullopt, prefix + "command set_open_count missing required key count"},
      {{{"Count", 1}}, std::nullopt, prefix + "command set_open_count missing required key count"},
  };
  for (const auto& c : cases) {
    const auto r = arg_u32(call_with(c.args), "count");
    // A case with a value expects success and that exact number; one without expects failure with
    // exactly the listed text.
    if (c.value) {
      // The message shows the arguments and the unexpected error, so a failing case in the table
      // can be told apart.
      ASSERT_TRUE(r.has_value()) << c.args.dump() << ": " << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.has_value()) << c.args.dump();
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Args, BytesPayloadIsRejectedForEveryKey) {
  // The argument object is empty, yet the expected text reports the bytes payload, not a missing
  // key.
  const auto r = arg_string(call_with(Json::object(), true), "pane");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `pane` for command `set_open_count`: command set_open_count expected a value for key pane "
            "but the IPC call used a bytes payload");
}

TEST(Args, TextsBooleansAndOptionalTexts) {
  EXPECT_EQ(arg_string(call_with({{"pane", "camera"}}), "pane").value(), "camera");
  EXPECT_EQ(arg_string(call_with({{"pane", 3}}), "pane").error(),
            "invalid args `pane` for command `set_open_count`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(arg_bool(call_with({{"on", false}}), "on").value(), false);
  EXPECT_EQ(arg_bool(call_with({{"on", "yes"}}), "on").error(),
            "invalid args `on` for command `set_open_count`: invalid type: string \"yes\", expected a boolean");
  // Absent and null both give an empty optional, a path with a backslash and a blank passes
  // through unchanged, and a number is an error rather than nothing.
  EXPECT_EQ(arg_optional_string(call_with(Json::object()), "folder").value(), std::nullopt);
  EXPECT_EQ(arg_optional_string(call_with({{"folder", nullptr}}), "folder").value(), std::nullopt);
  EXPECT_EQ(arg_optional_string(call_with({{"folder", "C:\\a b"}}), "folder").value(), "C:\\a b");
  EXPECT_FALSE(arg_optional_string(call_with({{"folder", 1}}), "folder").has_value());
}

}  // namespace
}  // namespace quorvex
