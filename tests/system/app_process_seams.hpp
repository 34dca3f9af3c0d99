#pragma once

// The switches of the application process's test seams (app_process_main.cpp) and the lines it
// prints when one of them holds its work open, shared with the tests that set and wait for them.

#include <string_view>

namespace zelqor::system_tests {

// A site audit's save writes a page a step and waits after its first step for the stop.
inline constexpr std::string_view kHoldSiteSaveVariable = "ZELQ_TEST_HOLD_SITE_SAVE";
inline constexpr std::string_view kSiteSaveHeldLine = "test seam: site save held after its first step";

// A backlink source's parse may take minutes of processor time, and says when it is under way.
inline constexpr std::string_view kLongBacklinkParseVariable = "ZELQ_TEST_LONG_BACKLINK_PARSE";
inline constexpr std::string_view kBacklinkParseUnderWayLine = "test seam: backlink source parse under way";

}  // namespace zelqor::system_tests
