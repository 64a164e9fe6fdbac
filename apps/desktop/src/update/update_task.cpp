/*
 * Runs one update cycle as a coroutine. It builds the Updater, checks the feed and downloads
 * through one HTTP client, each step run as an awaited blocking job. It then samples the window
 * `main` until it loses focus, leaves the start-hidden marker when that window answers that it is
 * hidden and an installer can be started, and hands the offer and its download to the launcher.
 * The Updater, the client and the offer live in the coroutine frame, so the jobs can hold them by
 * reference while they are awaited.
 */
#include "update/update_task.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <fstream>
#include <memory>

#include "os/os.h"
#include "runtime/runtime.h"
#include "update/hidden_marker.h"

namespace quorvex {
namespace {

// Waits on the executor of the awaiting coroutine; nothing cancels this wait.
asio::awaitable<void> timer_sleep(std::chrono::seconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Errors are dropped: a missing marker only means the next start shows the window.
void write_marker(App& app) {
  const auto marker = hidden_marker_path(app);
  if (!marker) return;
  std::error_code ec;
  std::filesystem::create_directories(marker->parent_path(), ec);
  // The marker is an empty file, and any earlier content is truncated. If the folder could not be
  // created, the open fails quietly.
  std::ofstream(*marker, std::ios::binary | std::ios::trunc).close();
}

// Unwraps a blocking job's answer; a job that failed as a task gives the task's description.
template <typename T>
Result<T> flatten(TaskResult<Result<T>> r) {
  if (!r) return std::unexpected(r.error());
  return std::move(*r);
}

}  // namespace

asio::awaitable<Status> update_task(App& app, UpdateSeams seams) {
  Runtime& runtime = app.runtime();
  auto updater = seams.updater ? seams.updater(app) : build_updater(app.context());
  if (!updater) co_return std::unexpected(updater.error());

  std::unique_ptr<HttpClient> own_client;
  HttpClient* http = seams.http;
  if (!http) {
    // A client is created and owned here only when no seam gives one, and it lives until the cycle
    // returns. Its agent string carries the running version.
    own_client = make_http_client({"quorvex-updater/" + updater->current_version.text(), std::nullopt});
    http = own_client.get();
  }

  auto offer =
      flatten(co_await runtime.spawn_blocking([http, &updater] { return check_update_feed(*http, *updater); }));
  if (!offer) co_return std::unexpected(offer.error());
  // An empty offer means no newer release. The cycle succeeds before any download or window query.
  if (!*offer) co_return Status{};

  auto download = flatten(co_await runtime.spawn_blocking([http, &offer] { return download_update(*http, **offer); }));
  if (!download) co_return std::unexpected(download.error());

  // A focus query that fails ends the wait as if the window were unfocused. Example: focus held
  // for three samples gives three pauses and the hand-over after the fourth query.
  if (const auto window = app.window("main")) {
    for (;;) {
      const Result<bool> focused = window->is_focused();
      if (!focused || !*focused) break;
      if (seams.sleep) co_await seams.sleep(seams.focus_interval);
      else co_await timer_sleep(seams.focus_interval);
    }
    const Result<bool> visible = window->is_visible();
    const bool can_hand_over = seams.can_hand_over ? seams.can_hand_over() : os::can_start_installer();
    // A failed visibility query counts as "not hidden", so no marker is left.
    if (visible && !*visible && can_hand_over) write_marker(app);
  }

  if (seams.launch) co_return seams.launch(**offer, *download);
  co_return launch_installer(**offer, *download);
}

asio::awaitable<Status> update_task(App& app) { return update_task(app, UpdateSeams{}); }

}  // namespace quorvex
