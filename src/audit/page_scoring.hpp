#pragma once

// The twelve sub-scores of one page.

#include "audit/page_signals.hpp"
#include "audit/scores.hpp"

namespace zelqor::audit {

// All twelve sub-scores of the page, local ones included; the caller clears those when local
// scoring does not apply.
ScoreBreakdown score_page(const PageContext& context);
// The same with the page's signals already computed, on the whole texts of the page and its
// response.
ScoreBreakdown score_page(const PageContext& context, const PageSignals& signals);

}  // namespace zelqor::audit
