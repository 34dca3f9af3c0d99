// The application in a process of its own for the tests that end or kill it: the program's own
// set-up, command table and page server on a workspace under $XDG_DATA_HOME, ended by SIGINT or
// SIGTERM exactly as the program is, but with test services:
// - a discovery that may visit loopback hosts (the fixture sites) and waits only a millisecond
//   between batches;
// - ZELQ_DOH_URL, ZELQ_RDAP_BOOTSTRAP_URL and ZELQ_IDP_URL as the program reads them;
// - ZELQ_TEST_PROBE_TO: libcurl connect-to entries ("HOST:PORT:127.0.0.1:PORT", comma-separated)
//   that send the domain lookup's HTTP probes to a fixture;
// - ZELQ_TEST_AUTH_DIR: a folder holding auth.json; sign-in then keeps its session in memory and
//   its browser follows the sign-in page back to the callback at once.
// Prints the page address like the program.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/page_transport.hpp"
#include "app/setup.hpp"
#include "backlinks/address_policy.hpp"
#include "support/fake_identity_provider.hpp"
#include "support/memory_credential_store.hpp"

namespace {

using namespace zelqor;

std::vector<std::string> comma_separated(const char* text) {
  std::vector<std::string> items;
  if (text == nullptr) return items;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// A keychain in memory and a browser that signs in at once: it opens the sign-in page and
// follows its redirect to the callback.
auth::SignInServices test_sign_in_services() {
  auth::SignInServices services = auth::system_sign_in_services();
  services.store = std::make_shared<test_support::MemoryCredentialStore>();
  services.open_browser = [](const std::string& url) -> Status<std::string> {
    const auto page = test_support::browser_get(url);
    if (!page || page->location.empty()) return fail(std::string("the sign-in page did not send the browser back"));
    test_support::browser_get(page->location);
    return {};
  };
  return services;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: system_app_process TOKEN\n";
    return 2;
  }
  const auto stop_signals = app::block_stop_signals();
  if (!stop_signals.ok()) {
    std::cerr << stop_signals.error() << std::endl;
    return 101;
  }
  app::SetupInputs inputs;
  inputs.config = app::generate_context({});
  inputs.xdg_data_home = std::getenv("XDG_DATA_HOME");
  inputs.home = std::getenv("HOME");
  inputs.endpoints = app::ServiceEndpoints::from_environment();
  if (const char* auth_dir = std::getenv("ZELQ_TEST_AUTH_DIR")) {
    inputs.resource_dir = auth_dir;
    inputs.sign_in = test_sign_in_services();
  }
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
  application.domain_lookup().client_options().connect_to = comma_separated(std::getenv("ZELQ_TEST_PROBE_TO"));

  const auto served = app::serve_page_until_signalled(application, bridge::AssetTable(),
                                                      bridge::PageServerOptions{0, argv[1]}, *stop_signals);
  if (!served.ok()) {
    std::cerr << served.error() << std::endl;
    return 101;
  }
  return 0;
}
