// Rules 11-22: what the document itself offers readers and crawlers.

#include "audit/page_rules.hpp"

#include <fmt/format.h>

#include "audit/page_thresholds.hpp"
#include "base/text.hpp"

namespace zelqor::audit {
namespace {

using enum FindingCategory;
using enum FindingSeverity;

// Inclusive bounds in code points on the trimmed description. The advice text below spells out
// "70–160" by hand, so changing these constants does not change that text.
constexpr std::size_t kDescriptionMinChars = 70;
constexpr std::size_t kDescriptionMaxChars = 160;

// Each rule's code, category, severity and headline, passed to make_finding for every finding of
// that rule. A check may choose between two identities, as the title check does for a missing
// title and a bad length.
constexpr RuleIdentity kTitleMissing{"TITLE_MISSING", Seo, Critical, "Page title is missing"};
constexpr RuleIdentity kTitleLength{"TITLE_LENGTH", Seo, Warning,
                                    "Page title length needs attention"};
constexpr RuleIdentity kDescriptionMissing{"META_DESCRIPTION_MISSING", Seo, Warning,
                                           "Meta description is missing"};
constexpr RuleIdentity kDescriptionLength{"META_DESCRIPTION_LENGTH", Seo, Info,
                                          "Meta description length needs attention"};
constexpr RuleIdentity kCanonicalMissing{"CANONICAL_MISSING", Technical, Info,
                                         "Canonical URL is not declared"};
constexpr RuleIdentity kCanonicalInvalid{"CANONICAL_INVALID", Technical, Warning,
                                         "Canonical URL is not absolute"};
constexpr RuleIdentity kH1Missing{"H1_MISSING", Seo, Warning, "Primary heading is missing"};
constexpr RuleIdentity kH1Multiple{"H1_MULTIPLE", Seo, Info, "Multiple primary headings found"};
constexpr RuleIdentity kHeadingHierarchy{"HEADING_HIERARCHY", Seo, Warning,
                                         "Heading hierarchy skips a level"};
constexpr RuleIdentity kViewportMissing{"VIEWPORT_MISSING", Technical, Warning,
                                        "Mobile viewport is not configured"};
constexpr RuleIdentity kImageAltMissing{"IMAGE_ALT_MISSING", Seo, Warning,
                                        "Images are missing alternative text"};
constexpr RuleIdentity kInternalLinksMissing{"INTERNAL_LINKS_MISSING", Seo, Warning,
                                             "No internal links were found"};
constexpr RuleIdentity kLinkTextMissing{"LINK_TEXT_MISSING", Seo, Warning,
                                        "Links lack descriptive text"};
constexpr RuleIdentity kClientRendered{"CLIENT_RENDERED_SUSPECTED", Technical, Warning,
                                       "Critical content may depend on client rendering"};
constexpr RuleIdentity kContentThin{"CONTENT_THIN", Seo, Warning,
                                    "Main content provides limited topical depth"};
constexpr RuleIdentity kOpenGraphIncomplete{"OPEN_GRAPH_INCOMPLETE", Seo, Info,
                                            "Open Graph metadata is incomplete"};

// Fills the Open Graph evidence, for example "og:title: present; og:description: missing".
std::string_view present_or_missing(bool present) { return present ? "present" : "missing"; }

// Adds at most one finding: a missing title ends the check, so a page never gets both title
// findings.
void check_title(const PageFindingInput& input, const PageSignals& signals, std::vector<Finding>& findings) {
  const std::optional<std::string>& title = input.page.title;
  // Only an absent or empty title counts as missing; a title made of blanks is not empty, so it
  // falls through to the length check.
  if (!title || title->empty()) {
    findings.push_back(make_finding(
        kTitleMissing, "The title is a primary relevance signal and often supplies the "
                       "search-result headline.",
        "Add one unique <title> that leads with the page's primary topic and clearly "
        "differentiates this page. Target 10–70 characters."));
    return;
  }
  // The length counts code points of the untrimmed title, so "Café" is 4, not the 5 bytes it
  // takes.
  const std::size_t length = signals.title_length;
  // Both bounds are inclusive, so a title exactly at either limit passes.
  if (length >= kTitleMinChars && length <= kTitleMaxChars) {
    return;
  }
  // The evidence pairs the whole title's length with the page's title text, so the quoted text may
  // be shorter than the number beside it.
  findings.push_back(make_finding(
      kTitleLength,
      fmt::format("The title is {} characters; very short titles lack context and long titles "
                  "are likely to be truncated or rewritten.",
                  length),
      "Rewrite the title to 10–70 characters. Put the distinguishing topic first, preserve "
      "natural language, and avoid repeated keywords.",
      fmt::format("{} characters: {}", length, *title)));
}

// Like the title check, this adds at most one of its two findings.
void check_description(const PageFindingInput& input, const PageSignals& signals,
                       std::vector<Finding>& findings) {
  const std::size_t length = signals.description_length;
  // The length is taken on the trimmed description, so one made only of blanks is reported as
  // missing rather than as too short.
  if (length == 0) {
    findings.push_back(make_finding(
        kDescriptionMissing,
        "Without a useful description, search engines must construct a snippet from page copy, "
        "reducing message control.",
        "Write a unique 70–160 character description that states the page's value, includes the "
        "primary topic naturally, and gives the searcher a reason to continue."));
    return;
  }
  // With inclusive bounds, 69 code points gives an Info finding, 70 through 160 pass, and 161 is
  // reported again.
  if (length >= kDescriptionMinChars && length <= kDescriptionMaxChars) {
    return;
  }
  // The description as kept, which is what is quoted of it.
  const std::string_view description =
      input.page.meta_description ? text::trim(*input.page.meta_description) : std::string_view();
  findings.push_back(make_finding(
      kDescriptionLength,
      fmt::format("The description is {} characters; short descriptions miss context and long "
                  "descriptions may be truncated.",
                  length),
      "Revise the description to 70–160 characters while preserving a specific benefit and "
      "natural language. Do not duplicate the title verbatim.",
      fmt::format("{} characters: {}", length, description)));
}

void check_canonical(const PageFindingInput& input, const PageSignals& signals, std::vector<Finding>& findings) {
  // Unlike resolve_canonical, a relative canonical is not resolved here: it is reported.
  const std::optional<std::string>& candidate = signals.canonical_candidate;
  if (!candidate) {
    // The advice proposes the page's own final URL as the href to declare.
    findings.push_back(make_finding(
        kCanonicalMissing,
        "Duplicate URL variants can split indexing signals when no preferred URL is declared.",
        fmt::format("Add <link rel=\"canonical\" href=\"{}\"> in the document head and keep that "
                    "URL consistent with redirects, sitemaps, and internal links.",
                    input.final_url.href())));
    return;
  }
  // This flag is set by whether url::Url::parse accepts the whole candidate, so a relative href
  // such as "/page" or any unparsable text falls through to the invalid finding.
  if (signals.canonical_candidate_absolute) {
    return;
  }
  // The evidence is the candidate text as the signals hold it.
  findings.push_back(make_finding(
      kCanonicalInvalid,
      "A malformed or relative canonical can be ignored, leaving the preferred index URL "
      "ambiguous.",
      "Replace it with one absolute HTTPS URL that returns 200 and represents the preferred "
      "version of this page.",
      *candidate));
}

void check_primary_heading(const PageFindingInput& input, const PageSignals& signals,
                           std::vector<Finding>& findings) {
  const std::size_t h1_count = signals.h1_count;
  if (h1_count == 0) {
    findings.push_back(make_finding(
        kH1Missing,
        "A clear primary heading helps users and retrieval systems identify the page's central "
        "subject.",
        "Add one visible H1 near the start of the main content. Make it specific to the page and "
        "consistent with—without copying—the title."));
    return;
  }
  // Exactly one H1 is the only passing case.
  if (h1_count < 2) {
    return;
  }
  // The evidence joins the kept headings with " | ", so {"Shoes", "Sale"} reads "Shoes | Sale".
  findings.push_back(make_finding(
      kH1Multiple,
      fmt::format("The page contains {} H1 elements, which weakens the visual and semantic "
                  "hierarchy.",
                  h1_count),
      "Keep the strongest page-level heading as H1 and change subordinate headings to H2 or H3 "
      "in a logical outline.",
      // A site crawl keeps the first headings only, enough to fill the evidence as far as it goes.
      fmt::format("{}", fmt::join(input.page.h1, " | "))));
}

// Fires only when there are H3 headings and no H2 at all. Any H2 on the page passes wherever it
// sits, and the H1 count plays no part.
void check_heading_hierarchy(const PageSignals& signals, std::vector<Finding>& findings) {
  if (signals.h2_count > 0 || signals.h3_count == 0) {
    return;
  }
  findings.push_back(make_finding(
      kHeadingHierarchy,
      "H3 sections appear without an H2 parent, weakening document structure and passage "
      "context.",
      "Rebuild the outline sequentially: one H1 for the page, H2 for major sections, and H3 only "
      "for subsections within an H2.",
      fmt::format("H2: 0; H3: {}", signals.h3_count)));
}

// Decided wholly by the parser's viewport_ok flag; no evidence is attached.
void check_viewport(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.page.viewport_ok) {
    return;
  }
  findings.push_back(make_finding(
      kViewportMissing,
      "Missing viewport configuration can produce an unusable mobile layout and undermine "
      "mobile-first evaluation.",
      "Add <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"> to the "
      "document head, then verify the page at narrow widths."));
}

// The message reads, for example, "3 of 10 images have empty or missing alt text."; no evidence
// line is attached.
void check_image_alt(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.page.images_without_alt == 0) {
    return;
  }
  findings.push_back(make_finding(
      kImageAltMissing,
      fmt::format("{} of {} images have empty or missing alt text.", input.page.images_without_alt,
                  input.page.image_count),
      "Add concise alt text to informative images that communicates their purpose in context. "
      "Keep alt=\"\" only for genuinely decorative images."));
}

