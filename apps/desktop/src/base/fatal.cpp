#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace quorvex {

void fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);  // other threads may be running; no static destructors under them
}

}  // namespace quorvex
