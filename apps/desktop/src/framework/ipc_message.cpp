#include "framework/ipc_message.h"

#include "base/text.h"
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

// The text with escaped lone surrogates replaced. Malformed text passes through for the parser to
// refuse.
std::string prepare(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out += c;
      continue;
    }
    const long unit = escaped_unit(text, i);
    if (unit < 0) {  // another escape, copied whole so that an escaped quote stays inside the string
      out += c;
      if (i + 1 < text.size()) out += text[++i];
    } else if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
      out.append(text.substr(i, 12));
      i += 11;
    } else {
      if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        out += "\\ufffd";
      } else {
        out.append(text.substr(i, 6));
      }
      i += 5;
    }
  }
  return out;
}

IpcRefusal malformed(const std::string& why) { return {"malformed IPC message: " + why}; }

// Moves the text under `key` of a message into `field`; false when it is there but not a text.
bool take_text(Json& message, const char* key, std::optional<std::string>& field) {
  const auto it = message.find(key);
  if (it == message.end()) return true;
  if (!it->is_string()) return false;
  field = std::move(it->get_ref<std::string&>());
  return true;
}

}  // namespace

std::variant<IpcMessage, IpcRefusal> decode_ipc_message(std::string_view text, std::size_t max_depth) {
  if (json_nesting_depth(text) > max_depth) {
    return malformed("nested deeper than " + std::to_string(max_depth) + " levels");
  }
  const std::string prepared = prepare(text);
  Json json = Json::parse(prepared, nullptr, false);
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
