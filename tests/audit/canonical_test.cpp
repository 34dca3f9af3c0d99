/*
 * Tests canonical URL discovery. link_header_canonical picks the canonical URL out of an HTTP Link
 * header text. resolve_canonical chooses between the page's HTML canonical href and that header
 * value, then resolves the choice against the final URL.
 */
#include "audit/canonical.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using testing::url_of;

// The header is split at every comma, even one inside the brackets. A rel token matches in any
// letter case and in single or double quotes. It must be exactly "canonical": a rel holding two
// tokens or spaces around "=" does not count. Spaces inside the brackets are trimmed. An entry
// with no closing bracket is skipped, so a later entry can still win, as with k.
TEST(LinkHeaderCanonical, FindsTheFirstCanonicalEntryWithABracketedUrl) {
  const struct {
    const char* header;
    std::optional<std::string> canonical;
  } cases[] = {
      {R"(<https://a.example/page>; rel="canonical")", "https://a.example/page"},
      {R"(<https://cdn.example/x.css>; rel=preload, <  https://a.example/b  >; REL=Canonical)",
       "https://a.example/b"},
      {"rel=canonical", std::nullopt},
      {"<https://a.example/c>; rel='canonical'", "https://a.example/c"},
      {R"(<https://a.example/d>; rel="canonical alternate")", std::nullopt},
      {R"(<https://a.example/e>; rel = "canonical")", std::nullopt},
      {R"(<https://a.example/f>; rel=preload)", std::nullopt},
      // The comma inside the URL splits the entry: the piece with the rel has no "<".
      {R"(<https://a.example/g,h>; rel="canonical")", std::nullopt},
      {R"(rel="canonical" <https://a.example/i>)", "https://a.example/i"},
      {R"(<https://a.example/j; rel="canonical", <https://a.example/k>; rel="canonical")",
       "https://a.example/k"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> found = link_header_canonical(c.header);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.canonical) << c.header;
  }
}

TEST(ResolveCanonical, ResolvesAgainstTheFinalUrlWithoutFragment) {
  const url::Url base = url_of("https://a.example/x/y");
  const std::optional<std::string> header = R"(<https://a.example/from-header>; rel="canonical")";
  const struct {
    const char* name;
    std::optional<std::string> canonical_href;
    std::optional<std::string> link_header;
    std::optional<std::string> resolved;
  } cases[] = {
      {"relative with fragment", "/about#team", std::nullopt, "https://a.example/about"},
      {"its query is kept", "/?lang=en#top", std::nullopt, "https://a.example/?lang=en"},
      {"absent, no header", std::nullopt, std::nullopt, std::nullopt},
      {"HTML wins over header", "https://a.example/html", header, "https://a.example/html"},
      {"header when no HTML canonical", std::nullopt, header, "https://a.example/from-header"},
      {"empty HTML canonical is the page itself", "", header, "https://a.example/x/y"},
      {"empty fragment dropped", "https://a.example/z#", std::nullopt, "https://a.example/z"},
      {"relative to the directory", "sibling", std::nullopt, "https://a.example/x/sibling"},
      {"unparseable", "https://exa mple.com/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    crawler::ParsedPage page;
    page.canonical_href = c.canonical_href;
    const std::optional<std::string_view> link_header = c.link_header;
    const std::optional<url::Url> resolved = resolve_canonical(page, link_header, base);
    EXPECT_EQ(resolved ? std::optional<std::string>(resolved->href()) : std::nullopt, c.resolved)
        << c.name;
  }
}

}  // namespace
}  // namespace zelqor::audit
