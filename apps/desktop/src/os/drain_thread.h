#pragma once
// What both systems' output drains share: read ends handed over from any thread to one thread of
// the drain's, started when something is handed over and none runs, and gone once nothing is left
// to read; stopped, and waited for, when the drain ends.
//
// `System` derives from DrainThread<System, End> and has, for this class:
//   void wake();  // makes its thread look at the hand-over and at the stop (under the lock)
//   void run();   // the thread: takes `handed_` under the lock, reads and drops what comes until
//                 // it has nothing left or `stopping_`, and then sets `running_` false under the
//                 // lock, letting go of it for good
// and calls stop() in its destructor, while what wake() uses still exists.

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvex::os {

template <class System, class End>
class DrainThread {
 public:
  DrainThread(const DrainThread&) = delete;
  DrainThread& operator=(const DrainThread&) = delete;

  // Takes over a read end. When no thread can be started for it, it is closed instead.
  void adopt(End end) {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    handed_.push_back(std::move(end));
    if (running_) {
      self().wake();
      return;
    }
    // A thread that found nothing left has already let go of the lock for good.
    if (thread_.joinable()) thread_.join();
    try {
      thread_ = std::thread([this] { self().run(); });
      running_ = true;
    } catch (const std::system_error&) {
      handed_.clear();
    }
  }

 protected:
  DrainThread() = default;
  ~DrainThread() = default;

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      self().wake();
    }
    if (thread_.joinable()) thread_.join();
  }

  std::mutex mutex_;
  std::vector<End> handed_;  // taken over, not yet seen by the thread
  bool running_ = false, stopping_ = false;

 private:
  System& self() { return static_cast<System&>(*this); }

  std::thread thread_;
};

}  // namespace quorvex::os
