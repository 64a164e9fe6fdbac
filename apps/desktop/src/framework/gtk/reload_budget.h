#pragma once
// How often the page may be loaded again after its web process ended: a few times in any minute,
// so that a page that kills its process at once does not spin the host.

#include <chrono>
#include <cstddef>
#include <deque>

namespace quorvex::gtk {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(std::size_t count, Clock::duration window) : count_(count), window_(window) {}

  // Books the next reload at `now` or as soon after as the budget allows; answers the wait.
  Clock::duration book(Clock::time_point now) {
    while (!booked_.empty() && booked_.front() + window_ <= now) booked_.pop_front();
    Clock::time_point at = now;
    if (booked_.size() >= count_) {
      at = booked_.front() + window_;
      booked_.pop_front();
    }
    booked_.push_back(at);
    return at - now;
  }

 private:
  std::size_t count_;
  Clock::duration window_;
  std::deque<Clock::time_point> booked_;  // reload times within the last window, oldest first
};

}  // namespace quorvex::gtk
