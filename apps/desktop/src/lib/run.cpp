#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "update/updater.h"

namespace quorvex {

void run() {
  Builder builder = assemble_builder();
  const AssetMap assets = asset_map();
  AppContext context = create_context(assets);
  // The framework's updater refuses these settings when it reads them: building fails.
  if (auto checked = check_updater_settings(context.updater); !checked)
    fatal("error while building Quorvex: " + checked.error());
  auto application = builder.build(std::move(context));
  if (!application) fatal("error while building Quorvex: " + application.error());
  const Result<int> code = (*application)->run();
  if (!code) fatal("Failed to setup app: " + code.error());
  // Ends here without running static destructors: the runtime's and the update thread's threads
  // are still alive and would race them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(*code);
}

void app_main() { run(); }

}  // namespace quorvex
