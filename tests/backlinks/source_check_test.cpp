/*
 * Tests how a source page is checked for a backlink to a target. parse_absolute_http_url turns
 * user input into an absolute HTTP or HTTPS URL, or into an invalid-URL error.
 * find_backlink_in_html resolves each anchor's href against the page's base, and the first anchor
 * whose host equals the target's decides Live, Nofollow or Missing, together with its anchor text
 * and rel. The parse handles deep nesting without recursion, reads only up to a fixed depth, and
 * can be stopped through a ParseBudget. The error-text functions word fetch failures and HTTP
 * statuses for display.
 */
#include "backlinks/source_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "crawler/kept_text.hpp"

namespace zelqor::backlinks {
namespace {

url::Url parse(const std::string& text) { return url::Url::parse(text).value(); }

TEST(ParseAbsoluteHttpUrl, TrimsDropsTheFragmentAndRefusesWhatIsNoWebAddress) {
  // Surrounding whitespace is trimmed, the host is lowercased and the fragment dropped, while the
  // path and query stay as given.
  auto parsed = parse_absolute_http_url("  https://Blog.Example.COM/post?id=7#comments \n");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->href(), "https://blog.example.com/post?id=7");

  struct Refusal {
    const char* input;
    const char* message;
  };
  // A URL that parses but has another scheme gets the fixed message. Text that does not parse at
  // all is echoed back untrimmed as the message.
  const Refusal refusals[] = {
      {"ftp://files.example.com/a", "Use an absolute HTTP or HTTPS URL."},
      {"mailto:someone@example.com", "Use an absolute HTTP or HTTPS URL."},
      {"not a url at all", "not a url at all"},
      {" /relative/path ", " /relative/path "},
      {"https://exa mple.com/", "https://exa mple.com/"},
  };
  for (const Refusal& refusal : refusals) {
    auto refused = parse_absolute_http_url(refusal.input);
    ASSERT_FALSE(refused.ok()) << refusal.input;
    EXPECT_EQ(refused.error(), AppError::invalid_url(refusal.message)) << refusal.input;
  }
}

TEST(FindBacklinkInHtml, FirstAnchorToTheExactTargetHostDecides) {
  struct Case {
    const char* name;
    const char* html;
    const char* base;
    BacklinkStatus status;
    std::optional<std::string> anchor;
    std::optional<std::string> rel;
  };
  const char* target = "https://example.com/";
  const Case cases[] = {
      {"plain link", R"(<a href="https://example.com/shop">Great  shop</a>)", "https://blog.test/p",
       BacklinkStatus::Live, "Great shop", std::nullopt},
      {"scheme and port are not compared", R"(<a href="http://example.com:8080/">x</a>)", "https://blog.test/",
       BacklinkStatus::Live, "x", std::nullopt},
      {"www form is another host", R"(<a href="https://www.example.com/">www</a>)", "https://blog.test/",
       BacklinkStatus::Missing, std::nullopt, std::nullopt},
      {"subdomain is another host", R"(<a href="https://shop.example.com/">sub</a>)", "https://blog.test/",
       BacklinkStatus::Missing, std::nullopt, std::nullopt},
      {"host case is folded by the URL parser", R"(<a href="HTTPS://EXAMPLE.COM/">caps</a>)", "https://blog.test/",
       BacklinkStatus::Live, "caps", std::nullopt},
      {"nofollow in mixed case among other tokens, first link decides",
       R"(<a href="https://example.com/" rel="Sponsored NoFollow">paid</a><a href="https://example.com/b">b</a>)",
       "https://blog.test/", BacklinkStatus::Nofollow, "paid", "Sponsored NoFollow"},
      {"a token that only begins with nofollow does not count",
       R"(<a href="https://example.com/" rel="nofollowed ugc">t</a>)", "https://blog.test/", BacklinkStatus::Live,
       "t", "nofollowed ugc"},
      {"empty rel is kept as an empty text", R"(<a href="https://example.com/" rel="">e</a>)", "https://blog.test/",
       BacklinkStatus::Live, "e", ""},
      {"earlier links elsewhere are skipped",
       R"(<a href="https://other.test/">o</a><a>no href</a><a href="https://example.com/">hit</a>)",
       "https://blog.test/", BacklinkStatus::Live, "hit", std::nullopt},
      {"text of nested elements joins with one blank",
       "<a href=\"https://example.com/\">\n  Best<b>bakery</b>\t in <i>town</i>\n</a>", "https://blog.test/",
       BacklinkStatus::Live, "Best bakery in town", std::nullopt},
      {"an image-only anchor has no anchor text",
       R"(<a href="https://example.com/"><img src="logo.png" alt="Example"></a>)", "https://blog.test/",
       BacklinkStatus::Live, std::nullopt, std::nullopt},
      {"relative link resolves against the base", R"(<a href="/shop">rel</a>)", "https://example.com/landing",
       BacklinkStatus::Live, "rel", std::nullopt},
      {"an href that does not resolve is skipped", R"(<a href="http://exa mple.com/">bad</a>)", "https://blog.test/",
       BacklinkStatus::Missing, std::nullopt, std::nullopt},
      {"no markup at all", "just some text, example.com", "https://blog.test/", BacklinkStatus::Missing,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The status 203 passed in must come back unchanged in http_status, whatever the outcome.
    const SourceCheck check = find_backlink_in_html(c.html, parse(c.base), parse(target), 203);
    EXPECT_EQ(check.status, c.status) << c.name;
    EXPECT_EQ(check.anchor_text, c.anchor) << c.name;
    EXPECT_EQ(check.rel, c.rel) << c.name;
    EXPECT_EQ(check.http_status, 203) << c.name;
    // Only a Missing result carries a detail, the fixed kNoLinkDetail. Live and Nofollow leave it
    // empty.
    const std::optional<std::string> detail =
        c.status == BacklinkStatus::Missing ? std::optional<std::string>(kNoLinkDetail) : std::nullopt;
    EXPECT_EQ(check.detail, detail) << c.name;
  }
}

// rel is 800 "ugc " tokens, 3200 characters, followed by nofollow. The status must come from the
// whole attribute before kept_text shortens it.
TEST(FindBacklinkInHtml, AnchorTextAndRelAreKeptToAFixedLengthOnceTheLinkIsJudged) {
  // The nofollow token lies past the cut of the rel: the link is judged on the whole attribute.
  std::string rel;
  for (int i = 0; i < 800; ++i) rel += "ugc ";
  rel += "nofollow";
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "word ";
  const std::string html = "<a href=\"https://example.com/\" rel=\"" + rel + "\">" + text + "</a>";
  const SourceCheck check = find_backlink_in_html(html, parse("https://blog.test/"), parse("https://example.com/"), 200);
  EXPECT_EQ(check.status, BacklinkStatus::Nofollow);
  EXPECT_EQ(check.rel, crawler::kept_text(rel));
  // The anchor text is collapsed and trimmed, so the final blank of the last "word " is dropped
  // before comparing with kept_text.
  text.pop_back();
  EXPECT_EQ(check.anchor_text, crawler::kept_text(text));
}

TEST(FindBacklinkInHtml, DeepNestingCostsNoCallStack) {
  // Deep enough that a recursive walk would overflow the stack. The parser reads a page only up to
  // 512 levels of nesting: a link within them is found, one below them is not read.
  const auto nested = [](int depth, std::string_view inside) {
    std::string html;
    for (int i = 0; i < depth; ++i) html += "<span>";
    html += inside;
    // The 400,000 unclosed spans follow the link, so the whole page is nested far beyond any
    // practical call stack.
    for (int i = 0; i < 400'000; ++i) html += "<span>";
    return html;
  };
  const auto check = [](const std::string& html) {
    return find_backlink_in_html(html, parse("https://blog.test/"), parse("https://example.com/"), 200);
  };
  // At depth 500 the link lies within the 512-level limit and is found. At depth 600 it lies past
  // the limit and is never read, so the result is Missing.
  const SourceCheck within = check(nested(500, R"(<a href="https://example.com/">deep</a>)"));
  EXPECT_EQ(within.status, BacklinkStatus::Live);
  EXPECT_EQ(within.anchor_text, "deep");
  EXPECT_EQ(check(nested(600, R"(<a href="https://example.com/">deeper</a>)")).status, BacklinkStatus::Missing);
}

TEST(FindBacklinkInHtml, AStopEndsTheParseAndFindsNothing) {
  // The discovery hands its stop to the parse, so an ending application never waits for a page.
  std::string html = R"(<p><a href="https://example.com/">ours</a></p>)";
  // 10,000 extra elements follow the link, so the parse has work left when interrupted is first
  // consulted.
  for (int i = 0; i < 10'000; ++i) html += "<b>x</b>";
  crawler::ParseBudget stopped;
  stopped.interrupted = [] { return true; };
  const auto check = [&](const crawler::ParseBudget& budget) {
    return find_backlink_in_html(html, parse("https://blog.test/"), parse("https://example.com/"), 200, budget).status;
  };
  // An empty budget finds the link as Live. A budget whose interrupted callback always returns
  // true gives Missing, even though the link precedes all other content.
  EXPECT_EQ(check({}), BacklinkStatus::Live);
  EXPECT_EQ(check(stopped), BacklinkStatus::Missing);
}

TEST(SourceFetchErrorText, WordsEachKindOfFailure) {
  // A timeout gets a fixed 30-second wording, and a network error keeps its own message after a
  // prefix. A refused peer is hidden behind a fixed sentence that names no address. An HTTP status
  // is worded by a separate function.
  EXPECT_EQ(source_fetch_error_text(crawler::FetchError::timeout()), "Source timed out after 30 seconds.");
  EXPECT_EQ(source_fetch_error_text(crawler::FetchError::network("Could not resolve host: nowhere.test")),
            "Network error: Could not resolve host: nowhere.test");
  EXPECT_EQ(source_fetch_error_text(crawler::FetchError::peer_refused("connection to 127.0.0.1 refused")),
            "Private or local network destinations are not crawled.");
  EXPECT_EQ(source_status_error_text(404), "Source returned HTTP 404.");
}

}  // namespace
}  // namespace zelqor::backlinks
