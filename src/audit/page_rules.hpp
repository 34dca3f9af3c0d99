#pragma once

// The four groups of page rules that page_findings runs in order. Each group appends the findings
// of its rules, in rule order, to the list. Rules decide on the page's signals, worked out on its
// whole texts, and quote the page's texts, which a site crawl keeps cut to a fixed length.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/finding.hpp"
#include "audit/page_findings.hpp"
#include "audit/page_signals.hpp"

namespace zelqor::audit {

// Rules 1-10: response, indexing and document-head rules.
void append_response_findings(const PageFindingInput& input, const PageSignals& signals,
                              std::vector<Finding>& findings);

// Rules 11-22: title, description, canonical, headings, viewport, images, links, rendering,
// content depth and Open Graph.
void append_on_page_findings(const PageFindingInput& input, const PageSignals& signals,
                             std::vector<Finding>& findings);

// Rules 23-29: structured data, answer structure and generative-engine readiness.
void append_answer_findings(const PageFindingInput& input, const PageSignals& signals,
                            std::vector<Finding>& findings);

// Rules 30-34: local-business identity; page_findings runs them only when local rules apply.
void append_local_findings(const PageSignals& signals, std::vector<Finding>& findings);

}  // namespace zelqor::audit
