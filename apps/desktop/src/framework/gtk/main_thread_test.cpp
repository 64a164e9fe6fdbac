#include "framework/gtk/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quorvex::gtk {
namespace {

// Work posted from another thread runs on the main thread, also while no main loop runs (before it
// starts, after it ended): GLib itself would run it at once on the posting thread then.
TEST(MainThread, WorkPostedFromAnotherThreadRunsOnTheMainThreadOnly) {
  mark_main_thread();
  std::atomic<int> runs = 0;
  std::thread::id ran_on;
  std::thread poster([&] {
    post_to_main([&] {
      ran_on = std::this_thread::get_id();
      ++runs;
    });
  });
  poster.join();
  EXPECT_EQ(runs, 0) << "ran on the posting thread";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // On the main thread itself it runs at once, as before.
  post_to_main([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace quorvex::gtk
