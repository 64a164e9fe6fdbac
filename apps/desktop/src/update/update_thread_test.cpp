/*
 * Tests the development-path rule on a table of paths, and the update loop's order of waits and
 * cycles with instant sleeps and a cycle that fails every other time. They also check that
 * stopping a started thread ends its first wait before any cycle runs.
 */
#include "update/update_thread.h"

#include <gtest/gtest.h>

#include "testing/fake_app.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

TEST(IsDevelopmentPath, OnlyAComponentExactlyNamedTarget) {
  struct Case {
    const char* path;
    bool development;
  };
  const Case cases[] = {
      {"/home/me/project/target/debug/quorvex", true},
      {"/target/quorvex", true},
      {"target", true},
      {"/home/me/Target/quorvex", false},
      {"/home/me/targets/quorvex", false},
      {"/home/me/my-target/quorvex", false},
      {"/opt/quorvex/quorvex", false},
      {"/opt/./../quorvex", false},
      {"/opt/quorvex/target.exe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_development_path(c.path), c.development) << c.path;
}

TEST(UpdateCheckLoop, WaitsThenRunsCyclesAndPrintsOneLinePerFailure) {
  testing::FakeApp app;
  std::vector<std::string> events;
  UpdateSchedule schedule;
  schedule.sleep = [&](std::chrono::seconds d) {
    events.push_back("sleep " + std::to_string(d.count()));
    return true;
  };
  int cycle = 0;
  schedule.cycle = [&](App&) -> asio::awaitable<Status> {
    events.push_back("cycle");
    // Odd cycles fail, so of three cycles the first and third each print one line.
    if (++cycle % 2 == 1) co_return std::unexpected("cycle " + std::to_string(cycle) + " failed");
    co_return Status{};
  };
  schedule.cycles = 3;
  ::testing::internal::CaptureStderr();
  update_check_loop(app, schedule);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "update check failed: cycle 1 failed\nupdate check failed: cycle 3 failed\n");
  EXPECT_EQ(events, (std::vector<std::string>{"sleep 30", "cycle", "sleep 3600", "cycle", "sleep 3600", "cycle"}));
}

// The program's thread runs for the life of the process; a test's must not outlive the application
// it was given.
TEST(UpdateThread, StoppingEndsItsWaitBeforeAnyCycle) {
  ::testing::internal::CaptureStderr();
  {
    testing::FakeApp app;
    // Whether a thread starts depends on this test binary's own path. Either way the stop returns,
    // and a started thread is stopped during its first 30 s wait.
    start_update_thread(app);
    stop_update_threads(app);
    stop_update_threads(app);  // nothing left to stop
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no cycle ran";
}

}  // namespace
}  // namespace quorvex
