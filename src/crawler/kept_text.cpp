/*
 * Bounds texts by code points. prefix_bytes gives the byte length of the first N code points, and
 * the text is cut there, with the marker appended, only when that length falls short of the whole.
 */
#include "crawler/kept_text.hpp"

#include "base/text.hpp"

namespace zelqor::crawler {

std::string kept_text(std::string_view text, std::size_t max_code_points) {
  const std::size_t kept = text::prefix_bytes(text, max_code_points);
  // With a limit of 3, "abcd" keeps 3 bytes and becomes "abc" plus the marker, while "abc" comes
  // back unchanged.
  if (kept == text.size()) return std::string(text);
  std::string cut;
  cut.reserve(kept + kCutMarker.size());
  cut.append(text.substr(0, kept));
  cut.append(kCutMarker);
  return cut;
}

bool exceeds_kept_length(std::string_view text, std::size_t max_code_points) {
  return text::prefix_bytes(text, max_code_points) < text.size();
}

void keep_text(std::string& text, std::size_t max_code_points) {
  // Assigning a new text lets the long one go, capacity and all.
  if (exceeds_kept_length(text, max_code_points)) text = kept_text(text, max_code_points);
}

void keep_text(std::optional<std::string>& text, std::size_t max_code_points) {
  if (text) keep_text(*text, max_code_points);
}

}  // namespace zelqor::crawler
