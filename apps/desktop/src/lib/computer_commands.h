#pragma once
// The IPC commands that act on this computer through the companion program. Each runs as a task
// on the async runtime and answers its call itself.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "framework/framework.h"

namespace quorvex {

inline constexpr std::string_view confirm_title = "Let your phone start sessions here?";
inline constexpr std::string_view confirm_message =
    "Your phone (and anyone who can sign in to your Quorvex account) will be able to start Claude Code sessions "
    "on this computer, in the folders you list, with your files, your Claude Code permission settings and "
    "computer use.";
// Deeper output is not taken for one JSON value: the page could not take it in either.
inline constexpr std::size_t companion_json_depth = 512;

inline constexpr std::string_view picker_title = "A folder sessions from your phone may start in";

asio::awaitable<void> open_in_app(App& app, Invoke call);
asio::awaitable<void> computer_access(App& app, Invoke call);
asio::awaitable<void> set_run_as_admin(App& app, Invoke call);
asio::awaitable<void> remote_prompts(App& app, Invoke call);

// Blocking: shows the confirmation; true when the user chose "Turn on".
bool confirm_remote_prompts(App& app);
// Blocking: shows the folder picker; the chosen folder, or nothing.
std::optional<PickedFolder> pick_remote_folder(App& app);

// A file URL as a local path of this system; nothing when it is no local path.
std::optional<std::string> file_url_to_path(std::string_view url);
// The same for each system, whichever this one is: on Windows "file:///C:/a%20b" -> "C:\a b" and
// "file://server/share" -> "\\server\share"; elsewhere only local absolute paths.
std::optional<std::string> windows_path_from_file_url(std::string_view url);
std::optional<std::string> posix_path_from_file_url(std::string_view url);

}  // namespace quorvex
