/*
 * Reads typed arguments from an IPC invocation's JSON object. lookup finds the key or builds the
 * rejection, and each arg_ function checks the type and range. Each returns either the value or a
 * message naming the key, the command and what was found. describe_json supplies the found part,
 * such as integer `-1` or string "x".
 */
#include "framework/args.h"

#include <limits>

namespace quorvex {
namespace {

std::string invalid_args(const Invoke& call, std::string_view key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + reason;
}

// The value under `key`, or the rejection for a missing key or a bytes payload.
Result<const Json*> lookup(const Invoke& call, std::string_view key, bool optional) {
  // A bytes payload has no keys, so it is refused even for an optional key.
  if (call.bytes_payload)
    return std::unexpected(invalid_args(call, key,
                                        "command " + call.name + " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  // Args that are not an object are treated as if the key were absent.
  if (call.args.is_object()) {
    const auto it = call.args.find(key);
    // The pointer refers into call.args and is usable only while call is alive.
    if (it != call.args.end()) return &*it;
  }
  // An absent optional key succeeds with nullptr, which callers must check before dereferencing.
  if (optional) return nullptr;
  return std::unexpected(invalid_args(call, key, "command " + call.name + " missing required key " + std::string(key)));
}

std::string mismatch(const Invoke& call, std::string_view key, const Json& v, const char* expected) {
  return invalid_args(call, key, "invalid type: " + describe_json(v) + ", expected " + expected);
}

}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // dump gives the string with its JSON quotes and escapes.
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Result<std::uint32_t> arg_u32(const Invoke& call, std::string_view key) {
  auto found = lookup(call, key, false);
  if (!found) return std::unexpected(found.error());
  const Json& v = **found;
  if (v.is_number_unsigned() || v.is_number_integer()) {
    // Either integer representation is accepted if it lies within 0..4294967295. For example, -1
    // or 4294967296 gives an invalid value error, while 3.5 or "3" gives an invalid type error.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                             : v.get<std::int64_t>() >= 0 &&
                                                   v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    // Reading as int64 is exact for both representations, because the value already fits in u32.
    if (fits) return static_cast<std::uint32_t>(v.get<std::int64_t>());
    return std::unexpected(invalid_args(call, key, "invalid value: " + describe_json(v) + ", expected u32"));
  }
  return std::unexpected(mismatch(call, key, v, "u32"));
}

Result<bool> arg_bool(const Invoke& call, std::string_view key) {
  auto found = lookup(call, key, false);
  if (!found) return std::unexpected(found.error());
  if ((*found)->is_boolean()) return (*found)->get<bool>();
  return std::unexpected(mismatch(call, key, **found, "a boolean"));
}

Result<std::string> arg_string(const Invoke& call, std::string_view key) {
  auto found = lookup(call, key, false);
  if (!found) return std::unexpected(found.error());
  if ((*found)->is_string()) return (*found)->get<std::string>();
  return std::unexpected(mismatch(call, key, **found, "a string"));
}

Result<std::optional<std::string>> arg_optional_string(const Invoke& call, std::string_view key) {
  auto found = lookup(call, key, true);
  if (!found) return std::unexpected(found.error());
  // A missing key and an explicit null both give an empty optional; any other non-string is an
  // error.
  if (!*found || (*found)->is_null()) return std::optional<std::string>{};
  if ((*found)->is_string()) return std::optional<std::string>((*found)->get<std::string>());
  return std::unexpected(mismatch(call, key, **found, "a string"));
}

}  // namespace quorvex
