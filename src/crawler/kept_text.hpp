#pragma once

// Texts a page serves can be as long as its body. Wherever one is kept past the page's extraction
// (in a crawl's records, in findings, in stored rows) it is held to a fixed length: its first
// kMaxKeptTextCodePoints code points and an ellipsis. Whatever is judged on a text is judged on the
// whole text before it is cut.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelqor::crawler {

// Far above what ordinary pages carry in a title, a description, a heading or a header value.
inline constexpr std::size_t kMaxKeptTextCodePoints = 1000;

// What follows the kept code points of a cut text.
inline constexpr std::string_view kCutMarker = "\u2026";

// `text` itself when it holds at most `max_code_points` code points; else its first
// `max_code_points` code points followed by kCutMarker. The cut never falls inside a code point.
std::string kept_text(std::string_view text, std::size_t max_code_points = kMaxKeptTextCodePoints);

// True when kept_text would cut `text`.
bool exceeds_kept_length(std::string_view text, std::size_t max_code_points = kMaxKeptTextCodePoints);

// kept_text in place; an optional text stays absent.
void keep_text(std::string& text, std::size_t max_code_points = kMaxKeptTextCodePoints);
void keep_text(std::optional<std::string>& text, std::size_t max_code_points = kMaxKeptTextCodePoints);

}  // namespace zelqor::crawler
