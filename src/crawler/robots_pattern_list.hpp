#pragma once

// robots.txt patterns prepared once for many paths: "*" stands for any run of bytes, a final "$"
// anchors the pattern at the end of the path, a blank pattern never matches. Each pattern is
// trimmed and cut at its stars once, the searches' tables are built once, a pattern written twice
// is kept once, and the patterns are tried longest first so that a search stops at the first
// match. A pattern is rejected by its length, literal prefix, anchored suffix and bytes before
// anything is searched for. Matching one pattern takes time linear in the path and the pattern,
// whatever it holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::crawler {

class RobotsPatternList {
 public:
  explicit RobotsPatternList(std::span<const std::string> patterns);

  // The length in bytes, as stored, of the longest pattern matching `path` among those at least
  // `at_least` bytes long; 0 when there is none.
  [[nodiscard]] std::size_t longest_match(std::string_view path, std::size_t at_least = 1) const;

 private:
  // Offsets and lengths take 32 bits: the crawl reads at most 1 MiB of robots.txt.
  using Offset = std::uint32_t;

  // A run of literal bytes between stars, in text_; a searched piece also has its search's
  // fall-back table (Knuth-Morris-Pratt borders) at border_start in borders_.
  struct Piece {
    Offset start;
    Offset length;
    Offset border_start;
  };

  // A set of ASCII bytes. A path that lacks a byte of the pieces searched for cannot match,
  // which a check tells without searching.
  struct AsciiBytes {
    std::uint64_t low = 0;   // bytes 0-63
    std::uint64_t high = 0;  // bytes 64-127
    void add(char c);
    [[nodiscard]] bool has_all_of(const AsciiBytes& wanted) const {
      return (wanted.low & ~low) == 0 && (wanted.high & ~high) == 0;
    }
  };

  // Pieces [first_piece, first_piece + piece_count) of pieces_: the literal prefix before the
  // first star, the pieces searched for after it, and, when the pattern must end at the end of the
  // path, the suffix placed there.
  struct Pattern {
    Offset stored_length;
    Offset min_path_length;  // the literal bytes, which every matching path holds
    Offset first_piece;
    Offset piece_count;
    bool has_star;
    bool anchored;  // a final "$" not right after a star, which would make it a no-op
    AsciiBytes searched_bytes;
  };

  void add(std::string_view trimmed, std::size_t stored_length);
  // `path_bytes` is the path's set of bytes, filled in by the first pattern that needs it.
  [[nodiscard]] bool matches(const Pattern& pattern, std::string_view path,
                             std::optional<AsciiBytes>& path_bytes) const;
  [[nodiscard]] std::string_view text_of(const Piece& piece) const {
    return {text_.data() + piece.start, piece.length};
  }

  std::vector<Pattern> patterns_;  // longest stored length first
  std::vector<Piece> pieces_;
  std::string text_;  // the patterns' literal bytes
  std::vector<Offset> borders_;
};

}  // namespace zelqor::crawler
