// A site crawl judges every text of a page whole and keeps it cut: the records it holds until the
// analysis, the findings and the stored rows carry texts of a fixed length, while the findings,
// the scores and the site checks come out as they do for the whole page.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "audit/canonical.hpp"
#include "audit/crawl_test_support.hpp"
#include "audit/crawled_record.hpp"
#include "audit/kept_links.hpp"
#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/page_signals.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "audit/site_fixtures.hpp"
#include "base/text.hpp"
#include "crawler/json_ld_urls.hpp"
#include "crawler/kept_text.hpp"
#include "crawler/url_limit.hpp"

namespace zelqor::audit {
namespace {

using testing::analysed_page;
using testing::site_url;
using test_support::query_cell;
using test_support::query_cells;
using Rows = std::vector<std::vector<std::string>>;

// A kept text holds at most this many code points, plus one marker code point when it was cut, so
// a cut text measures kKept + 1.
constexpr std::size_t kKept = crawler::kMaxKeptTextCodePoints;

// Concatenates `piece` `times` times; zero gives an empty string. The cases use it to build texts
// far past the kept length.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// An ordinary page at the site root, which every case below makes hostile in one respect.
crawler::CrawledPage ordinary_root() {
  // Starts from the shared fixture and sets every field the page rules read, so each case below
  // differs from this page only in the field it alters.
  crawler::CrawledPage record = analysed_page("/", "Harbour Bakery opening hours", {"/menu"}, testing::words(400));
  crawler::ParsedPage& page = *record.parsed;
  page.lang = "en";
  page.charset = "utf-8";
  page.meta_description = "Fresh bread and pastries every morning at the harbour, with opening hours and directions.";
  page.canonical_href = "https://site.example/";
  page.og_title = "Harbour Bakery";
  page.og_description = "Opening hours";
  page.h1 = {"Harbour Bakery"};
  page.h2 = {"When are we open?"};
  // Gives the page a local business type, an @id and an external sameAs profile in one JSON-LD
  // block.
  page.json_ld = {R"({"@type":"Bakery","@id":"https://site.example/#bakery","sameAs":["https://profile.example/"]})"};
  page.viewport_ok = true;
  return record;
}

// The analysis of a site of that one page, with local checks on.
SiteAnalysis analyse_alone(const crawler::CrawledPage& page) {
  // `pages` holds kept records. `emplace_back` builds one from the whole page and cuts its texts
  // on the way in, so the analysis sees only the cut record. That is the point the first test
  // checks against the whole-page references.
  SiteCrawlResult crawl;
  crawl.pages.emplace_back(page);
  return analyze_site(1, site_url("/"), crawl, settings::ScoringWeights{}, true);
}

// The reference for the page rules. It reads the uncut page directly and dereferences the status,
// final URL, HTML size and response time, so the fixture must set all four.
PageFindingInput whole_input(const crawler::CrawledPage& record) {
  return PageFindingInput{*record.parsed, *record.status_code, *record.final_url, record.requested_url,
                          *record.html_bytes, *record.response_ms, record.content_type, record.link_header,
                          record.x_robots_tag, true};
}

// The scoring reference, taken on the uncut page. Signals come from the parsed page plus the three
// response header texts.
ScoreBreakdown whole_breakdown(const crawler::CrawledPage& record) {
  return score_page(PageContext{record.content_type, record.x_robots_tag, *record.response_ms, *record.html_bytes,
                                *record.parsed, *record.status_code, true, false},
                    compute_page_signals(*record.parsed, ResponseTexts{record.content_type, record.link_header,
                                                                       record.x_robots_tag}));
}

// Every text the record keeps holds at most the kept length (and its marker); the h1 headings kept
// are few, and the other lists are gone. A URL is kept whole, within the crawl's URL limit.
void expect_bounded(const CrawlRecord& record) {
  // An absent text passes. Length is counted in code points, not bytes, so a wide character such
  // as an emoji counts once. The extra one leaves room for the cut marker.
  const auto bounded = [](const std::optional<std::string>& text, std::string_view what) {
    if (text) {
      EXPECT_LE(text::count_code_points(*text), kKept + 1) << what;
    }
  };
  bounded(record.content_type, "content type");
  bounded(record.x_robots_tag, "x-robots-tag");
  bounded(record.link_header, "link header");
  bounded(record.fetch_error, "fetch error");
  // The canonical is a URL, so it is bounded by the crawl's URL byte limit rather than cut to the
  // kept length.
  if (record.canonical.stored_text) {
    EXPECT_LE(record.canonical.stored_text->size(), crawler::kMaxCrawlUrlBytes);
  }
  // A record without a parsed page, such as a failed fetch, has no page texts to check.
  if (!record.parsed) return;
  const crawler::ParsedPage& page = *record.parsed;
  for (const auto* text : {&page.lang, &page.charset, &page.meta_robots, &page.title, &page.meta_description,
                           &page.canonical_href, &page.og_title, &page.og_description}) {
    bounded(*text, "page text");
  }
  // With 2000 h1 headings in one case, this bound of kKept / 3 + 2 entries forces the kept list to
  // be far shorter.
  EXPECT_LE(page.h1.size(), kKept / 3 + 2);
  for (const std::string& heading : page.h1) bounded(heading, "h1");
  // The kept record drops h2, h3 and hreflang entirely, even in cases that set two h2 questions or
  // 5000 h3 headings.
  EXPECT_TRUE(page.h2.empty());
  EXPECT_TRUE(page.h3.empty());
  EXPECT_TRUE(page.hreflang.empty());
}

TEST(KeptTexts, ARecordIsJudgedOnItsWholeTextsAndKeepsThemCut) {
  struct Case {
    std::string_view name;
    std::function<void(crawler::CrawledPage&)> make_hostile;
  };
  // Each case hides what decides a verdict past the cut, so judging the cut text would go wrong.
  // For example, 3000 blanks followed by a short description would look blank once cut. A noindex
  // directive after 1500 characters would vanish entirely.
  const Case cases[] = {
      {"a title far over the length", [](auto& r) { r.parsed->title = repeated("Title ", 800) + "end"; }},
      {"a short description padded with blanks",
       [](auto& r) { r.parsed->meta_description = repeated(" ", 3000) + "Short description"; }},
      {"a blank description", [](auto& r) { r.parsed->meta_description = repeated(" ", 3000); }},
      {"a long description of wide characters",
       [](auto& r) { r.parsed->meta_description = repeated("\U0001F35E ", 1200); }},
      {"noindex past the cut of the robots meta tag",
       [](auto& r) { r.parsed->meta_robots = repeated("a", 1500) + ",NOINDEX"; }},
      {"noindex past the cut of the X-Robots-Tag", [](auto& r) { r.x_robots_tag = repeated("b", 1500) + ", noindex"; }},
      {"a relative canonical", [](auto& r) { r.parsed->canonical_href = "/" + repeated("c", 1500); }},
      {"a canonical with a query past the cut",
       [](auto& r) { r.parsed->canonical_href = "/?lang=en&session=" + repeated("s", 1500); }},
      {"a canonical entry past the cut of the Link header",
       [](auto& r) {
         // Without the page's own canonical, the canonical must come from the Link header.
         r.parsed->canonical_href.reset();
         // Sixty 42-character preload entries place 2520 characters before the canonical entry.
         r.link_header = repeated("<https://cdn.example/style>; rel=preload, ", 60) +
                         "<https://site.example/canonical>; rel=\"canonical\"";
       }},
      {"many headings",
       [](auto& r) {
         r.parsed->h1.clear();
         r.parsed->h2.clear();
         // Gives the page 2000 distinct h1 headings, far more than a kept record may hold.
         for (int i = 0; i < 2000; ++i) r.parsed->h1.push_back("Heading number " + std::to_string(i) + " of the page");
         // Alternates a question heading with a plain one across 5000 h3 entries.
         for (int i = 0; i < 5000; ++i) r.parsed->h3.push_back(i % 2 == 0 ? "How does it work?" : "Details");
       }},
      {"JSON-LD names past the cut",
       [](auto& r) {
         // A 1500-character filler pushes the type, id, address and FAQPage entity past the cut.
         // The second block never closes its 2000 brackets, so it is invalid JSON.
         r.parsed->json_ld = {R"({"filler":")" + repeated("f", 1500) +
                                  R"(","@type":"LocalBusiness","@id":"#b","address":"1 Quay","areaServed":"Harbour",)"
                                  R"("publisher":"x","datePublished":"2024","mainEntity":{"@type":"FAQPage"}})",
                              "{\"unclosed\": " + repeated("[", 2000)};
         // Adds question headings to go with the FAQPage entity that lies past the cut.
         r.parsed->h2 = {"What is it?", "How much is it?"};
       }},
      {"a header charset past the cut",
       [](auto& r) { r.content_type = "text/html; " + repeated("p=1; ", 400) + "charset=latin1"; }},
      {"a page charset over the length", [](auto& r) { r.parsed->charset = repeated("u", 1500); }},
      {"long language and Open Graph texts",
       [](auto& r) {
         r.parsed->lang = repeated("l", 1500);
         r.parsed->og_title = repeated("o", 1500);
         // Removing the description leaves Open Graph incomplete, while the title present is far
         // over the length.
         r.parsed->og_description.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh page, so no earlier change carries over.
    crawler::CrawledPage whole = ordinary_root();
    c.make_hostile(whole);
    const std::vector<Finding> expected = page_findings(whole_input(whole));
    const SiteAnalysis analysis = analyse_alone(whole);
    // The analysis may append site-level findings after the page rules. Only the leading run must
    // match the whole-page findings.
    ASSERT_GE(analysis.findings[0].size(), expected.size());
    const std::vector<Finding> judged(analysis.findings[0].begin(),
                                      analysis.findings[0].begin() + static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(judged, expected);
    EXPECT_EQ(analysis.breakdowns[0], whole_breakdown(whole));
    // Indexability is judged on the whole texts, so a noindex past the cut still counts.
    const bool indexable = is_indexable(*whole.parsed, whole.x_robots_tag, *whole.status_code);
    EXPECT_EQ(analysis.evidence.indexable_pages, indexable ? 1u : 0u);
    // Building the record cuts its texts. Its stored indexable flag must still agree with the
    // whole page.
    const CrawlRecord record(whole);
    EXPECT_EQ(crawled_page_indexable(record), indexable);
    expect_bounded(record);
    // The canonical is a URL, stored whole as the whole page resolves it.
    const std::optional<url::Url> canonical =
        resolve_canonical(*whole.parsed, optional_view(whole.link_header), *whole.final_url);
    // A relative canonical resolves against the final URL, and a Link header entry serves when the
    // page has none.
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(crawled_page_canonical(record), canonical->href());
  }
}

TEST(KeptTexts, ALongTitleIsJudgedByItsFullLengthAndStoredCut) {
  crawler::CrawledPage whole = ordinary_root();
  // Each "Été " piece is four code points.
  whole.parsed->title = repeated("\u00c9t\u00e9 ", 1200);  // 4800 characters, trimmed as extraction leaves it
  // Dropping the trailing space leaves a 4799-character title, which the detail below reports.
  whole.parsed->title->pop_back();
  whole.content_type = "text/html; charset=utf-8; " + repeated("q", 3000);
  whole.x_robots_tag = repeated("x", 3000);
  whole.parsed->canonical_href = "/" + repeated("k", 2000);
  SiteCrawlResult crawl;
  crawl.pages.emplace_back(whole);
  // Once kept, the title is 250 four-code-point pieces followed by a single ellipsis marker.
  EXPECT_EQ(crawl.pages[0].parsed->title, repeated("\u00c9t\u00e9 ", 250) + "\u2026");

  const SiteAnalysis analysis = analyze_site(1, site_url("/"), crawl, settings::ScoringWeights{}, false);
  auto db = testing::workspace_with_status_log();
  ASSERT_TRUE(store_site_audit(*db, 1, crawl, analysis, settings::ScoringWeights{}, false, "{}").ok());

  // The evidence is this prefix plus the title, cut so the whole string holds kKept code points
  // before the marker.
  const std::string prefix = "4799 characters: ";
  EXPECT_EQ(query_cells(*db, "SELECT detail, evidence FROM findings WHERE code = 'TITLE_LENGTH'"),
            (Rows{{"The title is 4799 characters; very short titles lack context and long titles are likely to be "
                   "truncated or rewritten.",
                   prefix + crawler::kept_text(*whole.parsed->title, kKept - prefix.size())}}));
  // The stored evidence measures kKept + 1: the kept length plus the marker.
  EXPECT_EQ(query_cell(*db, "SELECT length(evidence) FROM findings WHERE code = 'TITLE_LENGTH'"),
            std::to_string(kKept + 1));
  // The page row's texts from the response are held the same way; its canonical URL is whole.
  EXPECT_EQ(query_cells(*db, "SELECT length(content_type), length(x_robots_tag), canonical_url FROM pages"),
            (Rows{{std::to_string(kKept + 1), std::to_string(kKept + 1), "https://site.example/" + repeated("k", 2000)}}));
  // The query yields 1 only when, for every finding, the four stored texts together stay within 4
  // × 1001 characters.
  EXPECT_EQ(query_cell(*db, "SELECT max(length(title) + length(detail) + length(recommendation) + "
                            "coalesce(length(evidence), 0)) <= 4 * 1001 FROM findings"),
            "1");
}

TEST(KeptTexts, DuplicateTitlesAreToldApartOnTheirWholeText) {
  // /a and /b share a title far over the length; /c's title is the same up to its last character.
  const std::string shared = repeated("Same ", 400) + "ending";
  // At 2006 characters, the titles of /a, /b and /c match across their whole kept length. Only the
  // whole texts tell /c apart.
  std::vector<crawler::CrawledPage> pages = {analysed_page("/", "Home", {"/a", "/b", "/c"}),
                                             analysed_page("/a", shared, {"/"}, "", 1),
                                             analysed_page("/b", shared, {"/"}, "", 1),
                                             analysed_page("/c", shared.substr(0, shared.size() - 1) + "X", {"/"}, "", 1)};
  SiteCrawlResult crawl;
  for (const auto& page : pages) crawl.pages.emplace_back(page);
  const SiteAnalysis analysis = analyze_site(1, site_url("/"), crawl, settings::ScoringWeights{}, false);
  // Grouping on cut titles would put /c in the same group as /a and /b.
  EXPECT_EQ(analysis.evidence.duplicate_title_groups, 1u);
  std::optional<std::string> evidence;
  // The site-level duplicate finding sits among the root page's findings. The loop keeps the last
  // one seen.
  for (const Finding& finding : analysis.findings[0]) {
    if (finding.code == "DUPLICATE_TITLES") evidence = finding.evidence;
  }
  // The group shows its title as far as it was kept.
  EXPECT_EQ(evidence, "Duplicate title groups: 1\n\nExamples:\n\u201c" + repeated("same ", 400).substr(0, kKept - 1) +
                          "\u2026\nhttps://site.example/a\nhttps://site.example/b");
}

TEST(KeptTexts, EntityLinksComeFromTheWholeJsonLdAndShareTheRunsLinkBound) {
  // A block whose URLs lie past the cut, one of them twice and one also an internal link, and one
  // URL past the URL limit.
  crawler::CrawledPage whole = ordinary_root();
  // The first block's URLs sit after a 3000-character filler. The second block has an upper-case
  // scheme and host with a space, plus a logo URL longer than the URL limit.
  whole.parsed->json_ld = {R"({"filler":")" + repeated("f", 3000) +
                               R"(","sameAs":["https://profile.example/a","https://profile.example/b",)"
                               R"("https://profile.example/a","https://site.example/menu"]})",
                           R"({"url":"HTTPS://Other.example/x y","logo":"https://cdn.example/)" +
                               repeated("l", crawler::kMaxCrawlUrlBytes) + R"("})"};
  const std::vector<url::Url> urls = crawler::json_ld_urls(whole.parsed->json_ld);
  ASSERT_EQ(urls.size(), 5u);

  // Although the record's JSON-LD texts are cut, reading its URLs back must give the same list, in
  // the same order, as the whole blocks.
  CrawlRecord record(whole);
  // An entity link past the crawl's URL limit is left out, and said to be.
  EXPECT_EQ(record.parsed->notes,
            std::vector<std::string>{"JSON-LD extraction left out 1 entity link longer than the 2048-byte URL limit."});
  std::vector<std::string> kept;
  for (const url::Url& url : crawler::json_ld_urls(record.parsed->json_ld)) kept.push_back(url.href());
  std::vector<std::string> expected;
  for (const url::Url& url : urls) expected.push_back(url.href());
  EXPECT_EQ(kept, expected);

  SiteCrawlResult crawl;
  crawl.pages.push_back(record);
  const SiteAnalysis analysis = analyze_site(1, site_url("/"), crawl, settings::ScoringWeights{}, false);
  auto db = testing::workspace_with_status_log();
  ASSERT_TRUE(store_site_audit(*db, 1, crawl, analysis, settings::ScoringWeights{}, false, "{}").ok());
  // Entity rows are deduplicated: the repeated profile appears once. The site's menu URL, already
  // an internal link, is left out. The other URL is stored with its host lowercased and its space
  // percent-encoded.
  EXPECT_EQ(query_cells(*db, "SELECT to_url FROM page_links WHERE link_type = 'entity' ORDER BY to_url"),
            (Rows{{"https://other.example/x%20y"}, {"https://profile.example/a"}, {"https://profile.example/b"}}));

  // Past the run's bound on kept links, the entity links left out are noted on the page.
  KeptLinkBudget budget(sizeof(url::Url) + 40);
  budget.keep_within(record);
  // Past the bound, the record's JSON-LD is dropped whole, and the note counts all five URLs it
  // yielded.
  EXPECT_TRUE(record.parsed->json_ld.empty());
  ASSERT_FALSE(record.parsed->notes.empty());
  EXPECT_EQ(record.parsed->notes.back(),
            "Link storage reached the run's safety limit: 5 of this page's JSON-LD entity links were not stored.");
}

}  // namespace
}  // namespace zelqor::audit
