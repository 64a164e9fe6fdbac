#include "framework/gtk/reload_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex::gtk {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBudget, AFewReloadsAMinuteThenTheNextWaitsForTheOldestToAge) {
  ReloadBudget budget(3, 60s);
  const auto t0 = ReloadBudget::Clock::time_point{} + 1000s;
  EXPECT_EQ(budget.book(t0), 0s);
  EXPECT_EQ(budget.book(t0 + 1s), 0s);
  EXPECT_EQ(budget.book(t0 + 2s), 0s);
  EXPECT_EQ(budget.book(t0 + 3s), 57s);  // at t0 + 60 s
  EXPECT_EQ(budget.book(t0 + 4s), 57s);  // at t0 + 61 s
  // Quiet for a minute after the last booking: free again.
  EXPECT_EQ(budget.book(t0 + 200s), 0s);
  EXPECT_EQ(budget.book(t0 + 200s), 0s);
}

TEST(ReloadBudget, APageThatDiesAtOnceLoadsAtMostThreeTimesAMinute) {
  ReloadBudget budget(3, 60s);
  std::vector<ReloadBudget::Clock::time_point> loads;
  auto now = ReloadBudget::Clock::time_point{} + 1000s;
  for (int i = 0; i < 30; ++i) {
    now += budget.book(now);
    loads.push_back(now);
    now += 1s;  // the web process ends a second after each load
  }
  for (std::size_t i = 0; i + 3 < loads.size(); ++i) EXPECT_GE(loads[i + 3] - loads[i], 60s) << i;
  EXPECT_LE(loads.back() - loads.front(), 10 * 60s);  // yet it keeps trying
}

}  // namespace
}  // namespace quorvex::gtk
