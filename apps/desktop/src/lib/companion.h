#pragma once
// Runs the companion command-line program and turns its outcome into an answer: its trimmed
// output on success, otherwise a text meant for the user.

#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

class Runtime;

// Success: trimmed standard output. Error: the text shown to the user.
using CompanionAnswer = std::expected<std::string, std::string>;

inline constexpr std::string_view companion_prefix = "quorvex: ";
inline constexpr std::string_view not_installed_text = "quorvex isn't installed on this computer";
inline constexpr std::string_view timed_out_text = "quorvex did not answer in time and was stopped";

// How long one companion run may take before it is ended.
inline constexpr std::chrono::milliseconds companion_time_limit{60'000};
// The limit run_companion_cli applies; tests shorten it.
std::chrono::milliseconds current_companion_time_limit();
void set_companion_time_limit(std::chrono::milliseconds limit);

// quorvex/quorvex(.exe) under the local application data folder when that file exists, else the
// bare name for the system's program search. Looked up anew on every run.
std::filesystem::path find_companion_exe();

// Blocking: runs the companion program with `args` and waits for it, at most `time_limit`.
CompanionAnswer run_companion_process(std::vector<std::string> args,
                                      std::chrono::milliseconds time_limit = companion_time_limit);

// Captured output as text: invalid UTF-8 replaced, Unicode white space trimmed at both ends.
std::string output_text(std::string_view bytes);

// Runs the companion program on the runtime's blocking pool and awaits it; a failed blocking task
// answers the runtime's description of it.
asio::awaitable<CompanionAnswer> run_companion_cli(Runtime& runtime, std::vector<std::string> args);

}  // namespace quorvex
