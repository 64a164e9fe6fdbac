#pragma once
// One update cycle: check the feed, download and verify, wait while the window `main` has the
// focus, leave the start-hidden marker when it is hidden, and hand over to the installer.

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>

#include "framework/framework.h"
#include "update/launch.h"
#include "update/updater.h"

namespace quorvex {

// What a cycle reaches outside the program; tests replace them.
struct UpdateSeams {
  // The feed and the download; null: a new libcurl client per cycle.
  HttpClient* http = nullptr;
  // Builds the Updater; empty: from the application's context and this process.
  std::function<Result<Updater>(App&)> updater;
  // The hand-over; empty: launch_installer, which ends the process when the installer starts.
  std::function<Status(const UpdateOffer&, Download&)> launch;
  // Whether the hand-over can start an installer at all; empty: whether this system can. Where it
  // cannot, no start-hidden marker is left for a start that never comes.
  std::function<bool()> can_hand_over;
  // The pause between two focus samples; empty: a timer of focus_interval.
  std::function<asio::awaitable<void>(std::chrono::seconds)> sleep;
  std::chrono::seconds focus_interval{60};
};

asio::awaitable<Status> update_task(App& app, UpdateSeams seams);
asio::awaitable<Status> update_task(App& app);

}  // namespace quorvex
