#pragma once

// The stored findings of a run read back for the page: every finding of the run that has a page
// (the run report and its action plan), or those of one page (the page scorecard), most severe
// first. Stored category and severity texts are parsed back, so a legacy or stray text reaches
// the page as one of the known names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/finding.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

// Fields in JSON key order.
struct StoredFinding {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  std::string page_url;
  audit::FindingCategory category = audit::FindingCategory::Seo;
  audit::FindingSeverity severity = audit::FindingSeverity::Warning;
  std::string code;
  std::string title;
  std::string detail;
  std::string recommendation;
  std::optional<std::string> evidence;

  friend bool operator==(const StoredFinding&, const StoredFinding&) = default;
};

// Byte for byte: the variant names, "Geo" as Local, any other text as Seo.
audit::FindingCategory parse_finding_category(std::string_view text);
// "Critical" and "Info" as themselves, any other text as Warning.
audit::FindingSeverity parse_finding_severity(std::string_view text);

// With the database lock held and the run's access checked. Ordered by the stored severity text
// (exactly "Critical", exactly "Warning", anything else) and then by id; findings without a page
// row are not among them.
//
// The whole run: a row that cannot be read is left out, and a failure while stepping ends the
// list with what was read.
Result<std::vector<StoredFinding>> read_run_findings(db::Connection& connection, std::int64_t run_id);
// One page of the run: any row that cannot be read, or a failure while stepping, fails the read.
Result<std::vector<StoredFinding>> read_page_findings(db::Connection& connection, std::int64_t run_id,
                                                      std::int64_t page_id);

// The same findings of the whole run written straight from their rows as the JSON text
// findings_json_text gives for them, without holding them as values on the way.
Result<std::string> read_run_findings_json_text(db::Connection& connection, std::int64_t run_id);

// The JSON array of the findings as compact text, each an object with the keys in field order
// (category and severity as their names, an absent evidence as null), written in one pass.
std::string findings_json_text(const std::vector<StoredFinding>& findings);

}  // namespace zelqor::runs
