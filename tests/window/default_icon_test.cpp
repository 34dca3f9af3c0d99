#include "window/default_icon.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

TEST(DefaultIconTest, IsA32By32RgbaImageWithTransparentCorners) {
  const auto pixels = default_icon_pixels();
  ASSERT_EQ(pixels.size(), 4096u);
  auto icon = default_icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(icon.get()), 4);
  // Rounded tile: the corner is clear, the middle is opaque.
  EXPECT_EQ(pixels[3], 0);
  const std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(pixels[centre + 3], 255);
  // The pixbuf shows exactly the compiled-in pixels.
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), gdk_pixbuf_read_pixels(icon.get())));
}

}  // namespace
}  // namespace zelqor::window
