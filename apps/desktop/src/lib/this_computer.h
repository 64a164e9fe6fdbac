#pragma once
// This computer's identity for the page: its name, system ("linux" or "windows"), the program's
// version and the machine key derived from the Windows machine GUID.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"
#include "os/os.h"

namespace quorvex {

// Fixed forever: keys already recorded with the backend depend on it.
inline constexpr std::string_view machine_key_label = "quorvex.machine-key.v1";
static_assert(machine_key_label.size() == 22);

// Blocking: the `ThisComputer` record, keys in sorted order.
Json describe_this_computer(const std::string& app_version);

// Blocking: runs the system's `reg` (on Linux the stand-in beside the program) and waits for it.
std::expected<os::ProcessOutput, os::SpawnError> run_reg(const std::vector<std::string>& args);

// Blocking: the machine GUID as `reg` prints it, or nothing.
std::optional<std::string> read_machine_guid();

// The tokens of `reg`'s output from the first one that is exactly "MachineGuid" on.
std::vector<std::string_view> machine_guid_tokens(std::string_view output);

// The GUID from `reg`'s output: the token after "MachineGuid" when the type word is "REG_SZ".
std::optional<std::string> guid_from_reg_output(std::string_view output);

// COMPUTERNAME (or the host name where the system has no such variable), trimmed; nothing when
// unset or blank.
std::optional<std::string> read_computer_name();

// SHA-256 over the label, one zero byte and the GUID text, as 64 lowercase hex digits.
std::string derive_machine_key(std::string_view guid);

// The IPC command: answers the record, or rejects with the failed blocking task's description.
asio::awaitable<void> this_computer(App& app, Invoke call);

}  // namespace quorvex
