// The test program links no window backend; the entry's assembly is tested up to building.
#include "context/app_context.h"
#include "framework/framework.h"

namespace quorvex {

Result<std::unique_ptr<Application>> Builder::build(AppContext) {
  return std::unexpected("the test program has no window backend");
}

}  // namespace quorvex
