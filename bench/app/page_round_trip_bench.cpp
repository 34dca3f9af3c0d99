// Round trip of a trivial command through the page server on loopback: one keep-alive client
// calling get_governor_state, as the page does every two seconds.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"

namespace {

using namespace zelqor;

void BM_PageServerRoundTrip(benchmark::State& state) {
  // The workspace folder is named after this process's id, so two runs at once do not share one,
  // and it is removed again at the end.
  const auto root = std::filesystem::temp_directory_path() / ("zelqor-bench-" + std::to_string(::getpid()));
  app::SetupInputs inputs;
  inputs.config = app::generate_context({});
  inputs.xdg_data_home = root.c_str();
  auto context = app::setup_app(std::move(inputs));
  // If setup fails, the benchmark is skipped with setup's error message instead of timing a broken
  // server.
  if (!context.ok()) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  bridge::CommandRegistry registry;
  app::register_commands(registry, **context);
  // The dispatcher passes each command's job to the app runtime's spawn.
  const bridge::Dispatcher dispatcher(registry, [&](std::function<void()> job) {
    (*context)->runtime().spawn(std::move(job));
  });
  // Port 0 leaves the choice of a free port to the system, and bind() returns it. The token must
  // match the header sent below.
  bridge::PageServer server(dispatcher, {}, bridge::PageServerOptions{0, "bench-token"});
  const int port = server.bind().value();
  // serve() blocks, so it runs on its own thread until stop() is called below.
  std::thread serving([&] { server.serve(); });
  {
    // A single keep-alive client reuses one connection for every call, as the page does. No-delay
    // stops small requests from being held back.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers{{"X-Zelqor-Token", "bench-token"}};
    for (auto _ : state) {
      auto response = client.Post("/ipc/get_governor_state", headers, "{}", "application/json");
      // Breaking out of the loop, rather than returning, still stops the server and joins its
      // thread.
      if (!response || response->status != 200) {
        state.SkipWithError("call failed");
        break;
      }
      benchmark::DoNotOptimize(response->body);
    }
  }
  server.stop();
  serving.join();
  // The app context is destroyed only after the server thread has ended, and before its data
  // folder is deleted.
  context.value().reset();
  std::filesystem::remove_all(root);
}
// Real time is used because the work happens on the server's threads, not on the thread being
// timed.
BENCHMARK(BM_PageServerRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
