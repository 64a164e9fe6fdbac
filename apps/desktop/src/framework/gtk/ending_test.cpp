#include "framework/gtk/ending.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace quorvex::gtk {
namespace {

// Runs the main context until `done` holds or ten seconds have passed.
template <typename Done>
bool iterate_until(Done done) {
  bool late = false;
  const guint timer = g_timeout_add_seconds(
      10,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  return done();
}

// Each signal ends the run on the main loop, as Quit does; one the program was started with ignored
// (nohup, a background job of a script) stays ignored.
TEST(Ending, SignalsEndTheRunOnTheMainLoopUnlessIgnoredAtTheStart) {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGHUP, SIG_IGN);
  int ends = 0;
  end_on_signals([&] { ++ends; });
  for (const int signal : {SIGTERM, SIGINT}) {
    const int before = ends;
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(ends, before) << "not in the signal's handler";
    EXPECT_TRUE(iterate_until([&] { return ends > before; })) << "signal " << signal;
  }
  ASSERT_EQ(std::raise(SIGHUP), 0);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(iterate_until([&] { return ends >= 3; }));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ends, 3) << "the ignored SIGHUP ended the run";
}

// A child of this process named `name`, waiting to be ended; it has its name when this returns.
pid_t child_named(const char* name) {
  int named[2];
  if (::pipe(named) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, name);
    (void)!::write(named[1], "", 1);
    for (;;) ::pause();
  }
  char byte = 0;
  if (pid > 0 && ::read(named[0], &byte, 1) != 1) return -1;
  ::close(named[0]);
  ::close(named[1]);
  return pid;
}

// The web engine's processes go before the copy of the page's data does; no other process goes.
TEST(Ending, TheWebEnginesProcessesEndAndNoOther) {
  const pid_t web = child_named("WebKitNetworkPr"), other = child_named("companion");
  ASSERT_GT(web, 0);
  ASSERT_GT(other, 0);
  end_web_processes(std::chrono::seconds(10));
  int status = 0;
  EXPECT_EQ(::waitpid(web, &status, WNOHANG), web) << "not ended, or ended only after the wait";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "another child was ended";
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);
}

}  // namespace
}  // namespace quorvex::gtk
