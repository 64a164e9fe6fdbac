// The host's own share of one page call, without the web engine: decoding the message text the
// host script sends, serving it (origin and window checks, the dispatcher, set_open_count against
// an in-memory tray) and writing the answer text, for a known inline command and an unknown one.
// The whole round trip, beside a bare handler, is ipc_bench.sh's.

#include <benchmark/benchmark.h>

#include <string>

#include "framework/ipc.h"
#include "framework/ipc_message.h"
#include "lib/dispatch.h"
#include "testing/fake_app.h"

namespace {

using namespace quorvex;

const std::string token(32, '7');

std::string message_text(const std::string& name, const std::string& args) {
  return R"({"token":")" + token + R"(","origin":"quorvex://localhost","name":")" + name + R"(","args":)" + args +
         R"(,"bytes":false})";
}

// Writes the answer text as the web view's responder does.
class TextResponder : public Responder {
 public:
  std::string text;

 protected:
  void deliver(bool ok, Json payload) override {
    text = ok ? R"({"ok":true,"value":)" : R"({"error":)";
    text += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += ok ? "}" : R"(,"ok":false})";
  }
};

void serve_text(benchmark::State& state, const std::string& text) {
  testing::FakeApp app;
  (void)app.build_tray(TrayIconSpec{.id = "main"});
  for (auto _ : state) {
    auto decoded = decode_ipc_message(text);
    auto& message = std::get<IpcMessage>(decoded);
    Invoke call;
    call.name = std::move(message.name);
    call.args = std::move(message.args);
    call.window_label = "main";
    auto responder = std::make_shared<TextResponder>();
    call.responder = responder;
    serve_ipc(app, dispatch_command, std::move(call), sender_origin(message, token, "quorvex://localhost"));
    benchmark::DoNotOptimize(responder->text);
  }
}

void BM_Decode(benchmark::State& state) {
  const std::string text = message_text("set_open_count", R"({"count":3})");
  for (auto _ : state) benchmark::DoNotOptimize(decode_ipc_message(text));
}
BENCHMARK(BM_Decode);

void BM_ServeSetOpenCount(benchmark::State& state) {
  serve_text(state, message_text("set_open_count", R"({"count":3})"));
}
BENCHMARK(BM_ServeSetOpenCount);

void BM_ServeUnknownCommand(benchmark::State& state) { serve_text(state, message_text("not_a_command", "{}")); }
BENCHMARK(BM_ServeUnknownCommand);

}  // namespace

BENCHMARK_MAIN();
