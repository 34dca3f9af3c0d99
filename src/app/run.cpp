#include "app/run.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "app/command_table.hpp"
#include "app/desktop_loader.hpp"
#include "app/setup.hpp"
#include "app/window_transport.hpp"
#include "base/log.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"

namespace zelqor::app {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::app";
constexpr int kFatalExitStatus = 101;
constexpr int kUsageExitStatus = 2;

int stop_with(const std::string& message) {
  std::cerr << message << std::endl;
  return kFatalExitStatus;
}

// The executable's folder, which holds resources/ and the window module.
std::filesystem::path executable_dir() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : executable.parent_path();
}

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

Result<RunOptions, std::string> parse_run_options(std::span<const char* const> arguments) {
  RunOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") {
      options.help = true;
      return options;
    }
    if (argument == "--serve") {
      options.serve = true;
      continue;
    }
    if (argument == "--port" && i + 1 < arguments.size()) {
      const std::string_view value = arguments[++i];
      int port = -1;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return fail("invalid port: " + std::string(value));
      }
      options.port = port;
      continue;
    }
    return fail("unknown argument: " + std::string(argument));
  }
  return options;
}

int run(int argc, const char* const* argv, std::span<const bridge::EmbeddedAsset> page_assets) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (const int error = pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr); error != 0) {
    return stop_with("error while running zelqor: cannot block the stop signals: " + std::string(std::strerror(error)));
  }
  // A reader that went away (a closed page connection, a closed pipe on standard output) is an
  // error of that write, not a reason to end the process.
  signal(SIGPIPE, SIG_IGN);

  // Logging first, so that everything after it can report.
  const bool colour = log::colour_from_environment(std::getenv("NO_COLOR"));
  log::Filter filter = log::filter_from_environment(std::getenv("ZELQ_AUDIT_LOG"));
  try {
    log::install(std::move(filter), colour);
  } catch (const std::exception&) {
    return stop_with("Unable to install global subscriber");
  }

  const auto options = parse_run_options(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (!options.ok()) {
    std::cerr << options.error() << "\n" << kUsage << std::flush;
    return kUsageExitStatus;
  }
  if (options->help) {
    std::cout << kUsage << std::flush;
    return 0;
  }

  std::optional<AppConfig> config;
  bool context_failed = false;
  const bool thread_created = run_on_thread_with_stack(kContextStackBytes, [&] {
    try {
      config = generate_context(page_assets);
    } catch (...) {
      context_failed = true;
    }
  });
  if (!thread_created) return stop_with("unable to create thread with 8MiB stack");
  if (context_failed || !config) {
    std::cerr << "the application context failed during creation" << std::endl;
    return kFatalExitStatus;
  }

  const std::filesystem::path program_dir = executable_dir();
  SetupInputs inputs{std::move(*config), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), program_dir / "resources",
                     ServiceEndpoints::from_environment()};
  // The window layer (GTK, WebKit) is loaded only when a window may open.
  if (!options->serve && display_named(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
    const auto desktop = load_desktop(program_dir);
    if (!desktop.ok()) {
      log::warn(kLogTarget, "{}; serving the page instead", desktop.error());
    } else if ((*desktop)->open_display()) {
      const auto served = serve_in_window(**desktop, std::move(inputs), stop_signals);
      return served.ok() ? 0 : stop_with(served.error());
    }
  }

  auto context = setup_app(std::move(inputs));
  if (!context.ok()) return stop_with("Failed to setup app: " + context.error());
  AppContext& app = **context;

  bridge::CommandRegistry registry;
  register_commands(registry, app);
  const bridge::Dispatcher dispatcher(
      registry, [&app](std::function<void()> job) { app.runtime().spawn(std::move(job)); },
      [&app] { app.release_memory_soon(); });

  auto token = bridge::make_page_token();
  if (!token.ok()) return stop_with("error while running zelqor: " + token.error());
  bridge::PageServer server(dispatcher, app.config().assets, bridge::PageServerOptions{options->port, *token});
  const auto port = server.bind();
  if (!port.ok()) return stop_with("error while running zelqor: " + port.error());

  log::info(kLogTarget, "serving the page on 127.0.0.1:{} from {}", *port, app.data_dir().string());
  std::cout << server.page_address() << std::endl;
  serve_until_signalled(server, stop_signals);
  // Every call has had its reply; let the workers go before the table they ran from, then stop
  // the audits, so that "stopped" is said once nothing runs any more.
  app.runtime().shutdown();
  app.background().stop_and_join();
  log::info(kLogTarget, "stopped");
  return 0;
}

}  // namespace zelqor::app
