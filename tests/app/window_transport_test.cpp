#include "app/window_transport.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "window/admission.hpp"

namespace zelqor::app {
namespace {

namespace fs = std::filesystem;

// The window admits its own list of command names; every command of the table must be on it, or
// the page could not reach that command in the window.
TEST(WindowTransport, EveryCommandOfTheTableIsAdmittedInTheWindow) {
  const fs::path root = fs::temp_directory_path() / ("zelqor-window-table-" + std::to_string(::getpid()));
  fs::remove_all(root);
  SetupInputs inputs;
  inputs.config = generate_context({});
  inputs.xdg_data_home = root.c_str();
  {
    auto context = setup_app(std::move(inputs));
    ASSERT_TRUE(context.ok()) << context.error();
    bridge::CommandRegistry registry;
    register_commands(registry, **context);
    std::size_t admitted_and_registered = 0;
    for (auto name : window::own_commands()) {
      if (registry.find(name) != nullptr) ++admitted_and_registered;
    }
    EXPECT_GT(registry.size(), 0u);
    EXPECT_EQ(admitted_and_registered, registry.size());
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zelqor::app
