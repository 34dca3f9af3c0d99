#include "audit/internal_authority.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "audit/crawled_record.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {
namespace {

constexpr std::size_t kTopAuthorityPages = 5;

// Each analysed record's distinct targets among the analysed records, with every record's count
// of distinct analysed sources.
struct LinkGraph {
  std::vector<std::vector<std::size_t>> targets;
  std::vector<std::uint32_t> inbound;
};

// The record a link leads to, by the link's text. The pages of a site link to the same URLs over
// and over, so each text is looked up once (up to a bound on the texts remembered).
class LinkTargets {
 public:
  LinkTargets(const UrlIndex& url_index, UrlKeys& keys) : url_index_(url_index), keys_(keys) {}

  std::optional<std::size_t> of(const url::Url& link) {
    if (const auto found = remembered_.find(link.href()); found != remembered_.end()) return found->second;
    std::optional<std::size_t> target;
    if (const std::optional<std::string> key = keys_.key(link)) {
      if (const auto found = url_index_.find(*key); found != url_index_.end()) target = found->second;
    }
    if (remembered_.size() < kMaxRemembered) remembered_.emplace(link.href(), target);
    return target;
  }

 private:
  static constexpr std::size_t kMaxRemembered = 65'536;
  const UrlIndex& url_index_;
  UrlKeys& keys_;
  // Views of the link texts, which the records keep for the whole computation.
  std::unordered_map<std::string_view, std::optional<std::size_t>> remembered_;
};

LinkGraph build_link_graph(const std::vector<CrawlRecord>& records, const std::vector<char>& analysed,
                           const UrlIndex& url_index, UrlKeys& keys) {
  const std::size_t count = records.size();
  LinkGraph graph{std::vector<std::vector<std::size_t>>(count), std::vector<std::uint32_t>(count, 0)};
  LinkTargets targets(url_index, keys);
  // last_source[t] == s once s links to t, so repeated links from one page count once.
  std::vector<std::size_t> last_source(count, std::numeric_limits<std::size_t>::max());
  for (std::size_t source = 0; source < count; ++source) {
    if (!analysed[source]) continue;
    for (const url::Url& link : records[source].parsed->internal_links) {
      const std::optional<std::size_t> found = targets.of(link);
      if (!found) continue;
      const std::size_t target = *found;
      if (!analysed[target] || last_source[target] == source) continue;
      last_source[target] = source;
      graph.targets[source].push_back(target);
      ++graph.inbound[target];
    }
  }
  return graph;
}

// Ranks after the fixed number of iterations: damping, a uniform start and the rank of pages
// without outgoing links spread evenly over all analysed pages.
std::vector<double> rank_pages(const LinkGraph& graph, const std::vector<char>& analysed, std::size_t analysed_count) {
  const std::size_t count = analysed.size();
  const auto n = static_cast<double>(analysed_count);
  std::vector<double> rank(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    if (analysed[i]) rank[i] = 1.0 / n;
  }
  const double teleport = (1.0 - kAuthorityDamping) / n;
  for (int iteration = 0; iteration < kAuthorityIterations; ++iteration) {
    double dangling = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      if (analysed[i] && graph.targets[i].empty()) dangling += rank[i];
    }
    const double base = teleport + (dangling * kAuthorityDamping) / n;
    std::vector<double> next(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
      if (analysed[i]) next[i] += base;
    }
    for (std::size_t source = 0; source < count; ++source) {
      const std::vector<std::size_t>& targets = graph.targets[source];
      if (!analysed[source] || targets.empty()) continue;
      const double share = (rank[source] * kAuthorityDamping) / static_cast<double>(targets.size());
      for (const std::size_t target : targets) next[target] += share;
    }
    rank = std::move(next);
  }
  return rank;
}

std::uint8_t scaled_authority(double rank, double max_rank) {
  if (max_rank <= DBL_EPSILON) return 0;
  const double scaled = std::round(rank / max_rank * 100.0);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 100.0));
}

}  // namespace

std::optional<std::string> url_key(const url::Url& url, const url::Url& site_root) {
  std::optional<url::Url> normalised = crawler::normalize_crawl_url(url, site_root);
  if (!normalised) return std::nullopt;
  return normalised->href();
}

std::optional<std::string> UrlKeys::key(const url::Url& url) {
  if (const auto found = remembered_.find(url.href()); found != remembered_.end()) return found->second;
  std::optional<std::string> computed = url_key(url, site_root_);
  const std::size_t bytes = url.href().size() + (computed ? computed->size() : 0);
  if (remembered_.size() < kMaxRemembered && remembered_bytes_ + bytes <= kMaxRememberedBytes) {
    remembered_.emplace(url.href(), computed);
    remembered_bytes_ += bytes;
  }
  return computed;
}

std::size_t UrlKeys::remembered_bytes() const {
  // Counted afresh from the texts rather than taken from the running total the bound is kept by.
  std::size_t bytes = 0;
  for (const auto& [href, key] : remembered_) bytes += href.size() + (key ? key->size() : 0);
  return bytes;
}

InternalAuthority compute_internal_authority(const std::vector<CrawlRecord>& records,
                                             const UrlIndex& url_index, UrlKeys& keys) {
  const std::size_t count = records.size();
  InternalAuthority result{std::vector<std::uint32_t>(count, 0), std::vector<std::uint8_t>(count, 0), {}};
  std::vector<char> analysed(count, 0);
  std::size_t analysed_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    analysed[i] = is_analysed(records[i]) ? 1 : 0;
    analysed_count += analysed[i];
  }
  if (analysed_count == 0) return result;

  LinkGraph graph = build_link_graph(records, analysed, url_index, keys);
  const std::vector<double> rank = rank_pages(graph, analysed, analysed_count);
  double max_rank = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (analysed[i]) max_rank = std::max(max_rank, rank[i]);
  }
  for (std::size_t i = 0; i < count; ++i) result.authority[i] = scaled_authority(rank[i], max_rank);
  result.inbound_links = std::move(graph.inbound);

  std::vector<AuthorityPage> pages;
  for (std::size_t i = 0; i < count; ++i) {
    if (!analysed[i]) continue;
    pages.push_back(AuthorityPage{page_url(records[i]).href(), result.authority[i], result.inbound_links[i],
                                  records[i].depth});
  }
  std::stable_sort(pages.begin(), pages.end(), [](const AuthorityPage& a, const AuthorityPage& b) {
    if (a.authority != b.authority) return a.authority > b.authority;
    return a.inbound_links > b.inbound_links;
  });
  if (pages.size() > kTopAuthorityPages) pages.resize(kTopAuthorityPages);
  result.top_pages = std::move(pages);
  return result;
}

}  // namespace zelqor::audit
