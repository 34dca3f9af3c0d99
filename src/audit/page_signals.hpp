#pragma once

// Signals derived from one extracted page. The page rules, the page scoring and the site analysis
// all use these definitions, so that a page's findings, scores and evidence agree.

#include <cstddef>
#include <bitset>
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

// The response header texts that the page's rules and scores read beside the page.
struct ResponseTexts {
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> link_header;   // all values joined
  std::optional<std::string_view> x_robots_tag;  // all values joined
};

// The names the rules and scores look for in the lower-cased JSON-LD text, each with its double
// quotes where it stands for a key.
enum class JsonLdName {
  Id,             // "@id"
  FaqPage,        // faqpage
  Author,         // "author"
  Publisher,      // "publisher"
  Organization,   // "organization"
  LocalBusiness,  // localbusiness
  DatePublished,  // "datepublished"
  DateModified,   // "datemodified"
};
inline constexpr std::size_t kJsonLdNames = 8;

// The values every rule and score of one page shares, worked out once per page on the page's whole
// texts and its whole response header texts. A site crawl keeps them beside texts held to a fixed
// length (audit/crawled_record.hpp): rules and scores decide on these, and quote the kept texts.
struct PageSignals {
  std::size_t word_count = 0;
  std::size_t json_ld_blocks = 0;
  std::size_t valid_json_ld_blocks = 0;
  std::size_t question_count = 0;  // over every h2 and h3 heading
  EntitySignals entities;
  std::bitset<kJsonLdNames> json_ld_names;  // by JsonLdName

  std::size_t title_length = 0;        // code points of the title as extracted; 0 without one
  std::size_t description_length = 0;  // code points of the trimmed description; 0 without one
  std::size_t h1_count = 0;
  std::size_t h2_count = 0;
  std::size_t h3_count = 0;
  bool meta_robots_noindex = false;  // blocks_indexing of the robots meta tag
  bool x_robots_noindex = false;     // blocks_indexing of the X-Robots-Tag header

  // The canonical as declared (the HTML canonical, else the Link header's), held to the kept length
  // for quoting; whether the whole text parses as an absolute URL.
  std::optional<std::string> canonical_candidate;
  bool canonical_candidate_absolute = false;

  // The Content-Type's charset parameter, held to the kept length for quoting; whether the page's
  // own charset names another encoding (both present, compared whole).
  std::optional<std::string> header_charset;
  bool charset_conflict = false;

  // The lower-cased JSON-LD text contains `name`.
  [[nodiscard]] bool json_ld_mentions(JsonLdName name) const {
    return json_ld_names.test(static_cast<std::size_t>(name));
  }
};

PageSignals compute_page_signals(const crawler::ParsedPage& page, const ResponseTexts& response);
// The same with the page's body word count already known (its body text may be gone).
PageSignals compute_page_signals(const crawler::ParsedPage& page, const ResponseTexts& response,
                                 std::size_t word_count);

// is_indexable from a page's signals.
bool is_indexable(const PageSignals& signals, std::uint16_t status_code);

}  // namespace zelqor::audit
