#include <gtest/gtest.h>

#include <thread>

#include "os/os.h"

namespace quorvex::os {
namespace {

// The body runs to its end on another thread before the call returns, with the stack it asked for:
// a frame of several MiB fits in 8 MiB.
TEST(RunOnThread, RunsTheBodyOnItsOwnBigStackAndWaits) {
  std::thread::id body_thread;
  bool done = false;
  const Status started = run_on_thread(8 * 1024 * 1024, [&] {
    volatile unsigned char frame[6 * 1024 * 1024];
    frame[0] = 1;
    frame[sizeof frame - 1] = frame[0];
    body_thread = std::this_thread::get_id();
    done = frame[sizeof frame - 1] == 1;
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(done);
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(OwnArguments, StartsWithThisProgram) {
  const auto args = program_arguments();
  ASSERT_FALSE(args.empty());
  const auto exe = executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(std::filesystem::path(args[0]).stem(), exe->stem());
}

}  // namespace
}  // namespace quorvex::os
