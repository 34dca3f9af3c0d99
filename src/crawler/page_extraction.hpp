#pragma once

// Turning one HTML document into the facts of a page. Pure: it reads only the text and the base
// URL and never fails; what it cut short at a limit it says in the page's notes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "crawler/html_document.hpp"
#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

inline constexpr std::size_t kJsonLdCharacterLimit = 500'000;
inline constexpr std::size_t kLinkLimit = 5000;
inline constexpr std::size_t kBodyTextCharacterLimit = 250'000;
// All h1, h2 and h3 texts together; only pages that nest headings inside headings reach it.
inline constexpr std::size_t kHeadingTextCharacterLimit = 250'000;

// `base` is the URL that answered (after redirects); links resolve against it, not against a
// <base> element. A link that resolves to a URL longer than the crawl's URL limit is left out and
// counted in a note. The document is parsed within the default ParseBudget, which nothing interrupts.
ParsedPage extract_page(std::string_view html, const url::Url& base);

// The same within `budget`: what comes after the nesting limit is not read, and a parse that
// passes the memory or time limit leaves the page without facts; the notes say which. None when
// `budget.interrupted` asked to stop.
std::optional<ParsedPage> extract_page(std::string_view html, const url::Url& base, const ParseBudget& budget);

// The notes of the parse limits, for the budget's values.
std::string nesting_limit_note(std::size_t levels);
std::string parser_memory_note(std::size_t bytes);
std::string parser_time_note(std::chrono::milliseconds time);

}  // namespace zelqor::crawler
