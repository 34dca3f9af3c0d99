// Rules 1-10: what the response and the document head say about fetching and indexing the page.

#include "audit/page_rules.hpp"

#include <fmt/format.h>

#include "audit/number_text.hpp"
#include "audit/page_thresholds.hpp"
#include "base/http_status.hpp"

namespace zelqor::audit {
namespace {

using enum FindingCategory;
using enum FindingSeverity;

// A megabyte here is 2^20 bytes, so a 1,500,001-byte body is reported as about 1.43 MB.
constexpr double kBytesPerMegabyte = 1'048'576.0;

// Each identity fixes a rule's code, category, severity and title. The checks below supply only
// the explanation, the advice and, where there is one, the evidence text.
constexpr RuleIdentity kSourceExtractionLimit{"SOURCE_EXTRACTION_LIMIT", Technical, Info,
                                              "Source extraction reached a safety boundary"};
constexpr RuleIdentity kHttpStatus{"HTTP_STATUS", Technical, Critical,
                                   "Page returned an error status"};
constexpr RuleIdentity kUrlRedirected{"URL_REDIRECTED", Technical, Info, "Audited URL redirects"};
constexpr RuleIdentity kResponseSlow{"RESPONSE_SLOW", Technical, Warning,
                                     "HTML response was slow during this audit"};
constexpr RuleIdentity kHtmlOversized{"HTML_OVERSIZED", Technical, Warning,
                                      "HTML document is unusually large"};
constexpr RuleIdentity kContentTypeMissing{"CONTENT_TYPE_MISSING", Technical, Info,
                                           "HTTP content type is not declared"};
constexpr RuleIdentity kIndexingBlocked{"INDEXING_BLOCKED", Technical, Critical,
                                        "Robots metadata blocks indexing"};
constexpr RuleIdentity kHtmlLangMissing{"HTML_LANG_MISSING", Technical, Warning,
                                        "Document language is not declared"};
constexpr RuleIdentity kCharsetMissing{"CHARSET_MISSING", Technical, Info,
                                       "Character encoding is not declared"};
constexpr RuleIdentity kCharsetConflict{"CHARSET_CONFLICT", Technical, Warning,
                                        "HTML and response character encodings disagree"};
constexpr RuleIdentity kHttpsMissing{"HTTPS_MISSING", Technical, Critical,
                                     "Page is not served over HTTPS"};

// Evidence shows an absent header or tag as the words "not present" rather than as an empty field.
std::string_view or_not_present(const std::optional<std::string_view>& text) {
  return text ? *text : std::string_view("not present");
}

// Any note on the page raises one informational finding, including the notes take_page_urls adds
// for URLs past the limit. Its evidence lists every note, one per line.
void check_extraction_limit(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.page.notes.empty()) {
    return;
  }
  findings.push_back(make_finding(
      kSourceExtractionLimit,
      "One or more unusually large source structures were capped to keep the local audit "
      "responsive and memory-safe.",
      "Reduce oversized HTML, link lists, embedded structured data, or text payloads. Then rerun "
      "the audit so the complete source can be evaluated within safe limits.",
      fmt::format("{}", fmt::join(input.page.notes, "\n"))));
}

void check_status(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (!is_error_status(input.status_code)) {
    return;
  }
  // The evidence quotes the final URL, whatever URL was requested.
  findings.push_back(make_finding(
      kHttpStatus,
      fmt::format("HTTP {} can prevent or reduce crawling, indexing, and answer-engine retrieval.",
                  input.status_code),
      "Restore a successful 200 response at this URL. If the content moved, add a single "
      "permanent redirect to the canonical replacement and update internal links.",
      input.final_url.href()));
}

// Compares the href texts, so the finding appears whenever the two texts differ. Its evidence
// shows both texts joined by an arrow.
void check_redirect(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.requested_url.href() == input.final_url.href()) {
    return;
  }
  findings.push_back(make_finding(
      kUrlRedirected,
      "Redirects add request latency and can weaken consolidation when internal references "
      "continue using an obsolete URL.",
      "Update internal links, canonical declarations, and sitemap entries to the final URL. Keep "
      "one permanent redirect hop for unavoidable legacy URLs.",
      fmt::format("{} → {}", input.requested_url.href(), input.final_url.href())));
}

void check_response_time(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.response_ms <= kSlowResponseMs) {
    return;
  }
  const double seconds = static_cast<double>(input.response_ms) / 1000.0;
  findings.push_back(make_finding(
      kResponseSlow,
      fmt::format("Fetching the HTML took approximately {} seconds. Slow origin responses delay "
                  "crawling and rendering.",
                  fixed_decimal_text(seconds, 1)),
      "Measure production response time repeatedly, then address backend work, database queries, "
      "cache misses, redirects, and oversized HTML.",
      fmt::format("Observed fetch duration: {} ms", input.response_ms)));
}

