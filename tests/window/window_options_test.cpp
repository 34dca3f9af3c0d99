#include "window/window_options.hpp"

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

TEST(WindowOptionsTest, MainWindow) {
  const auto options = main_window_options();
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.title, "zelqor");
  EXPECT_EQ(options.width, 1280);
  EXPECT_EQ(options.height, 820);
  EXPECT_EQ(options.min_width, 360);
  EXPECT_EQ(options.min_height, 640);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.decorated);
#ifdef NDEBUG
  EXPECT_FALSE(options.devtools);
#else
  EXPECT_TRUE(options.devtools);
#endif
}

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