// Only emptiness matters, so a single internal link passes.
void check_internal_links(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (!input.page.internal_links.empty()) {
    return;
  }
  findings.push_back(make_finding(
      kInternalLinksMissing,
      "An isolated page is harder for crawlers to contextualize and gives users no path to "
      "related material.",
      "Add descriptive links to the most relevant supporting, parent, and conversion pages. Use "
      "anchor text that explains the destination rather than generic phrases."));
}

// Only the count is used; the same number appears in both the message and the evidence.
void check_link_text(const PageFindingInput& input, std::vector<Finding>& findings) {
  const std::uint32_t without_text = input.page.links_without_text;
  if (without_text == 0) {
    return;
  }
  findings.push_back(make_finding(
      kLinkTextMissing,
      fmt::format("{} links have no visible text or accessible label, limiting context for users "
                  "and crawlers.",
                  without_text),
      "Give every functional link concise destination-oriented text. For icon-only links, add an "
      "accurate accessible name.",
      fmt::format("Links without text or labels: {}", without_text)));
}

// Uses the overload that takes the already counted words, so the body is not scanned again. The
// risk needs an app mount point, at least three scripts and fewer than 80 words, so a page with a
// mount, three scripts and 79 words is reported, and one with 80 words is not.
void check_client_rendering(const PageFindingInput& input, const PageSignals& signals,
                            std::vector<Finding>& findings) {
  if (!client_render_risk(input.page, signals.word_count)) {
    return;
  }
  findings.push_back(make_finding(
      kClientRendered,
      "The source HTML contains an application mount point and scripts but very little indexable "
      "text. This audit does not execute page JavaScript.",
      "Server-render or statically render the primary title, heading, copy, links, canonical, "
      "robots directives, and structured data. Verify the live rendered DOM with a browser and "
      "search-engine URL inspection.",
      fmt::format("Source words: {}; scripts: {}; application mount marker: {}",
                  signals.word_count, input.page.script_count,
                  input.page.has_app_root ? "present" : "not detected")));
}

