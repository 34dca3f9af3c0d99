/*
 * Builds a page's findings by running the four rule groups into one list in a fixed order. The
 * one-argument form first computes signals from the page and its three response headers.
 */
#include "audit/page_findings.hpp"

#include "audit/page_rules.hpp"
#include "audit/page_signals.hpp"

namespace zelqor::audit {

std::vector<Finding> page_findings(const PageFindingInput& input) {
  return page_findings(input, compute_page_signals(input.page, ResponseTexts{input.content_type, input.link_header,
                                                                            input.x_robots_tag}));
}

std::vector<Finding> page_findings(const PageFindingInput& input, const PageSignals& signals) {
  std::vector<Finding> findings;
  append_response_findings(input, signals, findings);
  append_on_page_findings(input, signals, findings);
  append_answer_findings(input, signals, findings);
  // Local rules add to the list only when the input asks for them.
  if (input.local_applies) {
    append_local_findings(signals, findings);
  }
  return findings;
}

}  // namespace zelqor::audit
