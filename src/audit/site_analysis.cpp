#include "audit/site_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audit/content_fingerprint.hpp"
#include "audit/crawled_record.hpp"
#include "audit/internal_authority.hpp"
#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/page_signals.hpp"
#include "audit/run_score_aggregation.hpp"
#include "audit/site_findings.hpp"
#include "base/ascii_case.hpp"
#include "base/http_status.hpp"
#include "base/text.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {
namespace {

constexpr std::size_t kUrlListLimit = 20;
constexpr std::size_t kGroupExampleLimit = 10;
constexpr std::size_t kGroupUrlLimit = 5;

// covered × 100 / total, rounded half away from zero, in double precision so that 8 of 9 gives 89
// and 9 of 10 gives 90; 0 when there is nothing to cover.
std::uint8_t percent(std::size_t covered, std::size_t total) {
  if (total == 0) return 0;
  const double share = std::round(static_cast<double>(covered) * 100.0 / static_cast<double>(total));
  return static_cast<std::uint8_t>(std::clamp(share, 0.0, 100.0));
}

void sort_and_cut(std::vector<std::string>& texts, std::size_t limit) {
  std::sort(texts.begin(), texts.end());
  if (texts.size() > limit) texts.resize(limit);
}

std::string joined_lines(const std::vector<std::string>& texts, std::size_t limit) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size() && i < limit; ++i) {
    if (i > 0) joined += '\n';
    joined += texts[i];
  }
  return joined;
}

// Pages grouped by a key: what the group shows of its key, and its page URL texts in page order.
// The insertion order of the groups themselves does not matter, since only their count and their
// sorted texts leave the analysis.
struct UrlGroup {
  std::string shown;
  std::vector<std::string> urls;
};
using UrlGroups = std::unordered_map<std::string, UrlGroup>;

// The number of groups with more than one page, and the texts of those groups, sorted and cut.
std::uint32_t duplicate_groups(const UrlGroups& groups, std::vector<std::string>& examples,
                               std::string (*group_text)(const UrlGroup& group)) {
  std::uint32_t count = 0;
  for (const auto& [key, group] : groups) {
    if (group.urls.size() < 2) continue;
    ++count;
    examples.push_back(group_text(group));
  }
  sort_and_cut(examples, kGroupExampleLimit);
  return count;
}

std::string duplicate_title_group_text(const UrlGroup& group) {
  return "\u201c" + group.shown + "\u201d\n" + joined_lines(group.urls, kGroupUrlLimit);
}

std::string duplicate_content_group_text(const UrlGroup& group) { return joined_lines(group.urls, kGroupUrlLimit); }

// What the page pass learns of one analysed record.
struct JudgedPage {
  ScoreBreakdown breakdown;
  std::vector<Finding> findings;
  bool indexable = false;
};

// The rules and the scores decide on the signals the page task worked out on the page's whole
// texts, and quote the texts the record kept.
JudgedPage judge_page(const CrawlRecord& record, bool local_applicable) {
  const crawler::ParsedPage& parsed = *record.parsed;
  const url::Url& url = page_url(record);
  const std::uint16_t status = *record.status_code;
  const PageSignals& signals = record.signals;
  JudgedPage judged;
  judged.breakdown = score_page(PageContext{
      .content_type = optional_view(record.content_type),
      .x_robots_tag = optional_view(record.x_robots_tag),
      .response_ms = *record.response_ms,
      .html_bytes = *record.html_bytes,
      .page = parsed,
      .status_code = status,
      .is_https = url.scheme() == "https",
      .redirected = url.href() != record.requested_url.href(),
  }, signals);
  if (!local_applicable) {
    judged.breakdown.local_nap.reset();
    judged.breakdown.local_schema.reset();
    judged.breakdown.local_relevance.reset();
  }
  const bool local_applies = local_applicable && (url.path() == "/" || record.json_ld_names_local_business);
  judged.findings = page_findings(PageFindingInput{
      .page = parsed,
      .status_code = status,
      .final_url = url,
      .requested_url = record.requested_url,
      .html_bytes = *record.html_bytes,
      .response_ms = *record.response_ms,
      .content_type = optional_view(record.content_type),
      .link_header = optional_view(record.link_header),
      .x_robots_tag = optional_view(record.x_robots_tag),
      .local_applies = local_applies,
  }, signals);
  judged.indexable = is_indexable(signals, status);
  return judged;
}

// What the analysis knows of one record beyond the record itself.
struct PageState {
  std::optional<std::string> key;  // its URL key, when it has one
  bool analysed = false;           // fetched as HTML and judged
  bool indexable = false;
  bool repeat_visit = false;  // its key already belonged to an earlier record
  // An analysed first visit: it counts for the site-wide groups and the run's scores.
  [[nodiscard]] bool first_analysed_visit() const { return analysed && !repeat_visit; }
};

// The judged pages of a crawl, one state per record in page order.
struct JudgedSite {
  std::vector<PageState> pages;
  UrlIndex url_index;                          // URL key to its first record
  std::vector<ScoreBreakdown> run_breakdowns;  // analysed first visits, page order
};

