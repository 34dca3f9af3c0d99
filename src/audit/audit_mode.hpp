#pragma once

// What kind of audit a run is. Stored as compact JSON text in the runs table's mode column:
// "SingleUrl", {"SiteCrawl":{"max_pages":N}} or
// {"Competitor":{"competitors":[...],"max_pages_each":N}}.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_error.hpp"

namespace zelqor::audit {

struct AuditMode {
  // Audit exactly the given URL as one page.
  struct SingleUrl {
    friend bool operator==(const SingleUrl&, const SingleUrl&) = default;
  };
  // Crawl the site of the given URL within the page budget the user asked for.
  struct SiteCrawl {
    std::uint32_t max_pages = 0;
    friend bool operator==(const SiteCrawl&, const SiteCrawl&) = default;
  };
  // A crawl of competitor sites; the system has no audit for it and refuses to start one.
  struct Competitor {
    std::vector<std::string> competitors;
    std::uint32_t max_pages_each = 0;
    friend bool operator==(const Competitor&, const Competitor&) = default;
  };

  std::variant<SingleUrl, SiteCrawl, Competitor> kind;

  friend bool operator==(const AuditMode&, const AuditMode&) = default;
};

// The stored JSON form as a value, for embedding in a reply.
nlohmann::ordered_json audit_mode_json(const AuditMode& mode);

// The stored JSON text: compact, keys in declaration order. Cannot fail.
std::string audit_mode_json_text(const AuditMode& mode);

// Reads the stored text. White space may surround tokens; a variant's content may be an object
// (unknown keys skipped) or an array of its fields in order.
json::ReadResult<AuditMode> read_audit_mode_text(std::string_view text);

// Reads start_audit's `mode` argument: a variant name, or an object with exactly one key whose
// content is an object.
json::ReadResult<AuditMode> read_audit_mode_argument(const nlohmann::json& value);

}  // namespace zelqor::audit
