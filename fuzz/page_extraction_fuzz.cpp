// Feeds arbitrary bytes, decoded as a fetched body is, to the page extraction and the entity URL
// walk. Besides the sanitizers, it checks the limits every page must keep.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.hpp"
#include "crawler/json_ld_urls.hpp"
#include "crawler/page_extraction.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  static const url::Url base = url::Url::parse("https://example.com/a/b?q#f").value();
  const std::string html = text::decode_utf8_lossy({reinterpret_cast<const char*>(data), size});
  const crawler::ParsedPage page = crawler::extract_page(html, base);

  require(text::count_code_points(page.body_text) <= crawler::kBodyTextCharacterLimit);
  require(page.internal_links.size() + page.external_links.size() <= crawler::kLinkLimit);
  std::size_t json_ld_characters = 0;
  for (const auto& block : page.json_ld) json_ld_characters += text::count_code_points(block);
  require(json_ld_characters <= crawler::kJsonLdCharacterLimit);
  require(page.images_without_alt <= page.image_count);
  for (const auto& link : page.internal_links) require(!link.fragment().has_value());

  for (const auto& url : crawler::json_ld_urls(page.json_ld)) {
    require(url.scheme() == "http" || url.scheme() == "https");
  }
  return 0;
}