// The page pass: each record keyed and, when analysed, judged on its own; its findings and
// breakdown go straight into the analysis.
JudgedSite judge_pages(const std::vector<CrawlRecord>& records, UrlKeys& keys, bool local_applicable,
                       SiteAnalysis& analysis) {
  JudgedSite site;
  site.pages.resize(records.size());
  for (std::size_t m = 0; m < records.size(); ++m) {
    const CrawlRecord& record = records[m];
    PageState& page = site.pages[m];
    page.key = keys.key(page_url(record));
    if (page.key) page.repeat_visit = !site.url_index.emplace(*page.key, m).second;
    if (!is_analysed(record)) {
      analysis.findings[m].push_back(page_fetch_failed(record));
      continue;
    }
    JudgedPage judged = judge_page(record, local_applicable);
    page.analysed = true;
    page.indexable = judged.indexable;
    analysis.findings[m] = std::move(judged.findings);
    if (!page.repeat_visit) site.run_breakdowns.push_back(judged.breakdown);
    analysis.breakdowns[m] = judged.breakdown;
  }
  return site;
}

struct CanonicalCheck {
  std::uint32_t declaring = 0;
  std::uint32_t clusters = 0;
  std::vector<std::string> conflict_urls;  // every conflict, sorted later
};

// Whether a canonical conflicts with the crawl, and the key of the cluster it joins (none when it
// has no key). One that does not resolve, or only past the URL limit, conflicts.
struct CanonicalVerdict {
  bool conflict = true;
  std::optional<std::string> cluster;
};

CanonicalVerdict judge_canonical(const CanonicalFigures& canonical, const std::vector<CrawlRecord>& records,
                                 const JudgedSite& site, UrlKeys& keys) {
  CanonicalVerdict verdict;
  if (!canonical.resolved) return verdict;
  verdict.conflict = !crawler::same_site(*canonical.resolved, keys.site_root());
  if (std::optional<std::string> key = keys.key(*canonical.resolved)) {
    const auto target = site.url_index.find(*key);
    if (target != site.url_index.end() && is_error_status(records[target->second].status_code.value_or(0))) {
      verdict.conflict = true;
    }
    verdict.cluster = std::move(key);
  }
  return verdict;
}

CanonicalCheck check_canonicals(const std::vector<CrawlRecord>& records, const JudgedSite& site,
                                UrlKeys& keys) {
  CanonicalCheck check;
  std::unordered_map<std::string, std::uint32_t> cluster_sizes;
  for (std::size_t m = 0; m < records.size(); ++m) {
    const CrawlRecord& record = records[m];
    if (!site.pages[m].analysed || !record.canonical.declared) continue;
    ++check.declaring;
    const CanonicalVerdict verdict = judge_canonical(record.canonical, records, site, keys);
    if (verdict.cluster) ++cluster_sizes[*verdict.cluster];
    if (verdict.conflict) check.conflict_urls.push_back(page_url(record).href());
  }
  for (const auto& [key, size] : cluster_sizes) check.clusters += size > 1 ? 1 : 0;
  return check;
}

// Duplicate titles and content, among the indexable first visits.
void find_duplicates(const std::vector<CrawlRecord>& records, const JudgedSite& site, RunEvidence& evidence,
                     SiteCheckLists& lists) {
  UrlGroups title_groups;
  UrlGroups content_groups;
  for (std::size_t m = 0; m < records.size(); ++m) {
    if (!site.pages[m].first_analysed_visit() || !site.pages[m].indexable) continue;
    const CrawlRecord& record = records[m];
    const std::string& url_text = page_url(record).href();
    if (record.title_group) {
      UrlGroup& group = title_groups[*record.title_group];
      // The group shows its key as far as the title was kept.
      if (group.urls.empty()) group.shown = ascii_lowercase(text::trim(*record.parsed->title));
      group.urls.push_back(url_text);
    }
    if (const std::optional<ContentFingerprint>& fingerprint = record.body.fingerprint) {
      content_groups[std::string(fingerprint->begin(), fingerprint->end())].urls.push_back(url_text);
    }
  }
  evidence.duplicate_title_groups =
      duplicate_groups(title_groups, lists.duplicate_title_examples, &duplicate_title_group_text);
  evidence.duplicate_content_groups =
      duplicate_groups(content_groups, lists.duplicate_content_examples, &duplicate_content_group_text);
}

// Sitemap coverage of the indexable first visits.
void check_sitemap_coverage(const std::vector<CrawlRecord>& records, const JudgedSite& site,
                            const SiteCrawlResult& crawl, RunEvidence& evidence, SiteCheckLists& lists) {
  std::size_t covered = 0;
  for (std::size_t m = 0; m < records.size(); ++m) {
    const PageState& page = site.pages[m];
    if (!page.indexable || page.repeat_visit) continue;
    ++evidence.indexable_pages;
    if (page.key && crawl.sitemap_url_set.contains(*page.key)) {
      ++covered;
    } else if (lists.sitemap_missing.size() < kUrlListLimit) {
      lists.sitemap_missing.push_back(page_url(records[m]).href());
    }
  }
  evidence.sitemap_coverage_percent = percent(covered, evidence.indexable_pages);
}

