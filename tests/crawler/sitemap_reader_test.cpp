/*
 * Tests read_sitemap. It takes sitemap XML and a site root, returns whether the document is a
 * urlset or a sitemap index (nullopt for anything else), and hands each resolved location to a
 * callback. The callback's boolean result decides whether reading goes on. The read helper records
 * each href and stops the reader after a chosen count. The cases cover namespace prefixes and
 * case, CDATA and entity references, dropping off-site locations, DTD entities, early stop and
 * very deep nesting.
 */
#include "crawler/sitemap_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelqor::crawler {
namespace {

// kind is read_sitemap's return value; locations are the hrefs the callback received, in document
// order.
struct Read {
  std::optional<SitemapKind> kind;
  std::vector<std::string> locations;
};

// The callback returns false once stop_after hrefs are stored. With stop_after 3, the third push
// makes size 3, and 3 < 3 is false.
Read read(std::string_view xml, std::size_t stop_after = 1000) {
  const url::Url root = url::Url::parse("https://site.example/").value();
  Read result;
  // The kind passed to the callback is ignored here; only the return value is checked.
  result.kind = read_sitemap(xml, root, [&](SitemapKind, url::Url location) {
    result.locations.push_back(location.href());
    return result.locations.size() < stop_after;
  });
  return result;
}

// Surrounding whitespace is trimmed and "&amp;" is decoded. A blank, empty or element-only <loc>
// yields nothing. A <loc> nested at any depth under the root still counts.
TEST(ReadSitemap, ReadsLocationsOfAUrlsetInAnyNamespaceAndCase) {
  const Read urlset = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<sm:URLSET xmlns:sm="http://www.sitemaps.org/schemas/sitemap/0.9">
  <sm:url><sm:loc>  https://site.example/a  </sm:loc></sm:url>
  <url><LOC><![CDATA[/b?x=1&y=2]]></LOC><lastmod>2024-01-01</lastmod></url>
  <url><loc>https://www.site.example/c&amp;d</loc></url>
  <url><loc>https://other.example/elsewhere</loc></url>
  <url><loc>   </loc></url>
  <url><loc/></url>
  <url><loc><b>nested</b></loc></url>
  <deep><deeper><loc>https://site.example/deep</loc></deeper></deep>
</sm:URLSET>)");
  EXPECT_EQ(urlset.kind, SitemapKind::UrlSet);
  // Relative texts resolve against the site root; other sites are left out.
  EXPECT_EQ(urlset.locations,
            (std::vector<std::string>{"https://site.example/a", "https://site.example/b?x=1&y=2",
                                      "https://www.site.example/c&d", "https://site.example/deep"}));
}

TEST(ReadSitemap, TellsAnIndexFromAUrlsetAndRefusesEverythingElse) {
  const Read index = read(
      "<sitemapindex><sitemap><loc>/sitemaps/pages.xml</loc></sitemap>"
      "<sitemap><loc>https://site.example/sitemaps/posts.xml</loc></sitemap></sitemapindex>");
  EXPECT_EQ(index.kind, SitemapKind::SitemapIndex);
  EXPECT_EQ(index.locations, (std::vector<std::string>{"https://site.example/sitemaps/pages.xml",
                                                        "https://site.example/sitemaps/posts.xml"}));

  // An empty text, plain text, a urlset that is never closed, and other root elements such as rss
  // or html all give nullopt and deliver no location.
  for (std::string_view refused : {"", "not xml at all", "<urlset><url><loc>/a</loc></url>", "<rss><loc>/a</loc></rss>",
                                   "<html><body>Not found</body></html>"}) {
    SCOPED_TRACE(refused);
    const Read result = read(refused);
    EXPECT_EQ(result.kind, std::nullopt);
    EXPECT_TRUE(result.locations.empty());
  }
  // An empty urlset is still a sitemap.
  EXPECT_EQ(read("<urlset/>").kind, SitemapKind::UrlSet);
}

TEST(ReadSitemap, NeverExpandsEntitiesOfADocumentTypeDefinition) {
  // The DTD declares one external and one internal entity; neither replacement may appear in any
  // delivered location.
  const Read result = read(R"(<?xml version="1.0"?>
<!DOCTYPE urlset [<!ENTITY secret SYSTEM "file:///etc/hostname"><!ENTITY page "/expanded">]>
<urlset><url><loc>/a&page;</loc></url><url><loc>/b&secret;</loc></url><url><loc>/c</loc></url></urlset>)");
  EXPECT_EQ(result.kind, SitemapKind::UrlSet);
  for (const std::string& location : result.locations) {
    EXPECT_EQ(location.find("expanded"), std::string::npos) << location;
  }
  // The last location shows that reading continues normally past the entity references.
  EXPECT_EQ(result.locations.back(), "https://site.example/c");
}

TEST(ReadSitemap, StopsWhenTheSinkSaysSo) {
  std::string xml = "<urlset>";
  for (int i = 0; i < 10; ++i) xml += "<url><loc>/p" + std::to_string(i) + "</loc></url>";
  xml += "</urlset>";
  // Ten locations are present, but the sink stops after the third, so only three are delivered.
  EXPECT_EQ(read(xml, 3).locations.size(), 3u);
}

TEST(ReadSitemap, ADeeplyNestedDocumentIsWalkedWithoutRecursion) {
  std::string xml = "<urlset>";
  // 200,000 nested elements on each side surround a single <loc>, which must still be found.
  for (int i = 0; i < 200'000; ++i) xml += "<x>";
  xml += "<loc>/deep</loc>";
  for (int i = 0; i < 200'000; ++i) xml += "</x>";
  xml += "</urlset>";
  EXPECT_EQ(read(xml).locations, std::vector<std::string>{"https://site.example/deep"});
}

}  // namespace
}  // namespace zelqor::crawler
