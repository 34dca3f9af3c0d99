// Rule thresholds and alternatives, each case a change to the clean page and the findings that
// the change must produce (and nothing else).

#include "audit/page_findings.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using ::testing::ElementsAreArray;
using testing::clean_fixture;
using testing::FetchedFixture;
using testing::url_of;
using testing::words;

// One scenario for run_cases. It carries a name for the failure trace, an edit applied to a fresh
// clean fixture, the exact ordered list of finding codes the edit must produce, and optionally the
// evidence of the first finding.
struct RuleCase {
  const char* name;
  // Takes the fixture by reference so it can edit page facts and fetch facts in place. The cases
  // pass generic lambdas whose auto& parameter binds to FetchedFixture.
  std::function<void(FetchedFixture&)> change;
  // Compared as a whole and in order, so an extra, missing or reordered finding fails the case. An
  // empty list means the edit must fire nothing.
  std::vector<std::string> codes;
  // When this is left empty, evidence is not compared at all, so a case that expects evidence ""
  // is checked on its codes only.
  std::string evidence_of_first = {};  // checked when not empty
};

// Appends unit `times` times, and zero times gives an empty string. The count is in units, not
// bytes: repeated("é", 11) is 11 letters but 22 UTF-8 bytes.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

// Each case starts from its own clean_fixture(). That page fires no rule, so every code a case
// lists comes from its edit alone, and no edit leaks into the next case.
void run_cases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    // All cases share one TEST, so the trace adds the case name to any failure message.
    SCOPED_TRACE(c.name);
    FetchedFixture fixture = clean_fixture();
    c.change(fixture);
    // finding_input gathers the page and fetch facts into the PageFindingInput that page_findings
    // reads.
    const std::vector<Finding> findings = page_findings(fixture.finding_input());
    std::vector<std::string> codes;
    for (const Finding& finding : findings) {
      codes.push_back(finding.code);
    }
    // ElementsAreArray checks both the number of codes and their order.
    EXPECT_THAT(codes, ElementsAreArray(c.codes));
    if (!c.evidence_of_first.empty() && !findings.empty()) {
      EXPECT_EQ(findings.front().evidence.value_or("<none>"), c.evidence_of_first);
    }
  }
}

// Each limit is tested on both sides: status 399 passes and 400 fires, 3000 ms passes and 3001
// fires, 1,500,000 bytes pass and 1,500,001 fire. The size evidence divides by 1,048,576:
// 1,500,001 / 1,048,576 ≈ 1.4305, shown as "1.43 MB". A noindex written as "NoIndex", or scoped to
// one crawler in the header, still blocks, while noarchive does not. The redirect case keeps the
// clean https final URL, so only URL_REDIRECTED fires.
TEST(PageRules, ResponseThresholds) {
  run_cases({
      {"status 399", [](auto& f) { f.status_code = 399; }, {}},
      {"status 400", [](auto& f) { f.status_code = 400; }, {"HTTP_STATUS"}},
      {"3000 ms", [](auto& f) { f.response_ms = 3000; }, {}},
      {"3001 ms", [](auto& f) { f.response_ms = 3001; }, {"RESPONSE_SLOW"},
       "Observed fetch duration: 3001 ms"},
      {"1,500,000 bytes", [](auto& f) { f.html_bytes = 1'500'000; }, {}},
      {"1,500,001 bytes", [](auto& f) { f.html_bytes = 1'500'001; }, {"HTML_OVERSIZED"},
       "HTML size: 1.43 MB"},
      {"no content type", [](auto& f) { f.content_type.reset(); }, {"CONTENT_TYPE_MISSING"}},
      {"meta robots NoIndex", [](auto& f) { f.page.meta_robots = "NoIndex"; },
       {"INDEXING_BLOCKED"}, "HTML robots: NoIndex; X-Robots-Tag: not present"},
      {"header noindex for one crawler",
       [](auto& f) { f.x_robots_tag = "otherbot: NOINDEX"; },
       {"INDEXING_BLOCKED"}, "HTML robots: not present; X-Robots-Tag: otherbot: NOINDEX"},
      {"header noarchive", [](auto& f) { f.x_robots_tag = "noarchive"; }, {}},
      {"redirected to https",
       [](auto& f) { f.requested_url = url_of("http://bakery.example/hours"); },
       {"URL_REDIRECTED"}, "http://bakery.example/hours → https://bakery.example/hours"},
      {"served over http",
       [](auto& f) {
         // With requested and final URL equal there is no redirect finding, and the plain-http
         // final URL becomes the HTTPS_MISSING evidence.
         f.requested_url = url_of("http://bakery.example/hours");
         f.final_url = url_of("http://bakery.example/hours");
       },
       {"HTTPS_MISSING"}, "http://bakery.example/hours"},
      {"no lang", [](auto& f) { f.page.lang.reset(); }, {"HTML_LANG_MISSING"}},
  });
}

