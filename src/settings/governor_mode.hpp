#pragma once

// The performance preference of the settings record; the resource governor reports its own mode in
// the same terms.

namespace zelqor::settings {

enum class GovernorMode { Polite, Performance, Background };

}  // namespace zelqor::settings
