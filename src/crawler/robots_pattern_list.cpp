#include "crawler/robots_pattern_list.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/text.hpp"

namespace zelqor::crawler {
namespace {

struct UniquePattern {
  std::string_view trimmed;
  std::size_t stored_length;
};

// Patterns that match the same paths once each, with the longest stored length among their
// copies (only that one can decide), longest first.
std::vector<UniquePattern> unique_longest_first(std::span<const std::string> patterns) {
  std::vector<UniquePattern> unique;
  std::unordered_map<std::string_view, std::size_t> index_of;
  for (const std::string& pattern : patterns) {
    const std::string_view trimmed = text::trim(pattern);
    if (trimmed.empty()) continue;  // never matches
    const auto [found, inserted] = index_of.try_emplace(trimmed, unique.size());
    if (inserted) {
      unique.push_back({trimmed, pattern.size()});
    } else {
      unique[found->second].stored_length = std::max(unique[found->second].stored_length, pattern.size());
    }
  }
  std::stable_sort(unique.begin(), unique.end(),
                   [](const UniquePattern& a, const UniquePattern& b) { return a.stored_length > b.stored_length; });
  return unique;
}

// Leftmost occurrence of the (non-empty) `needle` in `haystack` at or after `from`, given the
// needle's fall-back table: Knuth-Morris-Pratt, so a hostile pattern cannot make the search
// quadratic. Kept out of line: inlined into its caller, the compiler splits the table's address
// in two and a search of a piece that keeps nearly matching runs about a fifth slower.
[[gnu::noinline]] std::size_t find_linear(std::string_view haystack, std::size_t from, std::string_view needle,
                                          const std::uint32_t* border) {
  const char* const bytes = haystack.data();
  const std::size_t size = haystack.size();
  std::size_t k = 0;
  for (std::size_t i = from; i < size; ++i) {
    while (k > 0 && bytes[i] != needle[k]) k = border[k - 1];
    if (bytes[i] == needle[k]) {
      ++k;
    } else if (i + 1 < size && bytes[i + 1] != needle[0]) {
      // No partial match is open and the next byte opens none: go to the next byte that can.
      const void* hit = std::memchr(bytes + i + 1, needle[0], size - i - 1);
      if (hit == nullptr) return std::string_view::npos;
      i = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes) - 1;  // the loop steps onto it
    }
    if (k == needle.size()) return i + 1 - needle.size();
  }
  return std::string_view::npos;
}

}  // namespace

RobotsPatternList::RobotsPatternList(std::span<const std::string> patterns) {
  const std::vector<UniquePattern> unique = unique_longest_first(patterns);
  std::size_t literal_bytes = 0;
  std::size_t stars = 0;
  for (const UniquePattern& pattern : unique) {
    literal_bytes += pattern.trimmed.size();
    stars += static_cast<std::size_t>(std::count(pattern.trimmed.begin(), pattern.trimmed.end(), '*'));
  }
  text_.reserve(literal_bytes);
  pieces_.reserve(unique.size() + stars);
  patterns_.reserve(unique.size());
  for (const UniquePattern& pattern : unique) add(pattern.trimmed, pattern.stored_length);
  borders_.shrink_to_fit();
}

void RobotsPatternList::add(std::string_view trimmed, std::size_t stored_length) {
  bool anchored = trimmed.back() == '$';
  if (anchored) trimmed.remove_suffix(1);

  Pattern pattern{static_cast<Offset>(stored_length), 0, static_cast<Offset>(pieces_.size()), 0, false, anchored};
  const auto add_piece = [&](std::string_view literal, bool searched) {
    pieces_.push_back(
        {static_cast<Offset>(text_.size()), static_cast<Offset>(literal.size()), static_cast<Offset>(borders_.size())});
    text_ += literal;
    pattern.min_path_length += static_cast<Offset>(literal.size());
    ++pattern.piece_count;
    if (!searched) return;
    for (char c : literal) pattern.searched_bytes.add(c);
    borders_.resize(borders_.size() + literal.size(), 0);
    Offset* border = borders_.data() + pieces_.back().border_start;
    for (std::size_t i = 1, k = 0; i < literal.size(); ++i) {
      while (k > 0 && literal[i] != literal[k]) k = border[k - 1];
      if (literal[i] == literal[k]) ++k;
      border[i] = static_cast<Offset>(k);
    }
  };
  std::size_t star = trimmed.find('*');
  add_piece(trimmed.substr(0, star), false);
  while (star != std::string_view::npos) {
    pattern.has_star = true;
    const std::size_t start = star + 1;
    star = trimmed.find('*', start);
    const std::string_view piece = trimmed.substr(start, star == std::string_view::npos ? star : star - start);
    if (star == std::string_view::npos && anchored) {
      // The anchored suffix; after a final star the "$" asks nothing.
      if (piece.empty()) {
        pattern.anchored = false;
      } else {
        add_piece(piece, false);
      }
    } else if (!piece.empty()) {  // "**" and a final "*" search for nothing
      add_piece(piece, true);
    }
  }
  patterns_.push_back(pattern);
}

void RobotsPatternList::AsciiBytes::add(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 64) {
    low |= std::uint64_t{1} << byte;
  } else if (byte < 128) {
    high |= std::uint64_t{1} << (byte - 64);
  }
  // Bytes past ASCII are left out of both sets, so they never reject.
}

std::size_t RobotsPatternList::longest_match(std::string_view path, std::size_t at_least) const {
  std::optional<AsciiBytes> path_bytes;
  for (const Pattern& pattern : patterns_) {
    if (pattern.stored_length < at_least) break;
    if (matches(pattern, path, path_bytes)) return pattern.stored_length;
  }
  return 0;
}

bool RobotsPatternList::matches(const Pattern& pattern, std::string_view path,
                                std::optional<AsciiBytes>& path_bytes) const {
  // Cheap rejections first: too short, the literal prefix, the anchored suffix, a byte the path
  // lacks.
  if (path.size() < pattern.min_path_length) return false;
  const Piece& prefix = pieces_[pattern.first_piece];
  if (!path.starts_with(text_of(prefix))) return false;
  if (!pattern.has_star) return !pattern.anchored || path.size() == prefix.length;

  std::size_t searched_end = pattern.first_piece + pattern.piece_count;
  std::string_view haystack = path;
  if (pattern.anchored) {
    const Piece& suffix = pieces_[--searched_end];
    if (!path.ends_with(text_of(suffix))) return false;
    // The pieces between may not overlap the suffix.
    haystack.remove_suffix(suffix.length);
  }
  const std::size_t first_searched = pattern.first_piece + 1;
  if (first_searched == searched_end) return true;
  if (!path_bytes) {
    path_bytes.emplace();
    for (char c : path) path_bytes->add(c);  // whole: later patterns may end elsewhere
  }
  if (!path_bytes->has_all_of(pattern.searched_bytes)) return false;

  // Greedy leftmost placement ends each piece as early as possible, which leaves the most room
  // for the pieces after it; no other placement can succeed where this one fails.
  std::size_t position = prefix.length;
  for (std::size_t p = first_searched; p < searched_end; ++p) {
    const Piece& piece = pieces_[p];
    const std::size_t found = find_linear(haystack, position, text_of(piece), borders_.data() + piece.border_start);
    if (found == std::string_view::npos) return false;
    position = found + piece.length;
  }
  return true;
}

}  // namespace zelqor::crawler
