#include "audit/page_signals.hpp"

#include <algorithm>
#include <array>

#include "audit/canonical.hpp"
#include "audit/charset_check.hpp"
#include "audit/json_ld_validity.hpp"
#include "base/ascii_case.hpp"
#include "base/http_status.hpp"
#include "base/text.hpp"
#include "crawler/kept_text.hpp"

namespace zelqor::audit {
namespace {

// Each prefix carries its trailing blank, so "Howto" or a bare "Is" is not a question.
constexpr std::array<std::string_view, 13> kQuestionPrefixes = {
    "what ", "why ", "how ", "when ", "where ", "who ", "which ",
    "can ",  "does ", "do ", "is ",  "are ",  "should ",
};

// The texts of JsonLdName, in its order.
constexpr std::array<std::string_view, kJsonLdNames> kJsonLdNameTexts = {
    "\"@id\"", "faqpage", "\"author\"", "\"publisher\"", "\"organization\"", "localbusiness",
    "\"datepublished\"", "\"datemodified\"",
};

constexpr std::uint32_t kClientRenderMinScripts = 3;
constexpr std::size_t kClientRenderMaxWords = 80;  // fewer words than this is a risk

// 1 for the ASCII members of Unicode White_Space (tab, line feed, vertical tab, form feed,
// carriage return, space), else 0. Arithmetic on bytes rather than branches, so that loops
// vectorise sixteen or more bytes at a time.
unsigned char ascii_blank_bit(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<unsigned char>(static_cast<unsigned char>(byte == ' ') |
                                    static_cast<unsigned char>(static_cast<unsigned char>(byte - 0x09) < 5));
}

constexpr std::size_t kWordCountBlock = 256;
constexpr std::size_t kAsciiScanChunk = 64;

// Branch-free so that it vectorises.
bool is_ascii(std::string_view text) {
  unsigned char high_bits = 0;
  for (char c : text) {
    high_bits |= static_cast<unsigned char>(c);
  }
  return high_bits < 0x80;
}

// Words that start in an ASCII block: non-blank bytes after a blank (or after `blank_before` for
// the first byte).
// A block holds at most kWordCountBlock bytes, so at most half of them start a word after the
// first and a byte-wide count cannot overflow.
unsigned ascii_word_starts(std::string_view block, bool blank_before) {
  unsigned char starts = 0;
  for (std::size_t i = 1; i < block.size(); ++i) {
    starts = static_cast<unsigned char>(starts + (ascii_blank_bit(block[i - 1]) & (ascii_blank_bit(block[i]) ^ 1U)));
  }
  return static_cast<unsigned>(blank_before && ascii_blank_bit(block[0]) == 0) + starts;
}

// The full Unicode lower-case mapping; ASCII text, the usual case, lowers byte by byte to the
// same result.
std::string lower_case(std::string_view text) {
  return is_ascii(text) ? ascii_lowercase(text) : text::to_lower(text);
}

std::size_t count_questions(const std::vector<std::string>& headings) {
  return static_cast<std::size_t>(std::count_if(headings.begin(), headings.end(), question_heading));
}

}  // namespace

std::size_t body_word_count(const crawler::ParsedPage& page) {
  // Body text runs to 250,000 characters and is counted twice per page (rules and scores), so
  // runs of ASCII, most of any text, are counted with a loop the compiler can vectorise; the
  // other characters go one code point at a time through the shared decoder.
  const std::string_view body = page.body_text;
  std::size_t words = 0;
  bool blank_before = true;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t run_end = pos;
    // Whole ASCII chunks first (a check that vectorises), then byte by byte to the run's end.
    while (body.size() - run_end >= kAsciiScanChunk && is_ascii(body.substr(run_end, kAsciiScanChunk))) {
      run_end += kAsciiScanChunk;
    }
    while (run_end < body.size() && static_cast<unsigned char>(body[run_end]) < 0x80) ++run_end;
    for (std::size_t block = pos; block < run_end; block += kWordCountBlock) {
      const std::string_view ascii = body.substr(block, std::min(kWordCountBlock, run_end - block));
      words += ascii_word_starts(ascii, blank_before);
      blank_before = ascii_blank_bit(ascii.back()) != 0;
    }
    pos = run_end;
    if (pos < body.size()) {
      const bool blank = text::is_white_space(text::next_code_point(body, pos));
      words += (!blank && blank_before) ? 1 : 0;
      blank_before = blank;
    }
  }
  return words;
}

std::string json_ld_text(const crawler::ParsedPage& page) {
  std::string joined;
  for (std::size_t i = 0; i < page.json_ld.size(); ++i) {
    if (i > 0) {
      joined += '\n';
    }
    joined += page.json_ld[i];
  }
  return lower_case(joined);
}