// The clean page pairs charset "utf-8" with header "UTF-8" and fires nothing. The cases show that
// the comparison ignores letter case and the hyphen or underscore (UTF8, Utf_8). They also show
// how the header is read: quotes and apostrophes around the value are dropped, and the parameter
// name matches in capitals with blanks around "=". An empty value is skipped for the next charset
// parameter, a parameter without "=" is ignored, and the first segment is treated as the media
// type.
TEST(PageRules, CharsetCheck) {
  run_cases({
      {"quoted header charset differs",
       [](auto& f) { f.content_type = R"(text/html; charset="ISO-8859-1")"; },
       {"CHARSET_CONFLICT"}, "HTML charset: utf-8; HTTP charset: ISO-8859-1"},
      {"spelling differs only", [](auto& f) { f.content_type = "text/html;charset=UTF8"; }, {}},
      {"punctuation differs only", [](auto& f) { f.page.charset = "Utf_8"; }, {}},
      {"empty parameter skipped",
       [](auto& f) { f.content_type = "text/html; charset=; charset=latin1"; },
       {"CHARSET_CONFLICT"}, "HTML charset: utf-8; HTTP charset: latin1"},
      {"parameter name in capitals, apostrophes",
       [](auto& f) { f.content_type = "text/html; CHARSET = 'windows-1252'"; },
       {"CHARSET_CONFLICT"}, "HTML charset: utf-8; HTTP charset: windows-1252"},
      {"header without charset", [](auto& f) { f.content_type = "text/html"; }, {}},
      {"parameter without equals sign", [](auto& f) { f.content_type = "text/html; charset"; }, {}},
      {"media type alone is not a parameter",
       [](auto& f) { f.content_type = "charset=latin1"; }, {}},
      {"no content type: only the header rule fires",
       [](auto& f) { f.content_type.reset(); }, {"CONTENT_TYPE_MISSING"}},
      {"no page charset whatever the header",
       [](auto& f) {
         // Without a page charset only CHARSET_MISSING fires, even though the header names a
         // different charset.
         f.page.charset.reset();
         f.content_type = "text/html; charset=latin1";
       },
       {"CHARSET_MISSING"}},
  });
}

// Absent and empty titles both give TITLE_MISSING. The accepted title range is 10 to 70 inclusive,
// as the 9/10 and 70/71 pairs show, and the evidence is the count followed by the title itself. A
// description made only of a tab, blanks and a no-break space counts as missing. Descriptions are
// accepted from 70 to 160 characters inclusive, with 69 and 161 firing META_DESCRIPTION_LENGTH.
TEST(PageRules, TitleAndDescriptionLengthsCountCharacters) {
  run_cases({
      {"absent title", [](auto& f) { f.page.title.reset(); }, {"TITLE_MISSING"}},
      {"empty title", [](auto& f) { f.page.title = ""; }, {"TITLE_MISSING"}},
      {"9 characters", [](auto& f) { f.page.title = repeated("t", 9); }, {"TITLE_LENGTH"},
       "9 characters: ttttttttt"},
      {"10 characters", [](auto& f) { f.page.title = repeated("t", 10); }, {}},
      {"70 characters", [](auto& f) { f.page.title = repeated("t", 70); }, {}},
      {"71 characters", [](auto& f) { f.page.title = repeated("t", 71); }, {"TITLE_LENGTH"}},
      {"11 accented letters (22 bytes)", [](auto& f) { f.page.title = repeated("é", 11); }, {}},
      {"absent description", [](auto& f) { f.page.meta_description.reset(); },
       {"META_DESCRIPTION_MISSING"}},
      {"blank description", [](auto& f) { f.page.meta_description = " \t\u00a0 "; },
       {"META_DESCRIPTION_MISSING"}},
      {"69 characters", [](auto& f) { f.page.meta_description = repeated("d", 69); },
       {"META_DESCRIPTION_LENGTH"}},
      {"70 characters with blanks around",
       [](auto& f) { f.page.meta_description = "  " + repeated("d", 70) + "  "; }, {}},
      {"160 characters", [](auto& f) { f.page.meta_description = repeated("d", 160); }, {}},
      {"161 characters", [](auto& f) { f.page.meta_description = repeated("d", 161); },
       {"META_DESCRIPTION_LENGTH"}},
  });
}

