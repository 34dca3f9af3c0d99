/*
 * Runs one process from start to exit status. Stop signals are blocked before any thread exists,
 * logging is installed, arguments are parsed and the application config is generated on a thread
 * with a large stack. Without --serve and with a named display, the window module is loaded and
 * the page is served in the window; if loading fails or the display does not open, control falls
 * through to setup_app and the page server on 127.0.0.1. Fatal failures print to standard error
 * and exit 101, and argument errors exit 2.
 */
#include "app/run.hpp"

#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/desktop_loader.hpp"
#include "app/page_transport.hpp"
#include "app/setup.hpp"
#include "app/window_transport.hpp"
#include "base/log.hpp"
#include "bridge/page_server.hpp"

namespace zelqor::app {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::app";
constexpr int kFatalExitStatus = 101;
constexpr int kUsageExitStatus = 2;

// Prints to standard error and yields the fatal status, so that each failure path can return its
// result directly.
int stop_with(const std::string& message) {
  std::cerr << message << std::endl;
  return kFatalExitStatus;
}

// The executable's folder, which holds resources/ and the window module.
std::filesystem::path executable_dir() {
  std::error_code error;
  // If /proc/self/exe cannot be read, the current directory is used instead, and resources/ and
  // the window module are then looked for relative to the working directory.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : executable.parent_path();
}

}  // namespace

// Arguments are read left to right and the first problem fails. --help returns at once, so "--help
// --bogus" succeeds with help set, while "--bogus --help" fails on --bogus.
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
    // A trailing --port with no value fails this test and ends as an unknown argument. "--port
    // 80x" fails because from_chars stops before the end, and "--port 70000" fails the range
    // check.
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
  // This comes first because threads inherit the blocked mask, and that includes the context
  // thread started below.
  const auto stop_signals = block_stop_signals();
  if (!stop_signals.ok()) return stop_with("error while running zelqor: " + stop_signals.error());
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

  // argv[0] is skipped. An argc of 0 gives an empty span rather than a negative length.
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
  // An exception from generate_context is caught inside the thread and only recorded, so it never
  // leaves that thread. Either the flag or an empty config ends the run with status 101.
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
  // The environment pointers are read now and kept in SetupInputs until setup_app resolves the
  // data directory from them.
  SetupInputs inputs{std::move(*config), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), program_dir / "resources",
                     ServiceEndpoints::from_environment()};
  // The window layer (GTK, WebKit) is loaded only when a window may open.
  if (!options->serve && display_named(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
    // inputs is moved only on the branch that returns, so after a failed load, which only warns,
    // or a display that does not open, the page server below still has them.
    const auto desktop = load_desktop(program_dir);
    if (!desktop.ok()) {
      log::warn(kLogTarget, "{}; serving the page instead", desktop.error());
    } else if ((*desktop)->open_display()) {
      const auto served = serve_in_window(**desktop, std::move(inputs), *stop_signals);
      return served.ok() ? 0 : stop_with(served.error());
    }
  }

  // On the page-server path setup runs before serving; the window path runs it inside the window
  // instead.
  auto context = setup_app(std::move(inputs));
  if (!context.ok()) return stop_with("Failed to setup app: " + context.error());
  AppContext& app = **context;

  // A fresh token is made on each run and passed into the address the server prints.
  auto token = bridge::make_page_token();
  if (!token.ok()) return stop_with("error while running zelqor: " + token.error());
  // A port of 0, the default when --port is absent, lets the server choose any free port.
  const auto served = serve_page_until_signalled(app, app.config().assets,
                                                 bridge::PageServerOptions{options->port, *token}, *stop_signals);
  return served.ok() ? 0 : stop_with("error while running zelqor: " + served.error());
}

}  // namespace zelqor::app
