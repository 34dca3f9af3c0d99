#pragma once

// Whether a JSON-LD block is one well-formed JSON document.

#include <string_view>

namespace zelqor::audit {

// True when `block` holds exactly one JSON value, with only JSON white space around it. Blocks
// come from untrusted pages: the check never recurses, refuses containers nested 128 or more
// levels deep, and does not take a leading byte-order mark for white space.
bool is_single_json_document(std::string_view block);

}  // namespace zelqor::audit
