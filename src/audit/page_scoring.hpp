#pragma once

// The twelve sub-scores of one page.

#include "audit/scores.hpp"

namespace zelqor::audit {

// All twelve sub-scores of the page, local ones included; the caller clears those when local
// scoring does not apply.
ScoreBreakdown score_page(const PageContext& context);

}  // namespace zelqor::audit
