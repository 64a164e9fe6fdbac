#pragma once
// The answers of the Windows `reg query` program, for the two queries the host makes, computed
// from what a Linux desktop knows. Pure, so the output form is tested without a desktop.

#include <optional>
#include <string>
#include <vector>

namespace quorvex::reg {

struct Answer {
  int exit_code = 1;
  std::string out;
  std::string err;
};

struct Facts {
  std::optional<std::string> machine_id;      // /etc/machine-id, 32 hex digits
  std::optional<std::string> claude_handler;  // the desktop's handler for x-scheme-handler/claude
};

// The answer to `reg <args...>` (args without the program name).
Answer query(const std::vector<std::string>& args, const Facts& facts);

// 32 hexadecimal digits written as a registry GUID text: 8-4-4-4-12, lower case.
std::optional<std::string> guid_from_machine_id(const std::string& machine_id);

}  // namespace quorvex::reg
