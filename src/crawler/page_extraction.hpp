#pragma once

// Turning one HTML document into the facts of a page. Pure: it reads only the text and the base
// URL and never fails; what it cut short at a limit it says in the page's notes.

#include <cstddef>
#include <string_view>

#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

inline constexpr std::size_t kJsonLdCharacterLimit = 500'000;
inline constexpr std::size_t kLinkLimit = 5000;
inline constexpr std::size_t kBodyTextCharacterLimit = 250'000;
// All h1, h2 and h3 texts together; only pages that nest headings inside headings reach it.
inline constexpr std::size_t kHeadingTextCharacterLimit = 250'000;

// `base` is the URL that answered (after redirects); links resolve against it, not against a
// <base> element.
ParsedPage extract_page(std::string_view html, const url::Url& base);

}  // namespace zelqor::crawler
