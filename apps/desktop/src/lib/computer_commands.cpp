/*
 * Implements the IPC commands that reach the companion program, plus the file-URL reading used for
 * picked folders. Each command coroutine checks its arguments and rejects the call on a bad one.
 * It then builds the companion argument list, awaits run_companion_cli on the app's runtime and
 * answers through call.responder once before returning. Dialogs are run with spawn_blocking on
 * Pool::dialogs and awaited. File URLs are split once by split_file_url and then read the Windows
 * or POSIX way, chosen by os::os_key.
 */
#include "lib/computer_commands.h"

#include <cctype>
#include <utility>

#include "assets/serve.h"
#include "base/text.h"
#include "framework/args.h"
#include "lib/companion.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {
namespace {

// Passes a companion answer straight to the page: the text on success, the error text as the
// rejection.
void answer_text(Invoke& call, const CompanionAnswer& answer) {
  if (answer) call.responder->resolve(*answer);
  else call.responder->reject(answer.error());
}

// The host and the decoded path of a file URL; nothing when it is none or its path is no text.
std::optional<std::pair<std::string_view, std::string>> split_file_url(std::string_view url) {
  // The scheme check is case-sensitive and needs both slashes, so "file:/x" is refused.
  if (url.size() < 7 || url.substr(0, 7) != "file://") return std::nullopt;
  std::string_view rest = url.substr(7);
  const auto slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? std::string() : percent_decode(rest.substr(slash));
  if (path.find('\0') != std::string::npos || utf8_lossy(path) != path) return std::nullopt;
  return std::pair{host, std::move(path)};
}

}  // namespace

std::optional<std::string> windows_path_from_file_url(std::string_view url) {
  auto parts = split_file_url(url);
  if (!parts) return std::nullopt;
  auto& [host, path] = *parts;
  // Slashes become backslashes before the host check, so the share path built below already uses
  // them.
  for (char& c : path)
    if (c == '/') c = '\\';
  if (!host.empty() && host != "localhost") return "\\\\" + std::string(host) + path;
  // "\C:\dir" -> "C:\dir"
  if (path.size() >= 3 && path[0] == '\\' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      (path[2] == ':' || path[2] == '|')) {
    // Drops the leading backslash and writes ':' over '|'. For example, "/c|/dir/" becomes
    // "\c|\dir\" and then "c:\dir\".
    path.erase(0, 1);
    path[1] = ':';
    return path;
  }
  // Anything else, such as "/relative" or an empty path, is no Windows absolute path.
  return std::nullopt;
}

std::optional<std::string> posix_path_from_file_url(std::string_view url) {
  auto parts = split_file_url(url);
  if (!parts) return std::nullopt;
  auto& [host, path] = *parts;
  // POSIX paths have no host form, so only an empty host or localhost is taken.
  if (!host.empty() && host != "localhost") return std::nullopt;
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  return os::os_key == "windows" ? windows_path_from_file_url(url) : posix_path_from_file_url(url);
}

bool confirm_remote_prompts(App& app) {
  MessageDialog d;
  d.title = std::string(confirm_title);
  d.message = std::string(confirm_message);
  d.warning = true;
  d.ok_label = "Turn on";
  d.cancel_label = "Cancel";
  // Only the exact label "Turn on" counts. Cancel or any other return from the dialog is a
  // refusal.
  return app.dialogs().message(d) == "Turn on";
}

std::optional<PickedFolder> pick_remote_folder(App& app) {
  return app.dialogs().pick_folder(std::string(picker_title));
}

asio::awaitable<void> open_in_app(App& app, Invoke call) {
  const auto url = arg_string(call, "url");
  if (!url) {
    call.responder->reject(url.error());
    co_return;
  }
  if (!url->starts_with("https://") && !url->starts_with("http://")) {
    call.responder->resolve(false);
    co_return;
  }
  // Built before the co_await: g++ 12 mishandles braced lists inside a co_await expression.
  std::vector<std::string> args{"app-link", *url};
  const CompanionAnswer target = co_await run_companion_cli(app.runtime(), std::move(args));
  if (!target || target->empty() || *target == *url || target->starts_with("http")) {
    call.responder->resolve(false);
    co_return;
  }
  // True only when the opener succeeds. An exception from it leaves the answer to the task's
  // failure handler.
  call.responder->resolve(app.opener().open_path(path_from_utf8(*target)).has_value());
}

