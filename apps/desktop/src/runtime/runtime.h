#pragma once
// The async runtime: command tasks run as coroutines on a small worker pool; blocking work (child
// processes, dialogs, file system) runs on fixed-size blocking pools and is awaited, so a task never
// ties up a worker while it waits and no burst of calls makes more threads. A failed task is
// described the way callers show it.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace quorvex {

template <typename T>
using TaskResult = std::expected<T, std::string>;

// "task <n> panicked with message \"...\"", "task <n> panicked" or "task <n> was cancelled".
std::string describe_failed_task(std::uint64_t task, std::exception_ptr fault);
std::string describe_cancelled_task(std::uint64_t task);

// The message quoted as a string literal: quotes, backslashes and control characters escaped.
std::string quote_message(std::string_view message);

// The blocking pools. Work that may wait long (companion runs, dialogs the user answers) has pools
// of its own, so short reads (machine identity, storage key) never queue behind it.
enum class Pool {
  blocking,  // companion runs and other child processes
  dialogs,   // dialogs shown until the user answers
  quick,     // short reads that must answer promptly
};

class Runtime {
 public:
  Runtime(std::size_t workers = 4, std::size_t blocking_threads = 16, std::size_t dialog_threads = 4,
          std::size_t quick_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return workers_.get_executor(); }

  // Starts a task on the workers; nobody keeps its handle. When the task throws, `on_failure`
  // receives the description of the failed task ("task <n> panicked with message ...").
  void spawn(std::function<asio::awaitable<void>()> task, std::function<void(const std::string&)> on_failure = nullptr);

  // Runs `work` on a blocking pool and resumes the awaiting task with its value, or with the
  // description of the failed task when it threw or was never run.
  template <typename F>
  asio::awaitable<TaskResult<std::invoke_result_t<F>>> spawn_blocking(F work, Pool pool = Pool::blocking);

  // Runs `work` on a blocking pool without anyone awaiting it; a fault it throws is dropped.
  void post_blocking(Pool pool, std::function<void()> work);

  // Blocks a plain (non-runtime) thread until `task` has finished on the workers.
  template <typename T>
  T block_on(std::function<asio::awaitable<T>()> task) {
    return asio::co_spawn(workers_, std::move(task), asio::use_future).get();
  }

  // Stops both pools; blocking work not yet started is cancelled.
  void shutdown();

 private:
  std::uint64_t next_task() { return ++task_counter_; }
  asio::thread_pool& pool(Pool p) { return p == Pool::dialogs ? dialogs_ : p == Pool::quick ? quick_ : blocking_; }

  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  asio::thread_pool dialogs_;
  asio::thread_pool quick_;
  std::atomic<std::uint64_t> task_counter_{0};
};

// Not a coroutine itself: the awaitable comes straight from async_initiate, which keeps the work
// out of a coroutine frame (g++ 12 mishandles lambda parameters moved out of one).
template <typename F>
asio::awaitable<TaskResult<std::invoke_result_t<F>>> Runtime::spawn_blocking(F work, Pool where) {
  using T = std::invoke_result_t<F>;
  const std::uint64_t id = next_task();
  return asio::async_initiate<decltype(asio::use_awaitable), void(TaskResult<T>)>(
      [this, id, where](auto completion, F work) {
        using Handler = std::decay_t<decltype(completion)>;
        // Completes the awaiting task exactly once: with the value, the fault, or as cancelled when
        // the pool drops the job without running it.
        struct Job {
          std::uint64_t id;
          F work;
          std::shared_ptr<Handler> handler;
          asio::any_io_executor resume;
          bool ran = false;
          void finish(TaskResult<T> r) {
            asio::post(resume, [h = handler, r = std::move(r)]() mutable { (*h)(std::move(r)); });
          }
          void operator()() {
            ran = true;
            try {
              if constexpr (std::is_void_v<T>) {
                work();
                finish(TaskResult<T>{});
              } else {
                finish(TaskResult<T>(std::in_place, work()));
              }
            } catch (...) {
              finish(std::unexpected(describe_failed_task(id, std::current_exception())));
            }
          }
        };
        asio::any_io_executor resume = asio::get_associated_executor(completion, workers_.get_executor());
        auto job = std::make_shared<Job>(
            Job{id, std::move(work), std::make_shared<Handler>(std::move(completion)), std::move(resume)});
        struct Guard {
          std::shared_ptr<Job> job;
          ~Guard() {
            if (job && !job->ran && job.use_count() == 1)
              job->finish(std::unexpected(describe_cancelled_task(job->id)));
          }
          void operator()() { (*job)(); }
        };
        asio::post(pool(where), Guard{job});
      },
      asio::use_awaitable, std::move(work));
}

}  // namespace quorvex