// The input is unused. The decision compares the body word count with kSubstantialContentWords,
// and it is the same count the rendering check uses.
void check_content_depth(const PageFindingInput& /*input*/, const PageSignals& signals,
                         std::vector<Finding>& findings) {
  if (signals.word_count >= kSubstantialContentWords) {
    return;
  }
  findings.push_back(make_finding(
      kContentThin,
      fmt::format("Approximately {} words were detected. Thin pages often leave key intent, "
                  "evidence, and entity relationships unexplained.",
                  signals.word_count),
      "Expand only where useful: answer the primary intent, define important entities, cover "
      "decision criteria, add original evidence, and link to deeper supporting pages. Avoid "
      "filler written to reach a word count.",
      fmt::format("Approximate body word count: {}", signals.word_count)));
}

// Only whether each optional is set is tested, not its text; either tag missing yields the single
// finding.
void check_open_graph(const PageFindingInput& input, std::vector<Finding>& findings) {
  const bool has_title = input.page.og_title.has_value();
  const bool has_description = input.page.og_description.has_value();
  if (has_title && has_description) {
    return;
  }
  findings.push_back(make_finding(
      kOpenGraphIncomplete,
      "Shared links may use an unpredictable title or description, reducing clarity and "
      "click-through from social and messaging surfaces.",
      "Add page-specific og:title and og:description values, plus an appropriate og:image. Keep "
      "them aligned with the page while optimizing for sharing context.",
      fmt::format("og:title: {}; og:description: {}", present_or_missing(has_title),
                  present_or_missing(has_description))));
}

}  // namespace

// Runs the twelve checks in rule order 11-22. Each appends zero or one finding, so the list grows
// by at most twelve. The checks share no state, so their order only sets the order of the
// findings.
void append_on_page_findings(const PageFindingInput& input, const PageSignals& signals,
                             std::vector<Finding>& findings) {
  check_title(input, signals, findings);
  check_description(input, signals, findings);
  check_canonical(input, signals, findings);
  check_primary_heading(input, signals, findings);
  check_heading_hierarchy(signals, findings);
  check_viewport(input, findings);
  check_image_alt(input, findings);
  check_internal_links(input, findings);
  check_link_text(input, findings);
  check_client_rendering(input, signals, findings);
  check_content_depth(input, signals, findings);
  check_open_graph(input, findings);
}

}  // namespace zelqor::audit
