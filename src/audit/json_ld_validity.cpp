#include "audit/json_ld_validity.hpp"

#include "base/json_document.hpp"

namespace zelqor::audit {

// The shared strict syntax check already has the nesting limit of 127 levels and the
// byte-order-mark refusal that JSON-LD validity asks for.
static_assert(json::kMaxDepth == 127);

bool is_single_json_document(std::string_view block) { return json::check_syntax(block).ok(); }

}  // namespace zelqor::audit
