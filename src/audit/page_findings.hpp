#pragma once

// The page rule set: 41 rules judged in a fixed order against one fetched and extracted page.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "audit/finding.hpp"
#include "audit/page_signals.hpp"
#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// What the rules read of one page and its fetch. Borrowed for the duration of the call.
struct PageFindingInput {
  const crawler::ParsedPage& page;
  std::uint16_t status_code = 0;
  const url::Url& final_url;
  const url::Url& requested_url;
  std::uint64_t html_bytes = 0;  // after content decoding
  std::uint64_t response_ms = 0;
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> link_header;   // all values joined
  std::optional<std::string_view> x_robots_tag;  // all values joined
  bool local_applies = false;                    // run the local-business rules
};

// The findings of the page in rule order: technical and on-page rules, then answer, generative
// and local rules. Never fails; missing facts are themselves findings.
std::vector<Finding> page_findings(const PageFindingInput& input);
// The same with the page's signals already computed, on the whole texts of the page and its
// response; the rules then quote the texts of `input`, which may be cut.
std::vector<Finding> page_findings(const PageFindingInput& input, const PageSignals& signals);

}  // namespace zelqor::audit
