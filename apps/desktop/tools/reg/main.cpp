// `reg` for the Linux build: answers the registry queries the host makes, as Windows' reg prints
// them. The machine GUID comes from /etc/machine-id, the claude protocol from the desktop's
// handler for x-scheme-handler/claude.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "reg_query.h"

namespace {

std::optional<std::string> read_machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  return std::nullopt;
}

std::optional<std::string> claude_handler() {
  GAppInfo* info = g_app_info_get_default_for_uri_scheme("claude");
  if (!info) return std::nullopt;
  const char* cmd = g_app_info_get_commandline(info);
  std::string text = cmd ? cmd : g_app_info_get_executable(info);
  g_object_unref(info);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  quorvex::reg::Facts facts;
  facts.machine_id = read_machine_id();
  facts.claude_handler = claude_handler();
  const auto answer = quorvex::reg::query(args, facts);
  std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
  std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
  return answer.exit_code;
}
