#pragma once

// The site's internal link graph and each page's internal authority: a PageRank-style rank over
// the links between analysed pages, scaled so that the strongest page has 100. Also the key by
// which the site analysis matches pages, links, canonicals and sitemap entries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audit/run_evidence.hpp"
#include "audit/crawled_record.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// The crawl form of the URL on the site as text; none when the crawl would refuse the URL
// (another site, a scheme other than http and https, a file extension it never fetches).
std::optional<std::string> url_key(const url::Url& url, const url::Url& site_root);

// url_key with the answers remembered by URL text: a site's pages link to the same URLs over and
// over. Remembers a bounded number of answers and computes the rest afresh.
class UrlKeys {
 public:
  // URLs of up to the crawl's URL limit would make 65,536 answers a quarter of a gigabyte: the
  // bytes of the texts remembered (URL and key) are bounded too. Ordinary sites reach the count
  // first.
  static constexpr std::size_t kMaxRemembered = 65'536;
  static constexpr std::size_t kMaxRememberedBytes = 16 * 1024 * 1024;

  explicit UrlKeys(const url::Url& site_root) : site_root_(site_root) {}
  UrlKeys(const UrlKeys&) = delete;
  UrlKeys& operator=(const UrlKeys&) = delete;

  std::optional<std::string> key(const url::Url& url);
  [[nodiscard]] const url::Url& site_root() const { return site_root_; }
  // The answers remembered, and the bytes of their URL and key texts, as held now.
  [[nodiscard]] std::size_t remembered_count() const { return remembered_.size(); }
  [[nodiscard]] std::size_t remembered_bytes() const;

 private:
  const url::Url& site_root_;
  std::unordered_map<std::string, std::optional<std::string>> remembered_;
  std::size_t remembered_bytes_ = 0;
};

// Key text to the index of the first record with that key.
using UrlIndex = std::unordered_map<std::string, std::size_t>;

struct InternalAuthority {
  std::vector<std::uint32_t> inbound_links;  // per record: distinct analysed pages linking to it
  std::vector<std::uint8_t> authority;       // per record: 0-100
  std::vector<AuthorityPage> top_pages;      // at most 5, best first
};

inline constexpr int kAuthorityIterations = 30;
inline constexpr double kAuthorityDamping = 0.85;

// Builds the graph of the analysed records' internal links (a link counts once per source page,
// a self-link like any other) and runs the rank iterations. Every sum runs in page order, so the
// result never depends on hash-table order.
InternalAuthority compute_internal_authority(const std::vector<CrawlRecord>& records,
                                             const UrlIndex& url_index, UrlKeys& keys);

}  // namespace zelqor::audit
