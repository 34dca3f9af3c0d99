/*
 * Checks is_own_page_address: the scheme must be zelqor and the host exactly localhost with no
 * port, while path, query and fragment may be anything. An address with no host, or an empty one,
 * is refused.
 */
#include "window/window_options.hpp"

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

TEST(WindowOptionsTest, OwnPageAddresses) {
  const struct {
    std::string_view address;
    bool own;
  } cases[] = {
      {"zelqor://localhost", true},
      {"zelqor://localhost/", true},
      {"zelqor://localhost/index.html?x=1#y", true},
      {"zelqor://localhost.example/", false},
      {"zelqor://localhost:8080/", false},
      {"zelqor://other/", false},
      {"https://localhost/", false},
      {"zelqor:", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_page_address(c.address), c.own) << c.address;
  }
}

}  // namespace
}  // namespace zelqor::window
