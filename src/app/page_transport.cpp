#include "app/page_transport.hpp"

#include <pthread.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <utility>

#include "app/command_table.hpp"
#include "base/log.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/registry.hpp"

namespace zelqor::app {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::app";

// Serves until SIGINT or SIGTERM arrives. The signals are blocked in every thread (the mask is
// set before any thread starts) and taken by one waiter thread with sigwait.
void serve_until_signalled(bridge::PageServer& server, const sigset_t& signals) {
  std::thread waiter([&server, &signals] {
    int received = 0;
    if (const int error = sigwait(&signals, &received); error != 0) {
      log::error(kLogTarget, "waiting for a stop signal failed: {}", std::strerror(error));
    }
    server.stop();
  });
  const pthread_t waiter_handle = waiter.native_handle();
  server.serve();
  // Serving can also end on its own; wake the waiter with a signal it is waiting for.
  pthread_kill(waiter_handle, SIGTERM);
  waiter.join();
}

}  // namespace

Result<sigset_t, std::string> block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (const int error = pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr); error != 0) {
    return fail("cannot block the stop signals: " + std::string(std::strerror(error)));
  }
  return stop_signals;
}

Result<void, std::string> serve_page_until_signalled(AppContext& app, bridge::AssetTable assets,
                                                     bridge::PageServerOptions options, const sigset_t& stop_signals) {
  bridge::CommandRegistry registry;
  register_commands(registry, app);
  const bridge::Dispatcher dispatcher(
      registry, [&app](std::function<void()> job) { app.runtime().spawn(std::move(job)); },
      [&app] { app.release_memory_soon(); });

  bridge::PageServer server(dispatcher, assets, std::move(options));
  const auto port = server.bind();
  if (!port.ok()) return fail(port.error());

  log::info(kLogTarget, "serving the page on 127.0.0.1:{} from {}", *port, app.data_dir().string());
  std::cout << server.page_address() << std::endl;
  serve_until_signalled(server, stop_signals);
  // Before the table the commands ran from goes, and so that "stopped" is said once nothing runs
  // any more.
  app.stop();
  log::info(kLogTarget, "stopped");
  return {};
}

}  // namespace zelqor::app
