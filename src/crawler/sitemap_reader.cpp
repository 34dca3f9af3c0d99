#include "crawler/sitemap_reader.hpp"

#include <string>
#include <utility>

#include <pugixml.hpp>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::crawler {
namespace {

// Character data and CDATA, and nothing that reaches outside the document: pugixml keeps a DOCTYPE
// out of the tree unless asked and never expands entities beyond the five predefined ones and
// character references.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

std::string_view local_name(const pugi::xml_node& element) {
  std::string_view name = element.name();
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

bool is_text(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text that opens the element: its first child when that is character data, with the
// character data and CDATA sections right after it (one text run, as an XML reader sees it).
std::string leading_text(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child && is_text(child); child = child.next_sibling()) {
    text += child.value();
  }
  return text;
}

// The next node after `node` in document order within `root`'s descendants; walked without
// recursion, since a hostile document may nest deeply.
pugi::xml_node next_in_document_order(pugi::xml_node node, const pugi::xml_node& root) {
  if (pugi::xml_node child = node.first_child()) return child;
  while (node && node != root) {
    if (pugi::xml_node sibling = node.next_sibling()) return sibling;
    node = node.parent();
  }
  return {};
}

}  // namespace

std::optional<SitemapKind> read_sitemap(std::string_view xml, const url::Url& site_root,
                                        const SitemapLocationSink& sink) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) return std::nullopt;
  const pugi::xml_node root = document.document_element();
  if (!root) return std::nullopt;

  const std::string root_name = ascii_lowercase(local_name(root));
  SitemapKind kind;
  if (root_name == "urlset") {
    kind = SitemapKind::UrlSet;
  } else if (root_name == "sitemapindex") {
    kind = SitemapKind::SitemapIndex;
  } else {
    return std::nullopt;
  }

  for (pugi::xml_node node = next_in_document_order(root, root); node; node = next_in_document_order(node, root)) {
    if (node.type() != pugi::node_element || !equals_ignoring_ascii_case(local_name(node), "loc")) continue;
    const std::string text = leading_text(node);
    const std::string_view location_text = text::trim(text);
    if (location_text.empty()) continue;
    std::optional<url::Url> location = absolute_or_relative_url(location_text, site_root);
    if (!location || !same_site(*location, site_root)) continue;
    if (!sink(kind, std::move(*location))) break;
  }
  return kind;
}

}  // namespace zelqor::crawler
