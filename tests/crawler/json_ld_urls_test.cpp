/*
 * Tests extraction of URLs from JSON-LD blocks: every string anywhere in a parsed block that is an
 * http or https URL is returned in normalized form, with objects visited in key order. Blocks that
 * do not parse are skipped, duplicates across blocks are kept, and URLs longer than the crawl
 * limit are dropped and added to an optional counter.
 */
#include "crawler/json_ld_urls.hpp"

#include <gtest/gtest.h>

#include "crawler/url_limit.hpp"

#include <string>
#include <vector>

namespace zelqor::crawler {
namespace {

using Texts = std::vector<std::string>;

// Reduces the returned URLs to their href text so that cases compare as plain strings.
Texts urls_of(const Texts& blocks) {
  Texts out;
  for (const auto& url : json_ld_urls(blocks)) out.push_back(url.href());
  return out;
}

TEST(JsonLdUrls, FindsHttpUrlsAnywhereInKeyOrder) {
  const char* block = R"({
      "sameAs": ["https://social.example/acme", "acme"],
      "@id": "https://acme.example/#org",
      "logo": {"url": "HTTP://CDN.example/logo.png", "width": 10},
      "email": "mailto:info@acme.example",
      "flags": [true, null, 3.5, "ftp://files.example/"]
  })";
  // The order follows the keys "@id", "logo", "sameAs", not their order in the text; scheme and
  // host come back lowercased, and "acme", the mailto address and the ftp URL are left out.
  EXPECT_EQ(urls_of({block}), (Texts{"https://acme.example/#org", "http://cdn.example/logo.png",
                                     "https://social.example/acme"}));
}

TEST(JsonLdUrls, SkipsBlocksThatAreNotJsonAndKeepsDuplicates) {
  // The first block is cut off and yields nothing, while a top-level array and a bare string each
  // give a URL, so the same URL appears twice.
  EXPECT_EQ(urls_of({"{\"a\": \"https://x.example/\"", "[\"https://x.example/\"]", "\"https://x.example/\""}),
            (Texts{"https://x.example/", "https://x.example/"}));
  EXPECT_TRUE(urls_of({"not json", ""}).empty());
}

TEST(JsonLdUrls, UrlsPastTheUrlLimitAreLeftOutAndCounted) {
  const std::string origin = "https://x.example/";
  const std::string at_limit = origin + std::string(kMaxCrawlUrlBytes - origin.size(), 'a');
  const std::string past_limit = at_limit + "b";
  std::size_t left_out = 1;  // added to, not set
  const auto urls = json_ld_urls({"[\"" + past_limit + "\",\"" + at_limit + "\"]", "\"" + past_limit + "\""}, &left_out);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].href(), at_limit);
  // Starting from 1, the two past-limit URLs raise the count to 3.
  EXPECT_EQ(left_out, 3u);
}

TEST(JsonLdUrls, DeepNestingIsWalkedWithoutRecursion) {
  // 100,000 levels of arrays, deep enough that a recursive walk would be likely to overflow the
  // stack.
  constexpr int kDepth = 100'000;
  std::string block(kDepth, '[');
  block += "\"https://deep.example/\"";
  block += std::string(kDepth, ']');
  EXPECT_EQ(urls_of({block}), (Texts{"https://deep.example/"}));
}

}  // namespace
}  // namespace zelqor::crawler
