/*
 * Checks judge_navigation, which takes the target address, two flags and a target name and answers
 * Allow, Refuse or OpenExternally, and opens_in_system_handler, which says whether a scheme goes
 * to the desktop's opener. Only the own origin may load in place; a new window is never opened
 * inside the app.
 */
#include "window/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

// Allow needs scheme zelqor and host exactly localhost, with or without a path or fragment.
// OpenExternally needs both flags set, the target "_blank" and a scheme the system handler takes;
// a file, javascript or own-page address is refused even then, as is a named target or the case
// with the second flag false.
TEST(NavigationPolicyTest, Table) {
  const struct {
    std::string_view name;
    NavigationRequest request;
    NavigationVerdict expected;
  } cases[] = {
      {"start page", {"zelqor://localhost/", false, false, ""}, NavigationVerdict::Allow},
      {"own page, link", {"zelqor://localhost/index.html#runs", false, true, ""}, NavigationVerdict::Allow},
      {"bare origin", {"zelqor://localhost", false, false, ""}, NavigationVerdict::Allow},
      {"web page in place", {"https://example.com/", false, true, ""}, NavigationVerdict::Refuse},
      {"script sends the view away", {"http://127.0.0.1:8080/", false, false, ""}, NavigationVerdict::Refuse},
      {"file", {"file:///etc/passwd", false, false, ""}, NavigationVerdict::Refuse},
      {"look-alike host", {"zelqor://localhost.example/", false, false, ""}, NavigationVerdict::Refuse},
      {"other host on our scheme", {"zelqor://other/", false, false, ""}, NavigationVerdict::Refuse},
      {"blank link, https", {"https://example.com/a", true, true, "_blank"}, NavigationVerdict::OpenExternally},
      {"blank link, http", {"http://example.com/", true, true, "_blank"}, NavigationVerdict::OpenExternally},
      {"blank link, mailto", {"mailto:someone@example.com", true, true, "_blank"},
       NavigationVerdict::OpenExternally},
      {"blank link, tel", {"tel:+441234", true, true, "_blank"}, NavigationVerdict::OpenExternally},
      {"blank link, upper-case scheme", {"HTTPS://example.com/", true, true, "_blank"},
       NavigationVerdict::OpenExternally},
      {"blank link, file", {"file:///etc/passwd", true, true, "_blank"}, NavigationVerdict::Refuse},
      {"blank link, javascript", {"javascript:alert(1)", true, true, "_blank"}, NavigationVerdict::Refuse},
      {"blank link, own page", {"zelqor://localhost/", true, true, "_blank"}, NavigationVerdict::Refuse},
      {"named target", {"https://example.com/", true, true, "reports"}, NavigationVerdict::Refuse},
      {"new window from a form", {"https://example.com/", true, false, "_blank"}, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.request), c.expected) << c.name;
  }
}

// The scheme is compared without regard to case ("Mailto" passes) and must match whole ("httpsx"
// fails). An address with no scheme, or with an empty one before the colon, is refused, and ftp is
// not among the accepted schemes.
TEST(NavigationPolicyTest, SystemHandlerSchemes) {
  EXPECT_TRUE(opens_in_system_handler("https://example.com"));
  EXPECT_TRUE(opens_in_system_handler("Mailto:a@b"));
  EXPECT_FALSE(opens_in_system_handler("httpsx://example.com"));
  EXPECT_FALSE(opens_in_system_handler("ftp://example.com"));
  EXPECT_FALSE(opens_in_system_handler("example.com"));
  EXPECT_FALSE(opens_in_system_handler(""));
  EXPECT_FALSE(opens_in_system_handler(":https"));
}

}  // namespace
}  // namespace zelqor::window
