/*
 * Keeps one running instance per application id and passes each later start's arguments and
 * working folder to the one already running. `claim` tries the session bus first: it registers a
 * GtkApplication, and a remote start forwards its command line to the primary. When no bus
 * connection exists, `claim_with_files` takes an exclusive `flock` on a lock file in
 * `instance_folder`; the holder listens on a Unix socket beside it, and a start that loses the
 * lock sends an encoded message there and waits for the "ok" reply. On either path the first
 * instance reports each later start through `on_second_`.
 */
#include "framework/gtk/single_instance.h"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/gtk/xdg.h"

namespace quorvex::gtk {
namespace {

// Upper bound of 1 MiB on an incoming message; a peer that sends more is dropped without a reply,
// so its `hand_over` keeps retrying until its deadline.
constexpr std::size_t max_message = 1 << 20;
// Reply sent only after a message decodes; `hand_over` treats any other answer as a failed
// attempt.
constexpr const char* ack = "ok";

std::string error_text(GError* error) { return error ? error->message : "unknown error"; }

}  // namespace

// For example, cwd "/home/me" with args {"quorvex", "a b"} gives "/home/me\0quorvex\0a b\0", so
// empty arguments and spaces come through unchanged.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd) {
  std::string message = cwd;
  message += '\0';
  for (const std::string& a : args) {
    message += a;
    message += '\0';
  }
  return message;
}

std::optional<std::pair<std::vector<std::string>, std::string>> decode_hand_over(std::string_view message) {
  // A well-formed message always ends in NUL, so a truncated message or one with a trailing
  // unterminated argument is rejected here.
  if (message.empty() || message.back() != '\0') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Because the last byte is NUL, every `find` from a position before the end succeeds and `end`
  // is never npos.
  while (start < message.size()) {
    const std::size_t end = message.find('\0', start);
    parts.emplace_back(message.substr(start, end - start));
    start = end + 1;
  }
  // `parts` holds at least one element here since the message is non-empty; "\0" alone yields an
  // empty cwd and no arguments.
  std::string cwd = std::move(parts.front());
  parts.erase(parts.begin());
  return std::pair{std::move(parts), std::move(cwd)};
}

// The socket file is unlinked before the lock is released; otherwise a new first instance could
// take the lock, bind its own socket, and have it deleted here.
SingleInstance::~SingleInstance() {
  if (service_) {
    g_socket_service_stop(service_.get());
    service_.reset();
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

Result<std::filesystem::path> instance_folder(const std::string& id, const std::filesystem::path& cache_dir) {
  const Result<std::filesystem::path> runtime = private_runtime_dir();
  // A private runtime folder wins; its error text is kept for the combined message below.
  if (runtime) return runtime;
  const std::filesystem::path own = cache_dir / (id + "-instance");
  // `g_mkdir_with_parents` also succeeds when the folder already exists, so `private_folder` is
  // what rejects a folder with the wrong mode or a symbolic link.
  const Result<std::filesystem::path> checked = g_mkdir_with_parents(own.c_str(), 0700) == 0
                                                    ? private_folder(own)
                                                    : std::unexpected(own.string() + ": " + g_strerror(errno));
  if (checked) return checked;
  return std::unexpected("no folder of this user's alone for the instance lock: " + runtime.error() + "; " +
                         checked.error());
}

Result<bool> SingleInstance::claim(const std::vector<std::string>& args, const std::string& cwd) {
  // Held in a member so the registration, and with it the bus name, lasts as long as this object.
  application_.reset(gtk_application_new(id_.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GApplication* application = G_APPLICATION(application_.get());
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), this);
  GError* raw = nullptr;
  if (!g_application_register(application, nullptr, &raw)) {
    ErrorPtr error(raw);
    return std::unexpected("cannot register the application: " + error_text(error.get()));
  }
  // Registration can succeed without any session bus; only then is the lock file and socket used.
  if (!g_application_get_dbus_connection(application)) return claim_with_files(args, cwd);
  if (!g_application_get_is_remote(application)) return true;

  // The running instance gets this start's command line (with the working folder) over the bus.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // On a remote instance this forwards the command line to the primary and returns, so this start
  // then reports that it handed over.
  g_application_run(application, static_cast<int>(args.size()), argv.data());
  return false;
}

int SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  int argc = 0;
  // The primary receives the remote start's argv and working folder from GIO; a missing cwd
  // becomes an empty string.
  const StrvPtr argv(g_application_command_line_get_arguments(line, &argc));
  std::vector<std::string> args(argv.get(), argv.get() + argc);
  const gchar* cwd = g_application_command_line_get_cwd(line);
  self->on_second_(args, cwd ? cwd : "");
  // This becomes the exit status reported back to the remote start.
  return 0;
}

Result<bool> SingleInstance::claim_with_files(const std::vector<std::string>& args, const std::string& cwd) {
  const Result<std::filesystem::path> dir = instance_folder(id_, g_get_user_cache_dir());
  if (!dir) return std::unexpected(dir.error());
  const std::string lock_path = (*dir / (id_ + ".lock")).string();
  socket_path_ = (*dir / (id_ + ".sock")).string();

  // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock; the
  // descriptor stays open for this object's life.
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return std::unexpected("cannot open " + lock_path + ": " + std::strerror(errno));
  // Non-blocking: EWOULDBLOCK means another process holds the lock, any other failure is an error.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (err != EWOULDBLOCK) return std::unexpected("cannot lock " + lock_path + ": " + std::strerror(err));
    return hand_over(socket_path_, args, cwd);
  }

  // The lock is ours, so any socket file left behind is stale.
  ::unlink(socket_path_.c_str());
  // The socket is bound only after the stale file is removed, because binding fails on an existing
  // path.
  service_.reset(g_socket_service_new());
  ObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socket_path_.c_str()));
  GError* raw = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw)) {
    ErrorPtr error(raw);
    return std::unexpected("cannot listen on " + socket_path_ + ": " + error_text(error.get()));
  }
  g_signal_connect(service_.get(), "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_.get());
  return true;
}

