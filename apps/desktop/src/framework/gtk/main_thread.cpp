#include "framework/gtk/main_thread.h"

#include <glib.h>

#include <future>
#include <thread>

namespace quorvex::gtk {
namespace {

std::thread::id main_id;

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_id = std::this_thread::get_id(); }

bool is_main_thread() { return std::this_thread::get_id() == main_id; }

void post_to_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                             free_posted);
}

void run_on_main_sync(const std::function<void()>& work) {
  if (is_main_thread()) return work();
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

}  // namespace quorvex::gtk
