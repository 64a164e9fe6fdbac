#pragma once
// Decoding of one IPC message from the page, apart from everything that serves it: a pure
// function that the backends use and the fuzz target exercises.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvex {

using Json = nlohmann::json;

// Deeper messages are refused before any tree is built: copying, printing and freeing a JSON tree
// recurse once per level.
inline constexpr std::size_t ipc_max_depth = 512;

// One message from the page: the JSON object {"token", "origin", "name", "args", "bytes"} that the
// host script sends. Only `name` is required.
struct IpcMessage {
  std::string name;
  Json args = Json::object();         // the argument value; an empty object for a bytes payload
  bool bytes = false;                 // the call carried raw bytes instead of arguments
  std::optional<std::string> token;   // the window's per-start token, known only to the host script
  std::optional<std::string> origin;  // the origin the sender claims for itself

  bool operator==(const IpcMessage&) const = default;
};

// Why a message was refused, in a plain text the sender is answered with.
struct IpcRefusal {
  std::string text;
};

// Decodes one message text; never throws. Anything but an object of the kinds above, or a text
// nested deeper than `max_depth`, is refused. Escaped lone surrogates (which strict JSON parsers
// refuse) become U+FFFD, as the page's own text encoder does.
std::variant<IpcMessage, IpcRefusal> decode_ipc_message(std::string_view text, std::size_t max_depth = ipc_max_depth);

// The two ways decode_ipc_message reads a text, apart for tests. The host script writes every
// message in one shape (the keys in the order above, texts of plain ASCII, `bytes` false); such a
// text is read without building the whole message as a JSON tree, which is most of a call's work in
// the host. Anything else, or anything that shortcut is unsure of, is nothing there and is read in
// full, with the same result.
std::optional<IpcMessage> read_host_script_message(std::string_view text, std::size_t max_depth = ipc_max_depth);
std::variant<IpcMessage, IpcRefusal> decode_ipc_message_in_full(std::string_view text,
                                                                std::size_t max_depth = ipc_max_depth);

// The origin a decoded message speaks for: the page's own when it carries the window's token;
// otherwise the one it claims ("null" when it claims none, and never the app's own).
std::string sender_origin(const IpcMessage& message, std::string_view window_token, std::string_view page_origin);

}  // namespace quorvex
