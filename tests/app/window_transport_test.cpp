#include "app/window_transport.hpp"

#include <gtest/gtest.h>

#include "app/test_app.hpp"
#include "window/admission.hpp"

namespace zelqor::app {
namespace {

using WindowTransport = test_support::AppTest;

// The window admits its own list of command names; every command of the table must be on it, or
// the page could not reach that command in the window.
TEST_F(WindowTransport, EveryCommandOfTheTableIsAdmittedInTheWindow) {
  std::size_t admitted_and_registered = 0;
  for (auto name : window::own_commands()) {
    if (registry_.find(name) != nullptr) ++admitted_and_registered;
  }
  EXPECT_GT(registry_.size(), 0u);
  EXPECT_EQ(admitted_and_registered, registry_.size());
}

}  // namespace
}  // namespace zelqor::app
