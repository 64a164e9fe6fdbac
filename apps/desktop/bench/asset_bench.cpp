// Lookup plus decompression of embedded assets, as the asset protocol does per request.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "assets/serve.h"
#include "context/app_context.h"

namespace {

const quorvex::AppContext& context() {
  static const quorvex::AppContext c = quorvex::app_context(quorvex::asset_map());
  return c;
}

std::string largest_script() {
  std::string best;
  std::size_t best_size = 0;
  for (const auto& e : context().assets.assets.entries)
    if (e.path.ends_with(".js") && e.brotli.size() > best_size) {
      best_size = e.brotli.size();
      best = std::string(e.path);
    }
  return best;
}

void serve(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = quorvex::serve_asset(context(), path);
    bytes = r.body.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ServeIndex(benchmark::State& state) { serve(state, "/"); }
void BM_ServeLargestScript(benchmark::State& state) { serve(state, largest_script()); }
void BM_LookupOnly(benchmark::State& state) {
  const std::string path = largest_script();
  for (auto _ : state) benchmark::DoNotOptimize(context().assets.assets.find(path));
}

BENCHMARK(BM_ServeIndex);
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupOnly);

}  // namespace

BENCHMARK_MAIN();
