/*
 * Checks normalize_discovery_candidate against a table of URLs, each judged against the target
 * host "example.com". Each case parses its URL, normalizes it and compares the resulting href, or
 * its absence, with the expected candidate. Kept pages lose their query and fragment. Pages on the
 * target host itself, non-HTTP schemes and the listed file endings are rejected, with the endings
 * matched regardless of case. A subdomain or the www form counts as another host.
 */
#include "backlinks/discovery_candidate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelqor::backlinks {
namespace {

TEST(NormalizeDiscoveryCandidate, KeepsPagesOnOtherHostsWithoutQueryOrFragment) {
  struct Case {
    const char* url;
    std::optional<std::string> candidate;
  };
  const Case cases[] = {
      {"https://news.test/story?utm=1#top", "https://news.test/story"},
      {"http://news.test:8080/a/", "http://news.test:8080/a/"},
      {"https://www.example.com/about", "https://www.example.com/about"},  // the www form is another host
      {"https://shop.example.com/", "https://shop.example.com/"},
      {"https://example.com/page", std::nullopt},  // the target host itself
      {"ftp://news.test/file", std::nullopt},
      {"mailto:editor@news.test", std::nullopt},
      {"https://news.test/photo.PNG", std::nullopt},
      {"https://news.test/a.jpg?size=2", std::nullopt},
      {"https://news.test/report.pdf", std::nullopt},
      {"https://news.test/feed.xml", std::nullopt},
      {"https://news.test/app.js", std::nullopt},
      {"https://news.test/font.woff2", "https://news.test/font.woff2"},  // not one of the endings
      {"https://news.test/page.html", "https://news.test/page.html"},
      {"https://news.test/pdf", "https://news.test/pdf"},
  };
  for (const Case& c : cases) {
    // value() needs every string in the table to parse, the ftp and mailto ones included, so each
    // rejection comes from the normalizer and not from the parser.
    auto normalized = normalize_discovery_candidate(url::Url::parse(c.url).value(), "example.com");
    // Streaming c.url names the failing row, since all cases run inside one test.
    EXPECT_EQ(normalized ? std::optional<std::string>(normalized->href()) : std::nullopt, c.candidate) << c.url;
  }
}

}  // namespace
}  // namespace zelqor::backlinks
