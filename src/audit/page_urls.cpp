/*
 * Takes a page's canonical and its JSON-LD entity links in that order. The canonical comes from
 * resolve_canonical and is then tested against the crawl's URL limit. The entity links come from
 * json_ld_urls together with a count of those it left out. Each of these steps can append one note
 * to the page.
 */
#include "audit/page_urls.hpp"

#include <cstddef>
#include <utility>

#include "audit/canonical.hpp"
#include "crawler/json_ld_urls.hpp"
#include "crawler/url_limit.hpp"

namespace zelqor::audit {

PageUrls take_page_urls(crawler::ParsedPage& page, std::optional<std::string_view> link_header,
                        const url::Url& base) {
  PageUrls urls;
  urls.canonical = resolve_canonical(page, link_header, base);
  // The canonical is resolved before it is tested, so a canonical past the limit is dropped whole
  // and its note counts exactly one URL.
  if (urls.canonical && !crawler::within_crawl_url_limit(*urls.canonical)) {
    urls.canonical.reset();
    page.notes.push_back(crawler::url_limit_note("Canonical extraction", 1, "canonical URL"));
  }
  std::size_t entity_links_left_out = 0;
  urls.entity_links = crawler::json_ld_urls(page.json_ld, &entity_links_left_out);
  // A note is added only when json_ld_urls reported at least one entity link left out.
  if (entity_links_left_out > 0) {
    page.notes.push_back(crawler::url_limit_note("JSON-LD extraction", entity_links_left_out, "entity link"));
  }
  return urls;
}

}  // namespace zelqor::audit
