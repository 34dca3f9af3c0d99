#pragma once

// The facts extracted from one HTML document. Every text is an owned, valid UTF-8 copy; the
// finding rules, the scoring and the site analysis read nothing else of a page's markup.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace zelqor::crawler {

struct HreflangLink {
  std::string hreflang;
  std::string href;
  friend bool operator==(const HreflangLink&, const HreflangLink&) = default;
};

struct ParsedPage {
  std::optional<std::string> lang;
  std::optional<std::string> charset;
  std::optional<std::string> meta_robots;
  std::optional<std::string> title;
  std::optional<std::string> meta_description;
  std::optional<std::string> canonical_href;
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::vector<std::string> h1;
  std::vector<std::string> h2;
  std::vector<std::string> h3;
  std::string body_text;
  std::vector<std::string> json_ld;
  std::vector<url::Url> internal_links;
  std::vector<url::Url> external_links;
  std::vector<HreflangLink> hreflang;
  std::vector<std::string> notes;
  std::uint32_t links_without_text = 0;
  std::uint32_t nofollow_links = 0;
  std::uint32_t image_count = 0;
  std::uint32_t images_without_alt = 0;
  std::uint32_t list_count = 0;
  std::uint32_t table_count = 0;
  std::uint32_t script_count = 0;
  std::uint32_t citation_count = 0;
  bool viewport_ok = false;
  bool has_author = false;
  bool has_date = false;
  bool has_app_root = false;
};

}  // namespace zelqor::crawler
