#pragma once

// Tables drawn from the Unicode Character Database (see scripts/generate_unicode_tables.py), for
// the text helpers only. Both are sorted by code point for binary search.

#include <span>

namespace zelqor::text::tables {

// The full lower-case mapping of one code point: up to three code points, unused ones zero.
struct LowerMapping {
  char32_t from;
  char32_t to[3];
};

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Every code point whose lower-case mapping is not itself.
std::span<const LowerMapping> lower_mappings();

// Code points that are Alphabetic or of a numeric general category (Nd, Nl, No).
std::span<const CodePointRange> alphanumeric_ranges();

}  // namespace zelqor::text::tables
