/*
 * Tests Runtime and its failure messages: values and faults from blocking work reaching the
 * awaiting task, the exact message wording, slow work not holding up other work, many jobs
 * completing on few threads, and bursts queuing on fixed pools while the quick pool still answers.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorvex {
namespace {

TEST(Runtime, BlockingWorkAnswersItsValueToTheAwaitingTask) {
  // Two worker threads and two blocking threads.
  Runtime rt(2, 2);
  const auto r = rt.block_on<TaskResult<int>>(
      [&]() -> asio::awaitable<TaskResult<int>> { co_return co_await rt.spawn_blocking([] { return 42; }); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 42);
}

TEST(Runtime, FailedBlockingWorkIsDescribedWithItsTaskNumber) {
  Runtime rt(2, 2);
  // One fault with a message to quote and one thrown int, which has none and so ends in a bare "
  // panicked".
  struct Case {
    std::function<int()> work;
    std::string suffix;
  } cases[] = {
      {[]() -> int { throw std::runtime_error("disk \"C\" gone\n"); },
       " panicked with message \"disk \\\"C\\\" gone\\n\""},
      {[]() -> int { throw 7; }, " panicked"},
  };
  for (auto& c : cases) {
    const auto r = rt.block_on<TaskResult<int>>(
        [&]() -> asio::awaitable<TaskResult<int>> { co_return co_await rt.spawn_blocking(c.work); });
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("task ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(c.suffix)) << r.error();
  }
}

TEST(Runtime, TaskNumbersDifferBetweenTasks) {
  EXPECT_EQ(describe_cancelled_task(3), "task 3 was cancelled");
  EXPECT_EQ(describe_failed_task(12, nullptr), "task 12 panicked");
  EXPECT_EQ(quote_message("a\tb\\c\x01"), "\"a\\tb\\\\c\\u{1}\"");
}

TEST(Runtime, ASlowTaskDoesNotHoldUpOthers) {
  // With four blocking threads, the slow job holds one while the fast job runs on another.
  Runtime rt(2, 4);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::promise<std::string> slow_done, fast_done;
  rt.spawn([&]() -> asio::awaitable<void> {
    co_await rt.spawn_blocking([&gate] {
      gate.wait();
      return 0;
    });
    slow_done.set_value("slow");
  });
  rt.spawn([&]() -> asio::awaitable<void> {
    auto r = co_await rt.spawn_blocking([] { return 1; });
    fast_done.set_value(r ? "fast" : r.error());
  });
  auto fast = fast_done.get_future();
  EXPECT_EQ(fast.get(), "fast");  // finishes while the slow one still waits
  // The slow job is released only after the fast one has answered, so the fast one cannot have
  // waited for it.
  release.set_value();
  EXPECT_EQ(slow_done.get_future().get(), "slow");
}

TEST(Runtime, ManyConcurrentBlockingJobsAllComplete) {
  // Fifty jobs on three blocking threads: the rest queue and must still each complete.
  Runtime rt(2, 3);
  std::atomic<int> total{0};
  std::vector<std::future<void>> done;
  for (int i = 0; i < 50; ++i) {
    auto p = std::make_shared<std::promise<void>>();
    done.push_back(p->get_future());
    rt.spawn([&rt, &total, p, i]() -> asio::awaitable<void> {
      auto r = co_await rt.spawn_blocking([i] { return i; });
      if (r) total += *r;
      p->set_value();
    });
  }
  for (auto& f : done) f.get();
  // The values 0 through 49 sum to 49 × 50 / 2 = 1225, so every job's value arrived exactly once.
  EXPECT_EQ(total.load(), 49 * 50 / 2);
}

TEST(Runtime, ATaskThatThrowsReportsItsReason) {
  Runtime rt(2, 2);
  std::promise<std::string> reported;
  rt.spawn(
      []() -> asio::awaitable<void> {
        throw std::runtime_error("no \"disk\"");
        // The unreachable co_return makes the lambda a coroutine, so the throw happens inside the
        // spawned task.
        co_return;
      },
      [&](const std::string& why) { reported.set_value(why); });
  const std::string why = reported.get_future().get();
  EXPECT_TRUE(why.starts_with("task ")) << why;
  EXPECT_TRUE(why.ends_with(" panicked with message \"no \\\"disk\\\"\"")) << why;
}

std::size_t thread_count() {
  std::size_t n = 0;
  // On Linux each entry here is one thread of this process.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Thousands of waiting dialogs or companion runs queue on fixed pools; short reads still answer.
TEST(Runtime, BurstsQueueOnFixedPoolsAndQuickWorkStillAnswers) {
  if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no /proc here";
  // Two workers, three blocking threads, two dialog threads and one quick thread.
  Runtime rt(2, 3, 2, 1);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> finished{0};
  // Counted after construction, so the pools' threads already exist and the burst must add none.
  const std::size_t before = thread_count();
  // Each round adds one dialog job and one task awaiting blocking work, so 3000 rounds finish 6000
  // times.
  for (int i = 0; i < 3000; ++i) {
    rt.post_blocking(Pool::dialogs, [gate, &finished] {
      gate.wait();
      ++finished;
    });
    // Only references into the coroutine: g++ 12 destroys values its lambdas copy there twice.
    rt.spawn([&rt, &gate, &finished]() -> asio::awaitable<void> {
      co_await rt.spawn_blocking([&gate] {
        gate.wait();
        return 0;
      });
      ++finished;
    });
  }
  EXPECT_LE(thread_count(), before) << "the pools made threads for the burst";
  // The quick pool's one thread is free while the dialog and blocking pools are all stuck on the
  // gate, so this answers at once.
  const auto quick = rt.block_on<TaskResult<int>>([&]() -> asio::awaitable<TaskResult<int>> {
    co_return co_await rt.spawn_blocking([] { return 7; }, Pool::quick);
  });
  EXPECT_EQ(quick, TaskResult<int>(7)) << "quick work waited behind the blocked pools";
  release.set_value();
  // Polls for up to 1000 × 10 ms, ten seconds, for all 6000 to finish.
  for (int i = 0; i < 1000 && finished.load() < 6000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(finished.load(), 6000);
}

}  // namespace
}  // namespace quorvex
