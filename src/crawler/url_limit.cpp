/*
 * The kind gets an "s" unless count is 1: "1 link", "3 links".
 */
#include "crawler/url_limit.hpp"

#include <fmt/format.h>

namespace zelqor::crawler {

std::string url_limit_note(std::string_view step, std::size_t count, std::string_view kind) {
  return fmt::format("{} left out {} {}{} longer than {}.", step, count, kind, count == 1 ? "" : "s",
                     kCrawlUrlLimit.name);
}

}  // namespace zelqor::crawler
