/*
 * Runs a function on a new POSIX thread with the requested stack size and blocks until it ends,
 * answering the strerror text when the thread cannot be set up or made.
 */
#include <pthread.h>

#include <cstring>

#include "os/os.h"

namespace quorvex::os {
namespace {

void* run_body(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

Status run_on_thread(std::size_t stack_size, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::strerror(rc));
  // The join comes before returning, so `body`, passed by address, stays alive for the whole run
  // on the other thread.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace quorvex::os
