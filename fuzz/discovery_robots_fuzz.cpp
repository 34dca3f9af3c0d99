// Feeds arbitrary bytes to the discovery's robots.txt reader and checks its list against the path
// test: every entry is one line of the file, and a path that is an entry, or starts with one, is
// disallowed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backlinks/discovery_robots.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::backlinks;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DisallowList disallowed = parse_discovery_robots(text);
  for (const std::string& entry : disallowed) {
    if (entry.find('\n') != std::string::npos || entry.size() > size) std::abort();
    if (!entry.empty() && (!discovery_path_disallowed(entry, disallowed) ||
                           !discovery_path_disallowed(entry + "/more", disallowed))) {
      std::abort();
    }
  }
  if (disallowed.empty() && discovery_path_disallowed(text, disallowed)) std::abort();
  return 0;
}
