/*
 * Tests for decoding one page message and for deciding whose origin it speaks for. The helpers
 * turn each `std::variant` result into something one `EXPECT_EQ` can compare: the message, the
 * refusal text, or a one-line summary of either. The tests check every field, each refusal text,
 * the nesting limit and the lone-surrogate replacement. They also check that the host-script
 * shortcut (`read_host_script_message`) gives the same result as the full reading, that it
 * declines every other shape, and that only the window's token lets a message speak for the page's
 * origin.
 */
#include <gtest/gtest.h>

#include "framework/ipc_message.h"

namespace quorvex {
namespace {

// The decoded message, or the refusal's text as a failure.
IpcMessage decoded(const std::variant<IpcMessage, IpcRefusal>& result) {
  // A refusal is recorded as a non-fatal failure, and a default message is still returned so the
  // test runs on and reports its other mismatches.
  if (const auto* refusal = std::get_if<IpcRefusal>(&result)) ADD_FAILURE() << refusal->text;
  const auto* message = std::get_if<IpcMessage>(&result);
  return message ? *message : IpcMessage{};
}

// The refusal's text, or "decoded" when the message was taken.
std::string refusal(const std::variant<IpcMessage, IpcRefusal>& result) {
  const auto* refused = std::get_if<IpcRefusal>(&result);
  // The "decoded" text lets a single comparison check both that a text was refused and which
  // refusal it got.
  return refused ? refused->text : "decoded";
}

constexpr std::string_view app_origin = "quorvex://localhost";

TEST(DecodeIpcMessage, ReadsEveryField) {
  const IpcMessage m = decoded(decode_ipc_message(
      R"({"token":"t0","origin":"quorvex://localhost","name":"echo","args":{"a":[1,{"b":null}]},"bytes":false})"));
  EXPECT_EQ(m.name, "echo");
  EXPECT_EQ(m.args, Json::parse(R"({"a":[1,{"b":null}]})"));
  EXPECT_FALSE(m.bytes);
  EXPECT_EQ(m.token, std::optional<std::string>("t0"));
  EXPECT_EQ(m.origin, std::optional<std::string>("quorvex://localhost"));

  // With only `name` given, `args` falls back to an empty object and `token` and `origin` stay
  // absent, which is not the same as an empty text.
  const IpcMessage bare = decoded(decode_ipc_message(R"({"name":"x"})"));
  EXPECT_EQ(bare.args, Json::object());
  EXPECT_FALSE(bare.token);
  EXPECT_FALSE(bare.origin);

  // A bytes payload carries no arguments.
  const IpcMessage bytes = decoded(decode_ipc_message(R"({"name":"x","args":{"a":1},"bytes":true})"));
  EXPECT_TRUE(bytes.bytes);
  EXPECT_EQ(bytes.args, Json::object());
}

TEST(DecodeIpcMessage, RefusesMalformedMessagesWithAText) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "malformed IPC message: not JSON"},
      {"{\"name\":\"x\"", "malformed IPC message: not JSON"},
      {R"({"name":"x"} {})", "malformed IPC message: not JSON"},
      {std::string(R"({"name":"x"})") + '\0' + "junk", "malformed IPC message: not JSON"},
      {"{\"name\":\"\xff\"}", "malformed IPC message: not JSON"},
      {R"({"name":"\ud80"})", "malformed IPC message: not JSON"},
      {R"(["name","x"])", "malformed IPC message: not an object"},
      {R"("name")", "malformed IPC message: not an object"},
      {"null", "malformed IPC message: not an object"},
      {R"({"args":{}})", "malformed IPC message: no command name"},
      {R"({"name":7})", "malformed IPC message: `name` is not a text"},
      {R"({"name":null})", "malformed IPC message: `name` is not a text"},
      {R"({"name":"x","token":1})", "malformed IPC message: `token` is not a text"},
      {R"({"name":"x","token":["t"]})", "malformed IPC message: `token` is not a text"},
      {R"({"name":"x","origin":{}})", "malformed IPC message: `origin` is not a text"},
      {R"({"name":"x","origin":null})", "malformed IPC message: `origin` is not a text"},
      {R"({"name":"x","bytes":"yes"})", "malformed IPC message: `bytes` is not a boolean"},
      {R"({"name":"x","bytes":1})", "malformed IPC message: `bytes` is not a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(decode_ipc_message(c.text)), c.error) << c.text;
}

// Builds `levels` openers followed by as many closers, so `nested(2)` is `[[]]`. With the object
// opener and closer it builds that many nested objects instead.
std::string nested(std::size_t levels, std::string_view open = "[", std::string_view close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(DecodeIpcMessage, LimitsNesting) {
  const std::string too_deep = "malformed IPC message: nested deeper than 512 levels";
  // The message object itself is the first level.
  EXPECT_EQ(refusal(decode_ipc_message(R"({"name":"x","args":)" + nested(ipc_max_depth - 1) + "}")), "decoded");
  EXPECT_EQ(refusal(decode_ipc_message(R"({"name":"x","args":)" + nested(ipc_max_depth) + "}")), too_deep);
  // Deep enough to overflow the stack of a recursive copy, or unbalanced: refused before parsing.
  EXPECT_EQ(refusal(decode_ipc_message(R"({"name":"x","args":)" + nested(100'000, "{\"a\":", "}") + "}")), too_deep);
  // Unbalanced input is refused with the depth text, not "not JSON", which shows the depth count
  // runs before parsing.
  EXPECT_EQ(refusal(decode_ipc_message(std::string(200'000, '['))), too_deep);
  // Brackets inside texts, after escaped quotes too, do not count.
  const std::string brackets(2000, '[');
  // The string value starts with an escaped quote, so the bracket counter must not take that quote
  // as the end of the string. It must then skip all 2000 brackets inside the text.
  const IpcMessage in_text = decoded(decode_ipc_message(R"({"name":"x","args":{"a":"\")" + brackets + R"("}})"));
  EXPECT_EQ(in_text.args["a"], "\"" + brackets);
}

TEST(DecodeIpcMessage, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string escaped;
    std::string decoded;
  };
  // A lone surrogate of either half becomes the replacement character, and a proper pair stays one
  // character. A high surrogate before a pair loses only itself. A reversed pair is two lone
  // surrogates. An escaped backslash followed by `ud800` is plain text.
  const Case cases[] = {
      {R"(\ud800)", "\xEF\xBF\xBD"},
      {R"(a\uDC00b)",
       "a\xEF\xBF\xBD"
       "b"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},  // a pair stays
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\\ud800)", "\\ud800"},  // an escaped backslash, not an escape
      {R"(\u00e9\n)", "\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    const IpcMessage m =
        decoded(decode_ipc_message(R"({"name":")" + c.escaped + R"(","args":{"k":")" + c.escaped + R"("}})"));
    EXPECT_EQ(m.name, c.decoded) << c.escaped;
    EXPECT_EQ(m.args["k"], c.decoded) << c.escaped;
  }
}

// Both readings of a text, as "message <name> <args> ..." or the refusal's text, to compare them.
std::string outcome(const std::variant<IpcMessage, IpcRefusal>& result) {
  // Flattening either outcome into one string lets a mismatch between the two readings show up as
  // one readable difference. Absent token or origin prints as `-`.
  if (const auto* refused = std::get_if<IpcRefusal>(&result)) return "refused " + refused->text;
  const auto& m = std::get<IpcMessage>(result);
  return "message " + m.name + " " + m.args.dump() + (m.bytes ? " bytes" : "") + " token=" + m.token.value_or("-") +
         " origin=" + m.origin.value_or("-");
}

std::string host_script_text(std::string_view name, std::string_view args, std::string_view token = "0123abcd") {
  // Reproduces the host script's exact shape: no spaces, keys in order, `bytes` false. `args` is
  // pasted in raw, so malformed arguments make the whole text malformed.
  return R"({"token":")" + std::string(token) + R"(","origin":"quorvex://localhost","name":")" + std::string(name) +
         R"(","args":)" + std::string(args) + R"(,"bytes":false})";
}

TEST(DecodeIpcMessage, TheHostScriptsShapeIsReadStraightAwayWithTheSameResult) {
  // 511 levels inside the message object reach the 512 limit exactly, so the shortcut must still
  // take this text.
  const std::string at_limit = nested(ipc_max_depth - 1);
  // Each text here must be taken by the shortcut. They include strings holding brackets and
  // escaped quotes, spaces around `args`, a bare number, an empty name and an empty token.
  const std::string texts[] = {
      host_script_text("set_open_count", R"({"count":3})"),
      host_script_text("this_computer", "{}"),
      host_script_text("echo", R"({"a":[1,{"b":null}],"c":"]}\"{["})"),
      host_script_text("echo", R"( [1, 2] )"),
      host_script_text("echo", "7"),
      host_script_text("", "{}"),
      host_script_text("x", at_limit),
      host_script_text("not_a_command", "{}", ""),
  };
  for (const std::string& text : texts) {
    const auto straight = read_host_script_message(text);
    ASSERT_TRUE(straight) << text;
    // The shortcut's message must match the full reading, and `decode_ipc_message` must give that
    // same result.
    EXPECT_EQ(outcome(*straight), outcome(decode_ipc_message_in_full(text))) << text;
    EXPECT_EQ(outcome(decode_ipc_message(text)), outcome(*straight)) << text;
  }
}

TEST(DecodeIpcMessage, AnythingElseIsLeftToTheFullReading) {
  // Each text here must be declined by the shortcut. Some are still valid messages, and some would
  // change meaning if `args` were cut out as a single value.
  const std::string texts[] = {
      // Escapes, lone surrogates and UTF-8 in the texts or the arguments.
      host_script_text(R"(a\"b)", "{}"),
      host_script_text(R"(\u0078)", "{}"),
      host_script_text("caf\xC3\xA9", "{}"),
      host_script_text("\xff", "{}"),
      host_script_text("x", R"({"k":"\ud800"})"),
      // Not the shape: another key order, bytes, more keys, spaces, another end.
      R"({"origin":"quorvex://localhost","token":"t","name":"x","args":{},"bytes":false})",
      R"({"token":"t","origin":"quorvex://localhost","name":"x","args":{},"bytes":true})",
      R"({"token":"t","origin":"quorvex://localhost","name":"x","args":{},"bytes":false,"name":"y"})",
      R"({ "token":"t","origin":"quorvex://localhost","name":"x","args":{},"bytes":false})",
      R"({"token":"t","origin":"quorvex://localhost","name":"x","args":{},"bytes":false} )",
      // Arguments that are no single value, which would change what the whole text is.
      host_script_text("x", R"({},"name":"y")"),
      host_script_text("x", R"(1,"bytes":true)"),
      host_script_text("x", R"({"a":1)"),
      host_script_text("x", std::string(R"({"count":0})") + "\t" + '\0'),
      host_script_text("x", std::string("1") + '\0' + R"(,"bytes":true)"),
      host_script_text("x", ""),
      host_script_text("x", nested(ipc_max_depth)),
      host_script_text("x", nested(100'000)),
      R"({"token":"t","origin":"quorvex://localhost","name":"x)",
  };
  for (const std::string& text : texts) {
    // Declining must not change the outcome: the public decoder still matches the full reading,
    // whether that is a message or a refusal.
    EXPECT_FALSE(read_host_script_message(text)) << text.substr(0, 200);
    EXPECT_EQ(outcome(decode_ipc_message(text)), outcome(decode_ipc_message_in_full(text))) << text.substr(0, 200);
  }
  // The nesting limit holds on the straight path too: the message object is the first level.
  EXPECT_FALSE(read_host_script_message(host_script_text("x", "[]"), 1));
  EXPECT_TRUE(read_host_script_message(host_script_text("x", "1"), 1));
  EXPECT_FALSE(read_host_script_message(host_script_text("x", "1"), 0));
}

TEST(SenderOrigin, OnlyTheWindowsTokenSpeaksForThePage) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> claimed;
    std::string origin;
  };
  // A matching token overrides any claim. A wrong or absent token falls back to the claim.
  // Claiming the app's origin without the token, or claiming nothing, gives "null", as does an
  // empty token.
  const Case cases[] = {
      {"secret", std::nullopt, std::string(app_origin)},
      {"secret", "https://evil.example", std::string(app_origin)},
      {"wrong", "https://evil.example", "https://evil.example"},
      {std::nullopt, "https://evil.example", "https://evil.example"},
      {std::nullopt, std::string(app_origin), "null"},  // claiming the app's own origin gains nothing
      {std::nullopt, std::nullopt, "null"},
      {"", std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    IpcMessage m;
    m.name = "x";
    m.token = c.token;
    m.origin = c.claimed;
    EXPECT_EQ(sender_origin(m, "secret", app_origin), c.origin) << c.token.value_or("-");
  }
  // Even when both the window token and the message token are empty, the answer is "null": an
  // empty token never counts as a match.
  IpcMessage empty;
  empty.token = "";
  EXPECT_EQ(sender_origin(empty, "", app_origin), "null");
}

}  // namespace
}  // namespace quorvex
