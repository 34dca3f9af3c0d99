/*
 * Serves the page inside the desktop window. The seams passed to the window module look up
 * embedded assets and forward page calls to a dispatcher. The set-up callback, which run_desktop
 * invokes, builds the context, registers the commands and creates that dispatcher inside a Serving
 * that outlives the window run. After run_desktop returns, the application is stopped before
 * Serving, and with it the command table, is destroyed.
 */
#include "app/window_transport.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <optional>

#include "app/command_table.hpp"
#include "base/log.hpp"
#include "bridge/assets.hpp"
#include "bridge/dispatch.hpp"

namespace zelqor::app {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::app::window";

// Each lookup decompresses the asset again. An unknown path gives nullopt silently, while a failed
// decompression is logged and also gives nullopt. The table is captured by value, so the lookup
// does not depend on inputs after they are moved.
window::AssetLookup asset_lookup(bridge::AssetTable assets) {
  return [assets](std::string_view path) -> std::optional<window::Asset> {
    const bridge::EmbeddedAsset* asset = assets.find(path);
    if (asset == nullptr) return std::nullopt;
    auto bytes = bridge::decompress_asset(*asset);
    if (!bytes) {
      log::error(kLogTarget, "embedded asset {} does not decompress", asset->path);
      return std::nullopt;
    }
    return window::Asset{std::move(*bytes), std::string(bridge::content_type_for(asset->path))};
  };
}

// What the set-up hook builds; commands reach it only once the hook has returned.
struct Serving {
  std::unique_ptr<AppContext> app;
  bridge::CommandRegistry registry;
  // Empty until the set-up callback emplaces it, after the registry has been filled.
  std::optional<bridge::Dispatcher> dispatcher;
};

}  // namespace

Result<void, std::string> serve_in_window(const window::DesktopEntry& desktop, SetupInputs inputs,
                                          const sigset_t& stop_signals) {
  Serving serving;
  window::PageSeams seams{
      .assets = asset_lookup(inputs.config.assets),
      .dispatch =
          [&serving](std::string command, std::string body, window::ReplySink reply) {
            // The page's body is handed on as JSON, and each reply is turned into envelope text
            // before it goes back through the window's sink.
            serving.dispatcher->dispatch(command, bridge::CallBody::json(std::move(body)),
                                         [reply = std::move(reply)](bridge::Reply sent) {
                                           reply(bridge::envelope_text(std::move(sent)));
                                         });
          },
  };

  // This changes only the calling thread's mask, which threads started from here on inherit, so
  // the window loop can receive SIGINT and SIGTERM.
  if (const int error = pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr); error != 0) {
    return fail("error while running zelqor: cannot unblock the stop signals: " + std::string(std::strerror(error)));
  }
  auto ran = desktop.run_desktop(std::move(seams), [&]() -> Result<void, std::string> {
    // inputs is moved into setup only here, inside the callback, so a setup failure becomes the
    // window run's error with its full message.
    auto context = setup_app(std::move(inputs));
    if (!context.ok()) return fail("Failed to setup app: " + context.error());
    serving.app = std::move(*context);
    register_commands(serving.registry, *serving.app);
    serving.dispatcher.emplace(
        serving.registry, [app = serving.app.get()](std::function<void()> job) { app->runtime().spawn(std::move(job)); },
        [app = serving.app.get()] { app->release_memory_soon(); });
    log::info(kLogTarget, "showing the page in the window, workspace {}", serving.app->data_dir().string());
    return {};
  });

  // Before the table the commands ran from goes.
  if (serving.app) serving.app->stop();
  log::info(kLogTarget, "stopped");
  // Returns the window's result, which is the setup failure when the callback failed; the stop
  // above has run in either case.
  return ran;
}

}  // namespace zelqor::app