// Analysed first visits that no other page links to, the root page aside.
void find_orphans(const std::vector<CrawlRecord>& records, const JudgedSite& site,
                  const std::vector<std::uint32_t>& inbound_links, std::optional<std::size_t> root_index,
                  RunEvidence& evidence, SiteCheckLists& lists) {
  std::vector<std::string> orphans;
  for (std::size_t m = 0; m < records.size(); ++m) {
    if (!site.pages[m].first_analysed_visit() || inbound_links[m] != 0 || root_index == m) continue;
    orphans.push_back(page_url(records[m]).href());
  }
  evidence.orphan_pages = static_cast<std::uint32_t>(orphans.size());
  lists.orphan_urls = std::move(orphans);
  sort_and_cut(lists.orphan_urls, kUrlListLimit);
}

// The crawl's own figures: failures, depth, response times, client-rendering risk. Returns the
// number of analysed records.
std::size_t count_crawl_figures(const std::vector<CrawlRecord>& records, const JudgedSite& site,
                                RunEvidence& evidence) {
  std::size_t analysed_count = 0;
  std::uint64_t response_sum = 0;
  std::uint64_t responses = 0;
  for (std::size_t m = 0; m < records.size(); ++m) {
    const CrawlRecord& record = records[m];
    analysed_count += site.pages[m].analysed ? 1 : 0;
    if (!record.parsed) ++evidence.pages_failed;
    evidence.max_depth = std::max(evidence.max_depth, record.depth);
    if (record.response_ms) {
      response_sum += *record.response_ms;
      ++responses;
    }
    if (site.pages[m].analysed && client_render_risk(*record.parsed, record.body.word_count)) {
      ++evidence.client_render_risk_pages;
    }
  }
  evidence.pages_crawled = static_cast<std::uint32_t>(records.size());
  evidence.average_response_ms = responses == 0 ? 0 : response_sum / responses;
  return analysed_count;
}

}  // namespace

SiteAnalysis analyze_site(std::int64_t run_id, const url::Url& site_root, const SiteCrawlResult& crawl,
                          const settings::ScoringWeights& weights, bool local_applicable) {
  const std::vector<CrawlRecord>& records = crawl.pages;
  SiteAnalysis analysis;
  analysis.findings.resize(records.size());
  analysis.breakdowns.resize(records.size());
  UrlKeys keys(site_root);

  const JudgedSite site = judge_pages(records, keys, local_applicable, analysis);
  InternalAuthority authority = compute_internal_authority(records, site.url_index, keys);
  CanonicalCheck canonicals = check_canonicals(records, site, keys);

  RunEvidence& evidence = analysis.evidence;
  SiteCheckLists lists;
  lists.canonical_conflict_urls = canonicals.conflict_urls;
  sort_and_cut(lists.canonical_conflict_urls, kUrlListLimit);
  find_duplicates(records, site, evidence, lists);
  check_sitemap_coverage(records, site, crawl, evidence, lists);

  // The root page may be missing, for instance when the root answered with a redirect.
  std::optional<std::size_t> root_index;
  if (const std::optional<std::string> root_key = keys.key(site_root)) {
    if (const auto found = site.url_index.find(*root_key); found != site.url_index.end()) root_index = found->second;
  }
  find_orphans(records, site, authority.inbound_links, root_index, evidence, lists);

  analysis.scores = aggregate_run_scores(site.run_breakdowns, weights, local_applicable,
                                         evidence.duplicate_title_groups, evidence.duplicate_content_groups);

  const std::size_t analysed_count = count_crawl_figures(records, site, evidence);
  evidence.run_id = run_id;
  evidence.sitemap_found = crawl.sitemap_found;
  evidence.sitemap_robots_declared = crawl.sitemap_robots_declared;
  evidence.sitemap_urls = static_cast<std::uint32_t>(crawl.sitemap_url_set.size());
  evidence.sitemap_limited = crawl.sitemap_limited;
  evidence.canonical_coverage_percent = percent(canonicals.declaring, analysed_count);
  evidence.canonical_clusters = canonicals.clusters;
  evidence.canonical_conflicts = static_cast<std::uint32_t>(canonicals.conflict_urls.size());
  evidence.crawl_budget_reached = crawl.crawl_budget_reached;
  evidence.top_authority_pages = std::move(authority.top_pages);
  analysis.authority = std::move(authority.authority);

  if (!records.empty()) {
    std::vector<Finding> site_level = site_findings(evidence, lists);
    std::vector<Finding>& target = analysis.findings[root_index.value_or(0)];
    target.insert(target.end(), std::make_move_iterator(site_level.begin()), std::make_move_iterator(site_level.end()));
  }
  return analysis;
}

}  // namespace zelqor::audit
