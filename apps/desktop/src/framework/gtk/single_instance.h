#pragma once
// One running instance per user session: the application id on the session bus, or, when no
// session bus can be reached, a lock file and a local socket in a folder of this user's alone. A
// second start hands its arguments and working folder over and ends.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "framework/gtk/gobject_ptr.h"

namespace quorvex::gtk {

using HandOver = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

class SingleInstance {
 public:
  // `on_second` runs on the main loop for every later start.
  SingleInstance(std::string id, HandOver on_second) : id_(std::move(id)), on_second_(std::move(on_second)) {}
  ~SingleInstance();

  // True: this is the first instance and holds the claim. False: a running instance took this
  // start's arguments. An error when neither can be established.
  Result<bool> claim(const std::vector<std::string>& args, const std::string& cwd);

 private:
  Result<bool> claim_with_files(const std::vector<std::string>& args, const std::string& cwd);
  Result<bool> hand_over(const std::string& socket_path, const std::vector<std::string>& args, const std::string& cwd);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);

  std::string id_;
  HandOver on_second_;
  ObjectPtr<GtkApplication> application_;
  int lock_fd_ = -1;
  ObjectPtr<GSocketService> service_;
  std::string socket_path_;
};

// The folder of the fallback's lock file and socket: the runtime folder when it is private; else,
// since another user could plant or hold both in a folder that is not this user's alone, the folder
// `cache_dir`/`id`-instance, made with mode 0700 when missing. Every start of one user chooses
// alike, so a later start finds the first. An error, saying why neither can be used, otherwise.
Result<std::filesystem::path> instance_folder(const std::string& id, const std::filesystem::path& cache_dir);

// The hand-over message of the fallback: the working folder and each argument, NUL-terminated.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd);
// Nothing when the message is not one.
std::optional<std::pair<std::vector<std::string>, std::string>> decode_hand_over(std::string_view message);

}  // namespace quorvex::gtk
