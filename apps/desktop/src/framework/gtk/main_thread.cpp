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
  auto* posted = new std::function<void()>(std::move(work));
  if (is_main_thread()) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, posted, free_posted);
    return;
  }
  // Always queued from another thread: GLib's invoke would run the work right on that thread
  // whenever no main loop holds the context (before it starts, after it ended).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, posted, free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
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
