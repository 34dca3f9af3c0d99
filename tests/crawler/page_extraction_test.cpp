#include "crawler/page_extraction.hpp"

#include <gtest/gtest.h>

#include "crawler/url_limit.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::crawler {
namespace {

// Parsed once into a function-local static and shared by every test; value() would throw if the
// literal ever failed to parse.
const url::Url& base_url() {
  static const url::Url base = url::Url::parse("https://example.com/dir/page").value();
  return base;
}

// The two-argument overload hands back a ParsedPage directly, while the budgeted overload used
// below returns an optional.
ParsedPage extract(const std::string& html) { return extract_page(html, base_url()); }

// For the walk over the parsed tree itself: the parser is allowed to nest as deep as it likes.
ParsedPage extract_unbounded(const std::string& html) {
  // Raises the nesting limit and the time limit so that only the extraction walk, not the parse
  // budget, decides what the deep test pages yield; value() throws if no page comes back.
  ParseBudget budget;
  budget.nesting_levels = std::numeric_limits<std::size_t>::max();
  budget.processor_time = std::chrono::hours(1);
  return extract_page(html, base_url(), budget).value();
}

// Flattens resolved URLs to strings so that link lists compare against plain string vectors, in
// their order.
std::vector<std::string> hrefs(const std::vector<url::Url>& urls) {
  std::vector<std::string> out;
  for (const auto& url : urls) out.push_back(url.href());
  return out;
}

using Texts = std::vector<std::string>;

// One snippet, one optional text fact.
struct TextFactCase {
  const char* html;
  // Selects which optional text field of ParsedPage a case checks; the loop below applies it with
  // .*.
  std::optional<std::string> ParsedPage::*field;
  std::optional<std::string> expected;
};

TEST(ExtractPage, OptionalTextFacts) {
  // These cases show first-wins rules and case rules. Lang is trimmed, and a blank lang counts as
  // absent. The first title wins and is trimmed, but a blank one stays "". A meta charset is kept
  // untrimmed and beats a later http-equiv, whose charset= value is trimmed and whose lowercase
  // key is required. A first http-equiv or robots meta without content decides absence. Robots and
  // og property names must be lowercase, while rel='canonical' matches any case and any whole
  // token.
  const TextFactCase cases[] = {
      {"<html lang='  de  '>", &ParsedPage::lang, "de"},
      {"<html lang='   '>", &ParsedPage::lang, std::nullopt},
      {"<p>no lang</p>", &ParsedPage::lang, std::nullopt},
      {"<title>  Hello\n</title><title>second</title>", &ParsedPage::title, "Hello"},
      {"<title>   </title>", &ParsedPage::title, ""},
      {"<p>no title</p>", &ParsedPage::title, std::nullopt},
      {"<meta charset=' UTF-8'><meta http-equiv='content-type' content='text/html; charset=latin1'>",
       &ParsedPage::charset, " UTF-8"},
      {"<meta http-equiv='Content-Type' content='text/html; charset= iso-8859-1 '>", &ParsedPage::charset,
       "iso-8859-1"},
      {"<meta http-equiv='content-type' content='text/html; Charset=iso-8859-1'>", &ParsedPage::charset,
       std::nullopt},
      {"<meta http-equiv='content-type' content='charset=a charset=b'>", &ParsedPage::charset, "a"},
      {"<meta http-equiv='content-type' content='text/html; charset='>", &ParsedPage::charset, ""},
      {"<meta http-equiv='content-type'><meta http-equiv='content-type' content='charset=x'>",
       &ParsedPage::charset, std::nullopt},
      {"<meta name='robots' content=' noindex '><meta name='robots' content='all'>", &ParsedPage::meta_robots,
       " noindex "},
      {"<meta name='ROBOTS' content='noindex'>", &ParsedPage::meta_robots, std::nullopt},
      {"<meta name='robots'><meta name='robots' content='all'>", &ParsedPage::meta_robots, std::nullopt},
      {"<meta name='description' content='About us'>", &ParsedPage::meta_description, "About us"},
      {"<link rel='canonical' href='/c'>", &ParsedPage::canonical_href, "/c"},
      {"<link rel='CANONICAL' href='/c'>", &ParsedPage::canonical_href, "/c"},
      {"<link rel='alternate canonical' href='/both'>", &ParsedPage::canonical_href, "/both"},
      {"<link rel='canonicalish' href='/no'>", &ParsedPage::canonical_href, std::nullopt},
      {"<meta property='og:title' content='OG'><meta property='og:description' content='Desc'>",
       &ParsedPage::og_title, "OG"},
      {"<meta property='og:description' content='Desc'>", &ParsedPage::og_description, "Desc"},
      {"<meta property='OG:TITLE' content='x'>", &ParsedPage::og_title, std::nullopt},
  };
  for (const TextFactCase& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(extract(c.html).*c.field, c.expected);
  }
}

struct FlagCase {
  const char* html;
  bool ParsedPage::*flag;
  bool expected;
};

TEST(ExtractPage, PresenceFlags) {
  // Viewport needs lowercase width=device-width, and a first viewport meta without content decides
  // false. Author must be non-blank after trimming. Either a datetime on time or an article:*_time
  // property sets has_date, even without content. App roots match exact ids or a react-root
  // attribute, and never inside a template.
  const FlagCase cases[] = {
      {"<meta name='viewport' content='width=device-width, initial-scale=1'>", &ParsedPage::viewport_ok, true},
      {"<meta name='viewport' content='Width=Device-Width'>", &ParsedPage::viewport_ok, false},
      {"<meta name='viewport'><meta name='viewport' content='width=device-width'>", &ParsedPage::viewport_ok,
       false},
      {"<meta name='author' content=' Ann '>", &ParsedPage::has_author, true},
      {"<meta name='author' content='  '>", &ParsedPage::has_author, false},
      {"<time datetime='2024-01-01'>Jan</time>", &ParsedPage::has_date, true},
      {"<time>Jan</time>", &ParsedPage::has_date, false},
      {"<meta property='article:modified_time' content='x'>", &ParsedPage::has_date, true},
      {"<meta property='article:published_time'>", &ParsedPage::has_date, true},
      {"<div id='root'></div>", &ParsedPage::has_app_root, true},
      {"<div id='__next'></div>", &ParsedPage::has_app_root, true},
      {"<div id='App'></div>", &ParsedPage::has_app_root, false},
      {"<main data-reactroot></main>", &ParsedPage::has_app_root, true},
      {"<main data-react-root=''></main>", &ParsedPage::has_app_root, true},
      {"<template><div id='app'></div></template>", &ParsedPage::has_app_root, false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(extract(c.html).*c.flag, c.expected);
  }
}

TEST(ExtractPage, CountsElements) {
  // 3 images, 2 without usable alt (one missing, one blank); ul and ol count as lists; the JSON-LD
  // script and the one inside svg both count as scripts; cite and blockquote both count as
  // citations.
  ParsedPage page = extract(R"(
    <img src=a alt="x"><img src=b><img src=c alt="  ">
    <ul><li>1</li></ul><ol><li>2</li></ol><table></table>
    <script>var a;</script><script type="application/ld+json">{}</script>
    <cite>c</cite><blockquote>q</blockquote>
    <svg><script>svg</script></svg>)");
  EXPECT_EQ(page.image_count, 3u);
  EXPECT_EQ(page.images_without_alt, 2u);
  EXPECT_EQ(page.list_count, 2u);
  EXPECT_EQ(page.table_count, 1u);
  EXPECT_EQ(page.script_count, 3u);
  EXPECT_EQ(page.citation_count, 2u);
}

TEST(ExtractPage, HeadingsInDocumentOrderTrimmedWithEmptyOnesKept) {
  // Each level keeps its own list in document order; text of child elements joins in ("Ab"),
  // leading tabs are trimmed, and an empty h1 still takes a slot.
  ParsedPage page = extract("<h1> One </h1><h2>A<b>b</b></h2><h1></h1><h3>x</h3><h2>\tB</h2>");
  EXPECT_EQ(page.h1, (Texts{"One", ""}));
  EXPECT_EQ(page.h2, (Texts{"Ab", "B"}));
  EXPECT_EQ(page.h3, (Texts{"x"}));
}

TEST(ExtractPage, NestedHeadingsEachGetTheirWholeText) {
  // The inner h1 sits in a div, so the parser does not close the outer one; the outer text joins
  // its pieces with no extra blanks.
  ParsedPage page = extract("<h1>outer <div><h1>inner</h1></div> tail</h1>");
  EXPECT_EQ(page.h1, (Texts{"outer inner tail", "inner"}));
}

TEST(ExtractPage, HeadingsNestedInHeadingsShareOneTextBudget) {
  // Every level's text holds the text of all levels inside it; copying it once per level would
  // let a small page demand memory that grows with the square of its depth.
  std::string html = "<body>";
  // Each h2 is left open with a span between levels, so every h2 nests inside the one before
  // instead of closing it; 2000 levels of two elements pass the 512-level nesting limit, hence
  // extract_unbounded.
  for (int i = 0; i < 2000; ++i) html += "<h2><span>";
  html += std::string(1000, 'x');
  ParsedPage page = extract_unbounded(html);
  ASSERT_EQ(page.h2.size(), 2000u);
  // The 250,000-character budget goes to the innermost headings first: the last (deepest) h2 holds
  // all 1000 x's, while the outermost gets "".
  EXPECT_EQ(page.h2.back(), std::string(1000, 'x'));
  EXPECT_EQ(page.h2.front(), "");
  std::size_t with_text = 0;
  for (const auto& heading : page.h2) with_text += heading.empty() ? 0 : 1;
  EXPECT_EQ(with_text, 250u);  // 250 levels of 1000 characters use up the 250,000 characters
  EXPECT_EQ(page.notes, (Texts{"Heading text extraction stopped at the 250,000-character audit limit."}));
}

TEST(ExtractPage, HreflangPairsNeedBothAttributes) {
  // Only rel='alternate', matched in any case, with both hreflang and href yields a pair; the fr
  // link lacks href and the stylesheet link has the wrong rel.
  ParsedPage page = extract(
      "<link rel='alternate' hreflang='de' href='/de'>"
      "<link rel='alternate' hreflang='fr'>"
      "<link rel='Alternate' hreflang='x-default' href='/'>"
      "<link rel='stylesheet' hreflang='en' href='/en.css'>");
  ASSERT_EQ(page.hreflang.size(), 2u);
  EXPECT_EQ(page.hreflang[0], (HreflangLink{"de", "/de"}));
  EXPECT_EQ(page.hreflang[1], (HreflangLink{"x-default", "/"}));
}

TEST(ExtractPage, LinksResolveSplitAndLoseTheirFragment) {
  ParsedPage page = extract(R"(
    <a href="#top">top</a>
    <a href="../other?q=1#x">other</a>
    <a href="https://www.example.com/w">www</a>
    <a href="http://example.com:8080/port">port</a>
    <a href="https://blog.example.com/">sub</a>
    <a href="mailto:me@example.com">mail</a>
    <a href="http://[::1">broken</a>
    <a name="no-href">none</a>)");
  EXPECT_EQ(hrefs(page.internal_links),
            (Texts{"https://example.com/dir/page", "https://example.com/other?q=1", "https://www.example.com/w",
                   "http://example.com:8080/port"}));
  EXPECT_EQ(hrefs(page.external_links), (Texts{"https://blog.example.com/", "mailto:me@example.com"}));
}

TEST(ExtractPage, AnchorsWithoutTextAndNofollow) {
  // /1 counts as without text even though its image has alt text. /2, whose title sits beside a
  // blank aria-label, counts, while /3 (aria-label) and /4 (title, blank text) do not. An
  // unresolvable href is still judged. Nofollow is a whitespace- or tab-separated rel token in any
  // case; "nofollower" is not one.
  ParsedPage page = extract(R"(
    <a href="/1"><img src="x" alt="Logo"></a>
    <a href="/2" aria-label="  " title="Home"></a>
    <a href="/3" aria-label="Home"></a>
    <a href="/4" title="Home"> </a>
    <a href="/5">  text </a>
    <a href="http://[::1" >  </a>
    <a>no href, not counted</a>
    <a href="/6" rel="external NoFollow">x</a>
    <a href="/7" rel="nofollower">x</a>
    <a href="/8" rel="ugc	nofollow">x</a>)");
  EXPECT_EQ(page.links_without_text, 3u);  // /1, /2 and the unresolvable one
  EXPECT_EQ(page.nofollow_links, 2u);
}

TEST(ExtractPage, NestedAnchorsAreJudgedByTheirOwnText) {
  // Anchors nest in foreign content; each one's text is everything inside it.
  struct NestedCase {
    const char* html;
    std::uint32_t without_text;
  };
  // In the first case /1 holds "x" and has text, while /2 holds only the blanks of itself and /3,
  // so /2 and /3 count: 2.
  const NestedCase cases[] = {
      {"<svg><a href='/1'><a href='/2'> <a href='/3'>  </a></a>x</a></svg>", 2},
      {"<svg><a href='/1'>x<a href='/2'> </a></a></svg>", 1},
      {"<svg><a href='/1'><a href='/2'>x</a> </a></svg>", 0},
      {"<svg><a href='/1'> <a href='/2'>\n</a> </a></svg>", 2},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(extract(c.html).links_without_text, c.without_text);
  }
}

TEST(ExtractPage, LinkLimitKeepsCountingAnchors) {
  std::string html;
  // 6000 empty nofollow anchors, 1000 more than the link limit.
  for (int i = 0; i < 6000; ++i) {
    html += "<a href='/p" + std::to_string(i) + "' rel='nofollow'></a>";
  }
  ParsedPage page = extract(html);
  // Only the first 5000 links are stored, yet all 6000 anchors are still judged for text and
  // nofollow.
  EXPECT_EQ(page.internal_links.size(), 5000u);
  EXPECT_EQ(page.internal_links.back().href(), "https://example.com/p4999");
  EXPECT_EQ(page.links_without_text, 6000u);
  EXPECT_EQ(page.nofollow_links, 6000u);
  EXPECT_EQ(page.notes, (Texts{"Link extraction stopped at the 5000-link safety limit."}));
}

// A URL of `bytes` bytes on the base's origin: "https://example.com/" and a path of "a"s, then
// `tail` (a query, say), which the total counts.
std::string url_of_length(std::size_t bytes, std::string_view tail = "") {
  const std::string origin = "https://example.com/";
  return origin + std::string(bytes - origin.size() - tail.size(), 'a') + std::string(tail);
}

TEST(ExtractPage, LinksPastTheUrlLimitAreLeftOutCountedAndNoted) {
  // Relative links resolve against a page URL that leaves room for two bytes: "?1" reaches the
  // limit, as does "?2" once its fragment is removed; "?12" passes it, as do the absolute and
  // root-relative links one byte longer.
  const url::Url base = url::Url::parse(url_of_length(kMaxCrawlUrlBytes - 2)).value();
  const std::string at_limit = url_of_length(kMaxCrawlUrlBytes);
  const std::string past_limit = url_of_length(kMaxCrawlUrlBytes + 1);
  const std::string html = "<a href='?1'></a><a href='?12#fragment'></a><a href='?2#fragment'>x</a><a href='" +
                           at_limit + "'>x</a><a href='" + past_limit + "'>x</a><a href='" + past_limit.substr(19) +
                           "'>x</a><a href='/short'>x</a>";
  // Uses the two-argument overload with this long base instead of the fixed one.
  const ParsedPage page = extract_page(html, base);
  EXPECT_EQ(hrefs(page.internal_links),
            (Texts{base.href() + "?1", base.href() + "?2", at_limit, "https://example.com/short"}));
  EXPECT_EQ(page.notes, (Texts{"Link extraction left out 3 links longer than the 2048-byte URL limit."}));
  // The two empty anchors are "?1" and "?12#fragment"; the second is left out of the links yet
  // still counted as without text.
  EXPECT_EQ(page.links_without_text, 2u);  // every anchor is still judged
  // A link past the limit takes no place under the link limit.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "<a href='/p" + std::to_string(i) + "'>x</a>";
  // The over-long link comes first, and all 5000 following links are still stored, so the left-out
  // link did not use up a slot.
  const ParsedPage full = extract("<a href='" + past_limit + "'>x</a>" + many);
  EXPECT_EQ(full.internal_links.size(), 5000u);
  EXPECT_EQ(full.notes, (Texts{"Link extraction left out 1 link longer than the 2048-byte URL limit."}));
}

TEST(ExtractPage, JsonLdBlocksUpToTheCharacterLimit) {
  auto script = [](const std::string& body) { return "<script type='application/LD+JSON'>" + body + "</script>"; };
  // Multi-byte characters show the limit counts characters, not bytes.
  std::string three_hundred_k;
  // Each "a", "é", "z" triple is 3 characters in 4 bytes, so 100,000 triples make 300,000
  // characters in 400,000 bytes.
  for (int i = 0; i < 100'000; ++i) three_hundred_k += "a\xC3\xA9z";

  ParsedPage cut = extract(script(three_hundred_k) + script(three_hundred_k));
  ASSERT_EQ(cut.json_ld.size(), 2u);
  EXPECT_EQ(cut.json_ld[0], three_hundred_k);
  // 500,000 minus 300,000 leaves 200,000 characters for the second block: 66,666 triples give
  // 199,998, then "a" and the 2-byte "é" bring it to 200,000, which is 266,667 bytes, so the cut
  // never splits a multi-byte character.
  EXPECT_EQ(cut.json_ld[1], three_hundred_k.substr(0, 66'666 * 4 + 3));  // 66,666 triples, then a and e-acute
  EXPECT_EQ(cut.notes, (Texts{"JSON-LD extraction reached the 500,000-character audit limit."}));

  std::string exact_rest(200'000, 'b');
  // 300,000 plus 200,000 characters fill the limit exactly, with no note.
  ParsedPage exact = extract(script(three_hundred_k) + script(exact_rest));
  EXPECT_EQ(exact.json_ld.size(), 2u);
  EXPECT_TRUE(exact.notes.empty());

  // A third block finds no room left: it is not stored, even in part, and the note appears.
  ParsedPage one_more = extract(script(three_hundred_k) + script(exact_rest) + script("{}"));
  EXPECT_EQ(one_more.json_ld.size(), 2u);
  EXPECT_EQ(one_more.notes, (Texts{"JSON-LD extraction reached the 500,000-character audit limit."}));

  // The type is matched without regard to case, but text/ld+json is not taken; the stored block
  // keeps its blanks and newline as written.
  ParsedPage untrimmed = extract(script("  {\"a\":1}\n") + "<script type='text/ld+json'>{}</script>");
  EXPECT_EQ(untrimmed.json_ld, (Texts{"  {\"a\":1}\n"}));
}

TEST(ExtractPage, BodyTextJoinsRawTextNodesWithBlanks) {
  struct BodyCase {
    const char* html;
    const char* body_text;
  };
  // Each text node is joined to the previous one with one blank, and a whitespace-only node still
  // counts ("one \n two"). Script and style text is included, but comments, template content and
  // head text are not. A frameset page has no body text.
  const BodyCase cases[] = {
      {"<body><p>one</p><p>two</p></body>", "one two"},
      {"<body><p>one</p>\n<p>two</p></body>", "one \n two"},
      {"<body><p>a  b</p><script>x=1</script><!-- c --><style>s</style></body>", "a  b x=1 s"},
      {"<body><p>vis</p><template><p>hidden</p></template><p>ible</p></body>", "vis ible"},
      {"<head><title>t</title></head><body>b</body>", "b"},
      {"<frameset><frame src='a'></frameset>", ""},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(extract(c.html).body_text, c.body_text);
  }
}

TEST(ExtractPage, BodyTextStopsAtTheCharacterLimit) {
  std::string long_text;
  // Each "éz" pair is 2 characters in 3 bytes, so 150,000 pairs make 300,000 characters in 450,000
  // bytes.
  for (int i = 0; i < 150'000; ++i) long_text += "\xC3\xA9z";  // 300,000 characters

  ParsedPage long_node = extract("<body><p>" + long_text + "</p></body>");
  // 250,000 characters is 125,000 pairs, which is 375,000 bytes.
  EXPECT_EQ(long_node.body_text, long_text.substr(0, 375'000));  // 125,000 pairs
  EXPECT_EQ(long_node.notes, (Texts{"Body text extraction stopped at the 250,000-character audit limit."}));

  // The separating blank counts: 249,998 + 1 + 1 reaches the limit exactly, without a note.
  std::string a(249'998, 'a');
  ParsedPage exact = extract("<body><p>" + a + "</p><p>b</p></body>");
  EXPECT_EQ(exact.body_text, a + " b");
  EXPECT_TRUE(exact.notes.empty());

  // One more text node finds no room, not even for its blank.
  ParsedPage over = extract("<body><p>" + a + "</p><p>b</p><p>c</p></body>");
  EXPECT_EQ(over.body_text, a + " b");
  EXPECT_EQ(over.notes, (Texts{"Body text extraction stopped at the 250,000-character audit limit."}));
}

TEST(ExtractPage, LimitNotesComeInExtractionOrder) {
  std::string html = "<body>";
  // Links come first in the page and cross their limit by one anchor, then JSON-LD and body text
  // each by one character; the notes nonetheless list JSON-LD before links.
  for (int i = 0; i < 5001; ++i) html += "<a href='/x'>x</a>";
  html += "<script type='application/ld+json'>" + std::string(500'001, 'j') + "</script>";
  html += "<p>" + std::string(250'001, 'b') + "</p></body>";
  EXPECT_EQ(extract(html).notes, (Texts{"JSON-LD extraction reached the 500,000-character audit limit.",
                                        "Link extraction stopped at the 5000-link safety limit.",
                                        "Body text extraction stopped at the 250,000-character audit limit."}));
}

TEST(ExtractPage, BaseElementIsNotConsulted) {
  // Relative links resolve against the page's own URL, "dir/x" under /dir/, whatever the base
  // element says.
  ParsedPage page = extract("<head><base href='https://other.test/'></head><body><a href='x'>x</a></body>");
  EXPECT_EQ(hrefs(page.internal_links), (Texts{"https://example.com/dir/x"}));
  // Nor does a base past the URL limit make the page's relative links long.
  page = extract("<head><base href='" + url_of_length(60'000) + "/'></head><body><a href='x'>x</a></body>");
  EXPECT_EQ(hrefs(page.internal_links), (Texts{"https://example.com/dir/x"}));
  EXPECT_TRUE(page.notes.empty());
}

TEST(ExtractPage, TemplateContentIsNotPartOfTheFacts) {
  ParsedPage page = extract(
      "<body><template><h1>t</h1><a href='/t'>t</a><img src=t><title>t</title></template>"
      "<h1>real</h1></body>");
  EXPECT_EQ(page.h1, (Texts{"real"}));
  EXPECT_TRUE(page.internal_links.empty());
  EXPECT_EQ(page.image_count, 0u);
  EXPECT_EQ(page.title, std::nullopt);
}

TEST(ExtractPage, DeeplyNestedHostilePageIsHandled) {
  // Deep enough that walking or freeing the tree recursively would overflow the stack.
  constexpr int kDepth = 400'000;
  std::string html = "<body>";
  // Each "<span>" is 6 bytes, so 8 per level plus room for the tail avoids growing the string
  // 400,000 times.
  html.reserve(kDepth * 8 + 100);
  for (int i = 0; i < kDepth; ++i) html += "<span>";
  html += "<h1>deep</h1><a href='/deep'>deep</a>";
  // 400,000 levels are far past the 512-level nesting limit, so the unbounded budget is needed for
  // the h1 and link to be reached at all.
  ParsedPage page = extract_unbounded(html);
  EXPECT_EQ(page.h1, (Texts{"deep"}));
  EXPECT_EQ(hrefs(page.internal_links), (Texts{"https://example.com/deep"}));
  // The h1 text and the anchor text are the only text nodes, joined by one blank.
  EXPECT_EQ(page.body_text, "deep deep");
}

// A page whose elements nest deeper than browsers build: the parser reads it only up to the
// nesting limit (reading it all costs time that grows with the square of the depth), and what
// came before is kept.
TEST(ExtractPage, NestingPastTheLimitIsNotRead) {
  // The title and first h1 come before the deep run of divs and survive; the h1 after it is never
  // read.
  std::string html = "<title>Deep</title><body><h1>before</h1>";
  for (int i = 0; i < 400'000; ++i) html += "<div>";
  html += "<h1>after</h1>";
  const ParsedPage page = extract(html);
  EXPECT_EQ(page.title, "Deep");
  EXPECT_EQ(page.h1, (Texts{"before"}));
  EXPECT_EQ(page.notes, (Texts{"HTML parsing stopped at the 512-level nesting limit."}));
  // The note's text comes from nesting_limit_note, so the test stays tied to kNestingLimit.
  EXPECT_EQ(page.notes.front(), nesting_limit_note(kNestingLimit));
}

// An ordinary page is read whole: its depth stays far below the limit.
TEST(ExtractPage, OrdinaryPagesGetNoParseNote) {
  std::string html = "<!DOCTYPE html><title>Shop</title><body><main><table>";
  // Each row's p, li and ul close implicitly, so the depth stays bounded however many rows there
  // are.
  for (int i = 0; i < 2000; ++i) html += "<tr><td><p>cell<ul><li><a href='/x'>x</a><li>y</ul>";
  html += "</table><h1>end</h1>";
  const ParsedPage page = extract(html);
  EXPECT_EQ(page.h1, (Texts{"end"}));
  // The streamed message is built only when the expectation fails, so front() is never called on
  // an empty notes list.
  EXPECT_TRUE(page.notes.empty()) << page.notes.front();
}

// Formatting elements with distinct attributes, closed inside a paragraph and reopened by the
// parser for every later paragraph: each 7 bytes of this page make the parser build another 300
// elements, so without a bound a few hundred kilobytes take gigabytes.
std::string reopened_formatting_page(int paragraphs) {
  std::string html = "<body><p>";
  // Distinct ids keep the 300 b elements from counting as identical to one another, so the parser
  // reopens every one of them inside each later paragraph.
  for (int i = 0; i < 300; ++i) html += "<b id=" + std::to_string(i) + ">";
  for (int i = 0; i < paragraphs; ++i) html += "<p>x</p>";
  return html;
}

struct BudgetCase {
  const char* name;
  std::string html;
  ParseBudget budget;
  std::string note;
};

TEST(ExtractPage, APassedParseLimitLeavesThePageWithoutFactsAndANote) {
  ParseBudget small_memory;
  // 32 MiB, named "32 MB" in the note.
  small_memory.memory_bytes = 32 * 1024 * 1024;
  ParseBudget no_time;
  no_time.processor_time = std::chrono::milliseconds(0);
  const BudgetCase cases[] = {
      {"memory", "<title>t</title>" + reopened_formatting_page(20'000), small_memory, "HTML parsing stopped at the 32 MB parser memory limit."},
      {"time", "<title>t</title>" + reopened_formatting_page(10), no_time, "HTML parsing stopped at the 0-second parser time limit."},
      // The parser's own assertion fails on this markup; it would end the whole process.
      {"parser failure", "<title>t</title><table><svg><select><desc><select><caption>", ParseBudget{},
       "HTML parsing stopped at markup the HTML parser cannot handle."},
  };
  for (const BudgetCase& test : cases) {
    SCOPED_TRACE(test.name);
    // In all three cases a page still comes back, but with no title and only the one note, so
    // nothing half-parsed leaks into the facts.
    const std::optional<ParsedPage> page = extract_page(test.html, base_url(), test.budget);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->title, std::nullopt);
    EXPECT_EQ(page->notes, (Texts{test.note}));
  }
  // The memory limit is no lower than an ordinary page of the same size needs.
  const std::size_t bomb_size = cases[0].html.size();
  std::string ordinary = "<title>t</title>";
  while (ordinary.size() < bomb_size) ordinary += "<p>Paragraph <b>text</b></p>";
  EXPECT_EQ(extract_page(ordinary, base_url(), small_memory)->title, "t");
}

TEST(ExtractPage, AnInterruptedParseGivesNoPage) {
  const std::string html = "<title>t</title>" + reopened_formatting_page(100);
  int asked = 0;
  ParseBudget budget;
  // Returns true on its first call; asked stays at 1 below, so the parse stops at the first check.
  budget.interrupted = [&asked] { return ++asked > 0; };
  EXPECT_EQ(extract_page(html, base_url(), budget), std::nullopt);
  EXPECT_EQ(asked, 1);

  // A throwing callback also yields nullopt rather than letting the exception out of extract_page.
  budget.interrupted = []() -> bool { throw std::runtime_error("the question failed"); };
  EXPECT_EQ(extract_page(html, base_url(), budget), std::nullopt);

  budget.interrupted = [] { return false; };
  EXPECT_EQ(extract_page(html, base_url(), budget)->title, "t");
}

}  // namespace
}  // namespace zelqor::crawler
