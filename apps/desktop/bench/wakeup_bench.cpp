// The machine's own floor under the IPC benchmark: two processes passing one byte back and forth
// over pipes, with no web engine at all. A page call is several such hand-offs between threads and
// processes that sleep while the other side works, so a round trip's tail here bounds the tail any
// page call can reach on the same machine.
//
// For each amount of work the answering side does before it answers (0 µs: the asking side rarely
// sleeps; more: it sleeps and must be woken, as a page waiting for its answer is), prints the median,
// p99 and p99.9 of the round trips and how many took over 1 ms.
// Run: build/bench/bench/wakeup_bench [round trips, default 20000] [work µs, default 0 and 150]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void spin(std::chrono::microseconds work) {
  const auto until = Clock::now() + work;
  while (Clock::now() < until) {
  }
}

bool measure(int trips, std::chrono::microseconds work) {
  int ask[2];
  int answer[2];
  if (pipe(ask) != 0 || pipe(answer) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(ask[1]);
    close(answer[0]);
    char byte = 0;
    while (read(ask[0], &byte, 1) == 1) {
      spin(work);
      if (write(answer[1], &byte, 1) != 1) break;
    }
    _exit(0);
  }
  close(ask[0]);
  close(answer[1]);
  std::vector<double> trip_us;
  trip_us.reserve(trips);
  char byte = 'x';
  for (int i = 0; i < trips; ++i) {
    const auto start = Clock::now();
    if (write(ask[1], &byte, 1) != 1 || read(answer[0], &byte, 1) != 1) break;
    trip_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  close(ask[1]);
  close(answer[0]);
  waitpid(child, nullptr, 0);
  if (trip_us.empty()) return false;

  std::sort(trip_us.begin(), trip_us.end());
  const auto at = [&](double q) {
    return trip_us[std::min(trip_us.size() - 1, static_cast<std::size_t>(q * trip_us.size()))];
  };
  const auto over = trip_us.end() - std::upper_bound(trip_us.begin(), trip_us.end(), 1000.0);
  std::printf("work %4lld µs  median %7.1f µs  p99 %7.1f µs  p99.9 %7.1f µs  over 1 ms %5.2f%%\n",
              static_cast<long long>(work.count()), at(0.5), at(0.99), at(0.999), 100.0 * over / trip_us.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int trips = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::vector<long long> works = {0, 150};
  if (argc > 2) works = {std::atoll(argv[2])};
  if (trips <= 0) {
    std::fprintf(stderr, "usage: wakeup_bench [round trips] [work µs]\n");
    return 2;
  }
  for (const long long work : works) {
    if (!measure(trips, std::chrono::microseconds(work))) {
      std::perror("wakeup_bench");
      return 1;
    }
  }
  return 0;
}
