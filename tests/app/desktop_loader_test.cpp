/*
 * Tests two helpers of the desktop loader. display_named should accept a display when either of
 * its two variables is non-null and non-empty. load_desktop should fail for a missing module file
 * and for a file that is not a shared object, with both errors starting with the module's full
 * path.
 */
#include "app/desktop_loader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace zelqor::app {
namespace {

TEST(DesktopLoader, ADisplayIsNamedByEitherVariableWhenNotEmpty) {
  EXPECT_TRUE(display_named(":0", nullptr));
  EXPECT_TRUE(display_named(nullptr, "wayland-0"));
  EXPECT_TRUE(display_named("", "wayland-0"));
  EXPECT_FALSE(display_named(nullptr, nullptr));
  EXPECT_FALSE(display_named("", ""));
}

TEST(DesktopLoader, AMissingOrBrokenModuleIsReportedWithItsPath) {
  const test_support::TempDir dir("zelqor-desktop-loader");
  const std::string path = (dir.path() / window::kDesktopModuleFile).string();
  const auto missing = load_desktop(dir.path());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("cannot load the window module " + path + ": ")) << missing.error();

  // Writing plain text at the module path turns the missing case into a broken one, and the error
  // must keep the same prefix.
  std::ofstream(path) << "not a shared object";
  const auto broken = load_desktop(dir.path());
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().starts_with("cannot load the window module " + path + ": ")) << broken.error();
}

}  // namespace
}  // namespace zelqor::app