// A body of exactly the limit passes; only 1,500,001 bytes or more is reported.
void check_html_size(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.html_bytes <= kOversizedHtmlBytes) {
    return;
  }
  const double megabytes = static_cast<double>(input.html_bytes) / kBytesPerMegabyte;
  findings.push_back(make_finding(
      kHtmlOversized,
      "Large HTML increases transfer, parsing, and rendering work before images and other assets "
      "are considered.",
      "Remove duplicated markup and embedded payloads, paginate large data sets, defer "
      "non-critical content, and keep serialized application state minimal.",
      fmt::format("HTML size: {} MB", fixed_decimal_text(megabytes, 2))));
}

// Only a missing header counts. A Content-Type that is present but empty or not HTML passes this
// check, and this finding carries no evidence.
void check_content_type(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.content_type) {
    return;
  }
  findings.push_back(make_finding(
      kContentTypeMissing,
      "Without an explicit media type, clients must infer how to parse the response and may "
      "handle HTML or character encoding inconsistently.",
      "Serve HTML pages with a text/html Content-Type and an explicit UTF-8 charset before the "
      "response body."));
}

// A noindex from either source raises the finding. The decision comes from the precomputed
// signals, while the evidence quotes both raw texts so a reader can see which one blocked.
void check_indexing(const PageFindingInput& input, const PageSignals& signals, std::vector<Finding>& findings) {
  const std::optional<std::string_view> meta_robots = input.page.meta_robots;
  if (!signals.meta_robots_noindex && !signals.x_robots_noindex) {
    return;
  }
  findings.push_back(make_finding(
      kIndexingBlocked,
      "A noindex directive tells compliant search systems not to include this page in results.",
      "Remove noindex only if the page should be discoverable. Check rendered meta tags and HTTP "
      "X-Robots-Tag headers, then request recrawling after deployment.",
      fmt::format("HTML robots: {}; X-Robots-Tag: {}", or_not_present(meta_robots),
                  or_not_present(input.x_robots_tag))));
}

// Only an absent lang attribute is reported; a present value is not checked here.
void check_language(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.page.lang) {
    return;
  }
  findings.push_back(make_finding(
      kHtmlLangMissing,
      "Language metadata helps assistive technology, search systems, and answer engines interpret "
      "text correctly.",
      "Add the page's primary BCP 47 language code to the html element and keep it aligned with "
      "the visible content."));
}

// A missing HTML charset is reported on its own and ends the check. So a conflict is only raised
// when the page declares a charset.
void check_charset(const PageFindingInput& input, const PageSignals& signals, std::vector<Finding>& findings) {
  const std::optional<std::string>& page_charset = input.page.charset;
  if (!page_charset) {
    findings.push_back(make_finding(
        kCharsetMissing,
        "An explicit early charset declaration prevents ambiguous text decoding and avoidable "
        "parser work.",
        "Add UTF-8 as the first metadata declaration inside the document head."));
    return;
  }
  // PageSignals sets charset_conflict only when both charsets are present. The dereference of
  // header_charset below relies on that.
  if (!signals.charset_conflict) {
    return;
  }
  findings.push_back(make_finding(
      kCharsetConflict,
      "Conflicting encodings can corrupt visible text, metadata, and structured data before "
      "search systems interpret the page.",
      "Serve UTF-8 in the HTTP Content-Type header and declare the same encoding near the "
      "beginning of the HTML head.",
      fmt::format("HTML charset: {}; HTTP charset: {}", *page_charset, *signals.header_charset)));
}

// Tests the scheme of the final URL, so an http request that redirects to https passes here. The
// redirect itself is reported by check_redirect.
void check_https(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (input.final_url.scheme() == "https") {
    return;
  }
  findings.push_back(make_finding(
      kHttpsMissing,
      "Unencrypted pages weaken trust and can be treated as non-secure by browsers and search "
      "systems.",
      "Install a valid TLS certificate, redirect every HTTP URL to its HTTPS equivalent, and "
      "update canonical and internal links to HTTPS.",
      input.final_url.href()));
}

}  // namespace

// The checks run in a fixed order, and that order is the order of the page's response findings.
// Each check appends at most one finding and never removes or reorders earlier ones.
void append_response_findings(const PageFindingInput& input, const PageSignals& signals,
                              std::vector<Finding>& findings) {
  check_extraction_limit(input, findings);
  check_status(input, findings);
  check_redirect(input, findings);
  check_response_time(input, findings);
  check_html_size(input, findings);
  check_content_type(input, findings);
  check_indexing(input, signals, findings);
  check_language(input, findings);
  check_charset(input, signals, findings);
  check_https(input, findings);
}

}  // namespace zelqor::audit
