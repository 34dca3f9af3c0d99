// The application in a process of its own for the tests that end or kill it: the program's own
// set-up, command table and page server on a workspace under $XDG_DATA_HOME, ended by SIGINT or
// SIGTERM exactly as the program is, but with test services:
// - a discovery that may visit loopback hosts (the fixture sites) and waits only a millisecond
//   between batches;
// - a site audit's robots.txt and sitemap requests that may take 10 minutes, so that only the
//   stop ends one that never answers;
// - ZELQ_DOH_URL, ZELQ_RDAP_BOOTSTRAP_URL and ZELQ_IDP_URL as the program reads them;
// - ZELQ_TEST_PROBE_TO: libcurl connect-to entries ("HOST:PORT:127.0.0.1:PORT", comma-separated)
//   that send the domain lookup's HTTP probes to a fixture;
// - ZELQ_TEST_AUTH_DIR: a folder holding auth.json; sign-in then keeps its session in memory and
//   its browser follows the sign-in page back to the callback at once;
// - ZELQ_TEST_HOLD_SITE_SAVE (any value): a site audit's save writes each page in a step of its
//   own and, after its first step, prints "test seam: site save held after its first step" and
//   waits until the application's stop is requested, so that the end comes in the middle of a save;
// - ZELQ_TEST_LONG_BACKLINK_PARSE (any value): the parse of a checked backlink source may take 10
//   minutes of processor time, and the first time it asks whether to stop it prints "test seam:
//   backlink source parse under way"; the seam itself never stops it, only the application's stop
//   can end it early.
// Prints the page address like the program.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_transport.hpp"
#include "app/setup.hpp"
#include "audit/site_audit_storage.hpp"
#include "backlinks/address_policy.hpp"
#include "crawler/html_document.hpp"
#include "support/fake_identity_provider.hpp"
#include "support/memory_credential_store.hpp"
#include "system/app_process_seams.hpp"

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

bool switched_on(std::string_view variable) { return std::getenv(std::string(variable).c_str()) != nullptr; }

// Whole lines, flushed at once: the test reads standard output for them while the work goes on.
void print_line(std::string_view line) { std::cout << (std::string(line) + "\n") << std::flush; }

// Every page a step of its own; after the first step the save waits for the end of the
// application, however long, so that the end surely comes between two steps. It waits on the
// stop token itself, the one the save consults, so that the save finds the stop when it goes on.
audit::SaveSteps held_site_save(std::stop_token stop) {
  audit::SaveSteps steps;
  steps.step_time = std::chrono::milliseconds(0);
  steps.between_steps = [stop = std::move(stop), printed = std::make_shared<std::atomic<bool>>(false)] {
    if (!printed->exchange(true)) print_line(system_tests::kSiteSaveHeldLine);
    std::mutex mutex;
    std::condition_variable_any never_notified;
    std::unique_lock lock(mutex);
    never_notified.wait(lock, stop, [] { return false; });
  };
  return steps;
}

// A parse far longer than the test's deadline for the end; it announces itself the first time
// it asks whether to stop, and never asks to stop itself.
crawler::ParseBudget long_backlink_parse() {
  crawler::ParseBudget budget;
  budget.processor_time = std::chrono::minutes(10);
  budget.interrupted = [printed = std::make_shared<std::atomic<bool>>(false)] {
    if (!printed->exchange(true)) print_line(system_tests::kBacklinkParseUnderWayLine);
    return false;
  };
  return budget;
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
  application.audit_options().robots_request.timeout = std::chrono::minutes(10);
  application.audit_options().sitemap_request.timeout = std::chrono::minutes(10);
  application.domain_lookup().client_options().connect_to = comma_separated(std::getenv("ZELQ_TEST_PROBE_TO"));
  if (switched_on(system_tests::kHoldSiteSaveVariable)) {
    application.audit_options().save_steps = held_site_save(application.stop_signal().token());
  }
  if (switched_on(system_tests::kLongBacklinkParseVariable)) {
    application.backlink_parse_budget() = long_backlink_parse();
  }

  const auto served = app::serve_page_until_signalled(application, bridge::AssetTable(),
                                                      bridge::PageServerOptions{0, argv[1]}, *stop_signals);
  if (!served.ok()) {
    std::cerr << served.error() << std::endl;
    return 101;
  }
  return 0;
}
