// Feeds arbitrary message texts through IPC message decoding: every text is decoded or refused
// with a text, never a crash, what is decoded stays within the nesting limit, and the straight
// reading of the host script's shape gives what the full reading gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/ipc_message.h"

namespace {

std::size_t depth(const quorvex::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& item : value) deepest = std::max(deepest, depth(item));
  return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = quorvex::decode_ipc_message(text);
  // The straight reading of the host script's shape agrees with the full one wherever it answers.
  if (const auto straight = quorvex::read_host_script_message(text)) {
    const auto full = quorvex::decode_ipc_message_in_full(text);
    const auto* message = std::get_if<quorvex::IpcMessage>(&full);
    if (!message || !(*message == *straight)) __builtin_trap();
  }
  if (const auto* refused = std::get_if<quorvex::IpcRefusal>(&decoded)) {
    if (!refused->text.starts_with("malformed IPC message: ")) __builtin_trap();
    return 0;
  }
  const auto* message = std::get_if<quorvex::IpcMessage>(&decoded);
  // The message object is one level, its arguments the rest.
  if (depth(message->args) + 1 > quorvex::ipc_max_depth) __builtin_trap();
  if (message->bytes && message->args != quorvex::Json::object()) __builtin_trap();
  (void)message->args.dump(-1, ' ', false, quorvex::Json::error_handler_t::replace);
  return 0;
}
