#include "framework/ipc_message.h"

#include "build_settings.h"

namespace quorvex {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1 when there is none.
long escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One pass over the text before parsing: measures the nesting and replaces escaped lone surrogates.
// False when the text nests deeper than `max_depth`. The text is copied into `rewritten` only when
// something is replaced; malformed text passes through for the parser to refuse.
bool prepare(std::string_view text, std::size_t max_depth, std::optional<std::string>& rewritten) {
  std::size_t depth = 0;
  std::size_t copied = 0;  // the text before this was copied into `rewritten`
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') {
        in_string = !in_string;
      } else if (!in_string && (c == '[' || c == '{')) {
        if (++depth > max_depth) return false;
      } else if (!in_string && (c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      continue;
    }
    const long unit = escaped_unit(text, i);
    if (unit < 0) {  // another escape, skipped whole so that an escaped quote stays inside the string
      ++i;
    } else if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
      i += 11;
    } else {
      if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        if (!rewritten) rewritten.emplace().reserve(text.size());
        rewritten->append(text.substr(copied, i - copied));
        rewritten->append("\\ufffd");
        copied = i + 6;
      }
      i += 5;
    }
  }
  if (rewritten) rewritten->append(text.substr(copied));
  return true;
}

IpcRefusal malformed(const std::string& why) { return {"malformed IPC message: " + why}; }

// The parser takes a NUL byte for the end of its input and would leave whatever follows one unread;
// JSON holds no raw NUL, so a text with one is refused whole.
Json parse_json(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

// Moves the text under `key` of a message into `field`; false when it is there but not a text.
bool take_text(Json& message, const char* key, std::optional<std::string>& field) {
  const auto it = message.find(key);
  if (it == message.end()) return true;
  if (!it->is_string()) return false;
  field = std::move(it->get_ref<std::string&>());
  return true;
}

// Takes `prefix` off the front of `text`; false when the text does not start with it.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The text up to the next quote, taken off `text` with the quote; nothing when it holds anything but
// printable ASCII without backslashes (escapes and UTF-8 are left to the full reading).
std::optional<std::string> take_plain_text(std::string_view& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::string value(text.substr(0, i));
      text.remove_prefix(i + 1);
      return value;
    }
    if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<IpcMessage> read_host_script_message(std::string_view text, std::size_t max_depth) {
  constexpr std::string_view end = R"(,"bytes":false})";
  if (max_depth == 0 || !take(text, R"({"token":")")) return std::nullopt;
  IpcMessage message;
  message.token = take_plain_text(text);
  if (!message.token || !take(text, R"(,"origin":")")) return std::nullopt;
  message.origin = take_plain_text(text);
  if (!message.origin || !take(text, R"(,"name":")")) return std::nullopt;
  auto name = take_plain_text(text);
  if (!name || !take(text, R"(,"args":)") || !text.ends_with(end)) return std::nullopt;
  message.name = std::move(*name);
  // What is left is the arguments, one JSON value if the whole is the host script's object; the
  // object itself is one level of the nesting.
  const std::string_view args = text.substr(0, text.size() - end.size());
  std::optional<std::string> rewritten;
  if (!prepare(args, max_depth - 1, rewritten) || rewritten) return std::nullopt;
  message.args = parse_json(args);
  if (message.args.is_discarded()) return std::nullopt;
  return message;
}

std::variant<IpcMessage, IpcRefusal> decode_ipc_message(std::string_view text, std::size_t max_depth) {
  if (auto message = read_host_script_message(text, max_depth)) return std::move(*message);
  return decode_ipc_message_in_full(text, max_depth);
}

std::variant<IpcMessage, IpcRefusal> decode_ipc_message_in_full(std::string_view text, std::size_t max_depth) {
  std::optional<std::string> rewritten;
  if (!prepare(text, max_depth, rewritten))
    return malformed("nested deeper than " + std::to_string(max_depth) + " levels");
  Json json = parse_json(rewritten ? std::string_view(*rewritten) : text);
  if (json.is_discarded()) return malformed("not JSON");
  if (!json.is_object()) return malformed("not an object");

  IpcMessage message;
  std::optional<std::string> name;
  if (!take_text(json, "name", name)) return malformed("`name` is not a text");
  if (!name) return malformed("no command name");
  message.name = std::move(*name);
  if (!take_text(json, "token", message.token)) return malformed("`token` is not a text");
  if (!take_text(json, "origin", message.origin)) return malformed("`origin` is not a text");
  if (const auto bytes = json.find("bytes"); bytes != json.end()) {
    if (!bytes->is_boolean()) return malformed("`bytes` is not a boolean");
    message.bytes = bytes->get<bool>();
  }
  if (const auto args = json.find("args"); args != json.end() && !message.bytes) message.args = std::move(*args);
  return message;
}

std::string sender_origin(const IpcMessage& message, std::string_view window_token, std::string_view page_origin) {
  if (message.token && !window_token.empty() && *message.token == window_token) return std::string(page_origin);
  const std::string claimed = message.origin.value_or("null");
  return claimed == build_settings::app_origin ? "null" : claimed;
}

}  // namespace quorvex