std::size_t valid_json_ld_blocks(const crawler::ParsedPage& page) {
  return static_cast<std::size_t>(
      std::count_if(page.json_ld.begin(), page.json_ld.end(),
                    [](const std::string& block) { return is_single_json_document(block); }));
}

bool question_heading(std::string_view heading) {
  const std::string lowered = lower_case(text::trim(heading));
  if (lowered.ends_with('?')) {
    return true;
  }
  return std::any_of(kQuestionPrefixes.begin(), kQuestionPrefixes.end(),
                     [&](std::string_view prefix) { return lowered.starts_with(prefix); });
}

std::size_t question_count(const crawler::ParsedPage& page) {
  return count_questions(page.h2) + count_questions(page.h3);
}

EntitySignals entity_signals(std::string_view lower_json_ld_text) {
  const auto mentions = [&](std::string_view needle) {
    return lower_json_ld_text.find(needle) != std::string_view::npos;
  };
  return EntitySignals{
      .local_business = mentions("localbusiness"),
      .address = mentions("\"address\""),
      .telephone = mentions("\"telephone\""),
      .area_served = mentions("\"areaserved\"") || mentions("\"servicearea\""),
      .same_as = mentions("\"sameas\""),
      .geo = mentions("\"geo\""),
  };
}

bool blocks_indexing(std::string_view robots_directives) {
  return contains_ignoring_ascii_case(robots_directives, "noindex");
}

bool is_indexable(const crawler::ParsedPage& page, std::optional<std::string_view> x_robots_tag,
                  std::uint16_t status_code) {
  if (is_error_status(status_code)) {
    return false;
  }
  if (page.meta_robots && blocks_indexing(*page.meta_robots)) {
    return false;
  }
  return !(x_robots_tag && blocks_indexing(*x_robots_tag));
}

bool client_render_risk(const crawler::ParsedPage& page) {
  // The word count is the expensive part; only count when the cheap conditions hold.
  return page.has_app_root && page.script_count >= kClientRenderMinScripts &&
         body_word_count(page) < kClientRenderMaxWords;
}

bool client_render_risk(const crawler::ParsedPage& page, std::size_t word_count) {
  return page.has_app_root && page.script_count >= kClientRenderMinScripts &&
         word_count < kClientRenderMaxWords;
}

std::unordered_set<std::string_view> unique_link_set(const std::vector<url::Url>& links) {
  std::unordered_set<std::string_view> unique;
  unique.reserve(links.size());
  for (const url::Url& link : links) {
    unique.insert(link.href());
  }
  return unique;
}

PageSignals compute_page_signals(const crawler::ParsedPage& page, const ResponseTexts& response) {
  return compute_page_signals(page, response, body_word_count(page));
}

PageSignals compute_page_signals(const crawler::ParsedPage& page, const ResponseTexts& response,
                                 std::size_t word_count) {
  PageSignals signals;
  signals.word_count = word_count;
  const std::string lower_json_ld = json_ld_text(page);
  signals.json_ld_blocks = page.json_ld.size();
  signals.valid_json_ld_blocks = valid_json_ld_blocks(page);
  signals.question_count = question_count(page);
  signals.entities = entity_signals(lower_json_ld);
  for (std::size_t name = 0; name < kJsonLdNameTexts.size(); ++name) {
    signals.json_ld_names.set(name, lower_json_ld.find(kJsonLdNameTexts[name]) != std::string::npos);
  }

  if (page.title) signals.title_length = text::count_code_points(*page.title);
  if (page.meta_description) signals.description_length = text::count_code_points(text::trim(*page.meta_description));
  signals.h1_count = page.h1.size();
  signals.h2_count = page.h2.size();
  signals.h3_count = page.h3.size();
  signals.meta_robots_noindex = page.meta_robots && blocks_indexing(*page.meta_robots);
  signals.x_robots_noindex = response.x_robots_tag && blocks_indexing(*response.x_robots_tag);

  if (const std::optional<std::string_view> candidate = canonical_candidate(page, response.link_header)) {
    signals.canonical_candidate = crawler::kept_text(*candidate);
    signals.canonical_candidate_absolute = url::Url::parse(*candidate).ok();
  }
  if (response.content_type) {
    if (const std::optional<std::string_view> charset = content_type_charset(*response.content_type)) {
      signals.header_charset = crawler::kept_text(*charset);
      signals.charset_conflict = page.charset && !same_charset_label(*page.charset, *charset);
    }
  }
  return signals;
}

bool is_indexable(const PageSignals& signals, std::uint16_t status_code) {
  return !is_error_status(status_code) && !signals.meta_robots_noindex && !signals.x_robots_noindex;
}

}  // namespace zelqor::audit
