/*
 * Checks the rule that decides whether the page may run a command: admit takes a command name and
 * a CallSource (window label, page address, optional Origin header) and answers Admitted, NotFound
 * or NotAllowed, and refusal_text turns a refusal into the message the page receives. Names must
 * match an entry of own_commands exactly, any "plugin:" name is NotAllowed rather than NotFound,
 * and the source must be the "main" window on the own page with no foreign origin.
 */
#include "window/admission.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

// The root of the own scheme; the table reuses it so that each case changes only the field it
// tests.
constexpr std::string_view kOwnPage = "zelqor://localhost/";

// The one source every admitted call in this file shares: label "main", the own page and no Origin
// header.
CallSource main_window_page() { return {.window_label = "main", .page_address = kOwnPage, .origin = std::nullopt}; }

TEST(AdmissionTest, EveryOwnCommandIsAdmittedFromTheMainWindow) {
  // Pins the list at 28 names, so adding or dropping a command needs this test changed; the set
  // then catches a duplicate, which would leave 27 distinct names.
  ASSERT_EQ(own_commands().size(), 28u);
  std::set<std::string_view> distinct(own_commands().begin(), own_commands().end());
  EXPECT_EQ(distinct.size(), 28u);
  for (auto command : own_commands()) {
    EXPECT_EQ(admit(command, main_window_page()), Admission::Admitted) << command;
    // An admitted call has no refusal message.
    EXPECT_EQ(refusal_text(Admission::Admitted, command), std::nullopt);
  }
}

struct Case {
  std::string_view name;
  std::string_view command;
  CallSource source;
  Admission expected;
};

// Matching is exact and case-sensitive for both the command and the label ("Main" is refused). A
// "plugin:" prefix is refused even before an own name, and an Origin of "null" or of another site
// is refused even on the own page.
TEST(AdmissionTest, Table) {
  const Case cases[] = {
      {"own command", "get_run", main_window_page(), Admission::Admitted},
      {"own command, page below the root", "list_sites",
       {"main", "zelqor://localhost/index.html#top", std::nullopt}, Admission::Admitted},
      {"own origin named in the Origin header", "get_run", {"main", kOwnPage, "zelqor://localhost"},
       Admission::Admitted},
      {"wrong case", "Get_run", main_window_page(), Admission::NotFound},
      {"upper case", "GET_RUN", main_window_page(), Admission::NotFound},
      {"trailing blank", "get_run ", main_window_page(), Admission::NotFound},
      {"unknown name", "delete_everything", main_window_page(), Admission::NotFound},
      {"empty name", "", main_window_page(), Admission::NotFound},
      {"shell spawn", "plugin:shell|spawn", main_window_page(), Admission::NotAllowed},
      {"shell open", "plugin:shell|open", main_window_page(), Admission::NotAllowed},
      {"file write", "plugin:fs|write_file", main_window_page(), Admission::NotAllowed},
      {"dialog", "plugin:dialog|message", main_window_page(), Admission::NotAllowed},
      {"core window", "plugin:window|title", main_window_page(), Admission::NotAllowed},
      {"plugin prefix on an own name", "plugin:get_run", main_window_page(), Admission::NotAllowed},
      {"another window", "get_run", {"settings", kOwnPage, std::nullopt}, Admission::NotAllowed},
      {"unlabelled view", "get_run", {"", kOwnPage, std::nullopt}, Admission::NotAllowed},
      {"label differs in case", "get_run", {"Main", kOwnPage, std::nullopt}, Admission::NotAllowed},
      {"view left the scheme", "get_run", {"main", "https://example.com/", std::nullopt},
       Admission::NotAllowed},
      {"look-alike host", "get_run", {"main", "zelqor://localhost.example/", std::nullopt},
       Admission::NotAllowed},
      {"no page yet", "get_run", {"main", "", std::nullopt}, Admission::NotAllowed},
      {"foreign frame", "get_run", {"main", kOwnPage, "https://example.com"}, Admission::NotAllowed},
      {"opaque origin", "get_run", {"main", kOwnPage, "null"}, Admission::NotAllowed},
      {"plugin from another window", "plugin:fs|read_file", {"other", kOwnPage, std::nullopt},
       Admission::NotAllowed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admit(c.command, c.source), c.expected) << c.name;
  }
}

TEST(AdmissionTest, RefusalsNameTheCommandAsSent) {
  // The message carries the name exactly as sent, not lower-cased or trimmed.
  EXPECT_EQ(refusal_text(Admission::NotFound, "Get_run"), "Command Get_run not found");
  EXPECT_EQ(refusal_text(Admission::NotAllowed, "plugin:shell|spawn"), "Command plugin:shell|spawn not allowed");
}

}  // namespace
}  // namespace zelqor::window
