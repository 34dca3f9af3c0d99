#pragma once

// Whether a JSON-LD block is one well-formed JSON document. Blocks come from untrusted pages, so
// the check is iterative and bounds nesting.

#include <cstddef>
#include <string_view>

namespace zelqor::audit {

// Arrays and objects nested this deep or deeper make a block invalid.
inline constexpr std::size_t kMaxJsonLdNesting = 128;

// True when `block` holds exactly one JSON value, with only JSON white space (space, tab, line
// feed, carriage return) around it. A leading byte-order mark is not white space.
bool is_single_json_document(std::string_view block);

}  // namespace zelqor::audit
