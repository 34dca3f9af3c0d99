// Feeds arbitrary bytes to the sitemap reader. Every location it hands on is on the root's site,
// a document of neither kind hands on nothing, and a sink that asks to stop is called no more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/sitemap_reader.hpp"
#include "crawler/url_scope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  static const url::Url root = url::Url::parse("https://example.com/").value();
  const std::string_view xml(reinterpret_cast<const char*>(data), size);

  std::size_t seen = 0;
  const auto kind = crawler::read_sitemap(xml, root, [&](crawler::SitemapKind, url::Url location) {
    if (!crawler::same_site(location, root)) std::abort();
    ++seen;
    return true;
  });
  if (!kind && seen != 0) std::abort();

  std::size_t after_stop = 0;
  crawler::read_sitemap(xml, root, [&](crawler::SitemapKind, url::Url) {
    ++after_stop;
    return false;
  });
  if (after_stop > 1 || (seen > 0 && after_stop != 1)) std::abort();
  return 0;
}
