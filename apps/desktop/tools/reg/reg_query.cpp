/*
 * Emulates the two `reg query` lookups the host makes and returns the exit code, stdout and stderr
 * that reg would produce. The function `query` first checks for the QUERY verb and a key. It then
 * normalises the key through canonical_key and reads an optional /v value name. The command key's
 * default value comes from claude_handler, and MachineGuid comes from machine_id as reshaped by
 * guid_from_machine_id.
 */
#include "reg_query.h"

#include <algorithm>
#include <cctype>

namespace quorvex::reg {
namespace {

constexpr const char* not_found = "ERROR: The system was unable to find the specified registry key or value.\n";

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// The key in its long root form, compared without letter case as the registry does.
std::string canonical_key(const std::string& key) {
  std::string k = upper(key);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  // Matching runs on upper-cased text, so "hkcr\\x" becomes "HKEY_CLASSES_ROOT\\X"; other roots
  // such as HKCU stay as given and later fall through to not-found.
  for (const auto& [abbrev, full] :
       {std::pair{"HKCR\\", "HKEY_CLASSES_ROOT\\"}, std::pair{"HKLM\\", "HKEY_LOCAL_MACHINE\\"}})
    if (k.starts_with(abbrev)) k = full + k.substr(std::string(abbrev).size());
  return k;
}

// Failures carry exit code 1, empty stdout and the message on stderr.
Answer error(std::string text) { return {1, "", std::move(text)}; }

}  // namespace

std::optional<std::string> guid_from_machine_id(const std::string& machine_id) {
  std::string hex;
  for (char c : machine_id) {
    // Whitespace, such as the newline ending the machine-id file, is skipped; any other non-hex
    // character rejects the whole input.
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!std::isspace(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (hex.size() != 32) return std::nullopt;
  // For example, 0123456789abcdef0123456789ABCDEF becomes 01234567-89ab-cdef-0123-456789abcdef.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

Answer query(const std::vector<std::string>& args, const Facts& facts) {
  if (args.size() < 2 || upper(args[0]) != "QUERY")
    return error("ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n");
  const std::string key = canonical_key(args[1]);
  std::optional<std::string> value;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // A /V with no name after it, or any other extra argument, is a syntax error.
    if (upper(args[i]) == "/V" && i + 1 < args.size()) value = args[++i];
    else return error("ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n");
  }

  // The default value only answers when /v is absent; the output spells the key in fixed mixed
  // case, not as the caller typed it.
  if (key == "HKEY_CLASSES_ROOT\\CLAUDE\\SHELL\\OPEN\\COMMAND" && !value) {
    if (!facts.claude_handler) return error(not_found);
    return {0,
            "\r\nHKEY_CLASSES_ROOT\\claude\\shell\\open\\command\r\n    (Default)    REG_SZ    " +
                *facts.claude_handler + "\r\n\r\n",
            ""};
  }
  if (key == "HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\CRYPTOGRAPHY" && value && upper(*value) == "MACHINEGUID") {
    const auto guid = facts.machine_id ? guid_from_machine_id(*facts.machine_id) : std::nullopt;
    if (!guid) return error(not_found);
    return {0,
            "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    " + *guid +
                "\r\n\r\n",
            ""};
  }
  return error(not_found);
}

}  // namespace quorvex::reg
