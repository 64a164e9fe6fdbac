// Lookup plus decompression of embedded assets, as the asset protocol does per request, each beside
// its floor: one-shot Brotli decompression of the same entry into a buffer of its known size. The
// run ends with the ratio of each request to its floor, so a regression shows as a ratio.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/serve.h"
#include "context/app_context.h"

namespace {

const quorvex::AppContext& context() {
  static const quorvex::AppContext c = quorvex::app_context(quorvex::asset_map());
  return c;
}

const quorvex::AssetEntry& largest_script() {
  static const quorvex::AssetEntry* best = [] {
    const quorvex::AssetEntry* found = nullptr;
    for (const auto& e : context().assets.assets.entries)
      if (e.path.ends_with(".js") && (!found || e.brotli.size() > found->brotli.size())) found = &e;
    return found;
  }();
  return *best;
}

const quorvex::AssetEntry& index_page() { return *context().assets.assets.find("/index.html"); }

void serve(benchmark::State& state, std::string_view path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = quorvex::serve_asset(context().assets, context().policy, path);
    bytes = r.body.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The floor: nothing but the decoder, writing into a buffer that already exists.
void floor(benchmark::State& state, const quorvex::AssetEntry& entry) {
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(entry.size);
  for (auto _ : state) {
    std::size_t decoded = entry.size;
    if (BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &decoded, out.get()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != entry.size)
      state.SkipWithError("the entry does not decompress");
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.size));
}

void BM_ServeIndex(benchmark::State& state) { serve(state, "/"); }
void BM_FloorIndex(benchmark::State& state) { floor(state, index_page()); }
void BM_ServeLargestScript(benchmark::State& state) { serve(state, largest_script().path); }
void BM_FloorLargestScript(benchmark::State& state) { floor(state, largest_script()); }
void BM_LookupOnly(benchmark::State& state) {
  const std::string path(largest_script().path);
  for (auto _ : state) benchmark::DoNotOptimize(context().assets.assets.find(path));
}

BENCHMARK(BM_ServeIndex);
BENCHMARK(BM_FloorIndex);
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLargestScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupOnly);

// Prints as usual and keeps each benchmark's time per iteration: the median when repeated.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && !medians_.contains(name)) iterations_[name].push_back(seconds(run));
      if (median) medians_[name] = seconds(run);
    }
  }

  // Seconds per iteration of `name`: its median, else the median of its runs; 0 if it did not run.
  double time(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto it = iterations_.find(name);
    if (it == iterations_.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }

 private:
  static double seconds(const Run& run) { return run.real_accumulated_time / static_cast<double>(run.iterations); }
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> iterations_;
};

void print_ratio(const RatioReporter& r, const char* what, const std::string& served, const std::string& floor,
                 std::size_t bytes) {
  const double s = r.time(served), f = r.time(floor);
  if (s <= 0 || f <= 0) return;
  std::printf("%-28s served %10.2f us %8.1f MB/s | floor %10.2f us %8.1f MB/s | ratio %.2f\n", what, s * 1e6,
              bytes / s / 1e6, f * 1e6, bytes / f / 1e6, s / f);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.flush();
  std::printf("\nrequest against one-shot decompression of the same entry (%zu and %zu bytes decompressed)\n",
              index_page().size, largest_script().size);
  print_ratio(reporter, "/ (index page)", "BM_ServeIndex", "BM_FloorIndex", index_page().size);
  print_ratio(reporter, std::string(largest_script().path).c_str(), "BM_ServeLargestScript", "BM_FloorLargestScript",
              largest_script().size);
  return 0;
}