// An HTML canonical must be absolute. A relative or empty href gives CANONICAL_INVALID with the
// raw href as evidence. The Link header is consulted when the HTML canonical is absent: rel may be
// quoted or not, and the angle brackets are stripped from the evidence ("/hours"). A Link header
// with no rel=canonical entry leaves the page with CANONICAL_MISSING.
TEST(PageRules, CanonicalCandidates) {
  run_cases({
      {"relative HTML canonical", [](auto& f) { f.page.canonical_href = "/page"; },
       {"CANONICAL_INVALID"}, "/page"},
      {"empty HTML canonical", [](auto& f) { f.page.canonical_href = ""; },
       {"CANONICAL_INVALID"}, ""},
      {"absolute Link-header canonical only",
       [](auto& f) {
         f.page.canonical_href.reset();
         f.link_header = R"(<https://bakery.example/hours>; rel="canonical")";
       },
       {}},
      {"relative Link-header canonical",
       [](auto& f) {
         f.page.canonical_href.reset();
         f.link_header = "</hours>; rel=canonical";
       },
       {"CANONICAL_INVALID"}, "/hours"},
      {"HTML canonical wins over the Link header",
       [](auto& f) {
         // A relative HTML href is judged even though the header holds a valid absolute canonical,
         // so the HTML value takes precedence.
         f.page.canonical_href = "hours";
         f.link_header = R"(<https://bakery.example/hours>; rel="canonical")";
       },
       {"CANONICAL_INVALID"}, "hours"},
      {"Link header without a canonical entry",
       [](auto& f) {
         f.page.canonical_href.reset();
         f.link_header = R"(<https://cdn.example/app.css>; rel=preload)";
       },
       {"CANONICAL_MISSING"}},
  });
}

// H1 evidence joins the headings with " | ". An H3 with no H2 gives HEADING_HIERARCHY with both
// counts, while an H3 beside the clean page's two H2s does not. A single image without alt out of
// five is enough to fire IMAGE_ALT_MISSING. Open Graph evidence reports og:title and
// og:description separately.
TEST(PageRules, HeadingsImagesAndLinks) {
  run_cases({
      {"no H1", [](auto& f) { f.page.h1.clear(); }, {"H1_MISSING"}},
      {"three H1", [](auto& f) { f.page.h1 = {"A", "B", "C"}; }, {"H1_MULTIPLE"}, "A | B | C"},
      {"H3 without H2",
       [](auto& f) {
         f.page.h2.clear();
         f.page.h3 = {"When are we open?"};
       },
       {"HEADING_HIERARCHY"}, "H2: 0; H3: 1"},
      {"H3 beside an H2", [](auto& f) { f.page.h3 = {"Weekdays"}; }, {}},
      {"no viewport", [](auto& f) { f.page.viewport_ok = false; }, {"VIEWPORT_MISSING"}},
      {"2 of 5 images without alt",
       [](auto& f) {
         f.page.image_count = 5;
         f.page.images_without_alt = 2;
       },
       {"IMAGE_ALT_MISSING"}},
      {"1 of 5 images without alt",
       [](auto& f) {
         f.page.image_count = 5;
         f.page.images_without_alt = 1;
       },
       {"IMAGE_ALT_MISSING"}},
      {"5 images all with alt", [](auto& f) { f.page.image_count = 5; }, {}},
      {"no internal links", [](auto& f) { f.page.internal_links.clear(); },
       {"INTERNAL_LINKS_MISSING"}},
      {"a link without text", [](auto& f) { f.page.links_without_text = 1; },
       {"LINK_TEXT_MISSING"}, "Links without text or labels: 1"},
      {"og:description missing", [](auto& f) { f.page.og_description.reset(); },
       {"OPEN_GRAPH_INCOMPLETE"}, "og:title: present; og:description: missing"},
  });
}

