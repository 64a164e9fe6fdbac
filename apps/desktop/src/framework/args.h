#pragma once
// Typed decoding of an IPC call's arguments, with the rejection texts the page sees:
// "invalid args `<key>` for command `<name>`: <reason>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace quorvex {

Result<std::uint32_t> arg_u32(const Invoke& call, std::string_view key);
Result<bool> arg_bool(const Invoke& call, std::string_view key);
Result<std::string> arg_string(const Invoke& call, std::string_view key);
// Absent or null gives nothing; anything but a string is an error.
Result<std::optional<std::string>> arg_optional_string(const Invoke& call, std::string_view key);

// How a JSON value is named in a type error: `string "abc"`, `integer \`-1\``, `map`, ...
std::string describe_json(const Json& value);

}  // namespace quorvex
