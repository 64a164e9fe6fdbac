/*
 * Turns task faults into the messages callers show, and runs Runtime's pools: a worker pool for
 * coroutine tasks and three fixed blocking pools picked by Pool. spawn numbers each task and
 * reports a thrown fault through its callback; post_blocking runs fire-and-forget work; shutdown
 * stops the blocking pools before the workers.
 */
#include "runtime/runtime.h"

#include <cstdio>

namespace quorvex {

std::string quote_message(std::string_view message) {
  std::string out = "\"";
  // Bytes are read unsigned so those of 0x80 and above pass through unchanged, keeping UTF-8 text
  // intact.
  for (unsigned char c : message) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string describe_failed_task(std::uint64_t task, std::exception_ptr fault) {
  const std::string prefix = "task " + std::to_string(task);
  try {
    // A null fault skips the rethrow and falls through to the plain "panicked".
    if (fault) std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return prefix + " panicked with message " + quote_message(e.what());
  } catch (const std::string& s) {
    return prefix + " panicked with message " + quote_message(s);
  } catch (const char* s) {
    return prefix + " panicked with message " + quote_message(s ? s : "");
  } catch (...) {
  }
  return prefix + " panicked";
}

std::string describe_cancelled_task(std::uint64_t task) { return "task " + std::to_string(task) + " was cancelled"; }

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads, std::size_t dialog_threads,
                 std::size_t quick_threads)
    : workers_(workers), blocking_(blocking_threads), dialogs_(dialog_threads), quick_(quick_threads) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<asio::awaitable<void>()> task, std::function<void(const std::string&)> on_failure) {
  // The number is taken before the task starts, so it appears in its failure message.
  const std::uint64_t id = next_task();
  asio::co_spawn(workers_, std::move(task), [id, report = std::move(on_failure)](std::exception_ptr fault) {
    if (fault && report) report(describe_failed_task(id, fault));
  });
}

void Runtime::post_blocking(Pool where, std::function<void()> work) {
  asio::post(pool(where), [w = std::move(work)] {
    try {
      // A throw is swallowed so it never leaves the pool's thread.
      w();
    } catch (...) {
    }
  });
}

void Runtime::shutdown() {
  // Blocking pools are stopped and joined first while the workers still run, so completions they
  // post to the workers still have somewhere to go.
  for (asio::thread_pool* p : {&blocking_, &dialogs_, &quick_}) p->stop();
  for (asio::thread_pool* p : {&blocking_, &dialogs_, &quick_}) p->join();
  workers_.stop();
  workers_.join();
}

}  // namespace quorvex