TEST(PageRules, ClientRenderingAndContentDepth) {
  // Builds an edit that captures the word and script counts by value, so each case owns its
  // closure after app_shell returns.
  const auto app_shell = [](std::size_t word_count, std::uint32_t scripts) {
    return [=](FetchedFixture& f) {
      f.page.has_app_root = true;
      f.page.script_count = scripts;
      f.page.body_text = words(word_count);
    };
  };
  run_cases({
      {"app shell, 3 scripts, 79 words", app_shell(79, 3),
       {"CLIENT_RENDERED_SUSPECTED", "CONTENT_THIN", "ENTITY_CONTEXT_LIMITED"},
       "Source words: 79; scripts: 3; application mount marker: present"},
      {"app shell, 3 scripts, 80 words", app_shell(80, 3),
       {"CONTENT_THIN", "ENTITY_CONTEXT_LIMITED"}},
      {"app shell, 2 scripts, no words", app_shell(0, 2),
       {"CONTENT_THIN", "ENTITY_CONTEXT_LIMITED"}},
      {"299 words", [](auto& f) { f.page.body_text = words(299); },
       {"CONTENT_THIN", "ENTITY_CONTEXT_LIMITED"}, "Approximate body word count: 299"},
      {"300 words without list or table",
       [](auto& f) {
         f.page.body_text = words(300);
         // The clean page has one list, which would otherwise satisfy the answer-format rule.
         f.page.list_count = 0;
       },
       {"ANSWER_FORMAT_LIMITED"}},
      {"300 words with a table",
       [](auto& f) {
         f.page.body_text = words(300);
         f.page.list_count = 0;
         f.page.table_count = 1;
       },
       {}},
      {"words split by Unicode white space",
       [](auto& f) { f.page.body_text = repeated("w\u3000w\u00a0w\u2029", 99) + "w\u200bw"; },
       {"CONTENT_THIN", "ENTITY_CONTEXT_LIMITED"}, "Approximate body word count: 298"},
  });
}

// The clean page's complete LocalBusiness block, computed once at static initialization.
// Provenance cases use it to restore a full entity while has_author is false.
const std::string kBusinessBlock = clean_fixture().page.json_ld.front();

