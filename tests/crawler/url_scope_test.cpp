#include "crawler/url_scope.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelqor::crawler {
namespace {

// Records a failure for an unparsable text but returns a placeholder URL, so the rest of the test
// still runs.
url::Url parse(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *url::Url::parse("http://invalid.test/");
}

TEST(SiteRootUrl, KeepsSchemeCredentialsHostAndPortAndDropsTheRest) {
  const url::Url root = site_root_url(parse("https://user:pw@example.com:8443/a/b.html?q=1#top"));
  // The credentials and the non-default port 8443 stay; path, query and fragment go.
  EXPECT_EQ(root.href(), "https://user:pw@example.com:8443/");
  EXPECT_EQ(root.path(), "/");
  EXPECT_FALSE(root.query());
  EXPECT_FALSE(root.fragment());
}

TEST(UrlToString, IsTheSerialisation) {
  // Scheme and host are lower-cased, the default port 80 is dropped and the space is
  // percent-encoded.
  EXPECT_EQ(url_to_string(parse("HTTP://Example.COM:80/a b")), "http://example.com/a%20b");
}

TEST(SiteHostKey, StripsEveryLeadingWwwLabel) {
  struct Case {
    const char* url;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"https://www.example.com/", "example.com"},
      {"https://www.www.example.com/", "example.com"},
      {"https://example.com/", "example.com"},
      {"https://blog.www.example.com/", "blog.www.example.com"},
      {"https://wwwexample.com/", "wwwexample.com"},
      {"https://[::1]:8080/", "[::1]"},
      {"foo://WWW.Example/", "www.example"},  // opaque host: no prefix match before lower-casing
      {"mailto:someone@example.com", std::nullopt},
      {"data:text/plain,hi", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_host_key(parse(c.url)), c.key) << c.url;
  }
}

TEST(SameSite, ComparesSiteHostKeysOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Scheme and port do not matter; a subdomain other than www does. Two hostless URLs are not the
  // same site even when identical, because neither has a key.
  const Case cases[] = {
      {"https://example.com/", "https://www.example.com/x", true},
      {"http://example.com/", "https://example.com/", true},
      {"https://example.com:8443/", "https://example.com/", true},
      {"https://blog.example.com/", "https://example.com/", false},
      {"https://example.com/", "https://example.org/", false},
      {"mailto:a@example.com", "https://example.com/", false},
      {"https://example.com/", "data:text/plain,example.com", false},
      {"mailto:a@example.com", "mailto:a@example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_site(parse(c.a), parse(c.b)), c.same) << c.a << " vs " << c.b;
  }
}

TEST(NormalizeCrawlUrl, MovesSameSiteLinksOntoTheRootAndRefusesTheRest) {
  struct Case {
    const char* candidate;
    const char* root;
    std::optional<std::string> result;
  };
  // The extension test looks at the path only, so "page?file=a.pdf" passes and
  // "report.PDF?download=1" is refused. "apdf" passes because the dot is part of the suffix, and
  // ".tar.gz" passes, so ".gz" is not among the refused endings.
  const Case cases[] = {
      // Scheme, host and port come from the root; path and credentials stay as written.
      {"http://www.example.com/Blog/Post/?utm=1#comments", "https://example.com:8443/",
       "https://example.com:8443/Blog/Post/"},
      {"https://example.com:8443/a", "http://www.example.com/", "http://www.example.com/a"},
      {"http://user:pw@example.com/a", "https://example.com/", "https://user:pw@example.com/a"},
      {"https://example.com/page", "https://example.com/", "https://example.com/page"},
      // Only http and https on the same site.
      {"ftp://example.com/file", "https://example.com/", std::nullopt},
      {"mailto:info@example.com", "https://example.com/", std::nullopt},
      {"https://other.com/page", "https://example.com/", std::nullopt},
      {"https://shop.example.com/page", "https://example.com/", std::nullopt},
      // File extensions are a plain suffix test on the lower-cased path.
      {"https://example.com/photo.JPG", "https://example.com/", std::nullopt},
      {"https://example.com/font.woff2", "https://example.com/", std::nullopt},
      {"https://example.com/sitemap.xml", "https://example.com/", std::nullopt},
      {"https://example.com/report.PDF?download=1", "https://example.com/", std::nullopt},
      {"https://example.com/apdf", "https://example.com/", "https://example.com/apdf"},
      {"https://example.com/index.html", "https://example.com/", "https://example.com/index.html"},
      {"https://example.com/index.php?id=2", "https://example.com/", "https://example.com/index.php"},
      {"https://example.com/archive.tar.gz", "https://example.com/", "https://example.com/archive.tar.gz"},
      {"https://example.com/page?file=a.pdf", "https://example.com/", "https://example.com/page"},
  };
  for (const Case& c : cases) {
    const std::optional<url::Url> normalized = normalize_crawl_url(parse(c.candidate), parse(c.root));
    const std::optional<std::string> text =
        normalized ? std::optional<std::string>(normalized->href()) : std::nullopt;
    EXPECT_EQ(text, c.result) << c.candidate << " under " << c.root;
  }
}

}  // namespace
}  // namespace zelqor::crawler
