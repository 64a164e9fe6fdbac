#include <windows.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

DWORD WINAPI run_body(LPVOID body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

}  // namespace

Status run_on_thread(std::size_t stack_size, const std::function<void()>& body) {
  // The size is the stack's reservation, as a thread's own stack is on Linux.
  HANDLE thread = CreateThread(nullptr, stack_size, run_body, const_cast<std::function<void()>*>(&body),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return std::unexpected(win32::error_text(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace quorvex::os