// A truncated block counts among the blocks, giving "1 of 2" parsed. No blocks fires both
// STRUCTURED_DATA_MISSING and, because local rules apply, LOCAL_ENTITY_NOT_DECLARED. The clean
// page has one question heading, and a second one in H2 or H3 fires FAQ_SCHEMA_OPPORTUNITY unless
// an FAQPage block is present. "How does it work" has no question mark yet is counted.
TEST(PageRules, StructuredDataAndAnswers) {
  run_cases({
      {"one valid block with @id and one truncated block",
       [](auto& f) { f.page.json_ld.push_back(R"({"@id": "https://bakery.example/#x")"); },
       {"STRUCTURED_DATA_INVALID"}, "1 of 2 JSON-LD blocks parsed successfully."},
      {"@id only inside the truncated block",
       [](auto& f) {
         // Adjacent raw literals join into one complete LocalBusiness object with every local
         // field but no @id.
         f.page.json_ld = {R"({"@type":"LocalBusiness","address":{},"telephone":"1",)"
                           R"("areaServed":"x","sameAs":[],"geo":{}})",
                           R"({"@id": "https://bakery.example/#x")"};
       },
       {"STRUCTURED_DATA_INVALID"}, "1 of 2 JSON-LD blocks parsed successfully."},
      {"no blocks",
       [](auto& f) { f.page.json_ld.clear(); },
       {"STRUCTURED_DATA_MISSING", "LOCAL_ENTITY_NOT_DECLARED"}},
      {"block without @id", [](auto& f) { f.page.json_ld = {R"({"@type":"LocalBusiness","address":{},"telephone":"1","areaServed":"x","sameAs":[],"geo":{}})"}; },
       {"SCHEMA_ID_MISSING"}},
      {"one question heading of two",
       [](auto& f) { f.page.h2 = {"What is it?", "Pricing"}; }, {}},
      {"two question headings",
       [](auto& f) {
         f.page.h2 = {"What is it?", "Pricing"};
         f.page.h3 = {"How does it work"};
       },
       {"FAQ_SCHEMA_OPPORTUNITY"}, "Question-form headings found: 2"},
      {"two question headings with FAQPage markup",
       [](auto& f) {
         f.page.h2 = {"What is it?", "How does it work"};
         // Appended rather than replacing, so the LocalBusiness block still satisfies the
         // structured-data and local rules.
         f.page.json_ld.push_back(R"({"@type":"FAQPage"})");
       },
       {}},
      {"no question heading", [](auto& f) { f.page.h2 = {"Pricing"}; },
       {"ANSWER_STRUCTURE_MISSING"}},
      {"no external links", [](auto& f) { f.page.external_links.clear(); },
       {"EXTERNAL_EVIDENCE_MISSING"}},
  });
}

TEST(PageRules, SourceProvenance) {
  // Captures the block by value. It also clears has_author, so provenance must come from the
  // JSON-LD alone.
  const auto without_author = [](std::string block) {
    return [block](FetchedFixture& f) {
      f.page.has_author = false;
      f.page.json_ld = {block};
    };
  };
  // Provenance is met by a LocalBusiness type, a publisher key in any letter case, or an
  // organization key. A block with only @id and name gives SOURCE_PROVENANCE_MISSING. In the
  // "author meta tag alone" case has_author stays true, so only the missing local entity is
  // reported. Every block here except kBusinessBlock lacks a LocalBusiness type, which is why
  // LOCAL_ENTITY_NOT_DECLARED accompanies them.
  run_cases({
      {"a LocalBusiness type is provenance", without_author(kBusinessBlock), {}},
      {"author meta tag alone", [](auto& f) { f.page.json_ld = {R"({"@id":"#a"})"}; },
       {"LOCAL_ENTITY_NOT_DECLARED"}},
      {"nothing declared", without_author(R"({"@id":"#a","name":"Jane"})"),
       {"SOURCE_PROVENANCE_MISSING", "LOCAL_ENTITY_NOT_DECLARED"}},
      {"publisher key in any case", without_author(R"({"@id":"#a","Publisher":{}})"),
       {"LOCAL_ENTITY_NOT_DECLARED"}},
      {"organization key", without_author(R"({"@id":"#a","organization":{}})"),
       {"LOCAL_ENTITY_NOT_DECLARED"}},
  });
}

TEST(PageRules, LocalBusinessIdentity) {
  const auto with_blocks = [](std::vector<std::string> blocks) {
    // Replaces all JSON-LD blocks of the clean page with the given ones.
    return [blocks](FetchedFixture& f) { f.page.json_ld = blocks; };
  };
  // A LocalBusiness with only an address fires NAP, service area, profiles and geo findings, and
  // the NAP evidence reports address and telephone separately. Field names match in any case
  // ("Telephone"), serviceArea stands in for areaServed, and geo may sit in a separate block. A
  // type name that contains LocalBusiness, such as LocalBusinessGroup, is accepted. An
  // Organization type leaves the entity undeclared.
  run_cases({
      {"address only",
       with_blocks({R"({"@type":"LocalBusiness","@id":"#b","address":{"streetAddress":"1"}})"}),
       {"NAP_SCHEMA_INCOMPLETE", "SERVICE_AREA_MISSING", "LOCAL_PROFILES_MISSING",
        "GEO_COORDINATES_MISSING"},
       "address: present; telephone: missing"},
      {"serviceArea instead of areaServed, Telephone in capitals",
       with_blocks({R"({"@type":"LocalBusiness","@id":"#b","address":{},"Telephone":"1",)"
                    R"("serviceArea":"x","sameAs":[]})",
                    R"({"@id":"#g","geo":{}})"}),
       {}},
      {"longer type name containing the letters",
       with_blocks({R"({"@type":"LocalBusinessGroup","@id":"#b","address":{},"telephone":"1",)"
                    R"("areaServed":"x","sameAs":[],"geo":{}})"}),
       {}},
      {"no local business", with_blocks({R"({"@type":"Organization","@id":"#o"})"}),
       {"LOCAL_ENTITY_NOT_DECLARED"}},
      {"local rules off",
       [](auto& f) {
         // Turning local rules off silences every local finding, even for a bare LocalBusiness
         // block with no address or telephone.
         f.local_applies = false;
         f.page.json_ld = {R"({"@type":"LocalBusiness","@id":"#b"})"};
       },
       {}},
  });
}

}  // namespace
}  // namespace zelqor::audit