gboolean SingleInstance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, 2);  // a peer that stalls cannot hold up the main loop for long
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  std::string message;
  char buffer[4096];
  // Reads until the peer shuts down its write side (a read of 0), an error, or the 2 s timeout.
  for (;;) {
    const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
    if (message.size() > max_message) return TRUE;
  }
  auto decoded = decode_hand_over(message);
  // Malformed input gets no reply, so the sender counts the attempt as failed.
  if (!decoded) return TRUE;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // The reply goes out before `on_second_` runs, so the waiting start is not held up by the
  // handler's work.
  g_output_stream_write_all(out, ack, std::strlen(ack), nullptr, nullptr, nullptr);
  self->on_second_(decoded->first, decoded->second);
  return TRUE;
}

Result<bool> SingleInstance::hand_over(const std::string& socket_path, const std::vector<std::string>& args,
                                       const std::string& cwd) {
  const std::string message = encode_hand_over(args, cwd);
  std::string last_error;
  // The running instance may still be starting: it holds the lock before it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each attempt uses a fresh client with a 2 s timeout and is followed by a 100 ms pause, for at
  // most 10 s in all.
  while (std::chrono::steady_clock::now() < deadline) {
    ObjectPtr<GSocketClient> client(g_socket_client_new());
    g_socket_client_set_timeout(client.get(), 2);
    ObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socket_path.c_str()));
    GError* raw = nullptr;
    ObjectPtr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &raw));
    if (connection) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
      GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
      char reply[8] = {};
      // Shutting down the write side is what ends the listener's read loop; `reply` has 8 zeroed
      // bytes and at most 7 are read, so it stays NUL-terminated.
      if (g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, &raw) &&
          g_socket_shutdown(g_socket_connection_get_socket(connection.get()), FALSE, TRUE, &raw) &&
          g_input_stream_read(in, reply, sizeof reply - 1, nullptr, &raw) > 0 && std::string(reply) == ack)
        return false;
    }
    // `raw` may still be null when the connection worked but the reply was wrong, which then reads
    // as "unknown error".
    ErrorPtr error(raw);
    last_error = error_text(error.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected("another instance is running but does not answer on " + socket_path + ": " + last_error);
}

}  // namespace quorvex::gtk
