#pragma once
// The GTK main loop is the only thread that may touch widgets, the web view and the bus objects;
// other threads hand their work to it here.

#include <functional>

namespace quorvex::gtk {

// Records the calling thread as the main thread; called once before the loop starts.
void mark_main_thread();
bool is_main_thread();

// Runs `work` on the main loop: at once on the main thread, otherwise queued and waited for.
void run_on_main_sync(const std::function<void()>& work);

// Runs `work` on the main loop and returns at once: on the main thread it may run before this
// returns; from any other thread it is queued, and never runs on that thread.
void post_to_main(std::function<void()> work);

}  // namespace quorvex::gtk