asio::awaitable<void> computer_access(App& app, Invoke call) {
  const auto request = arg_bool(call, "request");
  if (!request) {
    call.responder->reject(request.error());
    co_return;
  }
  std::vector<std::string> args = {"access", "--json"};
  if (*request) args.emplace_back("--request");
  const CompanionAnswer answer = co_await run_companion_cli(app.runtime(), std::move(args));
  if (!answer) {
    call.responder->reject(answer.error());
    co_return;
  }
  // The depth is measured on the raw text before parsing, so over-deep output is refused without
  // being built. Parse runs with exceptions off and gives a discarded value for text that is not
  // exactly one JSON value, such as trailing text or an empty answer.
  Json value = json_nesting_depth(*answer) <= companion_json_depth ? Json::parse(*answer, nullptr, false)
                                                                   : Json(Json::value_t::discarded);
  // The rejection carries the raw answer after a fixed prefix.
  if (value.is_discarded()) call.responder->reject("quorvex answered: " + *answer);
  else call.responder->resolve(std::move(value));
}

asio::awaitable<void> set_run_as_admin(App& app, Invoke call) {
  const auto on = arg_bool(call, "on");
  if (!on) {
    call.responder->reject(on.error());
    co_return;
  }
  std::vector<std::string> args{"config", "set", "run-as-admin", *on ? "on" : "off"};
  answer_text(call, co_await run_companion_cli(app.runtime(), std::move(args)));
}

asio::awaitable<void> remote_prompts(App& app, Invoke call) {
  const auto action = arg_string(call, "action");
  if (!action) {
    call.responder->reject(action.error());
    co_return;
  }
  // A missing folder key reads as none, like null.
  const auto folder = arg_optional_string(call, "folder");
  if (!folder) {
    call.responder->reject(folder.error());
    co_return;
  }
  std::vector<std::string> args;
  // Each action is taken only with the folder shape it needs: on, off and add need no folder, and
  // remove needs one. Every other combination, including "ON", falls to "bad request".
  if (*action == "on" && !*folder) {
    // The outer expected holds a failure of the dialog task, and the inner bool holds the user's
    // choice. Capturing app by reference relies on it outliving the await.
    auto confirmed =
        co_await app.runtime().spawn_blocking([&app] { return confirm_remote_prompts(app); }, Pool::dialogs);
    if (!confirmed) {
      call.responder->reject(confirmed.error());
      co_return;
    }
    if (!*confirmed) {
      // Declining answers an empty string and runs nothing.
      call.responder->resolve("");
      co_return;
    }
    args = {"config", "set", "remote-prompts", "on"};
  } else if (*action == "off" && !*folder) {
    args = {"config", "set", "remote-prompts", "off"};
  } else if (*action == "add" && !*folder) {
    auto picked = co_await app.runtime().spawn_blocking([&app] { return pick_remote_folder(app); }, Pool::dialogs);
    if (!picked) {
      call.responder->reject(picked.error());
      co_return;
    }
    // No selection, or one with neither path nor URL, is a quiet cancel answered with an empty
    // string.
    if (!*picked || (!(*picked)->path && !(*picked)->url)) {
      call.responder->resolve("");
      co_return;
    }
    std::string path;
    if ((*picked)->path) {
      // A picked path wins over a URL and is passed as UTF-8, with invalid sequences replaced.
      path = utf8_lossy(utf8_from_path(*(*picked)->path));
    } else if (auto converted = file_url_to_path(*(*picked)->url)) {
      path = *converted;
    } else {
      call.responder->reject("URL is not a valid path");
      co_return;
    }
    args = {"config", "add", "remote-folder", path};
  } else if (*action == "remove" && *folder && !(*folder)->empty() && (**folder)[0] != '-' &&
             (*folder)->find('\0') == std::string::npos) {
    args = {"config", "remove", "remote-folder", **folder};
  } else {
    call.responder->reject("bad request");
    co_return;
  }
  answer_text(call, co_await run_companion_cli(app.runtime(), std::move(args)));
}

}  // namespace quorvex
