// The application in a process of its own for the tests that kill it: the program's own set-up,
// command table and page server on a workspace under $XDG_DATA_HOME, but with a discovery that
// may visit loopback hosts (the fixture sites) and waits only a millisecond between batches.
// Prints the page address like the program and serves until it is killed.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "backlinks/address_policy.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"
#include "bridge/registry.hpp"

int main(int argc, char** argv) {
  using namespace zelqor;
  if (argc != 2) {
    std::cerr << "usage: system_app_process TOKEN\n";
    return 2;
  }
  app::SetupInputs inputs;
  inputs.config = app::generate_context({});
  inputs.xdg_data_home = std::getenv("XDG_DATA_HOME");
  inputs.home = std::getenv("HOME");
  auto context = app::setup_app(std::move(inputs));
  if (!context.ok()) {
    std::cerr << "Failed to setup app: " << context.error() << std::endl;
    return 101;
  }
  app::AppContext& application = **context;
  application.discovery_options().address_policy = [](const http::PeerAddress& address) {
    return address.bytes[0] == 127 || backlinks::is_public_address(address);
  };
  application.discovery_options().interface_addresses = [] { return std::vector<http::PeerAddress>(); };
  application.discovery_options().batch_pause = std::chrono::milliseconds(1);

  bridge::CommandRegistry registry;
  app::register_commands(registry, application);
  const bridge::Dispatcher dispatcher(
      registry, [&application](std::function<void()> job) { application.runtime().spawn(std::move(job)); });
  bridge::PageServer server(dispatcher, bridge::AssetTable(), bridge::PageServerOptions{0, argv[1]});
  const auto port = server.bind();
  if (!port.ok()) {
    std::cerr << port.error() << std::endl;
    return 101;
  }
  std::cout << server.page_address() << std::endl;
  server.serve();
  return 0;
}
