#pragma once

// Signals derived from one extracted page. The page rules, the page scoring and the site analysis
// all use these definitions, so that a page's findings, scores and evidence agree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// Runs of non-white-space characters in the body text (Unicode White_Space separates words).
std::size_t body_word_count(const crawler::ParsedPage& page);

// The JSON-LD blocks joined by line feeds, fully Unicode lower-cased; empty without blocks.
std::string json_ld_text(const crawler::ParsedPage& page);

// Blocks that each parse as exactly one JSON document.
std::size_t valid_json_ld_blocks(const crawler::ParsedPage& page);

// Whether a heading reads as a question: ends with "?" or opens with a question word.
bool question_heading(std::string_view heading);

// H2 and H3 headings that read as questions.
std::size_t question_count(const crawler::ParsedPage& page);

// Contains-tests on the lower-cased JSON-LD text; quoted names match JSON keys only.
struct EntitySignals {
  bool local_business = false;
  bool address = false;
  bool telephone = false;
  bool area_served = false;
  bool same_as = false;
  bool geo = false;

  friend bool operator==(const EntitySignals&, const EntitySignals&) = default;
};

EntitySignals entity_signals(std::string_view lower_json_ld_text);

// Whether `text`, ASCII lower-cased, contains "noindex".
bool blocks_indexing(std::string_view robots_directives);

bool is_indexable(const crawler::ParsedPage& page, std::optional<std::string_view> x_robots_tag,
                  std::uint16_t status_code);

// An application mount point, three or more scripts and fewer than 80 words of source text.
bool client_render_risk(const crawler::ParsedPage& page);
// The same test with the page's body word count already known.
bool client_render_risk(const crawler::ParsedPage& page, std::size_t word_count);

// The distinct URL texts of a link list; the set views the list's texts.
std::unordered_set<std::string_view> unique_link_set(const std::vector<url::Url>& links);

// The values every rule and score of one page shares, computed once per call.
struct PageSignals {
  std::size_t word_count = 0;
  std::string json_ld_text;
  std::size_t json_ld_blocks = 0;
  std::size_t valid_json_ld_blocks = 0;
  std::size_t question_count = 0;
  EntitySignals entities;

  // The lower-cased JSON-LD text contains `lower_needle`.
  [[nodiscard]] bool json_ld_mentions(std::string_view lower_needle) const {
    return json_ld_text.find(lower_needle) != std::string::npos;
  }
};

PageSignals compute_page_signals(const crawler::ParsedPage& page);
// The same with the page's body word count already known (its body text may be gone).
PageSignals compute_page_signals(const crawler::ParsedPage& page, std::size_t word_count);

}  // namespace zelqor::audit
