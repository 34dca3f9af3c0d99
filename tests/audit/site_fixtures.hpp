#pragma once

// Crawl records built in memory for the site analysis, authority and storage tests.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audit/page_fixtures.hpp"
#include "audit/site_crawl_result.hpp"
#include "crawler/crawl_page.hpp"

namespace zelqor::audit::testing {

inline constexpr std::string_view kSiteRoot = "https://site.example/";

// kSiteRoot joined with `path`.
inline url::Url site_url(std::string_view path) {
  const url::Url root = url_of(kSiteRoot);
  return url::Url::parse(path, &root).value();
}

// `count` distinct words (every one of them four or more alphanumerics), so that no two bodies
// built from different seeds share a fingerprint by accident.
inline std::string distinct_words(std::size_t count, std::string_view seed) {
  std::string body;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) body += ' ';
    body += std::string(seed) + std::to_string(1000 + i);
  }
  return body;
}

// A fetched HTML page at `path` with its title, links (paths on the site) and body text.
inline crawler::CrawledPage analysed_page(std::string_view path, std::optional<std::string> title,
                                          std::initializer_list<std::string_view> links, std::string body = "",
                                          std::uint32_t depth = 0) {
  crawler::CrawledPage record{site_url(path)};
  record.final_url = site_url(path);
  record.status_code = 200;
  record.content_type = "text/html; charset=utf-8";
  record.response_ms = 100;
  record.html_bytes = 2000;
  record.depth = depth;
  crawler::ParsedPage page;
  page.title = std::move(title);
  page.body_text = std::move(body);
  for (std::string_view link : links) page.internal_links.push_back(site_url(link));
  record.parsed = std::move(page);
  return record;
}

// A record the crawl could not audit: no response at all when `status` is absent.
inline crawler::CrawledPage failed_page(std::string_view path, std::optional<std::string> fetch_error,
                                        std::optional<std::uint16_t> status = std::nullopt) {
  crawler::CrawledPage record{site_url(path)};
  record.fetch_error = std::move(fetch_error);
  if (status) {
    record.final_url = site_url(path);
    record.status_code = status;
    record.content_type = "text/html";
    record.response_ms = 50;
    record.html_bytes = 300;
  }
  return record;
}

// An analysis of `crawl` as the save needs one, without running the analysis: each page scored,
// with some authority and one finding, so that a save writes rows in every table it fills.
inline SiteAnalysis analysis_with_a_finding_each(const SiteCrawlResult& crawl) {
  SiteAnalysis analysis;
  analysis.breakdowns.assign(crawl.pages.size(), ScoreBreakdown{.seo_technical = 80});
  analysis.findings.assign(crawl.pages.size(),
                           {Finding{FindingCategory::Seo, FindingSeverity::Info, "TITLE_LENGTH", "t", "d", "r", {}}});
  analysis.authority.assign(crawl.pages.size(), 50);
  return analysis;
}

}  // namespace zelqor::audit::testing
