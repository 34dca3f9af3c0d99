#pragma once

// An HTML document parsed by Gumbo, owned, within a budget. A hostile page must not keep a worker
// busy or fill memory, and a stopped audit must not wait for its parse, so:
// - the parser reads the document only up to where elements would nest deeper than the budget's
//   nesting limit (nesting_bounded_length);
// - every allocation of the parser comes from an arena owned by the document, which counts the
//   bytes and, every few hundred allocations, the thread's processor time and whether the caller
//   wants to stop. Past a limit, or on a stop, the parse is abandoned at once (the parser is left
//   with a long jump from its allocator: it holds nothing but arena memory, which the arena frees)
//   and the document has no tree;
// - the parser checks its invariants with assert(), which would end the whole process on markup
//   it mishandles; such an abort during a parse abandons that parse in the same way.
// The arena also frees the tree in one sweep, so a deeply nested tree is never freed recursively.

#include <gumbo.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "crawler/html_nesting.hpp"

namespace zelqor::crawler {

inline constexpr std::size_t kParserMemoryLimitBytes = 512 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kParserTimeLimit{4000};

struct ParseBudget {
  std::size_t nesting_levels = kNestingLimit;
  std::size_t memory_bytes = kParserMemoryLimitBytes;
  std::chrono::milliseconds processor_time = kParserTimeLimit;
  // Asked at most every 100 ms while the parser runs (never when empty); true abandons the parse.
  std::function<bool()> interrupted;
};

enum class ParseOutcome {
  Parsed,
  MemoryLimit,
  TimeLimit,
  Interrupted,
  ParserFailure,  // the parser failed one of its own checks on this markup
};

class ParserArena;

class HtmlDocument {
 public:
  // Full-document parsing, so html, head and body always exist; parse errors are not recorded.
  explicit HtmlDocument(std::string_view html, const ParseBudget& budget = {});
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  [[nodiscard]] ParseOutcome outcome() const { return outcome_; }
  // The document node; null unless the outcome is Parsed.
  [[nodiscard]] const GumboNode* document() const { return output_ != nullptr ? output_->document : nullptr; }
  // True when the parser was given only the part of the document before the nesting limit.
  [[nodiscard]] bool nesting_limited() const { return nesting_limited_; }

 private:
  std::unique_ptr<ParserArena> arena_;
  GumboOutput* output_ = nullptr;
  ParseOutcome outcome_ = ParseOutcome::Parsed;
  bool nesting_limited_ = false;
};

}  // namespace zelqor::crawler
