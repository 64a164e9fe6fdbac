#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

namespace quorvex {

void run() {
  Builder builder = assemble_builder();
  const AssetMap assets = asset_map();
  AppContext context = create_context(assets);
  auto application = builder.build(std::move(context));
  if (!application) fatal("error while building Quorvex: " + application.error());
  const Result<int> code = (*application)->run();
  if (!code) fatal("Failed to setup app: " + code.error());
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(*code);
}

void app_main() { run(); }

}  // namespace quorvex
