#pragma once

// Markup that costs the HTML parser far more than its size: for tests of what stops a parse.

#include <string>

namespace zelqor::test_support {

// One element with `count` distinct attributes. The parser compares each new attribute with all
// before it, so 50,000 of them (340 KB) take it longer than its 4-second processor limit, in
// little memory.
inline std::string many_attributes_page(int count) {
  std::string html = "<body><p";
  for (int i = 0; i < count; ++i) html += " a" + std::to_string(i);
  return html + ">x</p>";
}

}  // namespace zelqor::test_support
